// The Form Y search of EPEquate resumes where the previous score's search
// ended; it must land on the index a search from score 0 finds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "equating/equate.h"

namespace moldanix {
namespace {

// The percentile-rank inverse with the search started again at 0 for every
// Form X score.
std::vector<double> FromZero(int ncat1, int ncat2, double min, double inc, const std::vector<double>& F,
                             const std::vector<double>& G) {
    std::vector<double> conv(static_cast<std::size_t>(ncat1));
    for (int i = 0; i < ncat1; ++i) {
        const auto u = static_cast<std::size_t>(i);
        const double p = (i == 0) ? F[0] / 2.0 : F[u - 1] + (F[u] - F[u - 1]) / 2.0;
        int il = 0;
        while (il < ncat2 - 1 && !(G[static_cast<std::size_t>(il)] > p)) ++il;
        const double gl = (il == 0) ? 0.0 : G[static_cast<std::size_t>(il - 1)];
        const double d = G[static_cast<std::size_t>(il)] - gl;
        const double t = (d == 0.0) ? 0.0 : (p - gl) / d;
        conv[u] = t * inc + (min + il * inc - inc / 2.0);
    }
    return conv;
}

// Weights with many zeros and repeated values; negative ones on request, so
// that the percentile ranks also fall back now and then.
std::vector<double> Weights(std::mt19937& rng, int n, bool negative) {
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<double> w(static_cast<std::size_t>(n));
    for (double& v : w) {
        const int k = pick(rng);
        v = k < 4 ? 0.0 : (k < 7 ? 2.0 : static_cast<double>(k));
        if (negative && k == 9) v = -1.5;
    }
    return w;
}

std::vector<double> Cumulate(std::vector<double> w) {
    for (std::size_t k = 1; k < w.size(); ++k) w[k] += w[k - 1];
    return w;
}

TEST(EPEquate, ResumedSearchFindsWhatASearchFromZeroFinds) {
    std::mt19937 rng(20240613);
    std::uniform_int_distribution<int> size(1, 60);
    for (int trial = 0; trial < 3000; ++trial) {
        const int n1 = size(rng);
        const int n2 = size(rng);
        const bool negative = trial % 5 == 4;
        std::vector<double> F;
        std::vector<double> G;
        if (trial % 2 == 0) {
            // As the run gives them: mixed when flat, ending at exactly 1.
            F = Weights(rng, n1, negative);
            G = Weights(rng, n2, negative);
            F[0] += 1.0;
            G[0] += 1.0;
            MixedCumulative(n1, F, 1e-06);
            MixedCumulative(n2, G, 1e-06);
        } else {
            // Raw running sums: flat stretches and ties between the forms.
            F = Cumulate(Weights(rng, n1, negative));
            G = Cumulate(Weights(rng, n2, negative));
        }
        std::vector<double> got(static_cast<std::size_t>(n1), -7.0);
        EPEquate(n1, n2, 0.0, 1.0, F, G, got);
        const auto want = FromZero(n1, n2, 0.0, 1.0, F, G);
        ASSERT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(double))) << "trial " << trial;
    }
}

}  // namespace
}  // namespace moldanix
