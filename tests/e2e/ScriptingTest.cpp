// Driving the program from a script: settings on the command line, quiet and
// JSON runs, several control files in one call, and the README's scripting
// examples run as they stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "app/ProgramEntry.h"
#include "support/ProgramRun.h"

namespace moldanix::e2e {
namespace {

const char* const kTemplates[] = {"template_post.sas", "template_pre.sas", "template_pre_eq.sas"};

// The bundled example's data and settings, the templates beside them.
void PrepareWork(const Scratch& s, bool templates = true) {
    s.Write("ex.dat", ReadFile(SourceDir() / "examples" / "random_groups" / "example.dat"));
    for (const char* t : {"new_group.dat", "old_group.dat"}) s.Write(t, ReadFile(SourceDir() / "examples" / "neat" / t));
    if (templates) {
        for (const char* t : kTemplates) s.Write(t, ReadFile(SourceDir() / "templates" / t));
    }
}

// The common-item example's lines (its tables are beside them).
const std::string kNeatLines = "Xgroup new_group.dat 30 10\nYgroup old_group.dat 30 10\nAnchor internal\n";

const std::string kSettings =
    "Limit 0.005\nPostsmoothing 0.05 0.25 1.00\nNew 2 3 4\nOld 2 3 3\nScale 1 36 1\n";

std::string Echo(const std::string& name) { return "\n\nThe control file you entered is: " + name + "\n"; }
std::string Closing(const std::string& report) {
    return "\nPlease close this window and see output file (" + report + ") for results.";
}

// The JSON records of standard output, as json_record_check.py sums them up
// after checking every field; "INVALID: ..." when any record breaks the schema.
std::vector<std::string> JsonSummary(const Scratch& s, const std::string& out) {
    WriteFile(s.io() / "json.txt", out);
    const std::string cmd = "/usr/bin/python3 " + (SourceDir() / "tests" / "e2e" / "json_record_check.py").string() +
                            " " + (s.io() / "json.txt").string() + " > " + (s.io() / "summary.txt").string() +
                            " 2>&1";
    const int rc = std::system(cmd.c_str());
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(s.io() / "summary.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(rc == 0 ? line : "INVALID: " + line);
    return lines;
}

// Each command line gives the report of the control-file run with the same
// settings, byte for byte, with its own standard output and exit status.
TEST(Scripting, CommandLineSettingsGiveTheControlFileRunsReport) {
    struct Case {
        std::string name;
        std::string control;              // the reference run's control file (Input ex.dat is added)
        std::vector<std::string> args;    // the run under test
        std::string extra_control;        // a control file the run under test reads ("" : none)
        std::string out;                  // its standard output
        int status;
        std::vector<std::string> absent;  // files it must not write
    };
    const std::vector<Case> cases = {
        {"everything on the command line",
         "Output r.out\n" + kSettings,
         {"--input", "ex.dat", "--output", "r.out", "--set", "Limit 0.005", "--set", "Postsmoothing 0.05 0.25 1.00",
          "--set", "New 2 3 4", "--set=Old 2 3 3", "--set", "Scale 1 36 1"},
         "",
         Echo("command line") + Closing("r.out"),
         0,
         {"temp.ctl"}},
        {"a --set overrides the control file's line",
         "Output r.out\n" + kSettings,
         {"c.ctl", "--set", "Postsmoothing 0.05 0.25 1.00"},
         "Input ex.dat\nOutput r.out\nLimit 0.005\nPostsmoothing 0.5\nNew 2 3 4\nOld 2 3 3\nScale 1 36 1\n",
         Echo("c.ctl") + Closing("r.out"),
         0,
         {}},
        {"--output overrides the Output line, --input the Input line",
         "Output r.out\n" + kSettings,
         {"--output", "r.out", "c.ctl", "--input", "ex.dat"},
         "Input nothere.dat\nOutput other.out\n" + kSettings,
         Echo("c.ctl") + Closing("r.out"),
         0,
         {"other.out"}},
        {"--quiet prints nothing", "Output r.out\n" + kSettings, {"--quiet", "c.ctl"},
         "Input ex.dat\nOutput r.out\n" + kSettings, "", 0, {}},
        {"--no-sas writes no graph program", "Output r.out\n" + kSettings, {"--no-sas", "c.ctl"},
         "Input ex.dat\nOutput r.out\n" + kSettings, Echo("c.ctl") + Closing("r.out"), 0,
         {"graph_post.sas", "graph_pre_eq.sas", "graph_pre_x.sas", "graph_pre_y.sas"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch ref;
        PrepareWork(ref);
        ref.Write("ref.ctl", "Input ex.dat\n" + c.control);
        const RunResult want = RunProgram(ref, {"ref.ctl"});
        ASSERT_EQ(want.exit_status, 0) << want.out << want.err;

        Scratch s;
        PrepareWork(s);
        if (!c.extra_control.empty()) s.Write("c.ctl", c.extra_control);
        const RunResult got = RunProgram(s, c.args, "never.ctl\n");
        EXPECT_EQ(got.exit_status, c.status) << got.err;
        EXPECT_EQ(got.out, c.out);
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(ReadFile(s.work() / "r.out"), ReadFile(ref.work() / "r.out"));
        for (const std::string& g : GraphFileNames()) {
            if (std::find(c.absent.begin(), c.absent.end(), g) != c.absent.end()) continue;
            EXPECT_EQ(ReadFile(s.work() / g), ReadFile(ref.work() / g)) << g;
        }
        for (const std::string& a : c.absent) EXPECT_FALSE(std::filesystem::exists(s.work() / a)) << a;
    }
}

// A report without a file name still goes to standard output with --quiet,
// and nothing else does.
TEST(Scripting, QuietKeepsAReportOnStandardOutput) {
    Scratch ref;
    PrepareWork(ref);
    ref.Write("ref.ctl", "Input ex.dat\n" + kSettings);
    const RunResult want = RunProgram(ref, {"ref.ctl"});
    ASSERT_EQ(want.exit_status, 0);
    const std::string report = want.out.substr(Echo("ref.ctl").size(), want.out.size() - Echo("ref.ctl").size() -
                                                                            Closing("").size());
    Scratch s;
    PrepareWork(s);
    const RunResult got = RunProgram(s, {"--quiet", "--input", "ex.dat", "--set", "Postsmoothing 0.05 0.25 1.00",
                                         "--set", "New 2 3 4", "--set", "Old 2 3 3", "--set", "Scale 1 36 1"});
    EXPECT_EQ(got.exit_status, 0) << got.err;
    EXPECT_EQ(got.out, report);
}

// Refusals of the command line and of --set lines: standard output, the
// line on standard error, the exit status, and nothing written.
TEST(Scripting, RefusedSettingsAndOptions) {
    const struct {
        std::string name;
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {"a --set value that does not convert", {"c.ctl", "--csv", "--set", "Limit 0x10"},
         Echo("c.ctl") + "\n \a\a INTERNAL ERROR-->sscanf failed. Unknown reason.\n (code 3)(control)\n",
         "moldanix: command line:3: value 1 of the Limit line, \"0x10\", is not a decimal number (numbers are "
         "decimal; hexadecimal, such as 0x10, is not read): expected the postsmoothing limit, a percentile rank as a "
         "proportion, such as \"Limit 0.005\"\n"},
        {"a checked value of a --set line names its position", {"--set", "Scale 36 1 1", "c.ctl"},
         Echo("c.ctl") + "\n\a ERROR-->scale minimum must be below the maximum, 36.00 1.00\n\n (code 33)(simulation)\n",
         "moldanix: command line:1: the minimum of the Scale line, 36, is not below its maximum, 1: the values are "
         "the lowest scale score, the highest and the increment, such as \"Scale 1 36 1\"\n"},
        {"--quiet without a control file does not ask for one", {"--quiet"},
         "moldanix: --quiet never asks for the control file: name it on the command line (moldanix --quiet "
         "run.ctl), or give --input FILE\n",
         ""},
        {"--output with several control files", {"c.ctl", "c.ctl", "--output", "r.out"},
         "moldanix: --output names one run's files, but 2 control files are given (run them one at a time, or give "
         "each an Output line)\n",
         ""},
        {"--stem with several control files", {"--stem", "x", "c.ctl", "d.ctl"},
         "moldanix: --stem names one run's files, but 2 control files are given (run them one at a time, or give "
         "each an Output line)\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        PrepareWork(s);
        s.Write("c.ctl", "Input ex.dat\nOutput r.out\n" + kSettings);
        const RunResult r = RunProgram(s, c.args, "c.ctl\n");
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(s.work() / "r.out"));
        EXPECT_FALSE(std::filesystem::exists(s.work() / "graph_post.sas"));
    }
}

// A --set line longer than 1 MiB is refused unread, as a control line is
// (in process: one argument that long cannot be handed to a new program).
TEST(Scripting, ASetLineLongerThanOneMebibyteIsRefused) {
    Scratch s;
    PrepareWork(s);
    s.Write("c.ctl", "Input ex.dat\nOutput r.out\n" + kSettings);
    testing::ScopedChdir cwd(s.work());
    for (const std::size_t length : {std::size_t{1} << 20, (std::size_t{1} << 20) + 1}) {
        const std::string line = "Scale 1 36 1" + std::string(length - 12, ' ');
        const testing::RunOutcome r = testing::CallProgramMain({"c.ctl", "--set", line});
        if (length == std::size_t{1} << 20) {
            EXPECT_EQ(r.status, 0) << r.console << r.errors;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.console, Echo("c.ctl") +
                                 "\n\a\a ERROR-->A line of the control file is too long (Maximum is 1 MiB).\n"
                                 " (code 37)(control)\n");
        EXPECT_EQ(r.errors, "moldanix: command line:2: the --set line is longer than 1 MiB (1048576 characters) and "
                            "is not read: a control line holds a keyword and a few values\n");
    }
}

// The record of each stage: every field checked against the schema by a JSON
// parser, and what each says.
TEST(Scripting, JsonRecordOnSuccessAndOnEachFailureStage) {
    const struct {
        std::string name;
        std::string control;
        std::vector<std::string> args;
        std::string summary;
        std::vector<std::string> written;
        std::string folder = "";  // a folder made where an output would go
    } cases[] = {
        {"success", "Input ex.dat\nOutput r.out\n" + kSettings, {"--json", "c.ctl", "--csv"},
         "ok 0 None None c.ctl 0 graph_post.sas|graph_pre_eq.sas|graph_pre_x.sas|graph_pre_y.sas|r.out|"
         "r_conversions.csv|r_distributions.csv|r_fit.csv 4300x4150",
         {"r.out", "r_fit.csv"}},
        {"success without a control file", "",
         {"--json", "--no-sas", "--input", "ex.dat", "--output", "r.out", "--set", "Limt 0.01"},
         "ok 0 None None None 2 r.out 4300x4150", {"r.out"}},
        {"options: an unknown option", "", {"--json", "--frob"}, "error 1 options None None 1 - -", {}},
        {"options: the report on standard output", "Input ex.dat\n" + kSettings, {"c.ctl", "--json"},
         "error 1 options None c.ctl 1 - -", {}},
        {"control", "Input ex.dat\nLimit 0,005\n", {"--json", "c.ctl"}, "error 1 control 3 c.ctl 1 - -", {}},
        {"simulation", "Input nothere.dat\nOutput r.out\n", {"--json", "c.ctl"},
         "error 1 simulation 11 c.ctl 1 - -", {}},
        // A common-item run: both groups' sample sizes, no graph programs.
        {"common items", kNeatLines + "Output n.out\n", {"--json", "c.ctl", "--csv", "--bootstrap", "20"},
         "ok 0 None None c.ctl 0 n.out|n_conversions.csv|n_neat_moments.csv|n_bootstrap.csv 1800x1500",
         {"n.out", "n_bootstrap.csv"}},
        {"common items, a group file refused",
         "Xgroup new_group.dat 30 10\nYgroup old_group.dat 29 10\nAnchor internal\nOutput n.out\n", {"--json", "c.ctl"},
         "error 1 simulation 58 c.ctl 1 - -", {}},
        {"simulation, after the report", "Input ex.dat\nOutput r.out\n" + kSettings, {"--json", "c.ctl", "--csv"},
         "error 1 simulation 30 c.ctl 1 graph_post.sas|graph_pre_eq.sas|graph_pre_x.sas|graph_pre_y.sas|r.out|"
         "r_conversions.csv|r_fit.csv 4300x4150",
         {"r.out"}, "r_distributions.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        PrepareWork(s);
        if (!c.control.empty()) s.Write("c.ctl", c.control);
        if (!c.folder.empty()) std::filesystem::create_directory(s.work() / c.folder);
        const RunResult r = RunProgram(s, c.args);
        EXPECT_EQ(JsonSummary(s, r.out), std::vector<std::string>{c.summary}) << r.out;
        // The diagnostics still go to standard error, one line each.
        std::istringstream fields(c.summary);
        std::string field;
        for (int i = 0; i < 6; ++i) fields >> field;  // the sixth: the number of diagnostics
        EXPECT_EQ(std::to_string(std::count(r.err.begin(), r.err.end(), '\n')), field) << r.err;
        for (const std::string& w : c.written) EXPECT_TRUE(std::filesystem::exists(s.work() / w)) << w;
    }

    // A fault inside the run: the internal stage, without a code.
    Scratch s;
    s.Write("c.ctl", "Input ex.dat\nOutput r.out\n");
    testing::ScopedChdir cwd(s.work());
    const testing::RunOutcome r = testing::CallProgramMain(
        {"--json", "c.ctl"}, "", [](const RunRequest&, Diagnostics*) -> Outcome { throw std::runtime_error("boom"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(JsonSummary(s, r.console), std::vector<std::string>{"error 1 internal None c.ctl 1 - -"}) << r.console;
    EXPECT_EQ(r.errors, "moldanix: internal error: boom; the run was stopped\n");
}

// Several control files run in order, each a run of its own; the one in the
// middle fails, the others are written as they would be alone.
TEST(Scripting, SeveralControlFilesWithAFailureInTheMiddle) {
    Scratch alone;
    PrepareWork(alone);
    alone.Write("a.ctl", "Input ex.dat\nOutput a.out\n" + kSettings);
    alone.Write("c.ctl", "Input ex.dat\nOutput c.out\nPostsmoothing 0.3\nScale 1 36 1\n");
    ASSERT_EQ(RunProgram(alone, {"a.ctl"}).exit_status, 0);
    ASSERT_EQ(RunProgram(alone, {"c.ctl"}).exit_status, 0);

    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "console");
        Scratch s;
        PrepareWork(s);
        s.Write("a.ctl", "Input ex.dat\nOutput a.out\n" + kSettings);
        s.Write("b.ctl", "Input nothere.dat\nOutput b.out\n" + kSettings);
        s.Write("c.ctl", "Input ex.dat\nOutput c.out\nPostsmoothing 0.3\nScale 1 36 1\n");
        std::vector<std::string> args = {"a.ctl", "b.ctl", "c.ctl", "--csv"};
        if (json) args.insert(args.begin(), "--json");
        const RunResult r = RunProgram(s, args);
        EXPECT_EQ(r.exit_status, 1);
        if (json) {
            EXPECT_EQ(JsonSummary(s, r.out),
                      (std::vector<std::string>{
                          "ok 0 None None a.ctl 0 graph_post.sas|graph_pre_eq.sas|graph_pre_x.sas|graph_pre_y.sas|"
                          "a.out|a_conversions.csv|a_distributions.csv|a_fit.csv 4300x4150",
                          "error 1 simulation 11 b.ctl 1 - -",
                          "ok 0 None None c.ctl 0 graph_post.sas|graph_pre_eq.sas|graph_pre_x.sas|graph_pre_y.sas|"
                          "c.out|c_conversions.csv|c_distributions.csv|c_fit.csv 4300x4150"}));
        } else {
            EXPECT_EQ(r.out, Echo("a.ctl") + Closing("a.out") + Echo("b.ctl") +
                                 "\n \a ERROR-->Cannot open data file.\n (code 11)(simulation)\n" + Echo("c.ctl") +
                                 Closing("c.out"));
        }
        EXPECT_EQ(ReadFile(s.work() / "a.out"), ReadFile(alone.work() / "a.out"));
        EXPECT_EQ(ReadFile(s.work() / "c.out"), ReadFile(alone.work() / "c.out"));
        EXPECT_FALSE(std::filesystem::exists(s.work() / "b.out"));
        // The graph programs are the last run's.
        EXPECT_EQ(ReadFile(s.work() / "graph_post.sas"), ReadFile(alone.work() / "graph_post.sas"));
    }
}

// Two runs of one call that would write the same report or optional file
// are refused before any run starts.
TEST(Scripting, RunsThatWouldWriteTheSameFileAreRefusedBeforeAnyRuns) {
    const struct {
        std::string a, b;
        std::vector<std::string> options;
        std::string output, other;
    } cases[] = {
        {"Output r.out\n", "Output ./r.out\n", {}, "./r.out", "r.out"},
        // Both reports on standard output: the CSV tables would be moldanix_*.csv twice.
        {"", "", {"--csv"}, "moldanix_conversions.csv", "moldanix_conversions.csv"},
        {"Output x.one\n", "Output x.two\n", {"--svg"}, "x_post.svg", "x_post.svg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        Scratch s;
        PrepareWork(s);
        s.Write("a.ctl", "Input ex.dat\n" + c.a);
        s.Write("b.ctl", "Input ex.dat\n" + c.b);
        std::vector<std::string> args = {"a.ctl", "b.ctl"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = RunProgram(s, args);
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "\n \a ERROR-->Output file " + c.output + " is the same file as " + c.other +
                             ".\n (code 31)(simulation)\n");
        EXPECT_NE(r.err.find("no run was started"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(s.work() / "graph_post.sas"));
        EXPECT_FALSE(std::filesystem::exists(s.work() / "r.out"));
    }
}

// A common-item run's files are its own: beside a random-groups run with the
// same stem nothing clashes, and two common-item runs clash on the file they
// would both write.
TEST(Scripting, RunsOfEitherDesignAreCheckedByTheFilesEachWrites) {
    {
        Scratch s;
        PrepareWork(s);
        s.Write("a.ctl", "Input ex.dat\nOutput x.one\n");
        s.Write("b.ctl", kNeatLines + "Output x.two\n");
        const RunResult r = RunProgram(s, {"a.ctl", "b.ctl", "--svg"});
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_TRUE(std::filesystem::exists(s.work() / "x_post.svg"));
        EXPECT_TRUE(std::filesystem::exists(s.work() / "x_neat.svg"));
    }
    {
        Scratch s;
        PrepareWork(s);
        s.Write("a.ctl", kNeatLines + "Output x.one\n");
        s.Write("b.ctl", kNeatLines + "Output x.two\n");
        const RunResult r = RunProgram(s, {"a.ctl", "b.ctl", "--svg"});
        EXPECT_EQ(r.exit_status, 1);
        EXPECT_EQ(r.out, "\n \a ERROR-->Output file x_neat.svg is the same file as x_neat.svg.\n (code 31)(simulation)\n");
        EXPECT_FALSE(std::filesystem::exists(s.work() / "x.one"));
    }
}

// The README's scripting examples, run as they stand: a loop over data sets
// in the shell, and the same in Python reading --json.
TEST(Scripting, TheReadmeExamplesRun) {
    const std::string readme = ReadFile(SourceDir() / "README.md");
    auto block = [&](const std::string& marker) {
        const std::size_t at = readme.find("<!-- " + marker + " -->");
        if (at == std::string::npos) return std::string();
        const std::size_t open = readme.find("```", at);
        const std::size_t start = readme.find('\n', open) + 1;
        return readme.substr(start, readme.find("```", start) - start);
    };
    const std::string shell = block("scripting example: shell");
    const std::string python = block("scripting example: python");
    ASSERT_FALSE(shell.empty());
    ASSERT_FALSE(python.empty());
    for (const bool py : {false, true}) {
        SCOPED_TRACE(py ? "python" : "shell");
        Scratch s;
        std::filesystem::create_directory(s.work() / "samples");
        const std::string data = ReadFile(SourceDir() / "examples" / "random_groups" / "example.dat");
        s.Write("samples/spring.dat", data);
        s.Write("samples/fall.dat", data);
        s.Write("samples/broken.dat", "1 2 3\nx y z\n");
        s.Write(py ? "loop.py" : "loop.sh", py ? python : shell);
        const std::string path = std::filesystem::path(ProgramPath()).parent_path().string();
        const std::string cmd = "cd " + s.work().string() + " && PATH=" + path + ":$PATH " +
                                (py ? "/usr/bin/python3 loop.py" : "bash loop.sh") + " > " +
                                (s.io() / "out.txt").string() + " 2> " + (s.io() / "err.txt").string();
        EXPECT_EQ(std::system(cmd.c_str()), 0) << ReadFile(s.io() / "err.txt");
        const std::string out = ReadFile(s.io() / "out.txt");
        EXPECT_NE(out.find("samples/broken.dat failed"), std::string::npos) << out;
        EXPECT_EQ(out.find("spring.dat failed"), std::string::npos) << out;
        for (const char* report : {"samples/spring.out", "samples/fall.out"}) {
            const std::string text = ReadFile(s.work() / report);
            EXPECT_NE(text.find("Sample sizes: new=4300, old=4150"), std::string::npos) << report;
        }
        if (py) {
            EXPECT_NE(out.find("samples/spring.dat N = [4300, 4150]"), std::string::npos) << out;
        }
    }
}

}  // namespace
}  // namespace moldanix::e2e
