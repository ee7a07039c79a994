// The library's run against the command line's files, its refusals, and
// runs in parallel threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "moldanix/moldanix.h"
#include "api/TableCheck.h"
#include "support/OutputFixtures.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using moldanix::testing::ReadFile;
using moldanix::testing::TempDir;
using moldanix::api_test::ExpectSameAsFile;
using moldanix::api_test::WithoutOutputLine;

const fs::path kExample = fs::path(MOLDANIX_SOURCE_DIR) / "examples" / "random_groups";

moldanix::Scores Example() { return moldanix::ReadScores((kExample / "example.dat").string()); }

// The bundled example's control-file settings.
moldanix::Settings ExampleSettings() {
    moldanix::Settings s;
    s.postsmoothing = {0.05, 0.10, 0.25, 0.50, 0.75, 1.00};
    s.limit = 0.005;
    s.new_degrees = {2, 3, 4, 5, 6, 6};
    s.old_degrees = {2, 3, 4, 5, 6, 4};
    s.scale = {1, 36, 1};
    s.data_name = "example.dat";
    return s;
}

// Runs the program on the bundled example in `dir` with `options`.
void RunProgram(const TempDir& dir, const std::string& options) {
    for (const char* f : {"example.ctl", "example.dat"}) {
        fs::copy_file(kExample / f, dir.path() / f, fs::copy_options::overwrite_existing);
    }
    const std::string cmd = "cd '" + dir.path().string() + "' && '" + MOLDANIX_BINARY + "' " + options +
                            " --no-sas example.ctl >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The files of a run of the program named after `stem` whose names end in
// `suffix`, each as the part between the stem's "_" and the end ("fit.csv"
// for example_fit.csv).
std::set<std::string> FilesOf(const TempDir& dir, const std::string& stem, const std::string& suffix) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(stem + "_") && name.ends_with(suffix)) names.insert(name.substr(stem.size() + 1));
    }
    return names;
}

// For several option sets, the program's CSV files are exactly the
// library's tables (the same doubles and the same text), its text files
// exactly the library's texts and its report the library's report but for
// the line naming the report file: the command line and the library cannot
// drift apart.
TEST(Equate, GivesTheProgramsTablesReportAndTexts) {
    struct Case {
        const char* options;
        void (*set)(moldanix::Settings&);
        std::vector<std::string> tables;
    };
    const std::vector<Case> cases = {
        {"--csv", [](moldanix::Settings&) {}, {"conversions", "distributions", "fit"}},
        {"--csv --kernel gaussian --select",
         [](moldanix::Settings& s) {
             s.kernel = moldanix::Kernel::kGaussian;
             s.select = true;
         },
         {"conversions", "distributions", "fit", "selection", "kernel", "kernel_summary"}},
        {"--csv --kernel uniform --bootstrap 20 --seed 7 --threads 3",
         [](moldanix::Settings& s) {
             s.kernel = moldanix::Kernel::kUniform;
             s.bootstrap = 20;
             s.seed = 7;
             s.threads = 3;
         },
         {"conversions", "distributions", "fit", "kernel", "kernel_summary", "bootstrap"}},
        {"--csv --svg --html --kernel logistic --kernel-penalty 1",
         [](moldanix::Settings& s) {
             s.kernel = moldanix::Kernel::kLogistic;
             s.kernel_penalty = 1;
         },
         {"conversions", "distributions", "fit", "kernel", "kernel_summary"}},
        {"--csv --select --set 'Scale 0.5 40 0.5' --set 'Postsmoothing 0.1 0.3' --set 'New 3 4' "
         "--set 'Old 3 4' --set 'Limit 0.01'",
         [](moldanix::Settings& s) {
             s.select = true;
             s.scale = {0.5, 40, 0.5};
             s.postsmoothing = {0.1, 0.3};
             s.new_degrees = {3, 4};
             s.old_degrees = {3, 4};
             s.limit = 0.01;
         },
         {"conversions", "distributions", "fit", "selection"}},
        {"--csv --select --kernel gaussian --bootstrap 12 --seed 5 --threads 2 --set 'Postsmoothing 0.2'",
         [](moldanix::Settings& s) {
             s.select = true;
             s.kernel = moldanix::Kernel::kGaussian;
             s.bootstrap = 12;
             s.seed = 5;
             s.threads = 2;
             s.postsmoothing = {0.2};
         },
         {"conversions", "distributions", "fit", "selection", "kernel", "kernel_summary", "bootstrap"}},
        {"--csv --bootstrap 20 --seed 7 --threads 3 --set 'Methods circle-arc-symmetric mean identity'",
         [](moldanix::Settings& s) {
             s.bootstrap = 20;
             s.seed = 7;
             s.threads = 3;
             s.methods = {"circle-arc-symmetric", "mean", "identity"};
         },
         {"conversions", "distributions", "fit", "small_sample", "bootstrap"}},
    };
    const moldanix::Scores data = Example();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        TempDir dir;
        RunProgram(dir, c.options);
        moldanix::Settings s = ExampleSettings();
        c.set(s);
        const moldanix::Result r = moldanix::Equate(data.x, data.y, data.y_scale, s);
        ASSERT_EQ(r.tables.size(), c.tables.size());
        std::set<std::string> tables;
        for (std::size_t k = 0; k < c.tables.size(); ++k) {
            EXPECT_EQ(r.tables[k].name, c.tables[k]);
            tables.insert(c.tables[k] + ".csv");
            ExpectSameAsFile(r.tables[k], ReadFile(dir.path() / ("example_" + c.tables[k] + ".csv")));
        }
        EXPECT_EQ(FilesOf(dir, "example", ".csv"), tables);
        EXPECT_EQ(WithoutOutputLine(r.report), WithoutOutputLine(ReadFile(dir.path() / "example.out")));
        std::set<std::string> texts;
        for (const auto& [suffix, text] : r.texts) {
            texts.insert(suffix);
            EXPECT_EQ(text, ReadFile(dir.path() / ("example_" + suffix))) << suffix;
        }
        EXPECT_EQ(FilesOf(dir, "example", ".txt"), texts);
        EXPECT_TRUE(r.warnings.empty());
    }
}

