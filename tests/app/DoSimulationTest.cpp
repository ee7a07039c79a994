// The whole run: report and graph files in the working directory, and the
// failures that must not stop (or must stop) the output.
#include "app/DoSimulation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunFixtures.h"

namespace moldanix {
namespace {

using analysis_test::CaptureFile;
using analysis_test::Fmt;
using analysis_test::ReadFile;
using analysis_test::ScopedChdir;
using analysis_test::TempDir;
using moldanix::testing::Printed;

// Both forms with the same symmetric distribution over six score points,
// so the unsmoothed and the linear equating are the identity.
const char kData[] = "5 5 10\n10 10 12\n20 20 14\n20 20 16\n10 10 18\n5 5 20\n";
// The order counts: the recreate test reads these files into a vector by position and takes
// element 3 as graph_post.sas.
const char* const kGraphs[] = {"graph_pre_x.sas", "graph_pre_y.sas", "graph_pre_eq.sas", "graph_post.sas"};

SimOptions Options() {
    SimOptions o;
    o.smoothpara = {0.25};
    o.newpara = {2};
    o.oldpara = {2};
    o.scaleprop = {10, 20, 1};
    o.scalegiven = true;  // as from a Scale line
    return o;
}

// Empty pieces are kept and the text after the last separator is pushed even when empty, so n
// separators give n + 1 pieces. "a\nb\n" splits at the line feed into "a", "b" and "". The row
// counts below rely on this to tell whether a text starts or ends with a line feed.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : s) {
        if (ch == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(ch);
        }
    }
    out.push_back(cur);
    return out;
}

// The first characters of `s`, as many as `prefix` has.
std::string Head(const std::string& s, const std::string& prefix) { return s.substr(0, prefix.size()); }

using moldanix::testing::Words;

