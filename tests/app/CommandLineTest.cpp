// The command line: options anywhere, values, errors before anything is
// read, the help text, and outputs that leave the report untouched.
#include "app/ProgramEntry.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "app/DoSimulation.h"
#include "support/OutputFixtures.h"

namespace moldanix {
namespace {

using outputs_test::kShortX;
using outputs_test::RunDir;

struct Parsed {
    std::vector<std::string> args;
    CommandLine::Action action;
    std::string cfile;  // "<none>" when no name was given
    bool csv, svg;
    int bootstrap, threads;
    int32_t seed;
};

TEST(ParseCommandLine, OptionsAnywhereAndTheFirstOtherArgumentNamesTheControlFile) {
    using A = CommandLine::Action;
    const Parsed cases[] = {
        {{}, A::kRun, "<none>", false, false, 0, 0, 0},
        {{"a.ctl"}, A::kRun, "a.ctl", false, false, 0, 0, 0},
        {{"--csv", "a.ctl", "--svg"}, A::kRun, "a.ctl", true, true, 0, 0, 0},
        {{"a.ctl", "b.ctl", "--csv"}, A::kRun, "a.ctl", true, false, 0, 0, 0},
        {{"--bootstrap", "200", "--seed", "-5", "a.ctl", "--threads", "8"},
         A::kRun, "a.ctl", false, false, 200, 8, -5},
        // A value is the next argument, even one that names a file.
        {{"--threads", "3", "x.ctl"}, A::kRun, "x.ctl", false, false, 0, 3, 0},
        // The last of a repeated option counts.
        {{"--threads", "8", "--threads", "2", "--seed", "1", "--seed", "9"},
         A::kRun, "<none>", false, false, 0, 2, 9},
        // The limits themselves are accepted; leading zeros are plain digits.
        {{"--bootstrap", "2", "--threads", "1", "--seed", "-2147483648"},
         A::kRun, "<none>", false, false, 2, 1, INT32_MIN},
        {{"--bootstrap", "100000", "--threads", "1024", "--seed", "2147483647"},
         A::kRun, "<none>", false, false, 100000, 1024, INT32_MAX},
        {{"--bootstrap", "0010"}, A::kRun, "<none>", false, false, 10, 0, 0},
        // Single-dash and empty arguments are names, as they always were.
        {{"-x", "--csv"}, A::kRun, "-x", true, false, 0, 0, 0},
        {{""}, A::kRun, "", false, false, 0, 0, 0},
        {{"a.ctl", "--version"}, A::kVersion, "a.ctl", false, false, 0, 0, 0},
        {{"--version", "--help"}, A::kHelp, "<none>", false, false, 0, 0, 0},
        // --name=VALUE as well as --name VALUE, mixed and repeated.
        {{"--bootstrap=200", "--seed=-5", "a.ctl", "--threads=8"},
         A::kRun, "a.ctl", false, false, 200, 8, -5},
        {{"--seed=3", "--seed", "4", "--threads", "2", "--threads=6"},
         A::kRun, "<none>", false, false, 0, 6, 4},
        // The value of --name=VALUE is everything after the first '=': a
        // next argument stays a name.
        {{"--bootstrap=20", "20"}, A::kRun, "20", false, false, 20, 0, 0},
        // Short forms of --help and --version; other single-dash arguments
        // are still names.
        {{"-h"}, A::kHelp, "<none>", false, false, 0, 0, 0},
        {{"-V", "a.ctl"}, A::kVersion, "a.ctl", false, false, 0, 0, 0},
        {{"-V", "-h"}, A::kHelp, "<none>", false, false, 0, 0, 0},
        {{"-v", "-H"}, A::kRun, "-v", false, false, 0, 0, 0},
        // After "--" every argument is a name: the first one names the
        // control file, the others are ignored as always.
        {{"--csv", "--", "--svg"}, A::kRun, "--svg", true, false, 0, 0, 0},
        {{"--", "-h", "--csv"}, A::kRun, "-h", false, false, 0, 0, 0},
        {{"--", "--", "a.ctl"}, A::kRun, "--", false, false, 0, 0, 0},
        {{"a.ctl", "--", "--bootstrap"}, A::kRun, "a.ctl", false, false, 0, 0, 0},
    };
    for (const Parsed& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        CommandLine cl;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, &cl, &error)) << error;
        EXPECT_EQ(cl.action, c.action);
        EXPECT_EQ(cl.has_cfile ? cl.cfile : "<none>", c.cfile);
        EXPECT_EQ(cl.options.outputs.csv, c.csv);
        EXPECT_EQ(cl.options.outputs.svg, c.svg);
        EXPECT_EQ(cl.options.nrep, c.bootstrap);
        EXPECT_EQ(cl.options.threads, c.threads);
        EXPECT_EQ(cl.options.seed, c.seed);
    }
}