TEST(Equate, RefusesAsTheProgramDoes) {
    const moldanix::Scores data = Example();
    struct Case {
        const char* what;
        void (*change)(moldanix::Settings&, std::vector<double>& x, std::vector<double>& scale);
        const char* stage;
        int code;
    };
    const std::vector<Case> cases = {
        {"first S above 1", [](auto& s, auto&, auto&) { s.postsmoothing = {1.5}; }, "check", 0},
        {"no S value", [](auto& s, auto&, auto&) { s.postsmoothing = {}; }, "control", 4},
        {"16 S values", [](auto& s, auto&, auto&) { s.postsmoothing.assign(16, 0.1); }, "simulation", 20},
        {"a degree of 16", [](auto& s, auto&, auto&) { s.new_degrees = {16}; s.old_degrees = {2}; },
         "simulation", 23},
        {"New without Old", [](auto& s, auto&, auto&) { s.old_degrees = {}; }, "simulation", 24},
        {"a negative S", [](auto& s, auto&, auto&) { s.postsmoothing = {0.1, -0.2}; }, "simulation", 34},
        {"a limit of 0.5", [](auto& s, auto&, auto&) { s.limit = 0.5; }, "simulation", 35},
        {"a zero scale increment", [](auto& s, auto&, auto&) { s.scale = {1, 36, 0}; }, "simulation", 26},
        {"a negative frequency", [](auto&, auto& x, auto&) { x[3] = -1; }, "simulation", 10},
        {"a frequency that is NaN", [](auto&, auto& x, auto&) { x[3] = std::nan(""); }, "simulation", 10},
        {"three score points", [](auto&, auto& x, auto&) { x.resize(3); }, "simulation", 2},
        {"a scale score short", [](auto&, auto&, auto& scale) { scale.pop_back(); }, "settings", 0},
        {"one bootstrap replication", [](auto& s, auto&, auto&) { s.bootstrap = 1; }, "settings", 0},
        {"a negative kernel penalty", [](auto& s, auto&, auto&) { s.kernel_penalty = -1; }, "settings", 0},
        {"a name that is no method", [](auto& s, auto&, auto&) { s.methods = {"mean", "circle"}; }, "control", 42},
        {"a common-item method", [](auto& s, auto&, auto&) { s.methods = {"tucker"}; }, "control", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        moldanix::Settings s = ExampleSettings();
        std::vector<double> x = data.x, scale = data.y_scale;
        c.change(s, x, scale);
        try {
            (void)moldanix::Equate(x, data.y, scale, s);
            ADD_FAILURE() << "not refused";
        } catch (const moldanix::Error& e) {
            EXPECT_EQ(e.stage(), c.stage);
            EXPECT_EQ(e.code(), c.code);
            EXPECT_FALSE(e.console_message().empty());
            EXPECT_NE(std::string(e.what()), "");
            if (c.code != 0) {
                EXPECT_NE(e.console_message().find("(code " + std::to_string(c.code) + ")"), std::string::npos)
                    << e.console_message();
            }
        }
    }
}

TEST(Equate, NamesTheFaultyFrequencyAndReadsRefusedFiles) {
    // A negative or non-finite number is named as the value it is, not as a
    // data file's placeholder.
    const struct {
        void (*spoil)(moldanix::Scores&);
        const char* diagnostic;
    } cases[] = {
        {[](moldanix::Scores& d) { d.y[5] = -2; }, "moldanix: (data): y[5] is -2: a frequency is a finite number, 0 or more"},
        {[](moldanix::Scores& d) { d.x[0] = std::nan(""); },
         "moldanix: (data): x[0] is nan: a frequency is a finite number, 0 or more"},
        {[](moldanix::Scores& d) { d.y_scale[3] = HUGE_VAL; },
         "moldanix: (data): y_scale[3] is inf: every Form Y score needs a finite scale score"},
    };
    for (const auto& c : cases) {
        moldanix::Scores data = Example();
        c.spoil(data);
        try {
            (void)moldanix::Equate(data.x, data.y, data.y_scale);
            ADD_FAILURE() << "not refused: " << c.diagnostic;
        } catch (const moldanix::Error& e) {
            EXPECT_EQ(e.code(), 10);
            ASSERT_EQ(e.diagnostics().size(), 1U);
            EXPECT_EQ(e.diagnostics()[0], c.diagnostic);
        }
    }
    TempDir dir;
    dir.Write("bad.dat", "1 2 3\n4 1,5 6\n7 8 9\n");
    try {
        (void)moldanix::ReadScores((dir.path() / "bad.dat").string());
        ADD_FAILURE() << "not refused";
    } catch (const moldanix::Error& e) {
        EXPECT_EQ(e.code(), 10);
        ASSERT_FALSE(e.diagnostics().empty());
        EXPECT_NE(e.diagnostics()[0].find("bad.dat:2:"), std::string::npos) << e.diagnostics()[0];
    }
    EXPECT_THROW((void)moldanix::ReadScores((dir.path() / "none.dat").string()), moldanix::Error);
}

// A setting the control file's reader would not take is refused with its
// line's code and named as the value it is: NaN would pass every range
// check, and an unknown name is no method of either design.
TEST(Equate, NamesTheFaultySetting) {
    const moldanix::Scores data = Example();
    const struct {
        void (*change)(moldanix::Settings&);
        int code;
        const char* diagnostic;
    } cases[] = {
        {[](moldanix::Settings& s) { s.postsmoothing = {0.1, std::nan("")}; }, 5,
         "moldanix: postsmoothing[1] is nan, not a finite number: an S value is a number of 0 or more"},
        {[](moldanix::Settings& s) { s.postsmoothing = {HUGE_VAL}; }, 5,
         "moldanix: postsmoothing[0] is inf, not a finite number: an S value is a number of 0 or more"},
        {[](moldanix::Settings& s) { s.limit = std::nan(""); }, 3,
         "moldanix: the limit is nan, not a finite number: a percentile rank as a proportion, such as 0.005"},
        {[](moldanix::Settings& s) { s.scale = {1, HUGE_VAL, 1}; }, 17,
         "moldanix: scale[1] is inf, not a finite number: the scale is its lowest, highest and increment, such as "
         "{1, 36, 1}"},
        {[](moldanix::Settings& s) { s.scale = {-HUGE_VAL, 36, std::nan("")}; }, 17,
         "moldanix: scale[0] is -inf, not a finite number: the scale is its lowest, highest and increment, such as "
         "{1, 36, 1}"},
        {[](moldanix::Settings& s) { s.methods = {"mean", "median"}; }, 42,
         "moldanix: the method \"median\" is not a method: a random-groups run accepts identity mean circle-arc "
         "circle-arc-symmetric; a common-item run accepts tucker levine-observed levine-true braun-holland "
         "chained-linear frequency-estimation chained-equipercentile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.diagnostic);
        moldanix::Settings s = ExampleSettings();
        c.change(s);
        try {
            (void)moldanix::Equate(data.x, data.y, data.y_scale, s);
            ADD_FAILURE() << "not refused";
        } catch (const moldanix::Error& e) {
            EXPECT_EQ(e.stage(), "control");
            EXPECT_EQ(e.code(), c.code);
            ASSERT_EQ(e.diagnostics().size(), 1U);
            EXPECT_EQ(e.diagnostics()[0], c.diagnostic);
        }
    }
    // A column read twice would equate a form with itself.
    try {
        (void)moldanix::ReadScores((kExample / "example.dat").string(), {1, 2, 1});
        ADD_FAILURE() << "not refused";
    } catch (const moldanix::Error& e) {
        EXPECT_EQ(e.stage(), "control");
        EXPECT_EQ(e.code(), 19);
        ASSERT_EQ(e.diagnostics().size(), 1U);
        EXPECT_EQ(e.diagnostics()[0],
                  "moldanix: columns names column 1 twice, for the Form X frequency and for the scale score: each "
                  "needs a column of its own, such as {1, 2, 3}");
    }
}

TEST(Equate, FormsOfDifferentLengthsAsAFileWithPlaceholders) {
    // Form X with 31 score points, Form Y with 41: the file has * past Form X's last score.
    const moldanix::Scores full = Example();
    const std::vector<double> x(full.x.begin(), full.x.begin() + 31);
    TempDir dir;
    std::string text;
    for (std::size_t i = 0; i < full.y.size(); ++i) {
        text += (i < x.size() ? moldanix::testing::Fmt("%.17g", x[i]) : std::string("*")) + " " +
                moldanix::testing::Fmt("%.17g", full.y[i]) + " " +
                moldanix::testing::Fmt("%.17g", full.y_scale[i]) + "\n";
    }
    dir.Write("short.dat", text);
    const moldanix::Scores read = moldanix::ReadScores((dir.path() / "short.dat").string());
    EXPECT_EQ(read.x, x);
    EXPECT_EQ(read.y, full.y);
    const moldanix::Result r = moldanix::Equate(read.x, read.y, read.y_scale);
    EXPECT_EQ(r.table("conversions").column("x_score").numbers.back(), 30.0);
}

TEST(Equate, ParallelRunsGiveTheSerialResults) {
    const moldanix::Scores data = Example();
    std::vector<moldanix::Settings> settings;
    for (moldanix::Kernel k : {moldanix::Kernel::kGaussian, moldanix::Kernel::kLogistic, moldanix::Kernel::kUniform,
                               moldanix::Kernel::kNone}) {
        moldanix::Settings s = ExampleSettings();
        s.kernel = k;
        s.select = true;
        s.bootstrap = 10;
        s.threads = 2;
        settings.push_back(s);
    }
    auto key = [](const moldanix::Result& r) {
        std::string all = r.report;
        for (const moldanix::Table& t : r.tables) all += t.csv;
        for (const auto& [name, text] : r.texts) all += text;
        return all;
    };
    std::vector<std::string> serial;
    for (const auto& s : settings) serial.push_back(key(moldanix::Equate(data.x, data.y, data.y_scale, s)));
    constexpr int kRounds = 2;
    std::vector<std::string> parallel(settings.size() * kRounds);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < parallel.size(); ++k) {
        threads.emplace_back([&, k] {
            parallel[k] = key(moldanix::Equate(data.x, data.y, data.y_scale, settings[k % settings.size()]));
        });
    }
    for (std::thread& t : threads) t.join();
    for (std::size_t k = 0; k < parallel.size(); ++k) EXPECT_EQ(parallel[k], serial[k % settings.size()]) << k;
}

TEST(Equate, DefaultSeedIsTheProgramsDefault) {
    const moldanix::Scores data = Example();
    moldanix::Settings s = ExampleSettings();
    s.bootstrap = 5;
    const std::string unseeded = moldanix::Equate(data.x, data.y, data.y_scale, s).table("bootstrap").csv;
    s.seed = 0;
    EXPECT_EQ(moldanix::Equate(data.x, data.y, data.y_scale, s).table("bootstrap").csv, unseeded);
    s.seed = 1;
    EXPECT_NE(moldanix::Equate(data.x, data.y, data.y_scale, s).table("bootstrap").csv, unseeded);
}

}  // namespace

namespace {

TEST(Equate, TheErrorsTextIsTheConsoleMessageOnOneLine) {
    moldanix::Settings s;
    s.new_degrees = {2};
    const moldanix::Scores data = Example();
    try {
        (void)moldanix::Equate(data.x, data.y, data.y_scale, s);
        ADD_FAILURE() << "not refused";
    } catch (const moldanix::Error& e) {
        EXPECT_EQ(e.console_message(),
                  "\n\a ERROR-->New Form and Old Form parameters must be given together\n\n (code 24)(simulation)\n");
        EXPECT_STREQ(e.what(), "ERROR-->New Form and Old Form parameters must be given together (code 24)(simulation)");
    }
}

}  // namespace
