// --select: the option, its file names, a failed write, and its files and
// columns on forms with different numbers of score points and on a run
// without New and Old lines.
#include "export/SelectionFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/DoSimulation.h"
#include "app/ProgramEntry.h"
#include "support/OutputFixtures.h"
#include "support/SelectionCheck.h"

namespace moldanix {
namespace {

using outputs_test::CaptureFile;
using outputs_test::CsvTable;
using outputs_test::kLongX;
using outputs_test::kShortX;
using outputs_test::MemoryFiles;
using outputs_test::ParseCsv;
using outputs_test::RunDir;
using outputs_test::ScoreData;
using outputs_test::SmallRun;
using outputs_test::TempDir;
using selection_test::ExpectSelectionColumns;

// The order of the steps matters: one CommandLine is parsed into again and again, and the path
// checks at the end work on the options saved from the first parse.
TEST(SelectOption, ParsedListedAndNamesItsFiles) {
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"run.ctl", "--select"}, &cl, &error)) << error;
    EXPECT_TRUE(cl.options.outputs.select);
    EXPECT_FALSE(cl.options.outputs.csv);
    // A copy, because the next parse writes into cl again. It must be taken here, while select is
    // still on.
    const SimOptions o = cl.options;
    // Parsing into the same cl shows that an earlier --select does not carry over: each successful
    // parse starts from the defaults for this option.
    ASSERT_TRUE(ParseCommandLine({"run.ctl"}, &cl, &error));
    EXPECT_FALSE(cl.options.outputs.select);
    EXPECT_FALSE(ParseCommandLine({"--select=yes"}, &cl, &error));
    EXPECT_EQ(error, "moldanix: option --select takes no value, not \"--select=yes\" (moldanix --help lists the options)");

    RunDir dir(kShortX);
    const auto help = dir.Run({"--help"});
    // The leading newline and two spaces tie the match to the start of an option's line, so a
    // mention of --select elsewhere in the help does not satisfy it.
    EXPECT_NE(help.console.find("\n  --select       also write STEM_selection.txt and STEM_selection.csv"),
              std::string::npos)
        << help.console;

    // The report's extension is dropped for the stem, so out/rep.txt gives out/rep_selection.txt,
    // and the two selection files come after the graph programs, text before table.
    EXPECT_EQ(MakeOutputPaths("out/rep.txt", o).Outputs(),
              (std::vector<std::string>{"out/rep.txt", "graph_pre_x.sas", "graph_pre_y.sas", "graph_pre_eq.sas",
                                        "graph_post.sas", "out/rep_selection.txt", "out/rep_selection.csv"}));
    // Without a report name the stem is "moldanix". Looking at the last name is enough, since the
    // selection table ends the list when no later option is on.
    EXPECT_EQ(MakeOutputPaths("", o).Outputs().back(), "moldanix_selection.csv");
    EXPECT_EQ(MakeOutputPaths("out/rep.txt", SimOptions{}).Outputs().back(), "graph_post.sas");
}

// A selection file that cannot be completed is code 30 after a complete
// report; the other files are written.
TEST(SelectOption, AFailedSelectionFileIsCode30) {
    TempDir dir;
    RunResults computed;
    SmallRun(kShortX, dir, &computed.run, &computed.analysis);
    // WriteRunOutputs is called directly below, with no command line in between, so the test fills
    // in the selection itself, after SmallRun has filled the results it is added to.
    ComputeSelection(computed.run, &computed.analysis);
    SimOptions o;
    o.outputs.select = true;
    const OutputPaths paths = MakeOutputPaths("rep.txt", o);
    MemoryFiles files;
    // The table is the second of the two selection files, so the text file before it must still be
    // completed.
    files.fail_finish = {"rep_selection.csv"};
    CaptureFile console;
    EXPECT_EQ(moldanix::testing::Printed(WriteRunOutputs(o, computed, "data.txt", paths, console.get(), files, nullptr),
                                         console.get()),
              30);
    EXPECT_NE(console.Contents().find("\n \a ERROR-->Writing output file rep_selection.csv failed."),
              std::string::npos)
        << console.Contents();
    EXPECT_EQ(files.done.count("rep.txt"), 1u);
    // The count is asserted before the lookup, because operator[] on a missing name would add an
    // empty entry instead of failing.
    ASSERT_EQ(files.done.count("rep_selection.txt"), 1u);
    EXPECT_NE(files.done["rep_selection.txt"].find("Recommended conversions"), std::string::npos);
}

// The braces pick the vector's iterator-range constructor, as iterators are no doubles, and each
// int is converted on the way.
std::vector<double> Doubles(const std::vector<int>& v) { return {v.begin(), v.end()}; }

// The sum of a form's frequencies is its number of examinees, N; an empty list gives 0. The long
// type matches the %ld in the title built below.
long Total(const std::vector<int>& v) {
    long t = 0;
    for (int f : v) t += f;
    return t;
}