// --stem keeps its value exactly as written (blanks, dashes, dots and a
// trailing slash included); --strict is a switch.
TEST(ParseCommandLine, StemIsTakenVerbatimAndStrictIsASwitch) {
    const struct {
        std::vector<std::string> args;
        std::string stem;
        bool strict;
        std::string cfile;
    } cases[] = {
        {{"a.ctl"}, "", false, "a.ctl"},
        {{"--stem", "out/run", "a.ctl"}, "out/run", false, "a.ctl"},
        {{"--stem=out/run.v2", "--strict", "a.ctl"}, "out/run.v2", true, "a.ctl"},
        {{"--stem", "-x", "--stem", " my run/", "a.ctl"}, " my run/", false, "a.ctl"},
        {{"--stem", "--csv"}, "--csv", false, "<none>"},
        {{"--strict", "--", "--strict"}, "", true, "--strict"},
    };
    for (const auto& c : cases) {
        CommandLine cl;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, &cl, &error)) << error;
        EXPECT_EQ(cl.options.outputs.stem, c.stem);
        EXPECT_EQ(cl.options.strict, c.strict);
        EXPECT_EQ(cl.has_cfile ? cl.cfile : "<none>", c.cfile);
    }
}

// Each of these ends the run with its message before anything is read: a
// temp.ctl that would be read is there, and no file appears.
TEST(ProgramMain, BadCommandLinesFailWithOneLineAndReadNothing) {
    const std::string see = " (moldanix --help lists the options)\n";
    const std::vector<outputs_test::Refusal> cases = {
        {{"--frob"}, "moldanix: unknown option \"--frob\"" + see},
        {{"run.ctl", "--csv=yes"}, "moldanix: option --csv takes no value, not \"--csv=yes\"" + see},
        {{"--help="}, "moldanix: option --help takes no value, not \"--help=\"" + see},
        {{"--frob=1"}, "moldanix: unknown option \"--frob\"" + see},
        {{"--seed=x", "--csv"},
         "moldanix: --seed takes a whole number from -2147483648 to 2147483647, not \"x\"\n"},
        {{"--bootstrap="}, "moldanix: --bootstrap takes a whole number from 2 to 100000, not \"\"\n"},
        {{"--threads=2=3"}, "moldanix: --threads takes a whole number from 1 to 1024, not \"2=3\"\n"},
        {{"---"}, "moldanix: unknown option \"---\"" + see},
        {{"--stem"}, "moldanix: option --stem needs a value" + see},
        {{"--stem="}, "moldanix: --stem takes a path such as out/run, not \"\"\n"},
        {{"--strict=1"}, "moldanix: option --strict takes no value, not \"--strict=1\"" + see},
        // "--" ends the options only once: a second one is a name, and
        // options before it still count.
        {{"--frob", "--", "x"}, "moldanix: unknown option \"--frob\"" + see},
        // An option's value is taken before "--" can end the options.
        {{"--bootstrap", "--", "a.ctl"}, "moldanix: --bootstrap takes a whole number from 2 to 100000, not \"--\"\n"},
        {{"--help", "--frob"}, "moldanix: unknown option \"--frob\"" + see},
        {{"run.ctl", "--seed"}, "moldanix: option --seed needs a value" + see},
        {{"--bootstrap"}, "moldanix: option --bootstrap needs a value" + see},
        {{"--csv", "--threads"}, "moldanix: option --threads needs a value" + see},
        {{"--bootstrap", "1"}, "moldanix: --bootstrap takes a whole number from 2 to 100000, not \"1\"\n"},
        {{"--bootstrap", "100001"},
         "moldanix: --bootstrap takes a whole number from 2 to 100000, not \"100001\"\n"},
        {{"--bootstrap", "5x"}, "moldanix: --bootstrap takes a whole number from 2 to 100000, not \"5x\"\n"},
        {{"--bootstrap", "2.5"},
         "moldanix: --bootstrap takes a whole number from 2 to 100000, not \"2.5\"\n"},
        {{"--bootstrap", ""}, "moldanix: --bootstrap takes a whole number from 2 to 100000, not \"\"\n"},
        {{"--bootstrap", "+20"},
         "moldanix: --bootstrap takes a whole number from 2 to 100000, not \"+20\"\n"},
        {{"--bootstrap", "--csv"},
         "moldanix: --bootstrap takes a whole number from 2 to 100000, not \"--csv\"\n"},
        {{"--seed", "2147483648"},
         "moldanix: --seed takes a whole number from -2147483648 to 2147483647, not \"2147483648\"\n"},
        {{"--seed", "-2147483649"},
         "moldanix: --seed takes a whole number from -2147483648 to 2147483647, not \"-2147483649\"\n"},
        {{"--seed", "99999999999999999999999"},
         "moldanix: --seed takes a whole number from -2147483648 to 2147483647, not "
         "\"99999999999999999999999\"\n"},
        {{"--seed", " 7"},
         "moldanix: --seed takes a whole number from -2147483648 to 2147483647, not \" 7\"\n"},
        {{"--threads", "0"}, "moldanix: --threads takes a whole number from 1 to 1024, not \"0\"\n"},
        {{"--threads", "1025"}, "moldanix: --threads takes a whole number from 1 to 1024, not \"1025\"\n"},
        {{"--threads", "-1"}, "moldanix: --threads takes a whole number from 1 to 1024, not \"-1\"\n"},
    };
    outputs_test::ExpectRefusedBeforeAnyFile(cases);
}

