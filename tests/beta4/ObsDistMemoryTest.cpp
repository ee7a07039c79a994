// The Beta4 density's working memory: a failed allocation surfaces as
// std::bad_alloc and leaves the output alone.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <new>
#include <vector>

#include "presmoothing/beta4/ObsDist.h"

namespace {

// Allocations left before the next one fails; negative: never fail.
long gAllocationsLeft = -1;

}  // namespace

// The replacement pair below allocates with malloc and frees with free;
// GCC, seeing free on memory from operator new after inlining, would warn.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (gAllocationsLeft == 0) throw std::bad_alloc();
    if (gAllocationsLeft > 0) --gAllocationsLeft;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace moldanix {
namespace {

TEST(ObsDensity, EveryFailedAllocationSurfacesAsBadAlloc) {
    const std::array<double, 4> para{2.5, 3.5, 0.1, 0.85};
    std::vector<double> want(301, 0.0);
    ASSERT_EQ(ObsDensity(301, 10.0, para, want), 0);
    int failures = 0;
    for (long k = 0;; ++k) {
        std::vector<double> out(301, -7.0);
        bool threw = false;
        int16_t st = 1;
        gAllocationsLeft = k;
        try {
            st = ObsDensity(301, 10.0, para, out);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        gAllocationsLeft = -1;
        if (!threw) {
            // Past the last allocation: the run completes as before.
            EXPECT_EQ(st, 0);
            EXPECT_EQ(out, want);
            break;
        }
        ++failures;
        for (double v : out) ASSERT_EQ(v, -7.0) << "allocation " << k;
    }
    EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace moldanix
