// The random streams and the binomial and multinomial samplers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "bootstrap/Multinomial.h"

namespace moldanix {
namespace {

// A deviation of this many standard errors has probability below 1e-6 for
// a normal statistic: Monte Carlo checks use it so that a correct sampler
// fails only by (fixed-seed) bad luck that small.
constexpr double kSigmas = 5.0;

TEST(ReplicationStream, SeedsAreSplitMix64Outputs) {
    // Published reference outputs of SplitMix64 started at state 0.
    EXPECT_EQ(ReplicationSeed(0, 0), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(ReplicationSeed(0, 1), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(ReplicationSeed(0, 2), 0x06C45D188009454FULL);
    // A negative seed is taken by its 32-bit pattern.
    EXPECT_EQ(ReplicationSeed(-1, 0), SplitMix64Mix(0xFFFFFFFFULL + 0x9E3779B97F4A7C15ULL));
}

TEST(ReplicationStream, SameSeedSameSamplesOtherReplicationOtherSamples) {
    const std::vector<double> prob = {0.1, 0.2, 0.3, 0.25, 0.15};
    auto draw = [&](int32_t seed, uint64_t rep) {
        std::mt19937_64 gen(ReplicationSeed(seed, rep));
        std::vector<int64_t> all;
        std::vector<int64_t> counts(prob.size());
        for (int i = 0; i < 20; ++i) {
            SampleMultinomial(5000, prob, gen, counts);
            all.insert(all.end(), counts.begin(), counts.end());
            all.push_back(SampleBinomial(1000000000, 0.37, gen));
        }
        return all;
    };
    EXPECT_EQ(draw(7, 3), draw(7, 3));
    EXPECT_NE(draw(7, 3), draw(7, 4));
    EXPECT_NE(draw(7, 3), draw(8, 3));
}

// The first draws of every stage for fixed seeds, as computed by
// sampler_golden.py (beside this file): an implementation of mt19937_64, the
// replication seeds, the uniform, inversion, BTRD and the multinomial written
// from the documented algorithms, which checks itself against published
// values. They pin the streams the README promises: any change to a sampler
// that changes a draw changes the bootstrap files.
TEST(GoldenDraws, GeneratorAndUniformFollowTheDocumentedStream) {
    std::mt19937_64 gen(ReplicationSeed(0, 0));
    for (const uint64_t want : {0xE472A21D82B9E8C8ULL, 0xEC92536DBA8BE242ULL, 0xC63899882968E434ULL}) {
        EXPECT_EQ(gen(), want);
    }
    std::mt19937_64 uni(ReplicationSeed(2024, 0));
    for (const double want : {0x1.df3da3cfedbfep-1, 0x1.0b1771b133168p-4, 0x1.2c7c70e27e362p-2}) {
        EXPECT_EQ(UniformDouble(uni), want);
    }
}

TEST(GoldenDraws, BinomialFirstDrawsOfEachSampler) {
    struct Case {
        int64_t n;
        double p;
        std::vector<int64_t> draws;  // from ReplicationSeed(77, case index)
    };
    const std::vector<Case> cases = {
        {20, 0.3, {4, 10, 5, 6, 2, 9, 7, 8}},                                // inversion
        {30, 0.8, {21, 23, 24, 26, 23, 22, 24, 25}},                         // inversion, reflected p
        {1000, 0.3, {295, 303, 312, 279, 309, 300, 290, 323}},               // BTRD
        {4300, 0.05, {200, 201, 230, 211, 200, 197, 203, 226}},              // BTRD, small p
        {200, 0.93, {184, 184, 190, 186, 189, 187, 179, 182}},               // BTRD, reflected p
        {1000000, 0.5, {500852, 499109, 500058, 499742, 500910, 500357, 499770, 500967}},  // squeeze
        {1000000000000, 0.37,
         {370000080703, 369999934800, 369999927780, 369999689678, 369999959613, 369999734070,
          370000428092, 370000341210}},                                       // BTRD, huge n
        {1000000000000, 3e-12, {4, 4, 0, 3, 3, 2, 6, 6}},                    // inversion, huge n
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::mt19937_64 gen(ReplicationSeed(77, i));
        std::vector<int64_t> got;
        for (std::size_t k = 0; k < cases[i].draws.size(); ++k) {
            got.push_back(SampleBinomial(cases[i].n, cases[i].p, gen));
        }
        EXPECT_EQ(got, cases[i].draws) << "n=" << cases[i].n << " p=" << cases[i].p;
    }
}

TEST(GoldenDraws, MultinomialSamplesAndOneReplicationsTwoForms) {
    const std::vector<double> w = {1.0, 3.0, 0.0, 7.0, 12.0, 20.0, 15.0, 9.0, 4.0, 0.0, 2.0};
    struct Case {
        int64_t n;
        uint64_t rep;  // stream ReplicationSeed(5, rep)
        std::vector<int64_t> first, second;
    };
    const Case cases[] = {
        {4300, 0, {58, 150, 0, 418, 698, 1197, 887, 528, 253, 0, 111},
         {72, 176, 0, 385, 713, 1153, 935, 509, 242, 0, 115}},
        {25, 1, {0, 1, 0, 3, 6, 4, 6, 2, 2, 0, 1}, {0, 1, 0, 2, 5, 7, 6, 3, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        std::mt19937_64 gen(ReplicationSeed(5, c.rep));
        std::vector<int64_t> counts(w.size());
        SampleMultinomial(c.n, w, gen, counts);
        EXPECT_EQ(counts, c.first) << c.n;
        SampleMultinomial(c.n, w, gen, counts);
        EXPECT_EQ(counts, c.second) << c.n;
    }
    // Replication 3 under seed -5: Form X (11 points), then Form Y (8 points)
    // from the same generator, as the bootstrap draws them.
    const std::vector<double> px = {0.02, 0.05, 0.1, 0.16, 0.2, 0.18, 0.13, 0.08, 0.05, 0.02, 0.01};
    const std::vector<double> py = {0.05, 0.1, 0.2, 0.25, 0.2, 0.12, 0.06, 0.02};
    std::mt19937_64 gen(ReplicationSeed(-5, 3));
    std::vector<int64_t> cx(px.size()), cy(py.size());
    SampleMultinomial(500, px, gen, cx);
    SampleMultinomial(400, py, gen, cy);
    EXPECT_EQ(cx, (std::vector<int64_t>{8, 29, 45, 87, 96, 74, 82, 37, 24, 10, 8}));
    EXPECT_EQ(cy, (std::vector<int64_t>{20, 38, 81, 113, 77, 34, 28, 9}));
}

TEST(UniformDouble, LiesInUnitIntervalWithUniformMoments) {
    std::mt19937_64 gen(ReplicationSeed(1, 0));
    constexpr int kDraws = 200000;
    double sum = 0.0, sumsq = 0.0;
    for (int i = 0; i < kDraws; ++i) {
        const double u = UniformDouble(gen);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
        sum += u;
        sumsq += u * u;
    }
    // Mean 1/2 and E[u^2] = 1/3; their standard errors are sqrt(1/12)/sqrt(N)
    // and sqrt(4/45)/sqrt(N).
    EXPECT_NEAR(sum / kDraws, 0.5, kSigmas * std::sqrt(1.0 / 12.0 / kDraws));
    EXPECT_NEAR(sumsq / kDraws, 1.0 / 3.0, kSigmas * std::sqrt(4.0 / 45.0 / kDraws));
}

TEST(SampleBinomial, DegenerateArguments) {
    std::mt19937_64 gen(ReplicationSeed(0, 0));
    EXPECT_EQ(SampleBinomial(100, 0.0, gen), 0);
    EXPECT_EQ(SampleBinomial(100, -0.5, gen), 0);
    EXPECT_EQ(SampleBinomial(100, std::nan(""), gen), 0);
    EXPECT_EQ(SampleBinomial(100, 1.0, gen), 100);
    EXPECT_EQ(SampleBinomial(100, 1.5, gen), 100);
    EXPECT_EQ(SampleBinomial(1000000000000, 1.0, gen), 1000000000000);
    EXPECT_EQ(SampleBinomial(0, 0.5, gen), 0);
    EXPECT_EQ(SampleBinomial(-5, 0.5, gen), 0);
    for (int i = 0; i < 1000; ++i) {
        const int64_t k = SampleBinomial(1, 0.5, gen);
        ASSERT_TRUE(k == 0 || k == 1);
    }
}

struct MomentCase {
    int64_t n;
    double p;
};

class BinomialMoments : public ::testing::TestWithParam<MomentCase> {};

// Mean n p and variance n p (1 - p), to within the Monte Carlo error of the
// sample mean, sqrt(npq / M), and of the sample variance,
// npq sqrt(2 / (M - 1) + kappa / M) with the binomial's excess kurtosis
// kappa = (1 - 6pq) / npq.
TEST_P(BinomialMoments, MatchNpAndNpq) {
    const MomentCase c = GetParam();
    constexpr int kDraws = 100000;
    std::mt19937_64 gen(ReplicationSeed(11, static_cast<uint64_t>(c.n) + static_cast<uint64_t>(c.p * 1e6)));
    const double nd = static_cast<double>(c.n);
    const double mean = nd * c.p;
    const double npq = nd * c.p * (1.0 - c.p);
    // Sums of deviations from n p keep full precision for n up to 1e12.
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < kDraws; ++i) {
        const int64_t k = SampleBinomial(c.n, c.p, gen);
        ASSERT_GE(k, 0);
        ASSERT_LE(k, c.n);
        const double d = static_cast<double>(k) - mean;
        s1 += d;
        s2 += d * d;
    }
    const double dmean = s1 / kDraws;
    const double var = (s2 - s1 * s1 / kDraws) / (kDraws - 1);
    const double kappa = (1.0 - 6.0 * c.p * (1.0 - c.p)) / npq;
    EXPECT_NEAR(dmean, 0.0, kSigmas * std::sqrt(npq / kDraws));
    EXPECT_NEAR(var, npq, kSigmas * npq * std::sqrt(2.0 / (kDraws - 1) + kappa / kDraws));
}

INSTANTIATE_TEST_SUITE_P(
    SmallAndLargeN, BinomialMoments,
    ::testing::Values(MomentCase{10, 0.3},             // inversion
                      MomentCase{15, 0.5},             // inversion at p = 1/2
                      MomentCase{1000, 0.3},           // rejection
                      MomentCase{200, 0.93},           // rejection on the reflected p
                      MomentCase{1000000000, 0.4},     // rejection, large n
                      MomentCase{1000000000000, 3e-12},  // inversion, huge n
                      MomentCase{1000000000000, 0.5},  // rejection, huge n
                      MomentCase{1000000000000, 0.999999},
                      MomentCase{int64_t{1} << 60, 0.5}));  // beyond exact doubles

// Pearson chi-square of M draws against the binomial probabilities computed
// from log-gamma, with tail cells pooled until each expects at least 5.
double ChiSquareAgainstPmf(int64_t n, double p, int draws, uint64_t stream, int* df) {
    std::mt19937_64 gen(ReplicationSeed(5, stream));
    std::vector<double> observed(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 0; i < draws; ++i) observed[static_cast<std::size_t>(SampleBinomial(n, p, gen))] += 1.0;
    std::vector<double> expected(observed.size());
    for (int64_t k = 0; k <= n; ++k) {
        const double kd = static_cast<double>(k), nd = static_cast<double>(n);
        const double logpmf = std::lgamma(nd + 1) - std::lgamma(kd + 1) - std::lgamma(nd - kd + 1) +
                              kd * std::log(p) + (nd - kd) * std::log1p(-p);
        expected[static_cast<std::size_t>(k)] = draws * std::exp(logpmf);
    }
    double chi2 = 0.0, eo = 0.0, oo = 0.0;
    int cells = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        eo += expected[k];
        oo += observed[k];
        const double rest = std::accumulate(expected.begin() + static_cast<long>(k) + 1,
                                            expected.end(), 0.0);
        if (eo >= 5.0 && rest >= 5.0) {
            chi2 += (oo - eo) * (oo - eo) / eo;
            ++cells;
            eo = oo = 0.0;
        }
    }
    chi2 += (oo - eo) * (oo - eo) / eo;
    ++cells;
    *df = cells - 1;
    return chi2;
}

// Upper quantile of the chi-square distribution with df degrees of freedom
// at the normal deviate z (Wilson-Hilferty).
double ChiSquareQuantile(int df, double z) {
    const double a = 2.0 / (9.0 * df);
    return df * std::pow(1.0 - a + z * std::sqrt(a), 3.0);
}

TEST(SampleBinomial, WholeDistributionMatchesExactProbabilities) {
    // Each case exercises one sampler: inversion, the rejection method near
    // its lower limit, and the rejection method with tails beyond the
    // recursive-evaluation band (|k - m| > 15).
    const MomentCase cases[] = {{30, 0.2}, {60, 0.5}, {1000, 0.3}, {1000, 0.7}};
    constexpr int kDraws = 200000;
    uint64_t stream = 0;
    for (const MomentCase& c : cases) {
        int df = 0;
        const double chi2 = ChiSquareAgainstPmf(c.n, c.p, kDraws, stream++, &df);
        EXPECT_LT(chi2, ChiSquareQuantile(df, kSigmas)) << "n=" << c.n << " p=" << c.p << " df=" << df;
    }
}

TEST(SampleMultinomial, CountsAddUpExactlyAndSkipZeroWeights) {
    const std::vector<std::vector<double>> weights = {
        {0.0, 0.25, 0.0, 0.5, 0.25, 0.0},
        {3.0, 0.0, 1.0, 0.0, 0.0},  // unnormalised, zeros at the end
        {1e-20, 1.0, 1e-20},
        {-1.0, 2.0, std::nan(""), 2.0},
    };
    const int64_t totals[] = {0, 1, 37, 4300, 1000000000000, 30000000000000000};
    std::mt19937_64 gen(ReplicationSeed(3, 0));
    for (const auto& w : weights) {
        std::vector<int64_t> counts(w.size(), -1);
        for (int64_t n : totals) {
            for (int rep = 0; rep < 20; ++rep) {
                SampleMultinomial(n, w, gen, counts);
                int64_t sum = 0;
                for (std::size_t i = 0; i < w.size(); ++i) {
                    ASSERT_GE(counts[i], 0);
                    if (!(w[i] > 0.0)) {
                        ASSERT_EQ(counts[i], 0);
                    }
                    sum += counts[i];
                }
                ASSERT_EQ(sum, n);
            }
        }
    }
    std::vector<int64_t> counts(3, -1);
    SampleMultinomial(100, std::vector<double>{0.0, 0.0, 0.0}, gen, counts);
    EXPECT_EQ(counts, (std::vector<int64_t>{0, 0, 0}));
}

TEST(SampleMultinomial, MarginalMeansAndVariancesAreBinomial) {
    // Weights that sum to 40, so the probabilities are w / 40.
    const std::vector<double> w = {2.0, 6.0, 0.0, 12.0, 16.0, 4.0};
    constexpr int64_t kTrials = 2000;
    constexpr int kSamples = 20000;
    std::mt19937_64 gen(ReplicationSeed(9, 0));
    std::vector<double> s1(w.size(), 0.0), s2(w.size(), 0.0);
    std::vector<int64_t> counts(w.size());
    for (int r = 0; r < kSamples; ++r) {
        SampleMultinomial(kTrials, w, gen, counts);
        for (std::size_t i = 0; i < w.size(); ++i) {
            const double d = static_cast<double>(counts[i]) - kTrials * w[i] / 40.0;
            s1[i] += d;
            s2[i] += d * d;
        }
    }
    for (std::size_t i = 0; i < w.size(); ++i) {
        const double p = w[i] / 40.0;
        const double npq = kTrials * p * (1.0 - p);
        if (npq == 0.0) {
            EXPECT_EQ(s2[i], 0.0);
            continue;
        }
        const double kappa = (1.0 - 6.0 * p * (1.0 - p)) / npq;
        EXPECT_NEAR(s1[i] / kSamples, 0.0, kSigmas * std::sqrt(npq / kSamples)) << i;
        const double var = (s2[i] - s1[i] * s1[i] / kSamples) / (kSamples - 1);
        EXPECT_NEAR(var, npq, kSigmas * npq * std::sqrt(2.0 / (kSamples - 1) + kappa / kSamples)) << i;
    }
}

}  // namespace
}  // namespace moldanix