TEST(ProgramMain, HelpListsEveryOption) {
    RunDir dir(kShortX);
    const auto r = dir.Run({"run.ctl", "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--csv", "--svg", "--select", "--html", "--bootstrap N", "--seed S", "--threads T",
                               "--stem PATH", "--strict", "-h, --help", "-V, --version"}) {
        EXPECT_NE(r.console.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
    EXPECT_NE(r.console.find("(--seed=7)"), std::string::npos);
    EXPECT_EQ(dir.Run({"-h"}).console, r.console);
    EXPECT_EQ(r.console.find("control file you entered"), std::string::npos);
    EXPECT_FALSE(dir.Exists("out/rep.txt"));
}

// The report and the graph programs do not depend on the options; the
// options only add files.
TEST(ProgramMain, OptionsLeaveTheReportAndGraphProgramsByteIdentical) {
    RunDir plain(kShortX), with(kShortX);
    const auto a = plain.Run({"run.ctl"});
    const auto b =
        with.Run({"--csv", "--seed", "-7", "run.ctl", "--svg", "--threads", "2", "--bootstrap", "20"});
    ASSERT_EQ(a.status, 0) << a.console;
    ASSERT_EQ(b.status, 0) << b.console;
    for (const char* name :
         {"out/rep.txt", "graph_post.sas", "graph_pre_eq.sas", "graph_pre_x.sas", "graph_pre_y.sas"}) {
        const std::string text = plain.Read(name);
        EXPECT_NE(text, "<missing>") << name;
        EXPECT_EQ(with.Read(name), text) << name;
    }
    for (const char* name : {"out/rep_conversions.csv", "out/rep_distributions.csv", "out/rep_fit.csv",
                             "out/rep_post.svg", "out/rep_pre_eq.svg", "out/rep_pre_x.svg", "out/rep_pre_y.svg"}) {
        EXPECT_FALSE(plain.Exists(name)) << name;
        EXPECT_TRUE(with.Exists(name)) << name;
    }
}

// The bootstrap count and seed live in the options record only: given on
// the command line in either form, or set by a direct caller, they are what
// the bootstrap files say; another seed gives other standard errors.
TEST(ProgramMain, BootstrapCountAndSeedReachTheBootstrapFiles) {
    const auto head = [](const std::string& txt) { return txt.substr(0, txt.find("Threads:")); };
    RunDir a(kShortX), b(kShortX), c(kShortX);
    ASSERT_EQ(a.Run({"--bootstrap", "3", "--seed", "11", "--threads", "1", "run.ctl"}).status, 0);
    ASSERT_EQ(b.Run({"--bootstrap=3", "--seed=11", "--threads=1", "run.ctl"}).status, 0);
    ASSERT_EQ(c.Run({"--bootstrap=3", "--seed=12", "--threads=1", "run.ctl"}).status, 0);
    const std::string txt = a.Read("out/rep_bootstrap.txt");
    EXPECT_EQ(head(txt), "Bootstrap Standard Errors.\nReplications: 3\nSeed: 11\n");
    EXPECT_EQ(b.Read("out/rep_bootstrap.txt"), txt);
    EXPECT_EQ(b.Read("out/rep_bootstrap.csv"), a.Read("out/rep_bootstrap.csv"));
    EXPECT_EQ(head(c.Read("out/rep_bootstrap.txt")), "Bootstrap Standard Errors.\nReplications: 3\nSeed: 12\n");
    EXPECT_NE(c.Read("out/rep_bootstrap.csv"), a.Read("out/rep_bootstrap.csv"));

    // A direct call: the record's count and seed.
    RunDir d(kShortX);
    SimOptions o = outputs_test::SmallRunOptions();
    o.nrep = 3;
    o.seed = 11;
    o.threads = 1;
    {
        testing::ScopedChdir cwd(d.path());
        testing::CaptureFile console;
        ASSERT_EQ(moldanix::testing::Printed(DoSimulation(o, "data.txt", "out/rep.txt", console.get()), console.get()),
                  0)
            << console.Contents();
    }
    EXPECT_EQ(d.Read("out/rep_bootstrap.txt"), txt);
}

// --strict changes nothing in a run without warnings: every file is the
// same, the bootstrap's too (it runs before the first file is written).
TEST(ProgramMain, StrictWithoutWarningsWritesTheSameFiles) {
    RunDir plain(kShortX), strict(kShortX);
    const std::vector<std::string> args = {"--csv", "--html", "--bootstrap", "5", "--threads", "2", "run.ctl"};
    std::vector<std::string> strict_args = args;
    strict_args.insert(strict_args.begin(), "--strict");
    const auto a = plain.Run(args);
    const auto b = strict.Run(strict_args);
    ASSERT_EQ(a.status, 0) << a.console << a.errors;
    ASSERT_EQ(b.status, 0) << b.console << b.errors;
    EXPECT_EQ(a.errors, "");
    EXPECT_EQ(b.console, a.console);
    EXPECT_EQ(strict.Listing(), plain.Listing());
    for (const std::string& name : plain.Listing()) {
        if (std::filesystem::is_regular_file(plain.path() / name)) {
            EXPECT_EQ(strict.Read(name), plain.Read(name)) << name;
        }
    }
}

}  // namespace
}  // namespace moldanix
