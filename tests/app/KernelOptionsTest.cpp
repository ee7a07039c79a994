// --kernel and --kernel-penalty: their values in both forms, their refusals
// before anything is read, the record the run receives, the warnings, the
// help text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/ProgramEntry.h"
#include "support/OutputFixtures.h"

namespace moldanix {
namespace {

using outputs_test::kShortX;
using outputs_test::RunDir;

TEST(KernelOptions, ValuesInBothFormsReachTheOptionsRecord) {
    const struct {
        std::vector<std::string> args;
        KernelMethod method;
        double penalty;
        // Kept apart from the value because 0 is also the default: "--kernel-penalty 0" and no
        // option at all give the same penalty but differ here.
        bool penalty_given;
    } cases[] = {
        {{"a.ctl"}, KernelMethod::kNone, 0.0, false},
        {{"--kernel", "gaussian", "a.ctl"}, KernelMethod::kGaussian, 0.0, false},
        {{"--kernel=logistic"}, KernelMethod::kLogistic, 0.0, false},
        {{"a.ctl", "--kernel", "uniform"}, KernelMethod::kUniform, 0.0, false},
        {{"--kernel", "gaussian", "--kernel-penalty", "0.5"}, KernelMethod::kGaussian, 0.5, true},
        {{"--kernel-penalty=2", "--kernel=logistic"}, KernelMethod::kLogistic, 2.0, true},
        {{"--kernel-penalty", "1e-3"}, KernelMethod::kNone, 1e-3, true},
        {{"--kernel-penalty", "0"}, KernelMethod::kNone, 0.0, true},
        {{"--kernel-penalty", "-0"}, KernelMethod::kNone, 0.0, true},
        {{"--kernel-penalty", "12.", "--kernel-penalty", ".25"}, KernelMethod::kNone, 0.25, true},
        // The last of a repeated option counts.
        {{"--kernel", "uniform", "--kernel=gaussian"}, KernelMethod::kGaussian, 0.0, false},
    };
    for (const auto& c : cases) {
        std::string joined;
        // The brackets show where each argument starts and ends in a failure message.
        for (const auto& a : c.args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        // A new record for each case, so no value carries over from the one before.
        CommandLine cl;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(c.args, &cl, &error)) << error;
        EXPECT_EQ(cl.options.kernel.method, c.method);
        // Exact equality is meant: the text 1e-3 must be read as the same double as the literal.
        EXPECT_EQ(cl.options.kernel.penalty, c.penalty);
        // Negative zero compares equal to 0.0, so the check above cannot see it. The argument "-0"
        // is accepted but must be stored without its sign.
        EXPECT_FALSE(std::signbit(cl.options.kernel.penalty));
        EXPECT_EQ(cl.Given(OptionId::kKernelPenalty), c.penalty_given);
    }
}

// Each ends the run with its one line before anything is read or written.
TEST(KernelOptions, BadValuesFailWithOneLineAndReadNothing) {
    // Each message ends with the value in quotes exactly as typed, so "gaussian " keeps its blank
    // and an empty value shows as "".
    const std::string kernel = "moldanix: --kernel takes gaussian, logistic or uniform, not ";
    const std::string penalty = "moldanix: --kernel-penalty takes a number of 0 or more, not ";
    // Names match only in lower case and nothing is trimmed. An argument after --kernel is its
    // value even if it looks like an option, as --csv does; a value is missing only at the end of
    // the line. Forms that strtod would take, such as " 1", "+1", 0x10, inf and nan, are refused,
    // and so are 1e999, which is beyond the range of a double, and the tiny negative -1e-300.
    const std::vector<outputs_test::Refusal> cases = {
        {{"--kernel", "Gaussian"}, kernel + "\"Gaussian\"\n"},
        {{"--kernel", "normal", "run.ctl"}, kernel + "\"normal\"\n"},
        {{"--kernel="}, kernel + "\"\"\n"},
        {{"--kernel", "gaussian "}, kernel + "\"gaussian \"\n"},
        {{"--kernel", "--csv"}, kernel + "\"--csv\"\n"},
        {{"run.ctl", "--kernel"}, "moldanix: option --kernel needs a value (moldanix --help lists the options)\n"},
        {{"--kernel-penalty"},
         "moldanix: option --kernel-penalty needs a value (moldanix --help lists the options)\n"},
        {{"--kernel-penalty", "-1"}, penalty + "\"-1\"\n"},
        {{"--kernel-penalty", "-1e-300"}, penalty + "\"-1e-300\"\n"},
        {{"--kernel-penalty", "+1"}, penalty + "\"+1\"\n"},
        {{"--kernel-penalty", " 1"}, penalty + "\" 1\"\n"},
        {{"--kernel-penalty", "1 "}, penalty + "\"1 \"\n"},
        {{"--kernel-penalty", "1,5"}, penalty + "\"1,5\"\n"},
        {{"--kernel-penalty", "0x10"}, penalty + "\"0x10\"\n"},
        {{"--kernel-penalty", "inf"}, penalty + "\"inf\"\n"},
        {{"--kernel-penalty", "nan"}, penalty + "\"nan\"\n"},
        {{"--kernel-penalty", "1e999"}, penalty + "\"1e999\"\n"},
        {{"--kernel-penalty="}, penalty + "\"\"\n"},
        {{"--kernel-penalty", "abc"}, penalty + "\"abc\"\n"},
        {{"--kernel-penalties", "1"}, "moldanix: unknown option \"--kernel-penalties\" (moldanix --help lists the options)\n"},
    };
    outputs_test::ExpectRefusedBeforeAnyFile(cases);
}

// A penalty that cannot act is warned about on the diagnostics, and the run
// goes on with the record as given.
TEST(KernelOptions, PenaltyWithoutKernelOrWithTheUniformKernelIsWarnedAbout) {
    // The warning depends on the option being given, not on its value, so a penalty of 0 without a
    // kernel is warned about too. The last three cases must stay silent.
    const struct {
        std::vector<std::string> args;
        std::string errors;
    } cases[] = {
        {{"--kernel-penalty", "1", "run.ctl"}, "moldanix: warning: --kernel-penalty has no effect without --kernel\n"},
        {{"--kernel-penalty=0", "run.ctl"}, "moldanix: warning: --kernel-penalty has no effect without --kernel\n"},
        {{"--kernel=uniform", "--kernel-penalty=1", "run.ctl"},
         "moldanix: warning: --kernel-penalty has no effect with the uniform kernel\n"},
        {{"--kernel=gaussian", "--kernel-penalty=1", "run.ctl"}, ""},
        {{"--kernel=logistic", "run.ctl"}, ""},
        {{"--kernel=uniform", "run.ctl"}, ""},
    };
    RunDir dir(kShortX);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errors);
        testing::ScopedChdir cwd(dir.path());
        testing::CaptureFile in(""), out, err;
        SimOptions seen;
        // The callback takes the place of the simulation: it records the options it receives and
        // returns an empty outcome, so each case tests only the command line and its warnings.
        const int status = ProgramMain(
            c.args, in.get(), out.get(), err.get(),
            [&](const RunRequest& q, Diagnostics*) {
                // The options are copied, as the request only points to them and they are compared
                // after ProgramMain has returned.
                seen = *q.options;
                return Outcome{};
            });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(err.Contents(), c.errors);
        CommandLine cl;
        std::string error;
        // The same arguments are parsed again on their own. Equal records show that the warning
        // did not change what the run receives, for example a penalty of 1 with the uniform
        // kernel.
        ASSERT_TRUE(ParseCommandLine(c.args, &cl, &error));
        EXPECT_EQ(seen.kernel.method, cl.options.kernel.method);
        EXPECT_EQ(seen.kernel.penalty, cl.options.kernel.penalty);
    }
}

TEST(KernelOptions, HelpListsBoth) {
    RunDir dir(kShortX);
    const auto r = dir.Run({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--kernel KERNEL", "--kernel-penalty K"}) {
        // The line feed and two blanks tie the match to the start of an option's entry, so a
        // mention within other text does not count. The blank at the end keeps a longer
        // placeholder from matching.
        EXPECT_NE(r.console.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
    for (const char* name : {"gaussian", "logistic", "uniform", "STEM_kernel.csv", "STEM_kernel_summary.csv",
                             "STEM_kernel.txt", "STEM_kernel.svg"}) {
        // These names may stand anywhere in the help text.
        EXPECT_NE(r.console.find(name), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace moldanix
