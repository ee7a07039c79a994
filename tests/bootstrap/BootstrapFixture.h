// Small run fixtures for the bootstrap tests: forms with beta-binomial score
// distributions and the run options set in code.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "run/RunSetup.h"

namespace moldanix::testing {

// Beta-binomial probability of score x on an n-item test.
inline double BetaBinomial(int n, double a, double b, int x) {
    return std::exp(std::lgamma(n + 1.0) - std::lgamma(x + 1.0) - std::lgamma(n - x + 1.0) +
                    std::lgamma(x + a) + std::lgamma(n - x + b) - std::lgamma(n + a + b) -
                    std::lgamma(a) - std::lgamma(b) + std::lgamma(a + b));
}

// Frequencies of `total` examinees on an n-item form, rounded to whole counts.
inline std::vector<double> BetaBinomialCounts(int n, double a, double b, double total) {
    std::vector<double> f(static_cast<std::size_t>(n) + 1);
    for (int x = 0; x <= n; ++x) f[static_cast<std::size_t>(x)] = std::round(total * BetaBinomial(n, a, b, x));
    return f;
}

// What a run needs besides the two frequency lists.
struct RunOptions {
    std::vector<double> s = {0.25};
    std::vector<int> newpara, oldpara;  // filled to equal length
};

// A run over two forms of the same length, scale 1..36 in steps of 1 and
// a linear Form Y raw-to-scale table.
inline RunData MakeRun(const std::vector<double>& freqX, const std::vector<double>& freqY,
                       const RunOptions& opt = {}) {
    RunData run;
    run.scaleprop = {1.0, 36.0, 1.0};
    run.smooth_para = opt.s;
    run.smoothlimit = 0.005 + 1e-09;
    run.newpara = opt.newpara;
    run.oldpara = opt.oldpara;
    run.degreenum = 0;
    for (int d : opt.newpara) run.degreenum = std::max(run.degreenum, d);
    for (int d : opt.oldpara) run.degreenum = std::max(run.degreenum, d);
    run.cols = {1, 2, 3};
    run.mtot = static_cast<long>(std::max(freqX.size(), freqY.size()));
    run.ncat1 = static_cast<int>(freqX.size());
    run.ncat2 = static_cast<int>(freqY.size());
    const auto m = static_cast<std::size_t>(run.mtot);
    run.freq_pop1.assign(m, 0.0);
    run.freq_pop2.assign(m, 0.0);
    run.oldscale.assign(m, 0.0);
    for (std::size_t i = 0; i < freqX.size(); ++i) run.freq_pop1[i] = freqX[i];
    for (std::size_t i = 0; i < freqY.size(); ++i) run.freq_pop2[i] = freqY[i];
    for (std::size_t i = 0; i < freqY.size(); ++i) {
        run.oldscale[i] = 1.0 + 35.0 * static_cast<double>(i) / static_cast<double>(freqY.size() - 1);
    }
    DeriveDistributions(&run);
    return run;
}

}  // namespace moldanix::testing
