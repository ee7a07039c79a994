// The names of a run's files, decided in one place; the writers on
// destinations in memory; a failed completion reported by name.
#include "export/Outputs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bootstrap/Bootstrap.h"
#include "export/BootstrapFiles.h"
#include "run/SelectionRun.h"
#include "support/OutputFixtures.h"

namespace moldanix {
namespace {

using outputs_test::kShortX;
using outputs_test::MemoryFiles;
using outputs_test::ParseCsv;
using outputs_test::SmallRun;
using outputs_test::TempDir;
using outputs_test::WriteOptional;

TEST(OutputPaths, EveryNameFromTheReportNameAndTheOptions) {
    SimOptions all;
    all.outputs.csv = all.outputs.svg = true;
    all.nrep = 10;
    const OutputPaths p = MakeOutputPaths("out/rep.txt", all);
    EXPECT_EQ(p.Outputs(), (std::vector<std::string>{
                               "out/rep.txt", "graph_pre_x.sas", "graph_pre_y.sas", "graph_pre_eq.sas",
                               "graph_post.sas", "out/rep_conversions.csv", "out/rep_distributions.csv",
                               "out/rep_fit.csv", "out/rep_post.svg", "out/rep_pre_eq.svg", "out/rep_pre_x.svg",
                               "out/rep_pre_y.svg", "out/rep_bootstrap.csv", "out/rep_bootstrap.txt"}));
    EXPECT_EQ(p.Templates(),
              (std::vector<std::string>{"template_pre.sas", "template_pre_eq.sas", "template_post.sas"}));
    // The report on standard output: no report file, the stem "moldanix".
    SimOptions csv;
    csv.outputs.csv = true;
    EXPECT_EQ(MakeOutputPaths("", csv).Outputs(),
              (std::vector<std::string>{"graph_pre_x.sas", "graph_pre_y.sas", "graph_pre_eq.sas", "graph_post.sas",
                                        "moldanix_conversions.csv", "moldanix_distributions.csv",
                                        "moldanix_fit.csv"}));
}

// --stem names every optional file, taken as written (no extension is
// dropped), the SVG plots included; the report and the graph programs keep
// their names.
TEST(OutputPaths, AStemNamesEveryOptionalFile) {
    SimOptions all;
    all.outputs.csv = all.outputs.svg = all.outputs.select = all.outputs.html = true;
    all.kernel.method = KernelMethod::kGaussian;
    all.nrep = 10;
    all.outputs.stem = "res/run.v2";
    EXPECT_EQ(MakeOutputPaths("/dev/null", all).Outputs(),
              (std::vector<std::string>{
                  "/dev/null", "graph_pre_x.sas", "graph_pre_y.sas", "graph_pre_eq.sas", "graph_post.sas",
                  "res/run.v2_conversions.csv", "res/run.v2_distributions.csv", "res/run.v2_fit.csv",
                  "res/run.v2_post.svg", "res/run.v2_pre_eq.svg", "res/run.v2_pre_x.svg",
                  "res/run.v2_pre_y.svg", "res/run.v2_selection.txt", "res/run.v2_selection.csv",
                  "res/run.v2_kernel.csv", "res/run.v2_kernel_summary.csv", "res/run.v2_kernel.txt",
                  "res/run.v2_kernel.svg", "res/run.v2_bootstrap.csv", "res/run.v2_bootstrap.txt",
                  "res/run.v2.html"}));
    // With the report on standard output as well.
    SimOptions csv;
    csv.outputs.csv = true;
    csv.outputs.stem = "x";
    EXPECT_EQ(MakeOutputPaths("", csv).Outputs(),
              (std::vector<std::string>{"graph_pre_x.sas", "graph_pre_y.sas", "graph_pre_eq.sas", "graph_post.sas",
                                        "x_conversions.csv", "x_distributions.csv", "x_fit.csv"}));
}

// Every row of the table names a file of its own, and with every option on
// the run writes one file per row, in the table's order.
TEST(OutputTable, OneFilePerRowInTheTablesOrder) {
    SimOptions all;
    all.outputs.csv = all.outputs.svg = all.outputs.select = all.outputs.html = true;
    all.kernel.method = KernelMethod::kUniform;
    all.nrep = 2;
    all.methods = {"circle-arc"};
    const OutputPaths p = MakeOutputPaths("r.out", all);
    ASSERT_EQ(p.optional.size(), OutputTable().size());
    std::set<std::string> names;
    for (std::size_t k = 0; k < p.optional.size(); ++k) {
        EXPECT_EQ(p.optional[k].row, &OutputTable()[k]);
        EXPECT_TRUE(names.insert(p.optional[k].name).second) << p.optional[k].name;
    }
    EXPECT_EQ(p.optional.back().name, "r.html");
    EXPECT_TRUE(MakeOutputPaths("r.out", SimOptions{}).optional.empty());
}

// The small-sample files follow the Methods line: the arcs' table only when a
// circle-arc is named, the plot for any small-sample method.
TEST(OutputTable, SmallSampleFilesFollowTheMethodsLine) {
    const struct {
        std::vector<std::string> methods;
        bool csv, svg;
    } cases[] = {
        {{}, false, false},
        {{"mean", "identity"}, false, true},
        {{"circle-arc-symmetric"}, true, true},
    };
    for (const auto& c : cases) {
        SimOptions o;
        o.outputs.csv = o.outputs.svg = true;
        o.methods = c.methods;
        std::set<std::string> names;
        for (const PlannedOutput& out : MakeOutputPaths("r.out", o).optional) names.insert(out.name);
        EXPECT_EQ(names.count("r_small_sample.csv"), c.csv ? 1u : 0u) << c.methods.size();
        EXPECT_EQ(names.count("r_small_sample.svg"), c.svg ? 1u : 0u) << c.methods.size();
        EXPECT_EQ(names.count("r_conversions.csv"), 1u);
    }
}

TEST(FindSameFile, NamesTheFirstOutputThatIsAnInputOrAnEarlierOutput) {
    TempDir dir;
    const std::string data = dir.Write("d.dat", "1 1 1\n");
    const std::string p = dir.path().string() + "/";
    const struct {
        std::vector<std::string> outputs;
        std::string output, other;  // empty: no clash
        int input;                  // the index of `other` in the inputs, -1: an output
    } cases[] = {
        {{p + "r.out", p + "g.sas"}, "", "", -1},
        {{p + "r.out", p + "./d.dat"}, p + "./d.dat", data, 1},
        {{p + "r.out", p + "g.sas", p + "x/../r.out"}, p + "x/../r.out", p + "r.out", -1},
        // An input is named before an earlier output.
        {{data, p + "g.sas", data}, data, data, 1},
    };
    for (const auto& c : cases) {
        const auto clash = FindSameFile({"", data}, c.outputs);
        ASSERT_EQ(clash.has_value(), !c.output.empty()) << c.output;
        if (clash) {
            EXPECT_EQ(clash->output, c.output);
            EXPECT_EQ(clash->other, c.other);
            EXPECT_EQ(clash->input, c.input);
        }
    }
}

// The CSV tables and SVG plots go to the names of the run's paths, in the
// table's order; a file that cannot be created or completed is named, the
// others are complete. The fit table's degrees of freedom are each form's
// own score points - 1 - d.
TEST(WriteOptionalOutputs, WritesToItsDestinationsAndNamesAFailedFile) {
    TempDir dir;
    RunData run;
    AnalysisResults res;
    SmallRun(kShortX, dir, &run, &res);
    ASSERT_EQ(run.ncat1, 12);
    ASSERT_EQ(run.ncat2, 15);
    SimOptions o;
    o.outputs.csv = o.outputs.svg = true;

    MemoryFiles files;
    files.fail_finish = {"sub/rep_distributions.csv"};
    files.refuse = {"sub/rep_pre_x.svg"};
    EXPECT_EQ(WriteOptional(o, "sub/rep.txt", run, res, files),
              (std::vector<FailedOutput>{{"sub/rep_distributions.csv", OutcomeId::kWritingOutputFailed},
                                         {"sub/rep_pre_x.svg", OutcomeId::kWritingOutputFailed}}));
    EXPECT_EQ(files.opened,
              (std::vector<std::string>{"sub/rep_conversions.csv", "sub/rep_distributions.csv", "sub/rep_fit.csv",
                                        "sub/rep_post.svg", "sub/rep_pre_eq.svg", "sub/rep_pre_x.svg",
                                        "sub/rep_pre_y.svg"}));
    ASSERT_EQ(files.done.count("sub/rep_fit.csv"), 1u);
    const auto fit = ParseCsv(files.done["sub/rep_fit.csv"]);
    ASSERT_TRUE(fit.well_formed);
    int checked = 0;
    for (std::size_t r = 0; r < fit.rows.size(); ++r) {
        if (fit.Get(r, "method") != "loglinear") continue;
        const int d = std::stoi(fit.Get(r, "parameter"));
        const int points = fit.Get(r, "form") == "X" ? 12 : 15;
        EXPECT_EQ(fit.Get(r, "df"), std::to_string(points - 1 - d)) << fit.Get(r, "form") << " C=" << d;
        ++checked;
    }
    EXPECT_EQ(checked, 6);
    EXPECT_TRUE(ParseCsv(files.done["sub/rep_conversions.csv"]).well_formed);
    for (const char* name : {"sub/rep_post.svg", "sub/rep_pre_eq.svg", "sub/rep_pre_y.svg"}) {
        ASSERT_EQ(files.done.count(name), 1u) << name;
        EXPECT_NE(files.done[name].find("</svg>\n"), std::string::npos) << name;
    }
}

// The bootstrap's results are announced once, after the files that do not
// show them and before the first that does (the command line passes the
// bootstrap's warnings on there); without a bootstrap nothing is announced.
TEST(WriteOptionalOutputs, TheBootstrapIsAnnouncedBeforeTheFirstFileThatShowsIt) {
    TempDir dir;
    RunData run;
    AnalysisResults res;
    SmallRun(kShortX, dir, &run, &res);
    SimOptions o;
    o.nrep = 3;
    o.outputs.csv = true;
    MemoryFiles files;
    BootstrapResults boot;
    RunBootstrap(run, res, 3, 11, 1, nullptr, &boot);
    std::vector<std::size_t> opened_before;
    const auto announce = [&] { opened_before.push_back(files.opened.size()); };
    EXPECT_TRUE(WriteOptional(o, "r.out", run, res, files, &boot, announce).empty());
    EXPECT_EQ(opened_before, std::vector<std::size_t>{3});
    ASSERT_EQ(files.done.size(), 5u);
    EXPECT_EQ(files.done["r_bootstrap.csv"], BootstrapTable(boot).Csv());
    EXPECT_EQ(files.done["r_bootstrap.txt"].rfind("Bootstrap Standard Errors.\nReplications: 3\nSeed: 11\n", 0), 0u);

    o.nrep = 0;
    o.outputs.html = true;
    opened_before.clear();
    MemoryFiles page;
    EXPECT_TRUE(WriteOptional(o, "r.out", run, res, page, nullptr, announce).empty());
    EXPECT_TRUE(opened_before.empty());
    EXPECT_EQ(page.opened.back(), "r.html");
}

// The run's tables are exactly the CSV files the options ask for, named by
// the files' suffixes and in their order, and each CSV file holds its
// table's text; the texts are exactly the .txt files, as written. Whatever
// the options, the library's tables and texts and the command line's files
// come from one list.
TEST(RunTables, AreTheCsvFilesAndRunTextsTheTextFiles) {
    TempDir dir;
    RunData run;
    AnalysisResults res;
    SmallRun(kShortX, dir, &run, &res);
    ComputeSelection(run, &res);
    BootstrapResults boot;
    RunBootstrap(run, res, 2, 5, 1, nullptr, &boot);
    struct Case {
        const char* what;
        bool csv, select, svg;
        int nrep;
    };
    for (const Case& c : {Case{"nothing", false, false, false, 0}, Case{"csv", true, false, false, 0},
                          Case{"select", false, true, false, 0}, Case{"bootstrap", false, false, true, 2},
                          Case{"all", true, true, true, 2}}) {
        SCOPED_TRACE(c.what);
        SimOptions o;
        o.outputs.csv = c.csv;
        o.outputs.select = c.select;
        o.outputs.svg = c.svg;
        o.nrep = c.nrep;
        WriterInput in;
        in.options = &o;
        in.run = &run;
        in.results = &res;
        in.bootstrap = c.nrep > 0 ? &boot : nullptr;
        in.data_file = "data.txt";
        MemoryFiles files;
        EXPECT_TRUE(WriteOptional(o, "out/r.txt", run, res, files, in.bootstrap).empty());

        std::vector<std::string> csv_files, table_files;
        std::set<std::string> text_files, text_names;
        for (const std::string& name : files.opened) {
            if (name.ends_with(".csv")) csv_files.push_back(name);
            if (name.ends_with(".txt")) text_files.insert(name);
        }
        for (const RunTable& t : RunTables(in)) {
            const std::string file = "out/r_" + t.name + ".csv";
            table_files.push_back(file);
            EXPECT_EQ(files.done[file], t.table.Csv()) << file;
        }
        EXPECT_EQ(table_files, csv_files);
        for (const auto& [suffix, text] : RunTexts(in)) {
            const std::string file = "out/r_" + suffix;
            text_names.insert(file);
            EXPECT_EQ(files.done[file], text) << file;
        }
        EXPECT_EQ(text_names, text_files);
    }
}

}  // namespace
}  // namespace moldanix
