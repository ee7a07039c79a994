// The library's common-item run against the program's files and the
// example's independently computed values, its refusals, and runs in
// parallel threads.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/TableCheck.h"
#include "moldanix/moldanix.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using moldanix::api_test::ExpectSameAsFile;
using moldanix::api_test::WithoutOutputLine;
using moldanix::testing::ReadFile;
using moldanix::testing::TempDir;

// The source directory is fixed when the test is built, so the example is found whatever directory
// the tests are started from.
const fs::path kExample = fs::path(MOLDANIX_SOURCE_DIR) / "examples" / "neat";

// x is the new form's group and y the old form's, the order in which EquateNeat takes them.
struct Groups {
    moldanix::NeatGroup x, y;
};

// Both groups have form scores 0 to 30 and anchor scores 0 to 10, so each counts vector holds 31 *
// 11 = 341 cells. The tests below index it as form score * 11 + anchor score.
Groups Example() {
    return {moldanix::ReadBivariate((kExample / "new_group.dat").string(), 30, 10),
            moldanix::ReadBivariate((kExample / "old_group.dat").string(), 30, 10)};
}

// The example control file's settings (Bivariate 3 3 1), named as its files.
moldanix::NeatSettings ExampleSettings() {
    // Only the model and the names are set; the other settings keep the library's defaults, which
    // the tests rely on for the weight and the internal anchor. The names also show up in the
    // diagnostics that RefusesAsTheProgramDoes looks for.
    moldanix::NeatSettings s;
    s.bivariate = {{3, 3, 1}};
    s.x_name = "new_group.dat";
    s.y_name = "old_group.dat";
    s.settings_name = "neat.ctl";
    return s;
}

// Form Y's raw-to-scale table of the scale case: 2y + 10.
std::vector<double> DoubledScale() {
    // The index is the raw score, so there must be 31 entries, one for each score from 0 to 30.
    // They run from 10 to 70, the range of the "Scale 10 70 1" case.
    std::vector<double> s;
    for (int y = 0; y <= 30; ++y) s.push_back(2.0 * y + 10.0);
    return s;
}

// Runs the program on the example in `dir` with `options`.
void RunProgram(const TempDir& dir, const std::string& options) {
    // The program runs on copies, so its output files land in the temporary directory and the
    // example directory stays unchanged.
    for (const char* f : {"neat.ctl", "new_group.dat", "old_group.dat"}) {
        fs::copy_file(kExample / f, dir.path() / f, fs::copy_options::overwrite_existing);
    }
    // One line per raw score, the score and its scale value, for instance "3 16". The scale values
    // are whole numbers, so the cast to int loses nothing. The file is written for every case,
    // though only the one with a Rawscale line names it.
    std::string scale;
    const std::vector<double> doubled = DoubledScale();
    for (std::size_t y = 0; y < doubled.size(); ++y) scale += std::to_string(y) + " " + std::to_string(static_cast<int>(doubled[y])) + "\n";
    dir.Write("yscale.dat", scale);
    // The options go to the shell unquoted as a whole, so that the quotes inside them, as in --set
    // 'Weight 1', group the words. Changing into the directory first lets the control file name
    // its data files without a path.
    const std::string cmd = "cd '" + dir.path().string() + "' && '" + MOLDANIX_BINARY + "' " + options +
                            " neat.ctl >/dev/null 2>&1";
    // A fatal assertion may stand only in a function that returns void. It leaves this helper, not
    // the test that called it.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Gives the table names behind the program's CSV files: "neat_neat_fit.csv" has 17 characters, and
// without the 5 of the prefix and the 4 of the extension "neat_fit" remains. A set is used because
// a directory is listed in no particular order.
std::set<std::string> CsvFiles(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("neat_") && name.ends_with(".csv")) names.insert(name.substr(5, name.size() - 9));
    }
    return names;
}

