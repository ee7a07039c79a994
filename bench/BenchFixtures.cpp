/*
 * Builds the benchmarks' synthetic inputs from formulas, with no random draws, so equal arguments
 * give equal tables.
 */
#include "BenchFixtures.h"

#include <cmath>

namespace moldanix_bench {

std::vector<double> BetaBinomialFrequencies(int n, double a, double b, double total) {
    const int items = n - 1;
    std::vector<double> f(static_cast<std::size_t>(n));
    // Work in logarithms: for long forms the gamma functions overflow a double.
    const double lbeta = std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
    for (int x = 0; x <= items; ++x) {
        const double lc = std::lgamma(items + 1.0) - std::lgamma(x + 1.0) - std::lgamma(items - x + 1.0);
        const double lp = lc + std::lgamma(x + a) + std::lgamma(items - x + b) - std::lgamma(items + a + b) - lbeta;
        f[static_cast<std::size_t>(x)] = std::round(total * std::exp(lp));
    }
    return f;
}

std::vector<double> ScaleTable(int n) {
    std::vector<double> s(static_cast<std::size_t>(n));
    for (int y = 0; y < n; ++y) {
        // Needs n of at least 2. As t goes from 0 to 1, the scale goes from 1 to 36.
        const double t = static_cast<double>(y) / (n - 1);
        s[static_cast<std::size_t>(y)] = 1.0 + 35.0 * (0.55 * (3 * t * t - 2 * t * t * t) + 0.45 * t);
    }
    return s;
}

}  // namespace moldanix_bench