// Running with Form X shorter and then longer catches a count taken from the wrong form, which
// forms of equal length would hide.
TEST(SelectOption, FormsWithDifferentNumbersOfScorePoints) {
    for (const ScoreData* data : {&kShortX, &kLongX}) {
        SCOPED_TRACE(data == &kShortX ? "Form X shorter" : "Form X longer");
        RunDir dir(*data);
        // --csv is needed as well, since the fit and distribution tables are the ones checked
        // against the raw frequencies.
        const auto r = dir.Run({"--select", "--csv", "run.ctl"});
        ASSERT_EQ(r.status, 0) << r.console;
        const CsvTable fit = ParseCsv(dir.Read("out/rep_fit.csv"));
        const CsvTable dist = ParseCsv(dir.Read("out/rep_distributions.csv"));
        ASSERT_TRUE(fit.well_formed);
        ASSERT_TRUE(dist.well_formed);
        EXPECT_EQ(ExpectSelectionColumns(fit, dist, "X", Doubles(data->fx), Total(data->fx)).size(), 3u);
        EXPECT_EQ(ExpectSelectionColumns(fit, dist, "Y", Doubles(data->fy), Total(data->fy)).size(), 3u);

        const CsvTable sel = ParseCsv(dir.Read("out/rep_selection.csv"));
        ASSERT_TRUE(sel.well_formed);
        // The table is two blocks of one row per Form X score, cubic_spline first. With 12 score
        // points, say, that is 24 rows: loglinear starts at row 12, and row 23 holds score 11.
        ASSERT_EQ(sel.rows.size(), 2 * data->fx.size());
        EXPECT_EQ(sel.Get(0, "method"), "cubic_spline");
        EXPECT_EQ(sel.Get(data->fx.size(), "method"), "loglinear");
        EXPECT_EQ(sel.Get(2 * data->fx.size() - 1, "x_score"), std::to_string(data->fx.size() - 1));

        const std::string text = dir.Read("out/rep_selection.txt");
        for (const auto& [form, f] : {std::pair{"X", &data->fx}, std::pair{"Y", &data->fy}}) {
            // Each title must carry its own form's score points and N, so swapped counts fail the
            // search.
            const std::string title = outputs_test::Fmt(
                "Fit statistics of the presmoothing fits to Form %s (%zu score points, N = %ld)\n", form, f->size(),
                Total(*f));
            EXPECT_NE(text.find(title), std::string::npos) << title;
        }
    }
}

TEST(SelectOption, WithoutNewAndOldLinesOnlyThePostsmoothingAdvice) {
    // This control text replaces the default one and leaves out New and Old; its Output line keeps
    // the stem out/rep that the reads below rely on.
    RunDir dir(kShortX, "Input data.txt\nOutput out/rep.txt\nPost 0.1 0.5\nScale 1 36 1\n");
    const auto r = dir.Run({"--select", "--csv", "run.ctl"});
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string text = dir.Read("out/rep_selection.txt");
    EXPECT_NE(text.find("No New and Old lines: no log-linear degree is fitted, and only the postsmoothing\n"
                        "advice is given."),
              std::string::npos)
        << text;
    // The sections on the fits are left out altogether, not printed with empty tables.
    EXPECT_EQ(text.find("Fit statistics"), std::string::npos);
    EXPECT_EQ(text.find("Degree choices"), std::string::npos);
    EXPECT_NE(text.find("Postsmoothing advice over the Form X scores"), std::string::npos);

    const CsvTable sel = ParseCsv(dir.Read("out/rep_selection.csv"));
    // One block instead of two: with no log-linear fit, only the cubic_spline rows remain, one per
    // Form X score.
    ASSERT_EQ(sel.rows.size(), kShortX.fx.size());
    for (std::size_t i = 0; i < sel.rows.size(); ++i) EXPECT_EQ(sel.Get(i, "method"), "cubic_spline");

    // The columns are there, and empty: no fit statistics are given.
    const CsvTable fit = ParseCsv(dir.Read("out/rep_fit.csv"));
    ASSERT_TRUE(fit.well_formed);
    ASSERT_EQ(fit.rows.size(), 2u);  // Beta4 of each form
    for (std::size_t r2 = 0; r2 < 2; ++r2) {
        for (const char* c : {"parameters", "pearson", "aic", "lr_p", "max_ft_residual"}) {
            EXPECT_EQ(fit.Get(r2, c), "") << c;
        }
    }
    const CsvTable dist = ParseCsv(dir.Read("out/rep_distributions.csv"));
    ASSERT_TRUE(dist.well_formed);
    for (std::size_t r2 = 0; r2 < dist.rows.size(); ++r2) EXPECT_EQ(dist.Get(r2, "ft_residual"), "");
}

}  // namespace
}  // namespace moldanix
