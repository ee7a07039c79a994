// The command line's --bootstrap, --seed and --threads reach the bootstrap
// files of a whole program run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/OutputFixtures.h"

namespace moldanix {
namespace {

using outputs_test::kShortX;
using outputs_test::Lines;
using outputs_test::ParseCsv;
using outputs_test::RunDir;

struct BootstrapRun {
    std::string csv, txt;
};

// One run of the program on the shorter-Form-X fixture (report in
// out/rep.txt, so the bootstrap files are out/rep_bootstrap.*).
BootstrapRun RunProgram(const std::string& n, const std::string& seed, const std::string& threads) {
    RunDir dir(kShortX);
    const auto r = dir.Run({"--bootstrap", n, "--seed", seed, "--threads", threads, "run.ctl"});
    EXPECT_EQ(r.status, 0) << r.console << r.errors;
    EXPECT_EQ(r.errors, "");
    return {dir.Read("out/rep_bootstrap.csv"), dir.Read("out/rep_bootstrap.txt")};
}

TEST(BootstrapOptions, CountSeedAndThreadsReachTheBootstrapFiles) {
    const BootstrapRun a = RunProgram("25", "11", "1");
    const std::vector<std::string> txt = Lines(a.txt);
    ASSERT_GE(txt.size(), 4u) << a.txt;
    EXPECT_EQ(txt[0], "Bootstrap Standard Errors.");
    EXPECT_EQ(txt[1], "Replications: 25");
    EXPECT_EQ(txt[2], "Seed: 11");
    EXPECT_EQ(txt[3], "Threads: 1");
    // The control file's columns: unsmoothed, S = 0.1 and 0.5, linear;
    // degrees 1 to 3 and Beta4; pairs (2,3) and (3,3); each over Form X's 12
    // score points.
    const outputs_test::CsvTable table = ParseCsv(a.csv);
    EXPECT_TRUE(table.well_formed);
    EXPECT_EQ(table.rows.size(), 10u * kShortX.fx.size());

    // The same seed on 7 threads: the same CSV, and a text file that
    // differs only in its Threads line.
    const BootstrapRun seven = RunProgram("25", "11", "7");
    EXPECT_EQ(seven.csv, a.csv);
    std::vector<std::string> txt7 = Lines(seven.txt);
    ASSERT_EQ(txt7.size(), txt.size());
    EXPECT_EQ(txt7[3], "Threads: 7");
    txt7[3] = txt[3];
    EXPECT_EQ(txt7, txt);

    // Another seed, and another count with the same seed, give other
    // standard errors.
    const BootstrapRun otherSeed = RunProgram("25", "12", "1");
    EXPECT_EQ(Lines(otherSeed.txt).at(2), "Seed: 12");
    EXPECT_NE(otherSeed.csv, a.csv);
    const BootstrapRun otherCount = RunProgram("40", "11", "1");
    EXPECT_EQ(Lines(otherCount.txt).at(1), "Replications: 40");
    EXPECT_NE(otherCount.csv, a.csv);
    EXPECT_EQ(ParseCsv(otherCount.csv).rows.size(), table.rows.size());
}

}  // namespace
}  // namespace moldanix
