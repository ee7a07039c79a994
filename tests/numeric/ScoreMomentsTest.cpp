// The four moments of a distribution over the scores 0, 1, 2, ...
#include "numeric/ScoreMoments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace moldanix {
namespace {

TEST(MomentsOfScores, BinomialAndSkewedDistributions) {
    // Binomial(4, 1/2) as counts: mean 2, variance npq = 1, skewness 0,
    // kurtosis 3 + (1 - 6pq)/(npq) = 2.5.
    const ScoreMoments b = MomentsOfScores(std::vector<double>{1, 4, 6, 4, 1});
    EXPECT_DOUBLE_EQ(b.mean, 2.0);
    EXPECT_DOUBLE_EQ(b.sd, 1.0);
    EXPECT_NEAR(b.skewness, 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(b.kurtosis, 2.5);
    // Two points 0 and 1 with p = 1/4 at 1: skewness (1 - 2p)/sqrt(pq),
    // kurtosis (1 - 3pq)/(pq).
    const ScoreMoments t = MomentsOfScores(std::vector<double>{0.75, 0.25});
    const double pq = 0.25 * 0.75;
    EXPECT_DOUBLE_EQ(t.mean, 0.25);
    EXPECT_DOUBLE_EQ(t.variance(), pq);
    EXPECT_NEAR(t.skewness, 0.5 / std::sqrt(pq), 1e-14);
    EXPECT_NEAR(t.kurtosis, (1.0 - 3.0 * pq) / pq, 1e-14);
}

TEST(MomentsOfScores, EmptyAndOnePointDistributions) {
    const ScoreMoments none = MomentsOfScores(std::vector<double>{0, 0, 0});
    EXPECT_TRUE(std::isnan(none.mean) && std::isnan(none.sd) && std::isnan(none.kurtosis));
    const ScoreMoments one = MomentsOfScores(std::vector<double>{0, 7, 0});
    EXPECT_EQ(one.mean, 1.0);
    EXPECT_EQ(one.sd, 0.0);
    EXPECT_TRUE(std::isnan(one.skewness));
}

}  // namespace
}  // namespace moldanix