// For several option sets the program's CSV files are exactly the library's
// tables (bit for bit, and the same text) and its report the library's but
// for the line naming the report file.
TEST(EquateNeat, GivesTheProgramsTablesAndReport) {
    // Each case says the same thing twice, as command-line options and as changes to the settings;
    // the two must be kept in step or the comparison fails. The tables are listed in the order in
    // which the library returns them.
    struct Case {
        const char* options;
        void (*set)(moldanix::NeatSettings&);
        std::vector<std::string> tables;
    };
    // The bootstrap table is expected only where replications are asked for; --select and
    // postsmoothing add no table of their own.
    const std::vector<Case> cases = {
        {"--csv --select --bootstrap 50 --seed 3 --threads 2",
         [](moldanix::NeatSettings& s) {
             s.select = true;
             s.bootstrap = 50;
             s.seed = 3;
             s.threads = 2;
         },
         {"conversions", "neat_moments", "neat_fit", "bootstrap"}},
        {"--csv --set 'Weight 1'", [](moldanix::NeatSettings& s) { s.weight = 1.0; },
         {"conversions", "neat_moments", "neat_fit"}},
        {"--csv --set 'Bivariate 2 2 1 3 3 1' --set 'Anchor external' --set 'Weight 0.5' --set 'Limit 0.01'",
         [](moldanix::NeatSettings& s) {
             s.bivariate = {{2, 2, 1}, {3, 3, 1}};
             s.anchor = moldanix::Anchor::kExternal;
             s.weight = 0.5;
             s.limit = 0.01;
         },
         {"conversions", "neat_moments", "neat_fit"}},
        {"--csv --bootstrap 30 --seed 5 --threads 3 --set 'Postsmoothing 0.1 0.5' "
         "--set 'Methods chained-equipercentile tucker frequency-estimation' --set 'Rawscale yscale.dat' "
         "--set 'Scale 10 70 1'",
         [](moldanix::NeatSettings& s) {
             // Replications, seed and thread count repeat the options above; the seed has to agree
             // because the replications are random draws.
             s.bootstrap = 30;
             s.seed = 5;
             s.threads = 3;
             s.postsmoothing = {0.1, 0.5};
             // Methods are requested with hyphens here, while the method column of the results
             // spells them with underscores.
             s.methods = {"chained-equipercentile", "tucker", "frequency-estimation"};
             // The library gets the values directly, while the program reads them from the
             // yscale.dat that RunProgram wrote from the same function.
             s.y_scale = DoubledScale();
             s.y_scale_name = "yscale.dat";
             s.scale = {10, 70, 1};
         },
         {"conversions", "neat_moments", "neat_fit", "bootstrap"}},
    };
    const Groups g = Example();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // A new directory for each case keeps the CSV files of an earlier case out of the listing
        // below.
        TempDir dir;
        RunProgram(dir, c.options);
        moldanix::NeatSettings s = ExampleSettings();
        c.set(s);
        const moldanix::Result r = moldanix::EquateNeat(g.x, g.y, s);
        // Fatal, because the loop below indexes r.tables by the expected count.
        ASSERT_EQ(r.tables.size(), c.tables.size());
        for (std::size_t k = 0; k < c.tables.size(); ++k) {
            EXPECT_EQ(r.tables[k].name, c.tables[k]);
            ExpectSameAsFile(r.tables[k], ReadFile(dir.path() / ("neat_" + c.tables[k] + ".csv")));
        }
        // The loop above shows that each expected file exists and agrees; this also catches a file
        // that the program wrote beyond them.
        EXPECT_EQ(CsvFiles(dir), std::set<std::string>(c.tables.begin(), c.tables.end()));
        // The line naming the report file must differ, since the library has no such file, so it
        // is taken out of both texts. The next check looks at the library's own wording of it.
        EXPECT_EQ(WithoutOutputLine(r.report), WithoutOutputLine(ReadFile(dir.path() / "neat.out")));
        EXPECT_NE(r.report.find("Output file:\t(standard output)\n"), std::string::npos);
        EXPECT_TRUE(r.texts.empty());
        EXPECT_TRUE(r.warnings.empty());
    }
}

