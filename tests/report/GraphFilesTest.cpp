#include "report/GraphFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/RunFixtures.h"

namespace moldanix {
namespace {

using analysis_test::CaptureFile;
using analysis_test::ReadFile;
using analysis_test::ScopedChdir;
using analysis_test::TempDir;

// Copies a template in its four segments with markers in between, the way
// a graph program is put together: segment 1, "<count>", segment 2,
// "<list>", segment 3, "<rows>", segment 4.
std::string Assemble(const std::string& path, CaptureFile& console) {
    CaptureFile f;
    {
        ReportWriter out(f.get(), false);
        GraphTemplate tpl(path, console.get());
        const std::vector<ReportWriter*> outs = {&out};
        tpl.CopyThroughPercentLine(outs);
        out.print("<count>");
        tpl.CopyThroughPercentLine(outs);
        out.print("<list>");
        tpl.CopyThroughFifthL(outs);
        out.print("<rows>");
        tpl.CopyRest(outs);
        out.close();
    }
    return f.Contents();
}

TEST(GraphTemplate, SplitsIntoFourSegments) {
    const std::string a255(255, 'a'), x255(255, 'x');
    const struct {
        const char* what;
        std::string tpl;
        std::string expected;
    } cases[] = {
        {"split lines in order, the last line once",
         "head\n%let n =\nmid\n%let l =\nbody\n    lines;\ntail\nend\n",
         "head\n%let n =\n<count>mid\n%let l =\n<list>body\n    lines;\n<rows>tail\nend\n"},
        {"no % line: the whole template comes first", "one\ntwo\n    lines;\n",
         "one\ntwo\n    lines;\n<count><list><rows>"},
        {"'l' as first character does not end segment 3, after four blanks it does",
         "%\n%\nlines;\nabl\n    lines;\nrest",
         "%\n<count>%\n<list>lines;\nabl\n    lines;\n<rows>rest"},
        {"a line without a fifth 'l' leaves segment 3 open to the end", "%\n%\n   l\nxxxx\n",
         "%\n<count>%\n<list>   l\nxxxx\n<rows>"},
        // Pieces of at most 255 characters: the second piece of a long line
        // is tested as a line of its own.
        {"long lines arrive in pieces",
         a255 + "%" + std::string(44, 'b') + "\nnext\n%2\n" + x255 + "    lines;\ntail\n",
         a255 + "%" + std::string(44, 'b') + "\n<count>next\n%2\n<list>" + x255 +
             "    lines;\n<rows>tail\n"},
        {"a 255-character line is one piece, its LF the next", a255 + "\n%\n",
         a255 + "\n%\n<count><list><rows>"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.Write("t.sas", c.tpl);
        CaptureFile console;
        EXPECT_EQ(Assemble(path, console), c.expected) << c.what;
        EXPECT_EQ(console.Contents(), "") << c.what;
    }
}

TEST(GraphTemplate, MissingTemplateIsEmptyWithMessage) {
    TempDir dir;
    CaptureFile console;
    EXPECT_EQ(Assemble((dir.path() / "absent.sas").string(), console), "<count><list><rows>");
    EXPECT_EQ(console.Contents(), "error in reading template");
}

TEST(GraphFiles, OpenRecreatesEveryGraphFileInWorkingDirectory) {
    TempDir dir;
    ScopedChdir cd(dir.path());
    const char* names[] = {"graph_pre_x.sas", "graph_pre_y.sas", "graph_pre_eq.sas", "graph_post.sas"};
    for (const char* n : names) dir.Write(n, "left over from an earlier run\n");
    dir.Write("template_pre.sas", "p\n");
    dir.Write("template_pre_eq.sas", "e\n");
    dir.Write("template_post.sas", "q\n");
    CaptureFile console;
    GraphFiles g(console.get());
    g.Open();
    for (ReportWriter* w : {&g.prex, &g.prey, &g.pree, &g.gpost}) {
        EXPECT_TRUE(w->is_open());
        EXPECT_TRUE(w->close());
    }
    for (const char* n : names) EXPECT_EQ(ReadFile(dir.path() / n), "") << n;
    EXPECT_EQ(console.Contents(), "");
}

TEST(GraphFiles, MissingTemplatesAndUncreatableFileAreReported) {
    TempDir dir;
    ScopedChdir cd(dir.path());
    std::filesystem::create_directory(dir.path() / "graph_pre_y.sas");  // blocks creation
    CaptureFile console;
    GraphFiles g(console.get());
    g.Open();
    EXPECT_EQ(console.Contents(),
              "error in reading template"
              "error in reading template"
              "error in reading template"
              "error in creating sas outfile");
    EXPECT_TRUE(g.prex.is_open());
    EXPECT_FALSE(g.prey.is_open());
    EXPECT_TRUE(g.pree.is_open());
    EXPECT_TRUE(g.gpost.is_open());
    g.Finish(g.prey, "graph_pre_y.sas");  // skipped, not a write failure
    g.Finish(g.prex, "graph_pre_x.sas");
    EXPECT_TRUE(g.failed.empty());
}

}  // namespace
}  // namespace moldanix
