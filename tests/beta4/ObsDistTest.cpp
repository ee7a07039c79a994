#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "beta4/Reference.h"
#include "beta4/SeriesReference.h"
#include "presmoothing/beta4/ObsDist.h"

namespace moldanix {
namespace {

using beta4ref::Beta4;

// Every probability is a sum of positive terms, so it agrees with independent
// computations to well below 1e-12 relative.
constexpr double kSeriesRelTol = 1e-12;
// Worked example values are given to six decimals.
constexpr double kSixDecimals = 5e-7;

std::vector<double> Density(long N, double nsamp, const Beta4& p, int16_t* status = nullptr) {
    std::vector<double> out(static_cast<std::size_t>(N) + 1, -7.0);
    const std::array<double, 4> para{p.alpha, p.beta, p.lower, p.upper};
    const int16_t st = ObsDensity(N + 1, nsamp, para, out);
    if (status != nullptr) *status = st;
    return out;
}

void ExpectRelNear(const std::vector<double>& got, const std::vector<double>& want, double rel) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], rel * std::fabs(want[i]) + 1e-300) << "score " << i;
    }
}

TEST(ObsDensity, FiveItemWorkedExample) {
    int16_t st = 1;
    const auto got = Density(5, 1.0, {2.5, 3.5, 0.1, 0.85}, &st);
    ASSERT_EQ(st, 0);
    const std::vector<double> want{0.110099, 0.244813, 0.285681, 0.219959, 0.110790, 0.028658};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], kSixDecimals);
}

TEST(ObsDensity, UniformTrueScoresGiveEqualCounts) {
    struct Case {
        long N;
        double nsamp;
    };
    for (const Case c : {Case{1, 1.0}, Case{5, 1.0}, Case{40, 1655.0}, Case{200, 3.0}}) {
        int16_t st = 1;
        const auto got = Density(c.N, c.nsamp, {1.0, 1.0, 0.0, 1.0}, &st);
        ASSERT_EQ(st, 0);
        const std::vector<double> want(got.size(), c.nsamp / static_cast<double>(c.N + 1));
        ExpectRelNear(got, want, kSeriesRelTol);
    }
}

TEST(ObsDensity, FullRangeLimitsGiveBetaBinomial) {
    struct Case {
        long N;
        double a, b;
    };
    for (const Case c : {Case{10, 0.5, 0.7}, Case{40, 2.3, 5.1}, Case{40, 7.5, 1.2}, Case{100, 3, 3}}) {
        int16_t st = 1;
        const auto got = Density(c.N, 1.0, {c.a, c.b, 0.0, 1.0}, &st);
        ASSERT_EQ(st, 0);
        ExpectRelNear(got, beta4ref::BetaBinomial(c.N, c.a, c.b), kSeriesRelTol);
    }
}

TEST(ObsDensity, InnerLimitsMatchQuadrature) {
    // Half-integer shapes keep the quadrature integrand smooth (see reference.h).
    for (const Beta4& p : {Beta4{2.5, 3.5, 0.1, 0.85}, Beta4{0.5, 1.5, 0.2, 0.95},
                           Beta4{4.5, 1.5, 0.05, 0.7}}) {
        int16_t st = 1;
        const auto got = Density(40, 1.0, p, &st);
        ASSERT_EQ(st, 0);
        const auto want = beta4ref::CompoundBinomial(40, p);
        // Both are accurate to ~1e-16 in probability; the tail entries are tiny,
        // so an absolute bound is the meaningful one.
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-14) << i;
    }
}

TEST(ObsDensity, SwappingShapesAndLimitsReversesCounts) {
    const double lo = 0.07, up = 0.81;
    int16_t st1 = 1, st2 = 1;
    const auto fwd = Density(30, 2.0, {2.2, 4.1, lo, up}, &st1);
    auto rev = Density(30, 2.0, {4.1, 2.2, 1.0 - up, 1.0 - lo}, &st2);
    ASSERT_EQ(st1, 0);
    ASSERT_EQ(st2, 0);
    std::reverse(rev.begin(), rev.end());
    ExpectRelNear(rev, fwd, kSeriesRelTol);
}