// The equivalent at Form X score x of the column `method` with `parameter`.
double At(const moldanix::Result& r, const std::string& method, const std::string& parameter, int x) {
    // The conversions table is in long form, one row per method, parameter and score, so a value
    // is found by matching three columns. An empty parameter selects the unsmoothed row and
    // "C=3,3,1" the one presmoothed with that model.
    const moldanix::Table& t = r.table("conversions");
    const moldanix::Column& m = t.column("method");
    const moldanix::Column& p = t.column("parameter");
    const moldanix::Column& xs = t.column("x_score");
    for (std::size_t i = 0; i < t.rows; ++i) {
        if (m.texts[i] == method && p.texts[i] == parameter && xs.numbers[i] == x) {
            return t.column("raw_equivalent").numbers[i];
        }
    }
    // The failure is recorded as well as returning NaN, because WarningsAreTheResults expects a
    // NaN in one row, and a missing row must not pass for it.
    ADD_FAILURE() << "no row " << method << " " << parameter << " " << x;
    return std::nan("");
}

// The example's values from the published formulas, computed apart from the
// program, through the library.
TEST(EquateNeat, TheExamplesIndependentValues) {
    using Values = std::array<double, 5>;
    // The five values belong to the Form X scores 5, 10, 15, 20 and 25.
    struct Expected {
        const char* method;
        const char* parameter;
        Values values;
    };
    // Values for weight 1, where the new group alone makes up the synthetic population.
    const std::vector<Expected> w1 = {
        {"tucker", "", {5.318092, 10.487466, 15.656840, 20.826214, 25.995587}},
        {"levine_observed", "", {5.412995, 10.676175, 15.939354, 21.202533, 26.465713}},
        {"levine_true", "", {5.325418, 10.634704, 15.943990, 21.253276, 26.562563}},
        {"chained_linear", "", {5.367112, 10.579137, 15.791161, 21.003186, 26.215210}},
        {"braun_holland", "", {5.540893, 10.590148, 15.639403, 20.688658, 25.737913}},
        {"frequency_estimation", "", {5.524743, 10.660021, 15.885061, 20.700993, 25.400158}},
        {"chained_equipercentile", "", {5.758065, 10.647107, 16.157245, 20.641608, 25.435122}},
        {"frequency_estimation", "C=3,3,1", {5.315691, 10.725575, 15.884678, 20.815039, 25.439923}},
        {"chained_equipercentile", "C=3,3,1", {5.445138, 10.836510, 15.999143, 20.940960, 25.511395}},
    };
    // Values for weight 0.5. The last three methods repeat their numbers from the table above,
    // which checks that the weight does not touch them.
    const std::vector<Expected> half = {
        {"tucker", "", {5.321671, 10.492809, 15.663947, 20.835086, 26.006224}},
        {"levine_observed", "", {5.409919, 10.670957, 15.931995, 21.193033, 26.454072}},
        {"braun_holland", "", {5.513066, 10.577292, 15.641518, 20.705744, 25.769971}},
        {"frequency_estimation", "", {5.510685, 10.662678, 15.899293, 20.683073, 25.397326}},
        {"levine_true", "", {5.325418, 10.634704, 15.943990, 21.253276, 26.562563}},
        {"chained_linear", "", {5.367112, 10.579137, 15.791161, 21.003186, 26.215210}},
        {"chained_equipercentile", "", {5.758065, 10.647107, 16.157245, 20.641608, 25.435122}},
    };
    const Groups g = Example();
    // The pairs hold pointers, so the two tables are not copied.
    for (const auto& [weight, expected] : {std::pair{1.0, &w1}, std::pair{0.5, &half}}) {
        moldanix::NeatSettings s = ExampleSettings();
        s.weight = weight;
        const moldanix::Result r = moldanix::EquateNeat(g.x, g.y, s);
        for (const Expected& e : *expected) {
            for (std::size_t i = 0; i < 5; ++i) {
                // The position gives the score: i = 0 is score 5 and i = 4 is score 25.
                const int x = 5 * static_cast<int>(i + 1);
                EXPECT_NEAR(At(r, e.method, e.parameter, x), e.values[i], 1e-5)
                    << "w1 " << weight << " " << e.method << " " << e.parameter << " at " << x;
            }
        }
    }
    // The fits' deviances and degrees of freedom.
    const moldanix::Result r = moldanix::EquateNeat(g.x, g.y, ExampleSettings());
    const moldanix::Table& fit = r.table("neat_fit");
    // Fatal, since the checks below read entries 0 and 1 of the columns.
    ASSERT_EQ(fit.rows, 2U);
    EXPECT_EQ(fit.column("group").texts, (std::vector<std::string>{"new", "old"}));
    // The expected deviances are given to four decimals, so the tolerance is half a unit of the
    // last one.
    EXPECT_NEAR(fit.column("deviance").numbers[0], 193.9587, 5e-5);
    EXPECT_NEAR(fit.column("deviance").numbers[1], 185.4334, 5e-5);
    // With an internal anchor of 10 of the 30 items, each of the 11 anchor scores allows 21 form
    // scores, which makes 231 possible cells. Taking away the 3 + 3 + 1 parameters of the model
    // and one for the total leaves 223.
    EXPECT_EQ(fit.column("df").numbers, (std::vector<double>{223, 223}));
    // The sample sizes and the default weight N1 / (N1 + N2) = 1800 / 3300.
    EXPECT_EQ(r.table("neat_moments").column("n").numbers, (std::vector<double>{1800, 1800, 1500, 1500}));
    // ExampleSettings sets no weight, so this run shows the default one.
    EXPECT_NE(r.report.find("w1=0.545455, w2=0.454545 (the default: N1/(N1+N2))"), std::string::npos);
}

