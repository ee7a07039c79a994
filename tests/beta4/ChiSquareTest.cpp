#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "presmoothing/beta4/chisq.h"

namespace moldanix {
namespace {

constexpr double kTol = 1e-12;  // a handful of terms in double

TEST(LRChiSqr, SkipsEmptyCategoriesButCountsThem) {
    // 2 (10 ln(10/20) + 30 ln(30/15)) = 40 ln 2; the empty middle category
    // and the one with no expected frequency add nothing.
    const std::vector<double> raw{10, 0, 30, 4};
    const std::vector<double> fit{20, 5, 15, 0};
    long ncat = 0;
    EXPECT_NEAR(LRChiSqr(4, raw, fit, ncat), 40.0 * std::log(2.0), kTol);
    EXPECT_EQ(ncat, 4);
}

TEST(PChiSqr, PoolsCategoriesAtOrBelowMinimum) {
    struct Case {
        double minexp;
        std::vector<double> raw, fit;
        double chi;
        long ncat;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        // No pooling: (10-20)^2/20 + (30-20)^2/20.
        {0.0, {10, 30}, {20, 20}, 10.0, 2},
        // 4 and 6 pooled (12 observed vs 10): 0.4, plus (18-20)^2/20 + 0.
        {10.0, {5, 7, 18, 30}, {4, 6, 20, 30}, 0.6, 3},
        // The only pooled category expects 0 but saw 5: infinite.
        {0.0, {10, 20, 5}, {20, 20, 0}, inf, 3},
        // Nothing expected and nothing observed in the pool: the pooled term
        // is 0^2 / 0, not a number.
        {0.0, {20, 20, 0}, {20, 20, 0}, std::numeric_limits<double>::quiet_NaN(), 3},
    };
    for (const Case& c : cases) {
        long ncat = 0;
        const double chi = PChiSqr(static_cast<long>(c.raw.size()), c.minexp, c.raw, c.fit, ncat);
        if (std::isnan(c.chi)) {
            EXPECT_TRUE(std::isnan(chi));
        } else if (std::isinf(c.chi)) {
            EXPECT_EQ(chi, c.chi);
        } else {
            EXPECT_NEAR(chi, c.chi, kTol);
        }
        EXPECT_EQ(ncat, c.ncat);
    }
}

}  // namespace
}  // namespace moldanix
