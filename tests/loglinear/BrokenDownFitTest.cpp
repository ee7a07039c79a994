// Fits that break down after their first prediction: a step overshoots, the
// fitted counts overflow or vanish, and the next cross-product matrix is
// not positive definite. The deviance left then is finite and positive (and
// absurd), yet the fit is one that broke down, not one that merely ran out
// of iterations: it must never be reported as "not converged" and used.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "loglinear/Fixtures.h"
#include "presmoothing/loglinear/MLLogLin.h"
#include "presmoothing/loglinear/UnivPolyLL.h"

namespace moldanix {
namespace {

TEST(BrokenDownFit, AFailedSolveAfterTheFirstStepIsABreakdownWhateverTheDeviance) {
    struct Case {
        const char* what;
        std::vector<double> raw;
        int16_t degree;
    };
    std::vector<double> rising(18, 0.0);  // nine empty scores, then counts rising by 2^0.7
    for (int i = 9; i < 18; ++i) rising[static_cast<std::size_t>(i)] = std::pow(2.0, (i - 9) * 0.7);
    const Case cases[] = {
        {"one large count among near-empty scores, degree 3", {1, 0, 0, 0, 605, 0, 0, 0}, 3},
        {"one large count, degree 4", {1, 1, 0, 333, 1, 0, 0}, 4},
        {"an empty lower half, degree 10", rising, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long n = static_cast<long>(c.raw.size());
        std::vector<double> fit(c.raw.size()), para(static_cast<std::size_t>(c.degree) + 1);
        double deviance = 0.0;
        const LogLinResult r =
            UnivPolyLL(n, c.degree, testing::Scores(c.raw.size()), c.raw, fit, &deviance, para);
        EXPECT_EQ(r.status, LogLinStatus::kFailed);
        EXPECT_FALSE(r.fitted());
        // It stopped early, far short of the iteration limit.
        EXPECT_GE(r.iterations, 1);
        EXPECT_LT(r.iterations, kLogLinMaxIterations);
        // What is left is no fit: a deviance far above any fit's. (A fit of
        // the total alone, each count replaced by the mean, has a deviance of
        // at most 2 N ln J.)
        double total = 0.0;
        for (double v : c.raw) total += v;
        EXPECT_TRUE(std::isfinite(deviance));
        EXPECT_GT(deviance, 2.0 * total * std::log(static_cast<double>(n)));
    }
}

}  // namespace
}  // namespace moldanix
