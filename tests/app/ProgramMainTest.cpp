// The program entry: options, control-file name resolution, stage messages, exit status.
#include "app/ProgramEntry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <functional>
#include <string>
#include <vector>

#include "numeric/nrutil.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

namespace moldanix {
namespace {

using testing::CallProgramMain;
using testing::RunOutcome;
using testing::ScopedChdir;
using testing::TempDir;

// Drives the program entry as a user would and compares its exact console text, error text and
// exit status. Each test writes control files into a fresh directory that is also the working
// directory, then calls the entry through a fixture helper. The earlier tests let the real
// analysis run, while the later ones put a callable in its place to see which options arrive or to
// make the run throw. Expected consoles are joined from the version line, the prompt and the echo
// of the control file name, so a change to one message shows up in many tests.
const std::string kVersion = "MOLDANIX 3.22 (September 20, 2005)\n";
const std::string kPrompt = "\nPlease enter control file name here: ";

// The newlines on both sides belong to the message, so callers append the next expected text
// without a separator.
std::string Echo(const std::string& name) {
    return "\n\nThe control file you entered is: " + name + "\n";
}

// Each test runs in a fresh working directory.
class ProgramMainTest : public ::testing::Test {
protected:
    ProgramMainTest() : cwd_(dir_.path()) {}

    // With the default empty input, a run that has to ask for a name meets the end of input at
    // once.
    RunOutcome Run(const std::vector<std::string>& args, const std::string& input = "") {
        return CallProgramMain(args, input);
    }

    // ProgramMain with `run` in place of the analysis run (the control-file
    // name it is also handed is not looked at here).
    using Run5 = std::function<Outcome(const SimOptions&, const std::string&, const std::string&,
                                       std::FILE*, Diagnostics*)>;
    // Standard input is always empty here, so args should name a control file. The adapter
    // dereferences q.options, which must therefore be set by the time the run is called.
    RunOutcome RunWith(const std::vector<std::string>& args, const Run5& run) {
        return CallProgramMain(args, "",
                               [&](const RunRequest& q, Diagnostics* d) {
                                   return run(*q.options, q.input_file, q.output_file, q.report, d);
                               });
    }

    void Write(const std::string& name, const std::string& text) { dir_.Write(name, text); }

    // The order of these two members matters: dir_ is built first, so its path exists when cwd_
    // takes it, and it is destroyed last, after cwd_ has gone.
    TempDir dir_;
    ScopedChdir cwd_;
};

TEST_F(ProgramMainTest, HelpAndVersionPrintTheVersionLineAndSucceed) {
    Write("temp.ctl", "P 2\n");  // must not be read
    const RunOutcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.console, kVersion);

    // No x.ctl exists, so trying to open it would add an error to the console and change the
    // status; the exact match shows that it is ignored.
    const RunOutcome later_args = Run({"--version", "x.ctl"});
    EXPECT_EQ(later_args.status, 0);
    EXPECT_EQ(later_args.console, kVersion);

    const RunOutcome help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the start, which makes this a "begins with" check.
    EXPECT_EQ(help.console.rfind(kVersion, 0), 0u) << help.console;
    EXPECT_NE(help.console.find("Usage: moldanix"), std::string::npos) << help.console;
    EXPECT_EQ(help.console.find("control file you entered"), std::string::npos);
}

TEST_F(ProgramMainTest, ArgumentIsUsedEvenWhenTempCtlExists) {
    // If this file were read, its P value of 2 would produce the smoothing message instead of the
    // two open errors expected below.
    Write("temp.ctl", "P 2\n");
    // Every control-file argument is a run of its own, in order.
    const RunOutcome r = Run({"other.ctl", "second.ctl"});
    // Both files are missing. The first failure does not keep the second file from being tried,
    // and the exit status is still 1.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, Echo("other.ctl") + "\n \a\a ERROR-->Openning other.ctl failed\n (code 1)(control)\n" +
                             Echo("second.ctl") + "\n \a\a ERROR-->Openning second.ctl failed\n (code 1)(control)\n");
}