TEST(DoSimulation, MissingTemplatesStillGiveCompleteGraphFiles) {
    TempDir dir;
    ScopedChdir cd(dir.path());
    const std::string data = dir.Write("data.txt", kData);
    CaptureFile console;
    Diagnostics diag;
    ASSERT_EQ(Printed(DoSimulation(Options(), data, "report.txt", console.get(), &diag), console.get()), 0);
    // The three literals join into one string: the message is written without a line feed, once
    // per template. There are three for four graph files because the X and Y graphs share
    // template_pre.sas.
    EXPECT_EQ(console.Contents(),
              "error in reading template"
              "error in reading template"
              "error in reading template");
    // Each missing template is named on standard error with the folder searched.
    const std::string folder = std::filesystem::absolute(dir.path()).string();
    // The size is asserted, not just expected, because the loop below indexes items 0 to 2.
    ASSERT_EQ(diag.items().size(), 3u);
    const char* const names[] = {"template_pre.sas", "template_pre_eq.sas", "template_post.sas"};
    const char* const programs[] = {"graph_pre_x.sas and graph_pre_y.sas", "graph_pre_eq.sas", "graph_post.sas"};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(diag.items()[k].Format(),
                  std::string("moldanix: ") + names[k] +
                      ": warning: graph template cannot be read (No such file or directory) in the folder "
                      "searched, " + folder + "; " + programs[k] + " will hold only the run's data");
    }

    // graph_post.sas: count line, list line, then one row per score:
    // score, SE, unsmoothed, S = 0.25, linear.
    const std::string post = ReadFile(dir.path() / "graph_post.sas");
    // This must hold before the cut below: the head is 9 characters long, and substr(9) throws on
    // a shorter text.
    ASSERT_EQ(Head(post, "1\n 0.25 \n"), "1\n 0.25 \n") << post;
    const std::vector<std::string> rows = Split(post.substr(9), '\n');
    // Six rows that each begin with a line feed give one empty piece and six rows. A line feed
    // after the last row would make an eighth piece.
    ASSERT_EQ(rows.size(), 7u) << post;  // the rows begin with their line feed
    EXPECT_EQ(rows[0], "");
    for (int i = 0; i < 6; ++i) {
        const std::string& row = rows[static_cast<std::size_t>(i) + 1];
        // The width is checked on the whole row because splitting it into words drops the padding
        // between the columns.
        ASSERT_EQ(row.size(), 50u) << row;
        const std::vector<std::string> f = Words(row);
        ASSERT_EQ(f.size(), 5u) << row;
        EXPECT_EQ(f[0], std::to_string(i));
        // With equal distributions a score equates to itself, so score 3 must print as 3.000. The
        // standard error and the S = 0.25 column are not compared with fixed numbers here.
        EXPECT_EQ(f[2], Fmt("%.3f", static_cast<double>(i))) << "identity equating: " << row;
        EXPECT_EQ(f[4], Fmt("%.3f", static_cast<double>(i))) << "identity linear: " << row;
    }
    // Section 1 of the report holds the same rows.
    const std::string report = ReadFile(dir.path() / "report.txt");
    // This is the end of the column heading, so the rows start right after it, with their own line
    // feed.
    const std::string head = "    S=0.25    linear";
    const std::size_t from = report.find(head);
    // The two line feeds belong to the search text, so the slice ends at the last character of the
    // last row, just as graph_post.sas does.
    const std::size_t to = report.find("\n\nRaw Score Moments for Postsmoothing:");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // Both positions were asserted above, since the length is an unsigned difference and npos in
    // it would give a meaningless slice.
    EXPECT_EQ(report.substr(from + head.size(), to - from - head.size()), post.substr(9));

    // graph_pre_eq.sas: degree count, degree list, rows of score, SE,
    // unsmoothed, degrees 1 and 2, Beta4, then a line feed.
    const std::string eq = ReadFile(dir.path() / "graph_pre_eq.sas");
    // This head has 7 characters, hence the substr(7) below.
    ASSERT_EQ(Head(eq, "2\n1 2 \n"), "2\n1 2 \n") << eq;
    const std::vector<std::string> eq_rows = Split(eq.substr(7), '\n');
    // Here a line feed also closes the last row, so seven line feeds give eight pieces: an empty
    // one, the six rows and another empty one.
    ASSERT_EQ(eq_rows.size(), 8u) << eq;
    EXPECT_EQ(eq_rows[7], "");
    for (int i = 0; i < 6; ++i) {
        const std::vector<std::string> f = Words(eq_rows[static_cast<std::size_t>(i) + 1]);
        ASSERT_EQ(f.size(), 6u);
        EXPECT_EQ(f[0], std::to_string(i));
        // This file prints the equated scores with five decimals, where graph_post.sas has three.
        EXPECT_EQ(f[2], Fmt("%.5f", static_cast<double>(i)));
    }
    // Smoothed distributions: score, observed proportion, degrees 1 and 2, Beta4.
    for (const char* name : {"graph_pre_x.sas", "graph_pre_y.sas"}) {
        const std::string g = ReadFile(dir.path() / name);
        ASSERT_EQ(Head(g, "2\n1 2 \n"), "2\n1 2 \n") << name;
        const std::vector<std::string> r = Split(g.substr(7), '\n');
        ASSERT_EQ(r.size(), 8u) << name;
        // Piece 0 is the empty text before the first line feed, so piece 3 is the row of score 2.
        // Its frequency is 20 in both forms, out of 5 + 10 + 20 + 20 + 10 + 5 = 70.
        const std::vector<std::string> f = Words(r[3]);
        ASSERT_EQ(f.size(), 5u) << name;
        EXPECT_EQ(f[0], "2");
        EXPECT_EQ(f[1], "0.2857143") << name;  // 20 / 70
    }
}

// Two runs with the same input in one folder must leave identical bytes. Graph files that were
// appended to instead of rewritten would differ after the second run.
TEST(DoSimulation, EachRunRecreatesTheGraphFiles) {
    TempDir dir;
    ScopedChdir cd(dir.path());
    const std::string data = dir.Write("data.txt", kData);
    // Each template has different text before, between and after its markers, so a piece taken
    // from the wrong template or put in the wrong place shows up in the comparison.
    dir.Write("template_pre.sas", "p1\n%a\np2\n%b\np3\n    lines;\np4\n");
    dir.Write("template_pre_eq.sas", "e1\n%a\ne2\n%b\ne3\n    lines;\ne4\n");
    dir.Write("template_post.sas", "q1\n%a\nq2\n%b\nq3\n    lines;\nq4\n");
    CaptureFile console;
    ASSERT_EQ(Printed(DoSimulation(Options(), data, "report.txt", console.get()), console.get()), 0);
    std::vector<std::string> first;
    for (const char* n : kGraphs) first.push_back(ReadFile(dir.path() / n));
    const std::string report = ReadFile(dir.path() / "report.txt");
    // The markers stay in the output and the data follow them: the count after %a, the list after
    // %b, the rows after the lines statement. The double line feed is the end of that statement's
    // line plus the one that begins the first row.
    const std::string post_head = "q1\n%a\n1\nq2\n%b\n 0.25 \nq3\n    lines;\n\n         0";
    EXPECT_EQ(Head(first[3], post_head), post_head);
    // The template text after the data marker must still follow the rows; "q4\n" is the last 3
    // characters.
    EXPECT_EQ(first[3].substr(first[3].size() - 3), "q4\n");

    ASSERT_EQ(Printed(DoSimulation(Options(), data, "report.txt", console.get()), console.get()), 0);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(ReadFile(dir.path() / kGraphs[k]), first[k]) << kGraphs[k];
    EXPECT_EQ(ReadFile(dir.path() / "report.txt"), report);
    // Both runs shared this console, so an empty text shows that neither of them printed anything.
    EXPECT_EQ(console.Contents(), "");
}

