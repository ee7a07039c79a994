#include "numeric/nrutil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace moldanix {
namespace {

const std::string kFatalPrefix = "Numerical Recipes run-time error...\n";
const std::string kFatalSuffix = "...now exiting to system...\n";

struct Bounds {
    int nl;
    int nh;
};

class DVectorBounds : public ::testing::TestWithParam<Bounds> {};

TEST_P(DVectorBounds, IndexesExactlyItsRangeContiguously) {
    const auto [nl, nh] = GetParam();
    DVector v = dvector(nl, nh);
    const long long count = static_cast<long long>(nh) - nl + 1;
    EXPECT_EQ(v.lo(), nl);
    EXPECT_EQ(v.hi(), nh);
    ASSERT_EQ(static_cast<long long>(v.size()), count);

    // Every index of the range holds its own value, in index order in memory.
    for (long long k = 0; k < count; ++k) {
        const int i = static_cast<int>(nl + k);
        EXPECT_EQ(v[i], 0.0);
        v[i] = 0.5 * static_cast<double>(k) - 3.0;
    }
    const DVector& cv = v;
    for (long long k = 0; k < count; ++k) {
        const int i = static_cast<int>(nl + k);
        EXPECT_EQ(cv[i], 0.5 * static_cast<double>(k) - 3.0);
        EXPECT_EQ(&cv[i], cv.base() + k);
    }

    free_dvector(v, nl, nh);
    EXPECT_EQ(v.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ranges, DVectorBounds,
                         ::testing::Values(Bounds{1, 7}, Bounds{0, 7}, Bounds{4, 4},
                                           Bounds{-1, 5}, Bounds{-3, -1},
                                           Bounds{INT_MAX, INT_MAX}, Bounds{INT_MIN, INT_MIN},
                                           Bounds{INT_MAX - 2, INT_MAX}));

TEST(DVector, EmptyRangeJustBelowTheLowerBoundHoldsNothing) {
    DVector v = dvector(3, 2);
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.lo(), 3);
    EXPECT_EQ(v.hi(), 2);
}

TEST(DVectorDeathTest, NrerrorWritesThreeLinesAndExitsWithOne) {
    EXPECT_EXIT(
        {
            nrerror("something went wrong");
            std::fputs("returned\n", stderr);
        },
        ::testing::ExitedWithCode(1),
        ::testing::StrEq(kFatalPrefix + "something went wrong\n" + kFatalSuffix));
}

TEST(DVectorDeathTest, ImpossibleRangeIsAFatalAllocationFailure) {
    EXPECT_EXIT(
        {
            DVector v = dvector(5, 2);
            std::fprintf(stderr, "returned %zu\n", v.size());
        },
        ::testing::ExitedWithCode(1),
        ::testing::StrEq(kFatalPrefix + "allocation failure in dvector()\n" + kFatalSuffix));
}

TEST(DVectorDeathTest, IndexOutsideTheRangeIsFatal) {
    DVector v = dvector(-1, 5);
    EXPECT_EXIT(
        {
            v[6] = 1.0;
            std::fputs("returned\n", stderr);
        },
        ::testing::ExitedWithCode(1), ::testing::HasSubstr("index out of range in dvector\n"));
    EXPECT_EXIT(
        {
            std::fprintf(stderr, "%f\n", v[-2]);
        },
        ::testing::ExitedWithCode(1), ::testing::HasSubstr("index out of range in dvector\n"));
}

}  // namespace
}  // namespace moldanix