// Starts from the valid example, spoils one thing per case and checks that the exception carries
// the expected stage, code and diagnostic.
TEST(EquateNeat, RefusesAsTheProgramDoes) {
    struct Case {
        const char* what;
        // Each change receives both the settings and the groups, and the lambdas leave the one
        // they do not need unnamed.
        void (*change)(moldanix::NeatSettings&, Groups&);
        const char* stage;
        // 0 goes with the stage "settings", for refusals that have no code; the search for "(code
        // N)" is then left out.
        int code;
        const char* diagnostic;  // a part of the first diagnostic; empty: not checked
    };
    // The cells are addressed as form score * 11 + anchor score: 5 * 11 + 2 is the cell "5 2" of
    // the first diagnostic, and index 7 is the cell "0 7". With an internal anchor the form score
    // includes the anchor items, so 5 right on the anchor with a form score of 0 is impossible.
    const std::vector<Case> cases = {
        {"a negative count", [](auto&, Groups& g) { g.x.counts[5 * 11 + 2] = -1; }, "simulation", 58,
         "new_group.dat: the count of the cell 5 2 is -1, negative"},
        {"a count that is NaN", [](auto&, Groups& g) { g.y.counts[7] = std::nan(""); }, "simulation", 58,
         "old_group.dat: the count of the cell 0 7 is nan"},
        {"an impossible cell of an internal anchor", [](auto&, Groups& g) { g.x.counts[0 * 11 + 5] = 3; },
         "simulation", 58, "the cell 0 5 cannot occur with an internal anchor"},
        {"anchor lengths that differ",
         [](auto&, Groups& g) {
             // The counts are resized along with the anchor length, to 31 * 10 cells, so that the
             // group is consistent in itself and only the difference between the two lengths is
             // left to refuse.
             g.y.k_anchor = 9;
             g.y.counts.resize(31 * 10);
         },
         "control", 52, "differs from"},
        {"a kernel", [](auto& s, auto&) { s.kernel = moldanix::Kernel::kGaussian; }, "simulation", 56, "--kernel"},
        {"postsmoothing without a bootstrap", [](auto& s, auto&) { s.postsmoothing = {0.1}; }, "simulation", 55,
         "needs --bootstrap N"},
        {"a weight above 1", [](auto& s, auto&) { s.weight = 1.5; }, "control", 48, "outside 0 to 1"},
        {"a random-groups method", [](auto& s, auto&) { s.methods = {"tucker", "circle-arc"}; }, "control", 42, ""},
        {"two methods in one name", [](auto& s, auto&) { s.methods = {"tucker levine-true"}; }, "settings", 0,
         "is not one name"},
        {"a bivariate degree beyond the anchor", [](auto& s, auto&) { s.bivariate = {{3, 11, 1}}; }, "control", 49,
         "cannot be fitted"},
        {"a counts vector of the wrong size", [](auto&, Groups& g) { g.x.counts.pop_back(); }, "settings", 0,
         "x_group has 340 counts"},
        {"a form length of 0", [](auto&, Groups& g) { g.x.k_form = 0; }, "control", 45, "Xgroup"},
        {"a raw-to-scale table one short", [](auto& s, auto&) { s.y_scale = std::vector<double>(30, 1.0); },
         "simulation", 60, ""},
        {"one bootstrap replication", [](auto& s, auto&) { s.bootstrap = 1; }, "settings", 0, "--bootstrap"},
        {"the same name twice", [](auto& s, auto&) { s.y_name = s.x_name; }, "settings", 0, "different"},
        {"a limit of 0.5", [](auto& s, auto&) { s.limit = 0.5; }, "simulation", 35, ""},
    };
    // Read once and copied for each case, since a change alters the groups in place.
    const Groups example = Example();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        moldanix::NeatSettings s = ExampleSettings();
        Groups g = example;
        c.change(s, g);
        try {
            (void)moldanix::EquateNeat(g.x, g.y, s);
            // Reached only when EquateNeat returns normally. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "not refused";
        } catch (const moldanix::Error& e) {
            EXPECT_EQ(e.stage(), c.stage);
            EXPECT_EQ(e.code(), c.code);
            EXPECT_FALSE(e.console_message().empty());
            if (c.code != 0) {
                EXPECT_NE(e.console_message().find("(code " + std::to_string(c.code) + ")"), std::string::npos)
                    << e.console_message();
            }
            if (*c.diagnostic != '\0') {
                // Fatal, because the next line reads the first diagnostic.
                ASSERT_FALSE(e.diagnostics().empty());
                EXPECT_NE(e.diagnostics()[0].find(c.diagnostic), std::string::npos) << e.diagnostics()[0];
            }
        }
    }
}