TEST(ObsDensity, AgreesWithTheExactSeries) {
    // A spread of test lengths and of shapes and limits, the narrow range
    // included; every score above 1e-300 must agree to 1e-12 relative.
    const Beta4 shapes[] = {{2.5, 3.5, 0.1, 0.85}, {0.5, 0.7, 0.05, 0.9}, {7.0, 3.0, 0.2, 0.6},
                            {30.0, 20.0, 0.3, 0.55}, {0.05, 0.3, 0.0, 1.0}, {300.0, 2.0, 0.01, 0.99},
                            {1.0, 1.0, 0.0, 1.0}, {4.1, 2.2, 0.19, 0.93}, {1.3, 45.0, 0.0, 0.4}};
    int compared = 0;
    for (long N : {4L, 5L, 7L, 12L, 25L, 40L, 77L, 100L, 150L, 233L, 350L, 500L}) {
        for (const Beta4& p : shapes) {
            const std::array<double, 4> para{p.alpha, p.beta, p.lower, p.upper};
            std::vector<double> want(static_cast<std::size_t>(N) + 1);
            // Where d^N underflows or a coefficient overflows the series has
            // no value to compare with.
            if (beta4series::SeriesDensity(N + 1, 3.0, para, want) != 0) continue;
            int16_t st = 1;
            const auto got = Density(N, 3.0, p, &st);
            ASSERT_EQ(st, 0) << N;
            for (std::size_t s = 0; s < want.size(); ++s) {
                if (want[s] / 3.0 > 1e-300) {
                    EXPECT_NEAR(got[s], want[s], 1e-12 * want[s])
                        << "N " << N << " a " << p.alpha << " b " << p.beta << " score " << s;
                }
            }
            ++compared;
        }
    }
    EXPECT_GE(compared, 90);  // the series forms for most of the table
}

TEST(ObsDensity, LongTestsMatchTheBetaBinomial) {
    struct Case {
        long N;
        double a, b;
    };
    // (300)_i / i! overflowed the series at 2000 items; small shapes put
    // almost all mass on the first and last nodes.
    for (const Case c : {Case{2000, 2.5, 3.5}, Case{2000, 300.0, 2.0}, Case{3001, 0.05, 0.3},
                         Case{6000, 4.0, 5.0}, Case{6000, 0.4, 60.0}}) {
        int16_t st = 1;
        const auto got = Density(c.N, 1.0, {c.a, c.b, 0.0, 1.0}, &st);
        ASSERT_EQ(st, 0);
        const auto want = beta4ref::BetaBinomial(c.N, c.a, c.b);
        for (std::size_t i = 0; i < want.size(); ++i) {
            if (want[i] > 1e-300) {
                EXPECT_NEAR(got[i], want[i], 1e-12 * want[i]) << c.N << " " << c.a << " score " << i;
            } else {
                EXPECT_LE(got[i], 1e-290) << i;
            }
        }
    }
}

// Mean and variance of the score: E[X] = N E[tau],
// Var[X] = N E[tau (1 - tau)] + N^2 Var[tau].
void ExpectScoreMoments(long N, const Beta4& p, const std::vector<double>& f, double rel) {
    const auto raw = beta4ref::RawMoments(p);
    const double dN = static_cast<double>(N);
    const double mean = dN * raw[0];
    const double var = dN * (raw[0] - raw[1]) + dN * dN * (raw[1] - raw[0] * raw[0]);
    double m0 = 0.0, m1 = 0.0;
    for (std::size_t x = 0; x < f.size(); ++x) {
        m0 += f[x];
        m1 += static_cast<double>(x) * f[x];
    }
    double m2 = 0.0;
    for (std::size_t x = 0; x < f.size(); ++x) {
        const double dx = static_cast<double>(x) - m1 / m0;
        m2 += dx * dx * f[x];
    }
    EXPECT_NEAR(m0, 1.0, 1e-12);
    EXPECT_NEAR(m1 / m0, mean, rel * mean);
    EXPECT_NEAR(m2 / m0, var, rel * var);
}

TEST(ObsDensity, FitsTheSeriesCouldNotFormAreReal) {
    // d^N underflowing, binomial coefficients overflowing: the series gave
    // up on these; the fit now has the moments of the model.
    struct Case {
        long N;
        Beta4 p;
    };
    for (const Case& c : {Case{2000, {2, 3, 0.4, 0.6}}, Case{2000, {2, 3, 0.3, 0.9}},
                          Case{8000, {4.0, 5.0, 0.05, 0.95}}}) {
        std::vector<double> series(static_cast<std::size_t>(c.N) + 1);
        const std::array<double, 4> para{c.p.alpha, c.p.beta, c.p.lower, c.p.upper};
        if (c.N <= 2000) {
            EXPECT_EQ(beta4series::SeriesDensity(c.N + 1, 1.0, para, series), -2);
        }
        int16_t st = 1;
        const auto got = Density(c.N, 1.0, c.p, &st);
        ASSERT_EQ(st, 0);
        for (double v : got) ASSERT_TRUE(std::isfinite(v) && v >= 0.0);
        ExpectScoreMoments(c.N, c.p, got, 1e-11);
    }
}

