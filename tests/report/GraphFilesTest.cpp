// Graph templates: reading them whole, and the pieces they are copied in.
#include "report/GraphFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/RunFixtures.h"

namespace moldanix {
namespace {

using analysis_test::CaptureFile;
using analysis_test::TempDir;

// Copies a template in its four segments with markers in between, the way
// a graph program is put together: segment 1, "<count>", segment 2,
// "<list>", segment 3, "<rows>", segment 4.
std::string Assemble(const std::string& tpl) {
    StringSink sink;
    ReportWriter out(&sink);
    TemplateCursor cur(tpl);
    cur.CopyThroughPercentLine(out);
    out.print("<count>");
    cur.CopyThroughPercentLine(out);
    out.print("<list>");
    cur.CopyThroughFifthL(out);
    out.print("<rows>");
    cur.CopyRest(out);
    out.close();
    return sink.text;
}

TEST(TemplateCursor, SplitsIntoFourSegments) {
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
        {"an empty template", "", "<count><list><rows>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Assemble(c.tpl), c.expected) << c.what;
}

TEST(ReadGraphTemplate, ReadsTheWholeFileQuietly) {
    MemorySource source;
    const std::string text = std::string(5000, 'z') + "\n%\n" + std::string(1, '\0') + "tail";
    source.files["t.sas"] = text;
    const GraphTemplate tpl = LoadGraphTemplate("t.sas", source);
    EXPECT_EQ(tpl.text, text);
    Diagnostics diag;
    EXPECT_FALSE(ReportGraphTemplate(tpl, "t.sas", "g.sas", &diag));
    EXPECT_TRUE(diag.empty());
}

// A template of up to 16 MiB is read; a longer one, regular file or stream,
// is refused quietly (the caller ends the run) and kept in no memory.
TEST(LoadGraphTemplate, TemplatesOver16MiBAreTooLong) {
    TempDir dir;
    const std::string at_limit(kMaxTemplateBytes, 'a');
    const GraphTemplate fits = LoadGraphTemplate(dir.Write("fits.sas", at_limit));
    EXPECT_FALSE(fits.too_long);
    EXPECT_EQ(fits.error, 0);
    EXPECT_EQ(fits.text.size(), kMaxTemplateBytes);
    for (const std::string& path : {dir.Write("long.sas", at_limit + "b"), std::string("/dev/zero")}) {
        const GraphTemplate tpl = LoadGraphTemplate(path);
        EXPECT_TRUE(tpl.too_long) << path;
        EXPECT_EQ(tpl.error, 0) << path;
        EXPECT_TRUE(tpl.text.empty()) << path;
        Diagnostics diag;
        EXPECT_FALSE(ReportGraphTemplate(tpl, path, "g.sas", &diag)) << path;  // not an unreadable one
        EXPECT_TRUE(diag.empty()) << path;
        const Outcome refusal = RefuseLongTemplate(path, &diag);
        EXPECT_EQ(refusal.code(), 38);
        EXPECT_EQ(refusal.text, "\n \a ERROR-->Graph template " + path + " is too long (Maximum is 16 MiB).");
        ASSERT_EQ(diag.items().size(), 1u);
        EXPECT_EQ(diag.items()[0].Format(), "moldanix: " + path +
                                                ": the graph template is longer than 16 MiB (16777216 bytes) and is "
                                                "not read: a template is a SAS program of a few kilobytes; nothing "
                                                "was written");
    }
}

// A missing template, or a folder in its place, is an empty template: the
// run is told to print its console notice, and a warning names the folder
// searched.
TEST(ReadGraphTemplate, UnreadableTemplateIsEmptyWithMessageAndWarning) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder.sas");
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"absent.sas", "No such file or directory"}, {"folder.sas", "Is a directory"}};
    for (const auto& c : cases) {
        const std::string path = (dir.path() / c.name).string();
        Diagnostics diag;
        const GraphTemplate tpl = LoadGraphTemplate(path);
        EXPECT_EQ(tpl.text, "") << c.name;
        EXPECT_TRUE(ReportGraphTemplate(tpl, path, "graph_x.sas", &diag)) << c.name;
        ASSERT_EQ(diag.items().size(), 1u) << c.name;
        EXPECT_EQ(diag.items()[0].Format(),
                  "moldanix: " + path + ": warning: graph template cannot be read (" + c.reason +
                      ") in the folder searched, " + dir.path().string() +
                      "; graph_x.sas will hold only the run's data");
    }
    EXPECT_EQ(ReadGraphTemplate((dir.path() / "absent.sas").string(), "g", nullptr).text, "");
}

}  // namespace
}  // namespace moldanix
