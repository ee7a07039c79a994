/*
 * Checks SetupRun from both sides: the options and data files it must refuse, and the RunData it
 * builds from those it accepts. Each test writes a small data file to a temporary directory,
 * captures the console and compares the return code, the exact console text and the derived
 * fields. The refusal table also fixes the order of the checks, because many of its rows break
 * more than one rule and expect the code of the first. Limits on the options come before any
 * complaint about the data file, so several rows name a file that does not exist.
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

// The counts come from the list lengths, so a degree of 0 still takes a slot and reaches the
// checks as given. The lists must fit the arrays in SimOptions, since nothing here bounds the
// index.
SimOptions WithDegrees(std::initializer_list<int16_t> news, std::initializer_list<int16_t> olds) {
    SimOptions o;
    o.newnum = static_cast<int16_t>(news.size());
    o.oldnum = static_cast<int16_t>(olds.size());
    std::size_t i = 0;
    for (int16_t d : news) o.newpara[i++] = d;
    // Starts the old-form degrees at slot 0 again, so that entry k of both lists forms pair k.
    i = 0;
    for (int16_t d : olds) o.oldpara[i++] = d;
    return o;
}

// The options are a function, so each row can start from the defaults and change only the fields
// it is about.
struct SetupCase {
    const char* what;
    std::function<SimOptions()> options;
    // Data file content; nullptr: the file does not exist.
    const char* data;
    // The expected return value; 0 would mean the setup was accepted.
    int16_t code;
    std::string message;
};

// Called with 32768, this gives one record more than an int16_t can count.
std::string ManyLines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "1 1 1\n";
    return s;
}

TEST(SetupRun, RefusesInCheckOrderWithItsMessage) {
    // Held in a variable of its own because the table keeps only the pointer from c_str(), which
    // must stay valid until the loop has ended.
    const std::string too_many_records = ManyLines(32768);
    const SetupCase cases[] = {
        {"16 S values, data file missing",
         [] { SimOptions o; o.smoothnum = 16; o.newnum = 16; return o; }, nullptr, 20,
         "\n\a ERROR-->too many postsmooth parameters, 16 (Maximum is 15)\n"},
        {"16 new-form degrees",
         [] { SimOptions o; o.newnum = 16; o.oldnum = 16; return o; }, nullptr, 21,
         "\n\a ERROR-->too many New Form parameters, 16 (Maximum is 15)\n"},
        {"16 old-form degrees", [] { SimOptions o; o.oldnum = 16; return o; }, nullptr, 22,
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
    // The directory is new for each row, so a file written for one row cannot be found by a row
    // that expects none.
    for (const auto& c : cases) {
        TempDir dir;
        // A null pointer and an empty string are different cases: null only names a path and leads
        // to code 11, while "" writes an empty file and leads to code 10.
        const std::string data = c.data ? dir.Write("data.txt", c.data)
                                        : (dir.path() / "data.txt").string();
        CaptureFile console;
        RunData run;
        EXPECT_EQ(SetupRun(c.options(), data, console.get(), &run), c.code) << c.what;
        EXPECT_EQ(console.Contents(), c.message) << c.what;
    }
}

TEST(SetupRun, AcceptsCapacitiesAndDerivesDistributions) {
    TempDir dir;
    // Form X frequencies 1.5 4.5 4.5 1.5 (sum 12), Form Y 2.5 each (sum 10);
    // the last record carries a comment field that no column names.
    const std::string data =
        dir.Write("data.txt", "1.5 2.5 10.25\n4.5 2.5 20.5\n4.5 2.5 30\n1.5 2.5 40 last\n");
    // Degree 15 and 15 S values are the largest accepted; 16 of either is refused in the table
    // above. With the single pair (15, 1), degreenum is 15, so it follows the highest degree and
    // not the number of pairs.
    SimOptions o = WithDegrees({15}, {1});
    o.smoothnum = 15;
    CaptureFile console;
    RunData run;
    ASSERT_EQ(SetupRun(o, data, console.get(), &run), 0);
    EXPECT_EQ(console.Contents(), "");
    EXPECT_EQ(run.smoothnum(), 15);
    EXPECT_EQ(run.degreenum, 15);
    EXPECT_EQ(run.mtot, 4);
    EXPECT_EQ(run.ncat1, 4);
    EXPECT_EQ(run.ncat2, 4);
    EXPECT_EQ(run.psamp1, 12.0);
    EXPECT_EQ(run.psamp2, 10.0);
    // Exact comparison is possible because the quotients are binary fractions: 1.5 / 12 = 0.125,
    // 4.5 / 12 = 0.375 and 2.5 / 10 = 0.25.
    const std::vector<double> sprop1 = {0.125, 0.375, 0.375, 0.125};
    EXPECT_EQ(run.sprop1, sprop1);
    EXPECT_EQ(run.sprop2, std::vector<double>(4, 0.25));
    EXPECT_EQ(run.freq_pop1, (std::vector<double>{1.5, 4.5, 4.5, 1.5}));
    EXPECT_EQ(run.oldscale, (std::vector<double>{10.25, 20.5, 30, 40}));
    EXPECT_EQ(run.scores, (std::vector<double>{0, 1, 2, 3}));
}

TEST(SetupRun, ShorterFormKeepsZeroProportionsPastItsRange) {
    TempDir dir;
    // The "-" ends Form X after four points, so its proportions are 1 / 4 each and 0 in the fifth
    // slot. Form Y adds up to 8, which gives 1 / 8 four times and 4 / 8 at the end. Both vectors
    // keep the length mtot = 5.
    const std::string data = dir.Write("data.txt", "1 1 1\n1 1 2\n1 1 3\n1 1 4\n- 4 5\n");
    CaptureFile console;
    RunData run;
    ASSERT_EQ(SetupRun(SimOptions{}, data, console.get(), &run), 0);
    EXPECT_EQ(run.mtot, 5);
    EXPECT_EQ(run.ncat1, 4);
    EXPECT_EQ(run.ncat2, 5);
    EXPECT_EQ(run.sprop1, (std::vector<double>{0.25, 0.25, 0.25, 0.25, 0.0}));
    EXPECT_EQ(run.sprop2, (std::vector<double>{0.125, 0.125, 0.125, 0.125, 0.5}));
}


}  // namespace
}  // namespace moldanix