// Covers the errors of reading the file itself: 58 for a bad line, with the file and line number
// in the diagnostic, and 57 for a file that cannot be opened.
TEST(EquateNeat, ReadBivariateRefusesAsTheProgramDoes) {
    TempDir dir;
    dir.Write("bad.dat", "0 0 4\n1 1 -2\n");
    try {
        (void)moldanix::ReadBivariate((dir.path() / "bad.dat").string(), 5, 2);
        ADD_FAILURE() << "not refused";
    } catch (const moldanix::Error& e) {
        EXPECT_EQ(e.code(), 58);
        ASSERT_FALSE(e.diagnostics().empty());
        EXPECT_NE(e.diagnostics()[0].find("bad.dat:2:"), std::string::npos) << e.diagnostics()[0];
    }
    try {
        (void)moldanix::ReadBivariate((dir.path() / "none.dat").string(), 5, 2);
        ADD_FAILURE() << "not refused";
    } catch (const moldanix::Error& e) {
        EXPECT_EQ(e.code(), 57);
    }
    // An external anchor takes every cell.
    dir.Write("ext.dat", "0 2 4\n5 0 1\n");
    // Both cells would be impossible with an internal anchor: a form score of 0 leaves no anchor
    // item right, and a full score of 5 includes both.
    const moldanix::NeatGroup g = moldanix::ReadBivariate((dir.path() / "ext.dat").string(), 5, 2,
                                                          moldanix::Anchor::kExternal);
    // (5 + 1) * (2 + 1) = 18 cells with 3 anchor scores to a form score, so the cell "0 2" is at
    // index 2 and the cell "5 0" at 5 * 3 + 0 = 15.
    EXPECT_EQ(g.counts.size(), 18U);
    EXPECT_EQ(g.counts[2], 4.0);
    EXPECT_EQ(g.counts[15], 1.0);
}

