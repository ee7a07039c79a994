/*
 * Checks how options and a three-column data file become a run, and how bad input is refused. The
 * SetupRun tests write a small data file into a temporary directory, pass its path with the
 * options, and read back the outcome's code and text and, on success, the filled RunData. The
 * CheckOptions test needs no file: it edits valid options and compares the console outcome and the
 * diagnostic line. The PairDegrees test looks at the degree lists alone. Since whole messages are
 * compared, a change of wording in the checks needs the same change here.
 */
#include "run/RunSetup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/RunFixtures.h"

namespace moldanix {
namespace {

using analysis_test::CaptureFile;
using analysis_test::TempDir;

// Four score points on both forms, three fields a line.
const char kFourPoints[] = "1 2 10\n3 4 20\n5 6 30\n7 8 40\n";

// Options that differ from the defaults only in the two degree lists. They may differ in length or
// be empty, which the refusal cases rely on.
SimOptions WithDegrees(std::initializer_list<int16_t> news, std::initializer_list<int16_t> olds) {
    SimOptions o;
    o.newpara = news;
    o.oldpara = olds;
    return o;
}

// One refusal: what to build, what the data file holds, and the outcome expected.
struct SetupCase {
    const char* what;
    // A function rather than a value, so that a row can change several fields of default options
    // in place.
    std::function<SimOptions()> options;
    // Data file content; nullptr: the file does not exist.
    const char* data;
    // Compared with Outcome::code(). Some rows share a code, such as the four with code 2, so the
    // text is compared as well.
    int16_t code;
    std::string message;
};

// Builds n valid records of three fields. With 32768 it goes one past the maximum of 32767, so the
// count alone is at fault.
std::string ManyLines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "1 1 1\n";
    return s;
}

// Several rows break more than one rule, and the code expected shows which check comes first. For
// example, the degrees {2, 16} with an empty Old list give 23 (too large), not 24 (lists not given
// together), and {2, 0} with an empty list gives 24, not 25 (too small). An option fault with a
// missing data file gives the option's code, not 11, so the options are checked before the file is
// opened. Moving a check in SetupRun can therefore fail a row that seems unrelated.
TEST(SetupRun, RefusesInCheckOrderWithItsMessage) {
    // Must outlive the table below: its row keeps only the pointer from c_str().
    const std::string too_many_records = ManyLines(32768);
    const SetupCase cases[] = {
        {"16 S values, data file missing",
         [] { SimOptions o; o.smoothpara.assign(16, 0.25); o.newpara.assign(16, 0); return o; }, nullptr, 20,
         "\n\a ERROR-->too many postsmooth parameters, 16 (Maximum is 15)\n"},
        {"16 new-form degrees",
         [] { SimOptions o; o.newpara.assign(16, 0); o.oldpara.assign(16, 0); return o; }, nullptr, 21,
         "\n\a ERROR-->too many New Form parameters, 16 (Maximum is 15)\n"},
        {"16 old-form degrees", [] { SimOptions o; o.oldpara.assign(16, 0); return o; }, nullptr, 22,
         "\n\a ERROR-->too many Old Form parameters, 16 (Maximum is 15)\n"},
        {"a degree of 16 in short lists, one list empty",
         [] { return WithDegrees({2, 16}, {}); }, nullptr, 23,
         "\n\a ERROR-->presmoothing parameter is too large, 16 (Maximum is 15)\n"},
        {"only the new-form list given", [] { return WithDegrees({2, 0}, {}); }, nullptr, 24,
         "\n\a ERROR-->New Form and Old Form parameters must be given together\n"},
        {"only the old-form list given", [] { return WithDegrees({}, {3}); }, kFourPoints, 24,
         "\n\a ERROR-->New Form and Old Form parameters must be given together\n"},
        {"degree 0 shows the smallest degree",
         [] { SimOptions o = WithDegrees({2, 0}, {3, -2}); o.scaleprop[2] = 0; return o; },
         nullptr, 25, "\n\a ERROR-->presmoothing parameter is too small, -2 (Minimum is 1)\n"},
        {"zero scale increment",
         [] { SimOptions o = WithDegrees({1}, {1}); o.scaleprop[2] = 0.0; return o; }, nullptr,
         26, "\n\a ERROR-->scale increment must be positive, 0.00\n"},
        {"negative scale increment",
         [] { SimOptions o; o.scaleprop[2] = -0.5; return o; }, kFourPoints, 26,
         "\n\a ERROR-->scale increment must be positive, -0.50\n"},
        {"empty data file", [] { return SimOptions{}; }, "", 10,
         "\n \a ERROR-->Invalid data file or invalid columns parameter."},
        {"missing data file", [] { return SimOptions{}; }, nullptr, 11,
         "\n \a ERROR-->Cannot open data file."},
        {"column 25", [] { SimOptions o; o.datacols[2] = 25; return o; }, kFourPoints, 12,
         "\n \a ERROR-->Too many columns (should be less than 25)."},
        {"32768 records", [] { return SimOptions{}; }, too_many_records.c_str(), 27,
         "\n \a ERROR-->Too many score points in data file (Maximum is 32767)."},
        {"three score points", [] { return SimOptions{}; }, "1 1 1\n2 2 2\n3 3 3\n", 2,
         "\n \a ERROR-->Too few valid entries in data file."},
        {"Form X with three numeric entries", [] { return SimOptions{}; },
         "1 1 1\n2 2 2\n3 3 3\n* 4 4\n", 2, "\n \a ERROR-->Too few valid entries in data file."},
        {"Form X frequencies adding to 0", [] { return SimOptions{}; },
         "0 1 1\n0 2 2\n0 3 3\n0 4 4\n", 2, "\n \a ERROR-->Too few valid entries in data file."},
        {"Form Y frequencies adding to 0", [] { return SimOptions{}; },
         "1 0 1\n2 0 2\n3 0 3\n4 0 4\n", 2, "\n \a ERROR-->Too few valid entries in data file."},
    };
    for (const auto& c : cases) {
        // A new directory for each row, so that a data file written for one row cannot be found by
        // a row that needs it missing.
        TempDir dir;
        // With nullptr only the path is formed and nothing is written, which differs from the row
        // with "", where an empty file exists and the code is 10 instead of 11.
        const std::string data = c.data ? dir.Write("data.txt", c.data)
                                        : (dir.path() / "data.txt").string();
        RunData run;
        const Outcome setup = SetupRun(c.options(), data, &run);
        EXPECT_EQ(setup.code(), c.code) << c.what;
        EXPECT_EQ(setup.text, c.message) << c.what;
    }
}

// The lists sit at their upper limits (15 S values, degree 15) and the data at the lower one: four
// score points pass where three are refused. The frequencies are chosen so that the proportions
// are exact in binary, 1.5 / 12 = 0.125, 4.5 / 12 = 0.375 and 2.5 / 10 = 0.25, which lets the
// doubles be compared with EXPECT_EQ.
TEST(SetupRun, AcceptsCapacitiesAndDerivesDistributions) {
    TempDir dir;
    // Form X frequencies 1.5 4.5 4.5 1.5 (sum 12), Form Y 2.5 each (sum 10);
    // the last record carries a comment field that no column names.
    const std::string data =
        dir.Write("data.txt", "1.5 2.5 10.25\n4.5 2.5 20.5\n4.5 2.5 30\n1.5 2.5 40 last\n");
    SimOptions o = WithDegrees({15}, {1});
    // Fifteen values is the most accepted. Zeros after the first count as S values too, so
    // smoothnum() is 15 and not 1.
    o.smoothpara.assign(15, 0.0);
    o.smoothpara[0] = 0.25;
    RunData run;
    // An empty text means the setup was accepted. ASSERT stops here on a refusal, before the
    // fields of an unfinished run are read.
    ASSERT_EQ(SetupRun(o, data, &run).text, "");
    EXPECT_EQ(run.smoothnum(), 15);
    // Only one pair of degrees is given, so this 15 is the highest degree, not the number of
    // pairs.
    EXPECT_EQ(run.degreenum, 15);
    EXPECT_EQ(run.mtot, 4);
    EXPECT_EQ(run.ncat1, 4);
    EXPECT_EQ(run.ncat2, 4);
    EXPECT_EQ(run.psamp1, 12.0);
    EXPECT_EQ(run.psamp2, 10.0);
    const std::vector<double> sprop1 = {0.125, 0.375, 0.375, 0.125};
    EXPECT_EQ(run.sprop1, sprop1);
    EXPECT_EQ(run.sprop2, std::vector<double>(4, 0.25));
    EXPECT_EQ(run.freq_pop1, (std::vector<double>{1.5, 4.5, 4.5, 1.5}));
    EXPECT_EQ(run.oldscale, (std::vector<double>{10.25, 20.5, 30, 40}));
    // Raw scores count from 0, so the four records are scores 0 to 3.
    EXPECT_EQ(run.scores, (std::vector<double>{0, 1, 2, 3}));
}

TEST(SetupRun, ShorterFormKeepsZeroProportionsPastItsRange) {
    TempDir dir;
    const std::string data = dir.Write("data.txt", "1 1 1\n1 1 2\n1 1 3\n1 1 4\n- 4 5\n");
    RunData run;
    ASSERT_EQ(SetupRun(SimOptions{}, data, &run).text, "");
    EXPECT_EQ(run.mtot, 5);
    EXPECT_EQ(run.ncat1, 4);
    EXPECT_EQ(run.ncat2, 5);
    EXPECT_EQ(run.sprop1, (std::vector<double>{0.25, 0.25, 0.25, 0.25, 0.0}));
    EXPECT_EQ(run.sprop2, (std::vector<double>{0.125, 0.125, 0.125, 0.125, 0.5}));
}


// Options whose values mean nothing to the run are refused with a console
// line and a code, and a standard-error line that names the control-file line
// and says what the value means.
TEST(CheckOptions, ValuesOutsideTheirMeaningAreRefusedNamingTheirLine) {
    // One bad value: edit spoils otherwise default options, message is the full console text, and
    // diagnostic is only the beginning expected of the standard-error line.
    struct ValueCase {
        const char* what;
        std::function<void(SimOptions*)> edit;
        int16_t code;
        std::string message;
        std::string diagnostic;
    };
    // Explanations shared by several rows, kept once so that the rows for one option cannot drift
    // apart in wording.
    const std::string what_s = "S is the mean squared difference, in standard errors, allowed between the "
                               "smoothed and the unsmoothed equivalents (with 0 each direction's spline passes through its unsmoothed equivalents)";
    const std::string what_limit = "Limit is a proportion: 0.005 is half a percent, and the Form X scores whose "
                                   "percentile rank is at or below it, or at or above 1 minus it, lie outside "
                                   "the spline";
    // The first row has code 0 although the value is refused, so a caller must look at whether a
    // problem was returned, not at the code. The two rows whose limit looks like a percentage also
    // expect the proportion to write instead: 0.5 / 100 = 0.005 and 5 / 100 = 0.05.
    const std::vector<ValueCase> cases = {
        {"first S above 1", [](SimOptions* o) { o->smoothpara[0] = 1.5; }, 0, "Invalid parameter for smoothing.\n",
         "moldanix: run.ctl:3: the first S of the Postsmoothing line, 1.5, is above 1.0, but the first S must "
         "not exceed 1.0: " + what_s + ", such as \"Postsmoothing 0.1 0.25 0.5\""},
        {"zero increment", [](SimOptions* o) { o->scaleprop = {1, 36, 0}; }, 26,
         "\n\a ERROR-->scale increment must be positive, 0.00\n",
         "moldanix: run.ctl:5: the increment of the Scale line, 0, is not positive: it is the step between "
         "rounded scale scores (1 for whole scores, 0.5 for halves), such as \"Scale 1 36 1\""},
        {"minimum at the maximum", [](SimOptions* o) { o->scaleprop = {10, 10, 1}; }, 33,
         "\n\a ERROR-->scale minimum must be below the maximum, 10.00 10.00\n",
         "moldanix: run.ctl:5: the minimum of the Scale line, 10, is not below its maximum, 10: the values are "
         "the lowest scale score, the highest and the increment, such as \"Scale 1 36 1\""},
        {"minimum above the maximum", [](SimOptions* o) { o->scaleprop = {36, 1, 1}; }, 33,
         "\n\a ERROR-->scale minimum must be below the maximum, 36.00 1.00\n",
         "moldanix: run.ctl:5: the minimum of the Scale line, 36, is not below its maximum, 1"},
        {"a negative S after the first",
         [](SimOptions* o) { o->smoothpara = {0.25, 0.5, -0.25}; }, 34,
         "\n\a ERROR-->postsmoothing parameter is negative, -0.25 (Minimum is 0)\n",
         "moldanix: run.ctl:3: value 3 of the Postsmoothing line, -0.25, is negative: " + what_s +
             ", so it is 0 or more, such as \"Postsmoothing 0.1 0.25 0.5\""},
        {"a negative limit", [](SimOptions* o) { o->smoothlimit = -0.001; }, 35,
         "\n\a ERROR-->postsmoothing limit is out of range, -0.001 (at least 0, below 0.5)\n",
         "moldanix: run.ctl:4: the Limit line's -0.001 is not from 0 to below 0.5: " + what_limit +
             ", such as \"Limit 0.005\""},
        {"a limit of a half", [](SimOptions* o) { o->smoothlimit = 0.5; }, 35,
         "\n\a ERROR-->postsmoothing limit is out of range, 0.5 (at least 0, below 0.5)\n",
         "moldanix: run.ctl:4: the Limit line's 0.5 is not from 0 to below 0.5: " + what_limit +
             ", such as \"Limit 0.005\"; for 0.5 percent write 0.005"},
        {"a limit written in percent", [](SimOptions* o) { o->smoothlimit = 5; }, 35,
         "\n\a ERROR-->postsmoothing limit is out of range, 5 (at least 0, below 0.5)\n",
         "moldanix: run.ctl:4: the Limit line's 5 is not from 0 to below 0.5: " + what_limit +
             ", such as \"Limit 0.005\"; for 5 percent write 0.05"},
    };
    for (const ValueCase& c : cases) {
        SimOptions o;
        // The numbers are, in order, the lines of Limit (4), Postsmoothing (3) and Scale (5). They
        // differ from one another, so a message that took the wrong option's line would fail.
        o.lines = {"run.ctl", 4, 3, 5, 0, {}, {}, {}, {}};
        c.edit(&o);
        const auto problem = CheckOptions(o);
        // Stops the test when nothing was refused, since the lines below dereference the optional.
        ASSERT_TRUE(problem.has_value()) << c.what;
        EXPECT_EQ(problem->outcome.code(), c.code) << c.what;
        EXPECT_EQ(problem->outcome.text, c.message) << c.what;
        ASSERT_TRUE(problem->diagnostic.has_value()) << c.what;
        EXPECT_EQ(problem->diagnostic->kind, Diagnostic::Kind::kError) << c.what;
        const std::string line = problem->diagnostic->Format();
        // Compares only as many characters as the row gives. The "minimum above the maximum" row
        // leaves out the closing advice, which the row before it already covers.
        EXPECT_EQ(line.substr(0, c.diagnostic.size()), c.diagnostic) << c.what;
        // The run's own checks skip only the first-S check.
        const auto run_problem = CheckOptions(o, OptionChecks::kRun);
        // Only the first-S row has code 0, so c.code != 0 stands for "some other check refused
        // it". A new row with code 0 for another reason would break this test.
        EXPECT_EQ(run_problem.has_value(), c.code != 0) << c.what;
    }
    // The edges that are values the run can use.
    SimOptions edges;
    // Each value lies on the accepted side of its rule: a limit of exactly 0, a first S of exactly
    // 1.0, a later S of 0, and a scale that is wholly negative but still rises from -1 to -0.5.
    edges.smoothlimit = 0.0;
    edges.smoothpara = {1.0, 0.0};
    edges.scaleprop = {-1, -0.5, 0.5};
    EXPECT_FALSE(CheckOptions(edges).has_value());
    // The upper end is open: 0.5 is refused above, while a value just below it passes.
    edges.smoothlimit = 0.4999;
    EXPECT_FALSE(CheckOptions(edges).has_value());
}

// A limit that leaves no Form X score inside, found once the data are read:
// Form X 5 5 0 0 has percentile ranks 0.25, 0.75, 1 and 1 (up to the tiny
// frequency the spline adds to every score).
TEST(SetupRun, NoFormXScoreInsideTheLimitsIsRefused) {
    // A percentile rank is the share below a score plus half the share at it. With 10 examinees,
    // score 0 has 2.5 / 10 = 0.25, score 1 has (5 + 2.5) / 10 = 0.75, and the two empty scores
    // above have 1.
    const char kData[] = "5 1 1\n5 2 2\n0 3 3\n0 4 4\n";
    const struct {
        double limit;
        // The line decides which file the error names, not whether the limit applies: 0.25 is
        // refused with a Limit line and without one.
        long line;  // of the Limit line, 0: none
        int16_t code;
    } cases[] = {
        {0.3, 4, 36},     // 0.25 and 0.75 lie outside
        {0.25, 4, 36},    // a rank at the limit is outside it
        {0.2499, 4, 0},   // 0.25 lies inside
        {0.25, 0, 36},    // no Limit line: the data file is named
        {0.005, 0, 0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string data = dir.Write("data.txt", kData);
        SimOptions o;
        o.smoothlimit = c.limit;
        o.lines = {"run.ctl", c.line, 0, 0, 0, {}, {}, {}, {}};
        Diagnostics diag;
        RunData run;
        const Outcome setup = SetupRun(o, data, &run, &diag);
        EXPECT_EQ(setup.code(), c.code) << c.limit;
        // Keeps the errors only, so that diagnostics of another kind do not disturb the count of
        // exactly one.
        std::vector<Diagnostic> errors;
        for (const Diagnostic& d : diag.items()) {
            if (d.kind == Diagnostic::Kind::kError) errors.push_back(d);
        }
        // An accepted limit must leave neither console text nor an error; the checks below are for
        // refusals.
        if (c.code == 0) {
            EXPECT_EQ(setup.text, "") << c.limit;
            EXPECT_TRUE(errors.empty()) << c.limit;
            continue;
        }
        EXPECT_EQ(setup.text, "\n \a ERROR-->No Form X score lies inside the postsmoothing limits.");
        ASSERT_EQ(errors.size(), 1u) << c.limit;
        const std::string expected_where = c.line != 0 ? "run.ctl" : data;
        EXPECT_EQ(errors[0].file, expected_where);
        EXPECT_EQ(errors[0].line, c.line);
        // The bounds are the limit and 1 minus it: 0.3 gives 0.7 and 0.25 gives 0.75. Only these
        // two limits are refused in the table, so a row refused at another limit needs its own
        // text here.
        const std::string rule = c.limit == 0.3 ? "above 0.3 and below 0.7" : "above 0.25 and below 0.75";
        EXPECT_NE(errors[0].text.find("no Form X score has a percentile rank " + rule + ", so the spline has "
                                      "no score to smooth: make the limit smaller (Limit is a proportion: "
                                      "0.005 is half a percent"),
                  std::string::npos)
            << errors[0].text;
        // rfind with position 0 can match only at the start, so this asks whether the text opens
        // with the phrase. It must do so exactly when a Limit line was given.
        EXPECT_EQ(errors[0].text.rfind("with the Limit line's ", 0) == 0, c.line != 0) << errors[0].text;
    }
}

// The degree lists derived once for the checks and the run: the shorter list
// takes its own last degree until both are as long, an empty list stays
// empty, and the highest degree is that of either list (0 with none above it).
TEST(PairDegrees, FillsTheShorterListWithItsLastDegree) {
    using V = std::vector<int>;
    // For {5} against {1, 12} the shorter list becomes {5, 5} and the highest degree is 12, taken
    // from the other list. The negative row shows that PairDegrees passes bad degrees through
    // unchanged and that highest does not fall below 0; refusing them is left to the checks.
    const struct {
        std::vector<int16_t> news, olds;
        V new_pairs, old_pairs;
        int highest;
    } cases[] = {
        {{2, 3, 4}, {3}, {2, 3, 4}, {3, 3, 3}, 4},
        {{5}, {1, 12}, {5, 5}, {1, 12}, 12},
        {{2}, {}, {2}, {}, 2},
        {{}, {}, {}, {}, 0},
        {{-3}, {-1}, {-3}, {-1}, 0},
    };
    for (const auto& c : cases) {
        SimOptions o;
        o.newpara = c.news;
        o.oldpara = c.olds;
        const DegreePairs p = PairDegrees(o);
        EXPECT_EQ(p.newpara, c.new_pairs);
        EXPECT_EQ(p.oldpara, c.old_pairs);
        EXPECT_EQ(p.highest, c.highest);
    }
}

}  // namespace
}  // namespace moldanix
