// The generated internal-anchor example (30-item forms, a 10-item anchor
// counted in the total) against values computed from the published formulas.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "equating/neat/Neat.h"
#include "presmoothing/loglinear/BivariateLogLin.h"
#include "scoredata/BivariateTable.h"
#include "support/NeatExample.h"

namespace moldanix {
namespace {

using testing::NeatExample;

// Equates the two example tables with NeatEquate, in the last test after smoothing them with
// FitBivariateLogLin, and compares the equivalents at five form scores with stored constants.
// Equate makes the call for the unsmoothed tables and ExpectAt does the comparison for all tests.
// The constants carry six decimals, so agreement is asked to 1e-5 and not to rounding error.
constexpr double kTol = 1e-5;
// These scores double as indexes into the equivalents, and each Values list gives its numbers in
// this order.
constexpr std::array<int, 5> kAt = {5, 10, 15, 20, 25};
using Values = std::array<double, 5>;

// The braces fill NeatTable by position: highest form score, highest anchor score, counts. The
// literals in the smoothed test follow the same order.
NeatTable View(const BivariateTable& t) { return {t.k_form, t.k_anchor, t.counts}; }

// The new group goes first and w1 is its weight. The check is an EXPECT because a fatal ASSERT
// cannot be used in a function that returns a value; after a failure the caller still gets r, and
// ExpectAt reports on it.
NeatResults Equate(const BivariateTable& x, const BivariateTable& y, double w1) {
    NeatResults r;
    EXPECT_EQ(NeatEquate({View(x), View(y), true, w1}, &r), NeatStatus::kOk);
    return r;
}

void ExpectAt(const NeatResults& r, NeatMethod m, const Values& want, const char* what) {
    const NeatMethodResult& got = r.Of(m);
    EXPECT_EQ(got.status, NeatMethodStatus::kOk) << what;
    // Scores 0..30 make 31 equivalents, and the loop indexes up to 25. A failure here leaves only
    // this function, so the test goes on to its next method.
    ASSERT_EQ(got.equivalents.size(), 31u) << what;
    for (std::size_t i = 0; i < kAt.size(); ++i) {
        EXPECT_NEAR(got.equivalents[static_cast<std::size_t>(kAt[i])], want[i], kTol)
            << what << " at x = " << kAt[i];
    }
}

TEST(NeatExample, AllMethodsWithTheWeightOfTheNewGroupOne) {
    const BivariateTable x = NeatExample("new_group.dat");
    const BivariateTable y = NeatExample("old_group.dat");
    const NeatResults r = Equate(x, y, 1.0);
    // A linear method climbs in equal steps: Tucker gains about 5.169374 per 5 points, a slope
    // near 1.0339. The equipercentile methods do not, with frequency estimation gaining 5.135278
    // and then 5.225040.
    ExpectAt(r, NeatMethod::kTucker, {5.318092, 10.487466, 15.656840, 20.826214, 25.995587}, "Tucker");
    ExpectAt(r, NeatMethod::kLevineObserved, {5.412995, 10.676175, 15.939354, 21.202533, 26.465713},
             "Levine observed");
    ExpectAt(r, NeatMethod::kLevineTrue, {5.325418, 10.634704, 15.943990, 21.253276, 26.562563},
             "Levine true");
    ExpectAt(r, NeatMethod::kChainedLinear, {5.367112, 10.579137, 15.791161, 21.003186, 26.215210},
             "chained linear");
    ExpectAt(r, NeatMethod::kBraunHolland, {5.540893, 10.590148, 15.639403, 20.688658, 25.737913},
             "Braun-Holland");
    ExpectAt(r, NeatMethod::kFrequencyEstimation,
             {5.524743, 10.660021, 15.885061, 20.700993, 25.400158}, "frequency estimation");
    ExpectAt(r, NeatMethod::kChainedEquipercentile,
             {5.758065, 10.647107, 16.157245, 20.641608, 25.435122}, "chained equipercentile");
}

TEST(NeatExample, EqualWeights) {
    const BivariateTable x = NeatExample("new_group.dat");
    const BivariateTable y = NeatExample("old_group.dat");
    // The weight moves Tucker at x = 5 from 5.318092 to 5.321671, far more than kTol, so a weight
    // that was ignored would show.
    const NeatResults r = Equate(x, y, 0.5);
    ExpectAt(r, NeatMethod::kTucker, {5.321671, 10.492809, 15.663947, 20.835086, 26.006224}, "Tucker");
    ExpectAt(r, NeatMethod::kLevineObserved, {5.409919, 10.670957, 15.931995, 21.193033, 26.454072},
             "Levine observed");
    ExpectAt(r, NeatMethod::kBraunHolland, {5.513066, 10.577292, 15.641518, 20.705744, 25.769971},
             "Braun-Holland");
    ExpectAt(r, NeatMethod::kFrequencyEstimation,
             {5.510685, 10.662678, 15.899293, 20.683073, 25.397326}, "frequency estimation");
    // The methods without weights are those of w1 = 1.
    ExpectAt(r, NeatMethod::kLevineTrue, {5.325418, 10.634704, 15.943990, 21.253276, 26.562563},
             "Levine true");
    ExpectAt(r, NeatMethod::kChainedLinear, {5.367112, 10.579137, 15.791161, 21.003186, 26.215210},
             "chained linear");
    ExpectAt(r, NeatMethod::kChainedEquipercentile,
             {5.758065, 10.647107, 16.157245, 20.641608, 25.435122}, "chained equipercentile");
}

TEST(NeatExample, PresmoothedByBivariate331) {
    const BivariateTable x = NeatExample("new_group.dat");
    const BivariateTable y = NeatExample("old_group.dat");
    const BivariateLogLinFit fx = FitBivariateLogLin(30, 10, true, x.counts, {3, 3, 1});
    const BivariateLogLinFit fy = FitBivariateLogLin(30, 10, true, y.counts, {3, 3, 1});
    // Without convergence the fitted counts would make the equating checks below fail for a
    // misleading reason.
    ASSERT_EQ(fx.status, BivariateFitStatus::kConverged);
    ASSERT_EQ(fy.status, BivariateFitStatus::kConverged);
    EXPECT_NEAR(fx.deviance, 193.9587, 5e-5);
    EXPECT_NEAR(fy.deviance, 185.4334, 5e-5);
    // Each anchor score v allows the 21 form scores v to v + 20, so 11 * 21 = 231 cells are
    // fitted. A constant and 3 + 3 + 1 terms make 8 parameters, which leaves 223.
    EXPECT_EQ(fx.df, 223);
    EXPECT_EQ(fy.df, 223);
    EXPECT_EQ(fx.cells, 231);
    EXPECT_EQ(fx.parameters, 8);
    NeatResults r;
    ASSERT_EQ(NeatEquate({{30, 10, fx.fitted}, {30, 10, fy.fitted}, true, 1.0}, &r), NeatStatus::kOk);
    // These two methods use whole distributions, so smoothing moves them: at x = 5 this one goes
    // from 5.524743 to 5.315691.
    ExpectAt(r, NeatMethod::kFrequencyEstimation,
             {5.315691, 10.725575, 15.884678, 20.815039, 25.439923}, "frequency estimation");
    ExpectAt(r, NeatMethod::kChainedEquipercentile,
             {5.445138, 10.836510, 15.999143, 20.940960, 25.511395}, "chained equipercentile");
}

}  // namespace
}  // namespace moldanix