TEST(ObsDensity, ArgumentsWithoutADistributionLeaveCountsUntouched) {
    struct Case {
        long n;
        Beta4 p;
        const char* why;
    };
    const Case cases[] = {
        {11, {2, 3, 0.4, 0.4}, "equal limits"},
        {11, {2, 3, 0.6, 0.4}, "upper below lower"},
        {11, {2, 3, -0.1, 0.4}, "lower below 0"},
        {11, {2, 3, 0.1, 1.2}, "upper above 1"},
        {11, {NAN, 3, 0.1, 0.9}, "non-finite shape"},
        {11, {2, INFINITY, 0.1, 0.9}, "infinite shape"},
        {11, {0.0, 3, 0.1, 0.9}, "zero shape"},
        {11, {2, -1, 0.1, 0.9}, "negative shape"},
        {11, {2, 3, NAN, 0.9}, "non-finite limit"},
        {0, {2, 3, 0.1, 0.9}, "no score category"},
    };
    for (const Case& c : cases) {
        std::vector<double> out(12, -7.0);
        const std::array<double, 4> para{c.p.alpha, c.p.beta, c.p.lower, c.p.upper};
        EXPECT_EQ(ObsDensity(c.n, 1.0, para, out), -2) << c.why;
        for (double v : out) ASSERT_EQ(v, -7.0) << c.why;
    }
    std::vector<double> out(12, -7.0);
    const std::array<double, 4> para{2, 3, 0.1, 0.9};
    EXPECT_EQ(ObsDensity(12, NAN, para, out), -2) << "non-finite total";
    for (double v : out) ASSERT_EQ(v, -7.0);
}

TEST(ObsDensity, OneCategoryHoldsTheWholeTotal) {
    std::vector<double> out(1, -7.0);
    const std::array<double, 4> para{2, 3, 0.1, 0.9};
    ASSERT_EQ(ObsDensity(1, 17.0, para, out), 0);
    EXPECT_EQ(out[0], 17.0);
}

TEST(ObsDensity, OutputTooShortIsRefused) {
    std::vector<double> out(3, -7.0);
    const std::array<double, 4> para{1, 1, 0, 1};
    EXPECT_EQ(ObsDensity(6, 1.0, para, out), -1);
    EXPECT_EQ(out, std::vector<double>(3, -7.0));
}

// The reference series' own tables, against closed forms.
TEST(SeriesReference, RisingFactorialsAndBinomialsInClosedForm) {
    const long n = 9;
    const double p = 1.7;
    std::vector<double> m(n);
    beta4series::CalcM15(n, p, m);
    for (long j = 0; j < n; ++j) {
        const long i = n - 1 - j;  // (p)_i / i! = Gamma(p + i) / (Gamma(p) i!)
        const double want = std::exp(std::lgamma(p + i) - std::lgamma(p) - std::lgamma(i + 1.0));
        EXPECT_NEAR(m[static_cast<std::size_t>(j)], want, 1e-13 * want);
    }
    ASSERT_EQ(beta4series::CalcM24(n, 0.6, m), 0);
    for (long i = 0; i < n; ++i) {
        const double want = std::exp(std::lgamma(n * 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i * 1.0)) *
                            std::pow(0.6, static_cast<double>(i));
        EXPECT_NEAR(m[static_cast<std::size_t>(i)], want, 1e-13 * want);
    }
    std::vector<double> big(1500);
    EXPECT_EQ(beta4series::CalcM24(1500, 2.0, big), -2);  // C(1499, i) 2^i passes 1e308
}

// Moment about zero of the given power of a vector over 0..N.
double Moment(const std::vector<double>& f, int power) {
    double s = 0.0;
    for (std::size_t x = 0; x < f.size(); ++x) s += std::pow(static_cast<double>(x), power) * f[x];
    return s;
}

TEST(ObsDenK, ZeroKChangesNothing) {
    auto f = Density(20, 100.0, {2.5, 3.5, 0.1, 0.85});
    const auto before = f;
    ObsDenK(20, 0.0, f);
    EXPECT_EQ(f, before);
}

TEST(ObsDenK, KeepsTotalAndMeanAndShrinksVarianceByLordsTerm) {
    // Summing by parts: the second difference of x and of 1 vanishes, that of
    // x^2 is 2, and t(0) = t(N) = 0, so the total and mean are kept and the
    // second moment drops by 2 k / (N (N - 1)) * sum x (N - x) f(x).
    const long N = 20;
    for (double k : {0.5, 3.0, 12.0}) {
        auto f = Density(N, 100.0, {2.5, 3.5, 0.1, 0.85});
        double txf = 0.0;
        for (long x = 0; x <= N; ++x) txf += static_cast<double>(x * (N - x)) * f[static_cast<std::size_t>(x)];
        const double m0 = Moment(f, 0), m1 = Moment(f, 1), m2 = Moment(f, 2);
        ObsDenK(N, k, f);
        constexpr double kTol = 1e-11;  // sums of ~20 terms of size ~100
        EXPECT_NEAR(Moment(f, 0), m0, kTol * m0);
        EXPECT_NEAR(Moment(f, 1), m1, kTol * m1);
        EXPECT_NEAR(Moment(f, 2), m2 - 2.0 * k / (N * (N - 1.0)) * txf, kTol * m2);
    }
}

}  // namespace
}  // namespace moldanix
