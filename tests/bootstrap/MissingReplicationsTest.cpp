// A method that some replications cannot compute has no bootstrap standard
// error; the run says so, with how many replications it lost.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bootstrap/Bootstrap.h"
#include "bootstrap/Multinomial.h"
#include "bootstrap/BootstrapFixture.h"

namespace moldanix {
namespace {

using testing::MakeRun;

// Three examinees per form on five score points: a replication whose Form X
// draw puts all three at one score leaves Form X without spread, and linear
// equating (which divides by Form X's standard deviation) cannot be computed.
TEST(MissingReplications, AMethodSomeReplicationsCannotComputeIsNamedWithTheirCount) {
    const std::vector<double> fx = {1, 0, 1, 0, 1};
    const std::vector<double> fy = {0, 1, 1, 0, 1};
    constexpr int kReplications = 200;
    constexpr int32_t kSeed = 7;
    const RunData run = MakeRun(fx, fy);
    AnalysisResults full;
    ComputeAnalysis(run, &full);
    BootstrapResults boot;
    Diagnostics diag;
    RunBootstrap(run, full, kReplications, kSeed, 2, nullptr, &boot, &diag);

    // The replications whose Form X draw has every examinee at one score,
    // drawn again here as the bootstrap draws them (Form X first).
    int degenerate = 0;
    for (int r = 0; r < kReplications; ++r) {
        std::mt19937_64 gen(ReplicationSeed(kSeed, static_cast<uint64_t>(r)));
        std::vector<int64_t> cx(fx.size());
        SampleMultinomial(3, std::vector<double>{1.0 / 3, 0, 1.0 / 3, 0, 1.0 / 3}, gen, cx);
        for (int64_t c : cx) degenerate += c == 3 ? 1 : 0;
    }
    ASSERT_GT(degenerate, 0);  // about 1 in 9 replications

    const std::string linear =
        "the bootstrap standard errors of Postsmoothing column Linear are missing at 5 Form X scores: in up to " +
        std::to_string(degenerate) + " of 200 replications the method could not be computed there";
    int named = 0;
    for (const Diagnostic& d : diag.items()) {
        if (d.kind != Diagnostic::Kind::kWarning) continue;
        if (d.text.rfind(linear, 0) == 0) ++named;
        // The equipercentile columns are computed in every replication.
        EXPECT_EQ(d.text.find("column Unsmoothed"), std::string::npos) << d.text;
    }
    EXPECT_EQ(named, 1);
    for (const BootstrapColumn& col : boot.columns) {
        if (col.label.method != Method::kLinear) continue;
        for (double se : col.se_raw) EXPECT_TRUE(std::isnan(se));
    }
}

// A run whose replications all compute every method warns of nothing.
TEST(MissingReplications, NoWarningWhenEveryReplicationComputesEveryMethod) {
    std::vector<double> fx, fy;
    for (int x = 0; x <= 20; ++x) {
        fx.push_back(40.0 + 3.0 * x * (20 - x));
        fy.push_back(30.0 + 2.5 * x * (20 - x));
    }
    const RunData run = MakeRun(fx, fy);
    AnalysisResults full;
    ComputeAnalysis(run, &full);
    BootstrapResults boot;
    Diagnostics diag;
    RunBootstrap(run, full, 50, 3, 2, nullptr, &boot, &diag);
    for (const Diagnostic& d : diag.items()) EXPECT_NE(d.kind, Diagnostic::Kind::kWarning) << d.text;
}

}  // namespace
}  // namespace moldanix
