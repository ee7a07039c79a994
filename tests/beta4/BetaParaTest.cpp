#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "beta4/Reference.h"
#include "presmoothing/beta4/betapara.h"

namespace moldanix {
namespace {

using beta4ref::Beta4;
using Vec4 = std::array<double, 4>;

constexpr long kItems = 40;
// Moments come from closed forms in long double; the method of moments
// inverts them with a handful of square roots: parameters to ~1e-12, checked
// at 1e-9 relative.
constexpr double kParaTol = 1e-9;

Vec4 Raw(const Beta4& p) { return beta4ref::RawMoments(p); }
Vec4 True(const Beta4& p) { return beta4ref::TrueMoments(p, kItems); }
Beta4 AsBeta(const Vec4& v) { return {v[0], v[1], v[2], v[3]}; }

void ExpectParaNear(const Vec4& got, const Beta4& want, double rel) {
    EXPECT_NEAR(got[0], want.alpha, rel * want.alpha);
    EXPECT_NEAR(got[1], want.beta, rel * want.beta);
    EXPECT_NEAR(got[2], want.lower, rel);
    EXPECT_NEAR(got[3], want.upper, rel);
}

bool AllFinite(const Vec4& v) {
    for (double x : v) {
        if (!std::isfinite(x)) return false;
    }
    return true;
}

TEST(CalcBetaPara, MethodOfMomentsRecoversFourParameterBeta) {
    for (const Beta4& p : {Beta4{2.5, 3.5, 0.1, 0.85}, Beta4{0.8, 1.3, 0.05, 0.6},
                           Beta4{4.2, 1.7, 0.15, 0.97}}) {
        Vec4 para{};
        EXPECT_EQ(CalcBetaPara(kItems, True(p), Raw(p), para), 4);
        ExpectParaNear(para, p, kParaTol);
    }
}

TEST(CalcBetaPara, NegativeSkewnessPutsLargerShapeInAlpha) {
    const Beta4 p{4.2, 1.7, 0.15, 0.97};
    ASSERT_LT(True(p)[2], 0.0);
    Vec4 para{};
    ASSERT_EQ(CalcBetaParaMM(kItems, True(p), para), 1);
    EXPECT_GT(para[0], para[1]);
}

TEST(CalcKurt, MatchesKurtosisFromRawMoments) {
    for (const Beta4& p : {Beta4{0.5, 0.5, 0, 1}, Beta4{2, 5, 0, 1}, Beta4{7.3, 1.1, 0, 1}}) {
        const double want = beta4ref::CentralMoments(Raw(p), 1.0)[3];
        EXPECT_NEAR(CalcKurt(Vec4{p.alpha, p.beta, 0, 1}), want, 1e-12 * want);
    }
}

TEST(FindLimits, EachLimitRecoveredFromTheOther) {
    for (const Beta4& p : {Beta4{2.5, 3.5, 0.1, 0.85}, Beta4{0.7, 2.2, 0.3, 0.9}}) {
        Vec4 para{0, 0, p.lower, -1};
        EXPECT_EQ(FindUpper(para, Raw(p)), 1);
        EXPECT_NEAR(para[3], p.upper, kParaTol);
        para = {0, 0, -1, p.upper};
        EXPECT_EQ(FindLower(para, Raw(p)), 1);
        EXPECT_NEAR(para[2], p.lower, kParaTol);
        EXPECT_EQ(EstNegHypGeo(kItems, True(p), para), 1);
        ExpectParaNear(para, p, kParaTol);
    }
}

TEST(FindLimits, LimitOutsideUnitIntervalIsStoredButRefused) {
    const Beta4 p{2, 3, -0.05, 1.04};
    Vec4 para{0, 0, p.lower, 0};
    EXPECT_EQ(FindUpper(para, Raw(p)), 0);
    EXPECT_NEAR(para[3], 1.04, kParaTol);
    para = {0, 0, 0, p.upper};
    EXPECT_EQ(FindLower(para, Raw(p)), 0);
    EXPECT_NEAR(para[2], -0.05, kParaTol);
}

TEST(CalcBetaPara, SearchKeepsThreeMomentsAndBeatsEveryGridPoint) {
    struct Case {
        const char* why;
        Beta4 p;        // mean, sd, skewness come from this beta
        double kurt;    // target kurtosis, NaN: the beta's own
        bool onlyLast;  // only the last grid point gives admissible limits
    };
    const Case cases[] = {
        // A beta on [-0.02, 0.9]: the method of moments reproduces the negative
        // lower limit and is refused; limits inside [0, 1] exist near 0.
        {"negative lower limit", {2, 3, -0.02, 0.9}, std::nan(""), false},
        // Limits keeping the first three moments of this beta on [0.52, 1.04]
        // are admissible only for lower limits of about 0.540 to 0.665, where
        // the kurtosis falls from 2.58 to 1.05. A target of 1.02 lies beyond
        // that, so the method of moments fails, and of the grid only the 11th
        // point, 0.5499999999999999, is admissible; it is closer than the
        // right-end solution and the refinement walks on from it.
        {"only the last grid point", {5, 7.5, 0.52, 1.04}, 1.02, true},
    };
    for (const Case& c : cases) {
        Vec4 t = True(c.p);
        if (!std::isnan(c.kurt)) t[3] = c.kurt;
        const Vec4 nct = Raw(c.p);
        Vec4 para{};
        ASSERT_EQ(CalcBetaParaMM(kItems, t, para), 0) << c.why;
        ASSERT_EQ(CalcBetaPara(kItems, t, nct, para), 3) << c.why;
        EXPECT_GE(para[2], 0.0) << c.why;
        EXPECT_LT(para[2], 1.0) << c.why;
        EXPECT_GT(para[3], para[2]) << c.why;
        EXPECT_LE(para[3], 1.0) << c.why;
        const Vec4 fit = True(AsBeta(para));
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(fit[i], t[i], kParaTol * std::max(1.0, std::fabs(t[i]))) << c.why << i;
        }

        // No end or grid point of the search comes closer to the target kurtosis.
        const double err = (t[3] - CalcKurt(para)) * (t[3] - CalcKurt(para));
        Vec4 probe{};
        double e = 0.0;
        auto noCloser = [&](int16_t ok, double at) {
            if (ok == 1) {
                EXPECT_LE(err, e + 1e-12) << c.why << " probe at " << at;
            }
            return ok == 1;
        };
        noCloser(Kurtfuncd(0.0, kItems, probe, t, nct, e), 0.0);
        noCloser(KurtfuncUpper(1.0, kItems, probe, t, nct, e), 1.0);
        int grid = 0;
        int admissible = 0;
        double lastAdmissible = -1.0;
        for (double ll = 0.05; ll < 0.55; ll += 0.05, ++grid) {
            if (noCloser(Kurtfuncd(ll, kItems, probe, t, nct, e), ll)) {
                ++admissible;
                lastAdmissible = ll;
            }
        }
        EXPECT_EQ(grid, 11);
        if (c.onlyLast) {
            EXPECT_EQ(admissible, 1) << c.why;
            EXPECT_EQ(lastAdmissible, 0.5499999999999999) << c.why;
        }
    }
}

TEST(CalcBetaPara, FallBackCodes) {
    const double n = kItems;
    struct Case {
        const char* why;
        Vec4 t, nct;
        int16_t code;
        Vec4 para;  // expected, NaN where checked separately
    };
    const double nan = std::nan("");
    const Beta4 wide{2.5, 1.5, -0.07, 1.32};
    const Case cases[] = {
        // True scores spread as over [-0.07, 1.32]: with any lower limit that
        // the search tries (0 and 0.05 .. 0.55) or the upper limit 1, the
        // other limit that keeps mean, sd and skewness lies outside [0, 1] or
        // gives negative shapes, so only the two-parameter beta on [0, 1] is
        // left, which still matches mean and sd.
        {"wider than [0,1]", True(wide), Raw(wide), 2, {nan, nan, 0.0, 1.0}},
        // No true variance: mean only, beta = 40 / 10 - 1.
        {"zero true variance", {10, 0, 0, 0}, {0.25, 0, 0, 0}, 1, {1, 3, 0, 1}},
        // A mean at the top score leaves beta = 0: uniform.
        {"mean at the top", {n, 0, 0, 0}, {1, 0, 0, 0}, 0, {1, 1, 0, 1}},
        // A mean of 0 would give an infinite beta: uniform.
        {"mean zero", {0, 0, 0, 0}, {0, 0, 0, 0}, 0, {1, 1, 0, 1}},
        // Nothing usable at all.
        {"non-finite moments", {nan, nan, nan, nan}, {nan, nan, nan, nan}, 0, {1, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        Vec4 para{-9, -9, -9, -9};
        EXPECT_EQ(CalcBetaPara(kItems, c.t, c.nct, para), c.code) << c.why;
        ASSERT_TRUE(AllFinite(para)) << c.why;
        for (std::size_t i = 0; i < 4; ++i) {
            if (!std::isnan(c.para[i])) {
                EXPECT_DOUBLE_EQ(para[i], c.para[i]) << c.why << " " << i;
            }
        }
        if (c.code == 2) {
            const Vec4 fit = True(AsBeta(para));
            EXPECT_NEAR(fit[0], c.t[0], kParaTol * c.t[0]) << c.why;
            EXPECT_NEAR(fit[1], c.t[1], kParaTol * c.t[1]) << c.why;
        }
    }
}

TEST(CalcBetaPara, NonFiniteMomentsNeverBecomeParameters) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const Beta4 p{2.5, 3.5, 0.1, 0.85};
    const Vec4 t = True(p);
    const Vec4 nct = Raw(p);
    // Spoil one entry at a time of an otherwise exactly fitting moment set:
    // the sd, skewness or kurtosis and the raw moment the search reads in its
    // place. Both four-parameter fits must refuse; the fall-backs stay finite.
    for (std::size_t i = 1; i < 4; ++i) {
        for (double bad : {nan, inf, -inf}) {
            Vec4 tb = t, nb = nct;
            tb[i] = bad;
            nb[i - 1] = bad;
            Vec4 para{};
            EXPECT_EQ(CalcBetaParaMM(kItems, tb, para), 0) << i << " " << bad;
            EXPECT_EQ(CalcBetaParaLS(kItems, tb, nb, para), 0) << i << " " << bad;
            EXPECT_LE(CalcBetaPara(kItems, tb, nb, para), 2) << i << " " << bad;
            EXPECT_TRUE(AllFinite(para)) << i << " " << bad;
            EXPECT_LT(para[2], para[3]);
        }
    }
    Vec4 para{0, 0, 0, 1};
    EXPECT_EQ(EstNegHypGeo(kItems, Vec4{nan, 5, 0, 0}, para), 0);
    para = {0, 0, 0.3, 0.3};  // zero range
    EXPECT_EQ(EstNegHypGeo(kItems, t, para), 0);
    double k = 0.0;
    EXPECT_EQ(Kurtfuncd(nan, kItems, para, t, nct, k), 0);
    EXPECT_EQ(k, -1.0);
}

}  // namespace
}  // namespace moldanix