TEST(DoSimulation, ReportOnConsoleWhenNameIsEmpty) {
    TempDir dir;
    ScopedChdir cd(dir.path());
    const std::string data = dir.Write("data.txt", kData);
    CaptureFile console, quiet;
    // Empty templates can still be read. Without them the template messages would mix with the
    // report on the console and spoil the comparison.
    dir.Write("template_pre.sas", "");
    dir.Write("template_pre_eq.sas", "");
    dir.Write("template_post.sas", "");
    ASSERT_EQ(Printed(DoSimulation(Options(), data, "named.txt", quiet.get()), quiet.get()), 0);
    ASSERT_EQ(Printed(DoSimulation(Options(), data, "", console.get()), console.get()), 0);
    std::string named = ReadFile(dir.path() / "named.txt");
    const std::string line = "Output file:\tnamed.txt\n";
    // The report states its own output name, the one line in which the two runs may differ, so it
    // is brought to the form for an empty name. If the line is not found, replace throws and the
    // test fails.
    named.replace(named.find(line), line.size(), "Output file:\t\n");
    EXPECT_EQ(console.Contents(), named);
    EXPECT_NE(named.back(), '\n') << "the report does not end with a line feed";
}

TEST(DoSimulation, UncreatableReportStopsBeforeAnyGraphFile) {
    TempDir dir;
    ScopedChdir cd(dir.path());
    const std::string data = dir.Write("data.txt", kData);
    CaptureFile console;
    EXPECT_EQ(Printed(DoSimulation(Options(), data, "no/such/dir/report.txt", console.get()), console.get()), 13);
    // This folder has no templates either, yet the console shows no template message: the run
    // stops before it gets to them.
    EXPECT_EQ(console.Contents(), "\n \a ERROR-->Cannot create output file no/such/dir/report.txt.");
    for (const char* n : kGraphs) EXPECT_FALSE(std::filesystem::exists(dir.path() / n)) << n;
}

TEST(DoSimulation, UncreatableGraphFileIsSkippedAndReportIsComplete) {
    TempDir normal, blocked;
    std::string expected;
    {
        // The block restores the working directory before the second part changes it again. Both
        // parts use the same relative names, so names printed in the report cannot make the two
        // reports differ.
        ScopedChdir cd(normal.path());
        const std::string data = normal.Write("data.txt", kData);
        CaptureFile console;
        ASSERT_EQ(Printed(DoSimulation(Options(), "data.txt", "report.txt", console.get()), console.get()), 0);
        expected = ReadFile(normal.path() / "report.txt");
    }
    ScopedChdir cd(blocked.path());
    blocked.Write("data.txt", kData);
    // A directory of that name makes opening the file for writing fail, whatever the user's
    // permissions are.
    std::filesystem::create_directory(blocked.path() / "graph_post.sas");
    CaptureFile console;
    EXPECT_EQ(Printed(DoSimulation(Options(), "data.txt", "report.txt", console.get()), console.get()), 0);
    // The creation failure adds one message after the three template messages, and the run still
    // returns 0.
    EXPECT_EQ(console.Contents(),
              "error in reading templateerror in reading templateerror in reading template"
              "error in creating sas outfile");
    EXPECT_EQ(ReadFile(blocked.path() / "report.txt"), expected);
    EXPECT_EQ(ReadFile(blocked.path() / "graph_pre_eq.sas"), ReadFile(normal.path() / "graph_pre_eq.sas"));
}

