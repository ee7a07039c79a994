/*
 * Exercises vectors indexed over an inclusive range nl..nh, negative bounds included. One
 * parameterized test takes each range through allocation, writing, reading back and freeing. The
 * other tests cover the empty range, and the faults that must reach the caller as NumericError.
 */
#include "numeric/nrutil.h"

#include <gtest/gtest.h>

#include <climits>

namespace moldanix {
namespace {

struct Bounds {
    int nl;
    int nh;
};

class DVectorBounds : public ::testing::TestWithParam<Bounds> {};

TEST_P(DVectorBounds, IndexesExactlyItsRangeContiguously) {
    const auto [nl, nh] = GetParam();
    DVector v = dvector(nl, nh);
    // Widened before subtracting, since nh - nl can exceed int; -3..-1 gives -1 + 3 + 1 = 3.
    const long long count = static_cast<long long>(nh) - nl + 1;
    EXPECT_EQ(v.lo(), nl);
    EXPECT_EQ(v.hi(), nh);
    ASSERT_EQ(static_cast<long long>(v.size()), count);

    // Every index of the range holds its own value, in index order in memory.
    for (long long k = 0; k < count; ++k) {
        // Looping on the offset k keeps i in range: with nh = INT_MAX, a loop on i <= nh would
        // overflow at its last increment.
        const int i = static_cast<int>(nl + k);
        EXPECT_EQ(v[i], 0.0);
        v[i] = 0.5 * static_cast<double>(k) - 3.0;
    }
    const DVector& cv = v;
    for (long long k = 0; k < count; ++k) {
        const int i = static_cast<int>(nl + k);
        EXPECT_EQ(cv[i], 0.5 * static_cast<double>(k) - 3.0);
        // Index nl sits at base(), so in -1..5 index 2 is base() + 3.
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

// A fault is thrown to the caller, never the end of the process: the
// program's error boundary reports it.
TEST(DVector, NrerrorThrowsTheProjectErrorWithItsText) {
    try {
        nrerror("something went wrong");
        // Reached only if nothing was thrown; without it a silent return would pass.
        ADD_FAILURE() << "nrerror returned";
    } catch (const NumericError& e) {
        EXPECT_STREQ(e.what(), "something went wrong");
    }
}

TEST(DVector, ImpossibleRangeThrowsAndIsNotAnAllocationFailure) {
    EXPECT_THROW(dvector(5, 2), NumericError);
    // In wrapping 32-bit arithmetic this count would come out as 2 and look valid.
    EXPECT_THROW(DVector(INT_MAX, INT_MIN), NumericError);
}

TEST(DVector, IndexOutsideTheRangeThrows) {
    DVector v = dvector(-1, 5);
    EXPECT_THROW(v[6] = 1.0, NumericError);
    const DVector& cv = v;
    EXPECT_THROW(static_cast<void>(cv[-2]), NumericError);
    try {
        static_cast<void>(cv[INT_MIN]);
        ADD_FAILURE() << "no throw";
    } catch (const NumericError& e) {
        EXPECT_STREQ(e.what(), "index out of range in dvector");
    }
    // Nothing was written: the ends are intact.
    EXPECT_EQ(v[-1], 0.0);
    EXPECT_EQ(v[5], 0.0);
}

}  // namespace
}  // namespace moldanix