TEST_F(ProgramMainTest, TempCtlIsReadWithoutAPrompt) {
    Write("temp.ctl", "P 1.01\n");
    // The name waiting on standard input must stay unused: the expected console has no prompt and
    // echoes temp.ctl.
    const RunOutcome r = Run({}, "never.ctl\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, Echo("temp.ctl") + "Invalid parameter for smoothing.\n");
}

TEST_F(ProgramMainTest, PromptTakesTheFirstWord) {
    Write("my.ctl", "P 2\n");
    // Blanks, a tab and a newline before the name are skipped, and the name ends at the next
    // blank, so second.ctl plays no part.
    const RunOutcome r = Run({}, " \t\n my.ctl second.ctl\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, kPrompt + Echo("my.ctl") + "Invalid parameter for smoothing.\n");
}

TEST_F(ProgramMainTest, PromptInputEndingBeforeAWordGivesAnEmptyName) {
    // No input at all and input of white space only are treated alike: the empty name is still
    // echoed and opened, which leaves two blanks in a row in the error text.
    for (const std::string input : {"", " \n\t "}) {
        const RunOutcome r = Run({}, input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.console,
                  kPrompt + Echo("") + "\n \a\a ERROR-->Openning  failed\n (code 1)(control)\n");
    }
}

TEST_F(ProgramMainTest, ControlFileNamesOfAnyLengthAreUsedWhole) {
    // A relative path of about 600 characters through nested directories.
    std::filesystem::path rel;
    // Six directory names of 95 characters, from a's to f's, with 5 separators make 575
    // characters; "/run.ctl" brings the path to 583. The length comes from nesting, so each single
    // name stays short enough for common file systems.
    for (int i = 0; i < 6; ++i) rel /= std::string(95, static_cast<char>('a' + i));
    std::filesystem::create_directories(dir_.path() / rel);
    const std::string name = (rel / "run.ctl").string();
    // Guards the premise of the test: with a shorter path the checks below would pass without
    // proving anything about long names.
    ASSERT_GT(name.size(), 299u);
    Write(name, "P 1.5\n");
    const std::string expected = Echo(name) + "Invalid parameter for smoothing.\n";

    const RunOutcome from_arg = Run({name});
    EXPECT_EQ(from_arg.status, 1);
    EXPECT_EQ(from_arg.console, expected);

    const RunOutcome from_prompt = Run({}, name + "\n");
    EXPECT_EQ(from_prompt.status, 1);
    EXPECT_EQ(from_prompt.console, kPrompt + expected);
}

TEST_F(ProgramMainTest, ControlErrorStopsBeforeTheSmoothingCheck) {
    // The file holds two errors: P 5 would fail the smoothing check, and L lacks its value. Only
    // the second is reported, which fixes the order of the checks.
    Write("c.ctl", "P 5\nL\n");
    const RunOutcome r = Run({"c.ctl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, Echo("c.ctl") +
                             "\n \a\a ERROR-->Postsmoothing Limit parameter missing!"
                             "\n (code 2)(control)\n");
}

struct SmoothingCase {
    // Text of the whole control file; an empty string stands for a file without any options.
    const char* control;
    // True means only that the smoothing check lets the file through; the run still fails
    // afterwards for want of a data file.
    bool passes;
};

TEST_F(ProgramMainTest, OnlyAFirstPostsmoothingParameterAbove1Fails) {
    // A control file that names no data file: past the smoothing check the
    // analysis run cannot open the data file (its code 11).
    const std::vector<SmoothingCase> cases = {
        {"", true},
        {"P 1.0\n", true},
        {"P 0.5 3.0\n", true},
        {"P 1.01\n", false},
        {"P 1.01 0.5\n", false},
    };
    // The limit itself is allowed: 1.0 passes and 1.01 fails. In "P 0.5 3.0" the 3.0 is accepted
    // because it is not the first value.
    for (const auto& c : cases) {
        Write("s.ctl", c.control);
        const RunOutcome r = Run({"s.ctl"});
        // The status is 1 on both paths, so the console tail is what tells them apart.
        EXPECT_EQ(r.status, 1) << c.control;
        const std::string tail =
            c.passes ? "\n \a ERROR-->Cannot open data file.\n (code 11)(simulation)\n"
                     : "Invalid parameter for smoothing.\n";
        EXPECT_EQ(r.console, Echo("s.ctl") + tail) << c.control;
    }
}

TEST_F(ProgramMainTest, CompletedRunEndsWithTheClosingMessage) {
    // Eleven score points on each form, a report file and the default options.
    std::string data;
    const int freq_x[] = {1, 3, 8, 15, 22, 25, 22, 15, 8, 3, 1};
    const int freq_y[] = {2, 4, 9, 14, 20, 24, 21, 16, 9, 4, 2};
    for (int i = 0; i < 11; ++i) {
        // Each row holds the two frequencies and then 3 * i + 1, so the last column goes from 1 to
        // 31, the same ends as on the Scale line below.
        data += std::to_string(freq_x[i]) + " " + std::to_string(freq_y[i]) + " " +
                std::to_string(3 * i + 1) + "\n";
    }
    Write("data.txt", data);
    Write("run.ctl", "Input data.txt\nOutput report.txt\nScale 1 31 1\n");
    const RunOutcome r = Run({"run.ctl"});
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.rfind(Echo("run.ctl"), 0), 0u) << r.console;
    const std::string closing =
        "\nPlease close this window and see output file (report.txt) for results.";
    // Must stop the test on failure: the sizes are unsigned, so on a shorter console the
    // subtraction below would wrap and substr would throw.
    ASSERT_GE(r.console.size(), closing.size());
    EXPECT_EQ(r.console.substr(r.console.size() - closing.size()), closing);

    std::ifstream report(dir_.path() / "report.txt");
    std::stringstream text;
    text << report.rdbuf();
    EXPECT_EQ(text.str().rfind(kVersion, 0), 0u);
}

// The options of the command line and of the control file reach the run in
// one record, whichever form the command line used.
TEST_F(ProgramMainTest, EveryOptionReachesTheRunInOneRecord) {
    Write("c.ctl", "Input d.txt\nOutput r.txt\nPost 0.1 0.3\nNew 2\nOld 3\n");
    struct Case {
        std::vector<std::string> args;
        int nrep, seed, threads;
        bool csv, svg;
    };
    // The rows mix "--name value" with "--name=value" and put options before and after the control
    // file. In the last row --bootstrap is given as 2 and then as 7, and the later value counts.
    const Case cases[] = {
        {{"c.ctl"}, 0, 0, 0, false, false},
        {{"--bootstrap", "30", "c.ctl", "--seed", "-9", "--threads", "3"}, 30, -9, 3, false, false},
        {{"--bootstrap=30", "--seed=-9", "--threads=3", "c.ctl", "--csv"}, 30, -9, 3, true, false},
        {{"--svg", "c.ctl", "--bootstrap=2", "--bootstrap", "7"}, 7, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        // Starts empty for each case, so a run that was never called differs from one called with
        // all defaults, as the first row expects.
        std::optional<SimOptions> seen;
        std::string files;
        const RunOutcome r = RunWith(c.args, [&](const SimOptions& o, const std::string& in,
                                                 const std::string& out, std::FILE*, Diagnostics*) {
            seen = o;
            files = in + "|" + out;
            // A default Outcome counts as success, hence the status 0 asserted below.
            return Outcome{};
        });
        ASSERT_EQ(r.status, 0) << r.console;
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->nrep, c.nrep);
        EXPECT_EQ(seen->seed, c.seed);
        EXPECT_EQ(seen->threads, c.threads);
        EXPECT_EQ(seen->outputs.csv, c.csv);
        EXPECT_EQ(seen->outputs.svg, c.svg);
        EXPECT_EQ(seen->smoothpara, (std::vector<double>{0.1, 0.3}));
        EXPECT_EQ(seen->newpara, (std::vector<int16_t>{2}));
        EXPECT_EQ(seen->oldpara, (std::vector<int16_t>{3}));
        EXPECT_EQ(files, "d.txt|r.txt");
        // No warning is due, since the rows that give --seed or --threads also give --bootstrap.
        EXPECT_EQ(r.errors, "");
    }
}

TEST_F(ProgramMainTest, SeedOrThreadsWithoutBootstrapWarnAndTheRunGoesOn) {
    Write("c.ctl", "Input d.txt\n");
    const auto accept = [](const SimOptions&, const std::string&, const std::string&, std::FILE*,
                           Diagnostics*) { return Outcome{}; };
    // The first row gives a seed of 0, the value the options hold when no seed is given, so the
    // warning depends on the option being present and not on its value. With both options, the
    // seed warning comes first.
    const struct {
        std::vector<std::string> args;
        std::string errors;
    } cases[] = {
        {{"c.ctl", "--seed", "0"}, "moldanix: warning: --seed has no effect without --bootstrap\n"},
        {{"--threads=4", "c.ctl"}, "moldanix: warning: --threads has no effect without --bootstrap\n"},
        {{"--seed=1", "--threads=4", "c.ctl"},
         "moldanix: warning: --seed has no effect without --bootstrap\n"
         "moldanix: warning: --threads has no effect without --bootstrap\n"},
        {{"--seed=1", "--threads=4", "--bootstrap=5", "c.ctl"}, ""},
    };
    for (const auto& c : cases) {
        const RunOutcome r = RunWith(c.args, accept);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, c.errors);
        // The control file has no Output line, so the closing message shows empty parentheses.
        EXPECT_EQ(r.console, Echo("c.ctl") +
                                 "\nPlease close this window and see output file () for results.");
    }
}

// Every option problem is found before the run starts, with the message and
// code the run would give.
TEST_F(ProgramMainTest, OptionProblemsStopTheProgramBeforeTheRun) {
    std::string sixteen = "P";
    for (int i = 0; i < 16; ++i) sixteen += " 0.1";
    // The second row drops the leading P from sixteen and puts "P 2" in front, giving 17 values
    // with a first one above 1. Both rules are broken, and the smoothing message wins over the
    // count.
    const struct {
        std::string control;
        std::string tail;
    } cases[] = {
        {sixteen + "\n", "\n\a ERROR-->too many postsmooth parameters, 16 (Maximum is 15)\n"
                         "\n (code 20)(simulation)\n"},
        {"P 2" + sixteen.substr(1) + "\n", "Invalid parameter for smoothing.\n"},
        {"New 2\n", "\n\a ERROR-->New Form and Old Form parameters must be given together\n"
                    "\n (code 24)(simulation)\n"},
        {"Scale 1 36 -1\n", "\n\a ERROR-->scale increment must be positive, -1.00\n"
                            "\n (code 26)(simulation)\n"},
    };
    for (const auto& c : cases) {
        Write("c.ctl", c.control);
        bool ran = false;
        const RunOutcome r = RunWith({"c.ctl"}, [&](const SimOptions&, const std::string&,
                                                    const std::string&, std::FILE*, Diagnostics*) {
            ran = true;
            return Outcome{};
        });
        EXPECT_EQ(r.status, 1) << c.control;
        // The status alone could also come from a run that failed, so the flag proves that the run
        // was never entered.
        EXPECT_FALSE(ran) << c.control;
        EXPECT_EQ(r.console, Echo("c.ctl") + c.tail) << c.control;
    }
}

// The one error boundary: whatever the run throws ends the program with exit
// status 1 and a message, never a crash or a silent success.
TEST_F(ProgramMainTest, AThrownFaultInsideTheRunEndsTheProgramWithStatus1) {
    Write("c.ctl", "Input d.txt\n");
    // Builds a run that writes some text and then calls make, which throws. make is captured by
    // copy, so the returned run does not depend on the argument's lifetime.
    const auto throwing = [](auto make) {
        return [make](const SimOptions&, const std::string&, const std::string&, std::FILE* console,
                      Diagnostics*) -> Outcome {
            // Written before the throw to show that earlier output stays on the console, ahead of
            // any error message.
            std::fputs("half a report", console);
            make();
            return {};
        };
    };
    // Running out of memory is reported twice, on the console in the form of a simulation error
    // and on the error stream, both with code 5.
    const RunOutcome memory = RunWith({"c.ctl"}, throwing([] { throw std::bad_alloc(); }));
    EXPECT_EQ(memory.status, 1);
    EXPECT_EQ(memory.console, Echo("c.ctl") + "half a report"
                                              "\n \a ERROR-->Allocating memory failed"
                                              "\n (code 5)(simulation)\n");
    EXPECT_EQ(memory.errors, "moldanix: not enough memory: the run was stopped (code 5)\n");

    // A size beyond what can be asked for is memory too.
    const RunOutcome size = RunWith({"c.ctl"}, throwing([] { std::vector<double>().reserve(~std::size_t{0}); }));
    // reserve throws std::length_error here, not std::bad_alloc, yet both texts must equal those
    // of the memory case.
    EXPECT_EQ(size.status, 1);
    EXPECT_EQ(size.console, memory.console);
    EXPECT_EQ(size.errors, memory.errors);

    // A real fault of a numerical routine: an index outside a vector.
    const RunOutcome index = RunWith({"c.ctl"}, throwing([] {
        // The vector has indices 0 to 2, so writing element 3 is one past its end.
        DVector v = dvector(0, 2);
        v[3] = 1.0;
    }));
    EXPECT_EQ(index.status, 1);
    // Unlike a memory failure, an internal error adds nothing to the console; its message goes to
    // the error stream alone.
    EXPECT_EQ(index.console, Echo("c.ctl") + "half a report");
    EXPECT_EQ(index.errors,
              "moldanix: internal error: index out of range in dvector; the run was stopped\n");

    const RunOutcome logic =
        RunWith({"c.ctl"}, throwing([] { throw std::logic_error("RawEquate refused"); }));
    EXPECT_EQ(logic.status, 1);
    EXPECT_EQ(logic.errors, "moldanix: internal error: RawEquate refused; the run was stopped\n");

    // An int is not a std::exception and carries no text, so a fixed phrase takes the place of the
    // reason.
    const RunOutcome other = RunWith({"c.ctl"}, throwing([] { throw 42; }));
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.errors, "moldanix: internal error: an unknown fault; the run was stopped\n");
}

}  // namespace
}  // namespace moldanix
