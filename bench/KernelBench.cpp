// Kernel equating benchmark: one KernelEquate (with the linear kernel
// equating and the standard errors) and one bandwidth search.
//
//   BUILD/bench/kernel_bench [ROUNDS]
//       41- and 81-point forms, Gaussian kernel, unsmoothed and with
//       log-linear presmoothing of degrees 3 and 3 (median of ROUNDS).
//   BUILD/bench/kernel_bench --points N [KERNEL [DEGREE]]
//       one pair of N-point forms with the frequencies of bench/make_case,
//       each kernel (or KERNEL: gaussian, logistic, uniform) once.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchFixtures.h"
#include "equating/kernel/Kernel.h"

namespace {

using Clock = std::chrono::steady_clock;

// Beta-binomial(items, alpha, beta) proportions of n examinees, counts rounded.
std::vector<double> Form(int items, double alpha, double beta, double n) {
    // One element for each score from 0 to items, so 40 items make 41 points.
    std::vector<double> p(static_cast<std::size_t>(items) + 1);
    const double lb = std::lgamma(alpha) + std::lgamma(beta) - std::lgamma(alpha + beta);
    double total = 0.0;
    for (int j = 0; j <= items; ++j) {
        const double lc = std::lgamma(items + 1.0) - std::lgamma(j + 1.0) - std::lgamma(items - j + 1.0);
        const double lp = lc + std::lgamma(j + alpha) + std::lgamma(items - j + beta) -
                          std::lgamma(items + alpha + beta) - lb;
        p[static_cast<std::size_t>(j)] = std::round(n * std::exp(lp));
        total += p[static_cast<std::size_t>(j)];
    }
    // Rounding moves the sum of the counts off n, so divide by the actual total; only then do the
    // proportions sum to one.
    for (double& v : p) v /= total;
    return p;
}

// Times `rounds` batches of `calls` calls and returns the median time per call. Batching keeps the
// clock's own cost and resolution small beside the work, and the median ignores a few disturbed
// rounds. Both counts must be at least 1. With an even number of rounds the upper middle is taken:
// of 4 sorted times, the third.
template <class F>
double MedianMicroseconds(int rounds, int calls, F&& f) {
    std::vector<double> t;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        for (int c = 0; c < calls; ++c) f();
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Times a single call, for the large forms where one call is long enough to measure by itself.
template <class F>
double Seconds(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int LargeForms(int points, const char* only, int degree) {
    using namespace moldanix;
    // The sample grows with the form, an average of 100 examinees per score point: 1001 points
    // give 100100. Form Y gets 3% fewer, so the two samples differ in size.
    const double total = 100.0 * points;
    std::vector<double> fx = moldanix_bench::BetaBinomialFrequencies(points, 4.0, 5.0, total);
    std::vector<double> fy = moldanix_bench::BetaBinomialFrequencies(points, 4.5, 4.2, total * 0.97);
    // The sums of the rounded counts serve both as the sample sizes and as the divisors below,
    // which keeps proportions and sample sizes consistent.
    double nx = 0.0, ny = 0.0;
    for (double v : fx) nx += v;
    for (double v : fy) ny += v;
    for (double& v : fx) v /= nx;
    for (double& v : fy) v /= ny;
    struct Named {
        const char* name;
        KernelMethod type;
    };
    for (const Named k : {Named{"gaussian", KernelMethod::kGaussian}, Named{"logistic", KernelMethod::kLogistic},
                          Named{"uniform", KernelMethod::kUniform}}) {
        // A null `only` lets every kernel run; otherwise the name must match exactly, in lower
        // case.
        if (only != nullptr && std::strcmp(only, k.name) != 0) continue;
        double h = 0.0;
        bool ok = true;
        // Only the time matters here: the bandwidth found in h is not handed to KernelEquate
        // below.
        const double bandwidth =
            Seconds([&] { ok = SelectBandwidth(k.type, fx, nx, 0.0, h) == KernelStatus::kOk; });
        KernelResult out;
        const double equate = Seconds([&] {
            // A failed bandwidth search skips the equating, and the check after it then reports
            // the failure in place of a time.
            ok = ok && KernelEquate({fx, nx, degree}, {fy, ny, degree}, {k.type, 0.0}, out) == KernelStatus::kOk;
        });
        if (!ok) {
            std::fprintf(stderr, "kernel_bench: kernel equating failed\n");
            return 1;
        }
        std::printf("%d points, %s, degree %d: KernelEquate %.3f s, SelectBandwidth (Form X) %.3f s\n", points,
                    k.name, degree, equate, bandwidth);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace moldanix;
    // This test has to come before the ROUNDS argument is read, since atoi would turn "--points"
    // into 0.
    if (argc > 2 && std::strcmp(argv[1], "--points") == 0) {
        // Too small a number, or text that atoi reads as 0, is raised to 3 points.
        const int points = std::max(3, std::atoi(argv[2]));
        return LargeForms(points, argc > 3 ? argv[3] : nullptr, argc > 4 ? std::atoi(argv[4]) : 0);
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    for (int items : {40, 80}) {
        const std::vector<double> px = Form(items, 4.0, 3.0, 2000.0);
        const std::vector<double> py = Form(items, 5.0, 3.5, 1800.0);
        // The proportions stay unsmoothed in both passes; only the degree handed over with them
        // changes.
        for (int degree : {0, 3}) {
            const KernelForm x{px, 2000.0, degree}, y{py, 1800.0, degree};
            KernelResult out;
            bool ok = true;
            const double equate = MedianMicroseconds(rounds, 20, [&] {
                // `ok` stays false after the first failure and the remaining calls are skipped, so
                // a time is printed only if every call succeeded.
                ok = ok && KernelEquate(x, y, KernelOptions{}, out) == KernelStatus::kOk;
            });
            double h = 0.0;
            const double bandwidth = MedianMicroseconds(rounds, 20, [&] {
                // The search is given the unsmoothed proportions and no degree, so its two times
                // for one form length should differ only by noise.
                ok = ok && SelectBandwidth(KernelMethod::kGaussian, px, 2000.0, 0.0, h) == KernelStatus::kOk;
            });
            if (!ok) {
                std::fprintf(stderr, "kernel_bench: kernel equating failed\n");
                return 1;
            }
            std::printf("%3d points, degree %d: KernelEquate %8.1f us, SelectBandwidth %7.1f us\n",
                        items + 1, degree, equate, bandwidth);
        }
    }
    return 0;
}