// Writes that fail after the file was created (a full device) are reported:
// the report with code 28, a graph file with code 29 after a complete report.
TEST(DoSimulation, FailedWritesAreReportedNotClaimedAsSuccess) {
    // On Linux this device opens normally but every write to it fails for lack of space, which
    // gives a failure after a successful open.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    ScopedChdir cd(dir.path());
    dir.Write("data.txt", kData);
    {
        CaptureFile console;
        EXPECT_EQ(Printed(DoSimulation(Options(), "data.txt", "/dev/full", console.get()), console.get()), 28);
        EXPECT_EQ(console.Contents(),
                  "error in reading templateerror in reading templateerror in reading template"
                  "\n \a ERROR-->Writing output file /dev/full failed.");
    }
    // The run above can have left a regular file here, and create_symlink throws if the name is
    // taken.
    std::filesystem::remove(dir.path() / "graph_pre_x.sas");
    std::filesystem::create_symlink("/dev/full", dir.path() / "graph_pre_x.sas");
    CaptureFile console;
    EXPECT_EQ(Printed(DoSimulation(Options(), "data.txt", "report.txt", console.get()), console.get()), 29);
    EXPECT_EQ(console.Contents(),
              "error in reading templateerror in reading templateerror in reading template"
              "\n \a ERROR-->Writing graph file graph_pre_x.sas failed.");
    const std::string report = ReadFile(dir.path() / "report.txt");
    // A heading of the scale score section and a "rounded" row show that the report was written in
    // spite of the failed graph file.
    EXPECT_NE(report.find("Scale Score Moments for Presmoothing:"), std::string::npos);
    EXPECT_NE(report.rfind("\n     rounded"), std::string::npos);
}

// Files as a run opens them, except that the report takes only `room` bytes
// and then fails, as a full disk would.
class ShortReport final : public SinkOpener {
public:
    ShortReport(std::string report, std::size_t room) : report_(std::move(report)), room_(room) {}
    std::unique_ptr<TextSink> Open(const std::string& name) override {
        // The real file is opened first, so a failed open comes back as null, as from the plain
        // opener. Only an exact match of the report's name is wrapped.
        std::unique_ptr<TextSink> file = files_.Open(name);
        if (!file || name != report_) return file;
        return std::make_unique<Short>(std::move(file), room_);
    }

private:
    class Short final : public TextSink {
    public:
        Short(std::unique_ptr<TextSink> file, std::size_t room) : file_(std::move(file)), room_(room) {}
        // A piece is taken whole or not at all, and a refusal leaves the room unchanged. With 500
        // bytes of room, a piece of 300 leaves 200, then one of 250 is refused, while one of 200
        // would still fit.
        bool Put(std::string_view bytes) override {
            if (bytes.size() > room_) return false;
            room_ -= bytes.size();
            return file_->Put(bytes);
        }
        // It fails even if every piece fitted, and does not finish the wrapped file, which is only
        // destroyed together with this sink.
        bool Finish() override { return false; }

    private:
        std::unique_ptr<TextSink> file_;
        std::size_t room_;
    };
    FileOpener files_;
    std::string report_;
    // Each opening of the report gets this full amount; the countdown happens in the sink's own
    // copy.
    std::size_t room_;
};

// A report whose writing fails half-way leaves the earlier report as it was
// (code 28), and no temporary file; the graph programs are complete.
TEST(DoSimulation, EarlierReportIsIntactWhenWritingTheNewOneFails) {
    TempDir dir;
    ScopedChdir cd(dir.path());
    const std::string data = dir.Write("data.txt", kData);
    const std::string earlier = "the report of an earlier run\n";
    dir.Write("report.txt", earlier);
    RunResults results;
    CaptureFile console;
    // The run is done in its separate steps here, because the last one takes the file opener that
    // makes the report fail.
    ASSERT_EQ(SetupRun(Options(), data, &results.run).text, "");
    ComputeAnalysis(results.run, &results.analysis);
    ShortReport files("report.txt", 500);
    EXPECT_EQ(Printed(WriteRunOutputs(Options(), results, data, MakeOutputPaths("report.txt", Options()),
                                      console.get(), files, nullptr),
                      console.get()),
              28);
    EXPECT_EQ(ReadFile(dir.path() / "report.txt"), earlier);
    // Comparing the full set of names catches any leftover temporary file, whatever it is called,
    // and does not depend on the order in which the directory is listed.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"data.txt", "report.txt", "graph_pre_x.sas", "graph_pre_y.sas",
                                            "graph_pre_eq.sas", "graph_post.sas"}));
    // The last row of Form Y's observed proportions: 5 / 70.
    EXPECT_NE(ReadFile(dir.path() / "graph_pre_y.sas").find(Fmt("\n%-10d%10.7f", 5, 5.0 / 70)), std::string::npos);
    EXPECT_EQ(console.Contents(),
              "error in reading templateerror in reading templateerror in reading template"
              "\n \a ERROR-->Writing output file report.txt failed.");
}

}  // namespace
}  // namespace moldanix