// An undefined conditional distribution is a warning of the result.
TEST(EquateNeat, WarningsAreTheResults) {
    Groups g = Example();
    // No new-form examinee at anchor score 10, which the old-form group has.
    for (int s = 0; s <= 30; ++s) g.x.counts[static_cast<std::size_t>(s) * 11 + 10] = 0;
    moldanix::NeatSettings s = ExampleSettings();
    // Gives the old group a share in the synthetic population, so its examinees at anchor score 10
    // need a new-form distribution that is no longer there.
    s.weight = 0.5;
    const moldanix::Result r = moldanix::EquateNeat(g.x, g.y, s);
    ASSERT_EQ(r.warnings.size(), 1U);
    EXPECT_NE(r.warnings[0].find("anchor score 10"), std::string::npos) << r.warnings[0];
    // Only the unsmoothed method is left undefined. The presmoothed one works from the fitted
    // log-linear model, which puts some probability on the emptied cells too.
    EXPECT_TRUE(std::isnan(At(r, "frequency_estimation", "", 10)));
    EXPECT_FALSE(std::isnan(At(r, "frequency_estimation", "C=3,3,1", 10)));
}

// Runs three different settings one after another for reference, then each of them twice at the
// same time, and expects identical text.
TEST(EquateNeat, ParallelRunsGiveTheSerialResults) {
    const Groups g = Example();
    std::vector<moldanix::NeatSettings> settings;
    for (int k = 0; k < 3; ++k) {
        moldanix::NeatSettings s = ExampleSettings();
        s.select = true;
        s.bootstrap = 10;
        s.threads = 2;
        s.seed = k;
        if (k == 1) s.weight = 0.5;
        // Postsmoothing in a common-item run is refused without a bootstrap, so this case depends
        // on the replications set above.
        if (k == 2) s.postsmoothing = {0.2};
        settings.push_back(s);
    }
    // Joins the report and the CSV text of the tables into one string, so that a single comparison
    // covers the output byte for byte.
    auto key = [](const moldanix::Result& r) {
        std::string all = r.report;
        for (const moldanix::Table& t : r.tables) all += t.csv;
        return all;
    };
    std::vector<std::string> serial;
    for (const auto& s : settings) serial.push_back(key(moldanix::EquateNeat(g.x, g.y, s)));
    constexpr int kRounds = 2;
    // Sized before the threads start: each one writes only its own element and the vector does not
    // grow, so no lock is needed.
    std::vector<std::string> parallel(settings.size() * kRounds);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < parallel.size(); ++k) {
        // k is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below. With three settings, k = 4
        // runs settings[1].
        threads.emplace_back([&, k] { parallel[k] = key(moldanix::EquateNeat(g.x, g.y, settings[k % settings.size()])); });
    }
    // Every thread must be joined before the results are read, and before the vector is destroyed,
    // since destroying a joinable std::thread ends the program.
    for (std::thread& t : threads) t.join();
    for (std::size_t k = 0; k < parallel.size(); ++k) EXPECT_EQ(parallel[k], serial[k % settings.size()]) << k;
}

}  // namespace
