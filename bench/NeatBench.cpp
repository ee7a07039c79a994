// Common-item (NEAT) benchmark: all seven methods on the observed tables and
// on one pair of bivariate log-linear fits (Bivariate 3 3 1), on 100-item
// forms with a 40-item internal anchor; and 1000 replications of all seven
// methods on resampled tables of the bundled example (one thread).
//
//   BUILD/bench/neat_bench SOURCE_DIR [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bootstrap/NeatBootstrap.h"
#include "equating/neat/Neat.h"
#include "run/NeatRun.h"
#include "presmoothing/loglinear/BivariateLogLin.h"
#include "scoredata/BivariateTable.h"

namespace {

using Clock = std::chrono::steady_clock;

// Works in logarithms so that the coefficient cannot overflow for long forms. p must lie strictly
// between 0 and 1: at either end a logarithm is infinite, and a zero count times it is not a
// number.
double Binomial(int n, int k, double p) {
    const double lc = std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
    return std::exp(lc + k * std::log(p) + (n - k) * std::log1p(-p));
}

// Expected counts, rounded, of n examinees with normal ability of mean mu:
// the anchor and the other items binomial given the ability.
std::vector<double> Table(int k_form, int k_anchor, double mu, double n) {
    // The anchor is internal: its items count towards the form score, so the total is v + r. Cells
    // that no such sum reaches, for instance a total below the anchor score, stay zero.
    const int other = k_form - k_anchor;
    std::vector<double> t(static_cast<std::size_t>(k_form + 1) * static_cast<std::size_t>(k_anchor + 1), 0.0);
    // 81 ability points from 4 below the mean to 4 above it, in steps of 0.1. Counting in whole
    // numbers keeps rounding error from building up in the step.
    for (int q = -40; q <= 40; ++q) {
        const double theta = mu + q / 10.0;
        // Normal density times the step of 0.1; the weights add up to almost one.
        const double w = std::exp(-0.5 * (q / 10.0) * (q / 10.0)) / std::sqrt(2.0 * std::numbers::pi) / 10.0;
        // The same chance of success on every item: 0.5 at ability 0.
        const double p = 1.0 / (1.0 + std::exp(-theta));
        for (int v = 0; v <= k_anchor; ++v) {
            const double pv = Binomial(k_anchor, v, p);
            for (int r = 0; r <= other; ++r) {
                // Rows are form scores and columns anchor scores. With a 40-item anchor, v = 10
                // and r = 25 go to element 35 * 41 + 10 = 1445.
                t[static_cast<std::size_t>((v + r) * (k_anchor + 1) + v)] += n * w * pv * Binomial(other, r, p);
            }
        }
    }
    // Rounded only after all abilities are added, or the many small contributions would vanish.
    // Cells below one half become zero, so the total is only close to n.
    for (double& c : t) c = std::round(c);
    return t;
}

template <class F>
double MedianMilliseconds(int rounds, F&& f) {
    std::vector<double> t;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// A multinomial resample of a table's cells with the same total.
void Resample(const std::vector<double>& counts, std::mt19937_64& rng, std::vector<double>& out) {
    double total = 0.0;
    for (double c : counts) total += c;
    // Zero every cell first: the loop skips empty cells and stops once all examinees are placed.
    out.assign(counts.size(), 0.0);
    double left = total;
    double mass = 1.0;
    for (std::size_t i = 0; i < counts.size() && left > 0; ++i) {
        const double p = counts[i] / total;
        // An empty cell can draw nobody. Skipping it also avoids dividing by a mass that is used
        // up when empty cells end the table.
        if (p <= 0.0) continue;
        // Each cell draws from the examinees left, with its share of the probability left. Counts
        // 2, 3, 5 give shares 0.2, 0.3 / 0.8 = 0.375 and 0.5 / 0.5 = 1, so the last cell takes
        // everyone remaining. The cap matters because rounding in `mass` can push the ratio just
        // above 1, which the distribution does not allow.
        const double share = std::min(1.0, p / mass);
        std::binomial_distribution<long> draw(static_cast<long>(left), share);
        out[i] = static_cast<double>(draw(rng));
        left -= out[i];
        mass -= p;
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace moldanix;
    if (argc < 2) {
        std::fprintf(stderr, "usage: neat_bench SOURCE_DIR [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;

    // Two groups a fifth of a standard deviation apart in ability, each table 101 form scores by
    // 41 anchor scores.
    const std::vector<double> x = Table(100, 40, 0.1, 3000.0);
    const std::vector<double> y = Table(100, 40, -0.1, 2800.0);
    bool ok = true;
    const double big = MedianMilliseconds(rounds, [&] {
        NeatResults r;
        // One round is an equating of the observed tables, a fit for each form and an equating of
        // the fitted tables. `ok` keeps the first failure and skips the later steps that depend on
        // it.
        ok = ok && NeatEquate({{100, 40, x}, {100, 40, y}, true, 0.5}, &r) == NeatStatus::kOk;
        const BivariateLogLinFit fx = FitBivariateLogLin(100, 40, true, x, {3, 3, 1});
        const BivariateLogLinFit fy = FitBivariateLogLin(100, 40, true, y, {3, 3, 1});
        ok = ok && fx.fitted_ok() && fy.fitted_ok();
        ok = ok && NeatEquate({{100, 40, fx.fitted}, {100, 40, fy.fitted}, true, 0.5}, &r) == NeatStatus::kOk;
    });
    std::printf("100-item forms, 40-item anchor: all methods, observed and Bivariate 3 3 1: %.1f ms\n", big);

    const std::string dir = std::string(argv[1]) + "/examples/neat/";
    BivariateTable nx, ny;
    // The lengths, 30 items with 10 in the anchor, belong to the example's files and are repeated
    // in the equating and in `ex` below; change them together.
    if (ReadBivariateTable(dir + "new_group.dat", 30, 10, true, &nx) != BivariateReadStatus::kOk ||
        ReadBivariateTable(dir + "old_group.dat", 30, 10, true, &ny) != BivariateReadStatus::kOk) {
        std::fprintf(stderr, "neat_bench: cannot read the example in %s\n", dir.c_str());
        return 1;
    }
    // Seeded once, before the rounds: every run of the program draws the same sequence, but each
    // round gets different resamples.
    std::mt19937_64 rng(12345);
    std::vector<double> bx, by;
    // A round already holds 1000 replications, so a third of the rounds is enough: 3 for the
    // default 9. The time includes the resampling.
    const double reps = MedianMilliseconds(std::max(1, rounds / 3), [&] {
        for (int rep = 0; rep < 1000; ++rep) {
            Resample(nx.counts, rng, bx);
            Resample(ny.counts, rng, by);
            NeatResults r;
            ok = ok && NeatEquate({{30, 10, bx}, {30, 10, by}, true, 1.0}, &r) == NeatStatus::kOk;
        }
    });
    std::printf("example: 1000 replications of all methods, one thread: %.1f ms\n", reps);

    // The whole run as the program computes it: tables, methods, the fit
    // pair, conversion columns with scale scores and moments.
    NeatRunData run;
    run.kx = run.ky = 100;
    run.kv = 40;
    run.internal_anchor = true;
    run.weight = 0.5;
    run.methods.assign(kAllNeatMethods.begin(), kAllNeatMethods.end());
    run.models = {{3, 3, 1}};
    run.x_table = {100, 40, x};
    run.y_table = {100, 40, y};
    // One entry for each form score from 0 to 100. The scale is the identity, so scale scores stay
    // on the raw score range.
    run.yscale.resize(101);
    for (std::size_t i = 0; i < run.yscale.size(); ++i) run.yscale[i] = static_cast<double>(i);
    run.scaleprop = {0.0, 100.0, 1.0};
    const double whole = MedianMilliseconds(rounds, [&] {
        NeatRunResults r;
        ComputeNeatRun(run, &r);
    });
    std::printf("100-item forms, 40-item anchor: the whole run with Bivariate 3 3 1: %.1f ms\n", whole);

    // The bundled example with every method but no log-linear model set, as in the replications
    // timed above.
    NeatRunData ex;
    ex.kx = ex.ky = 30;
    ex.kv = 10;
    ex.internal_anchor = true;
    ex.weight = 1.0;
    ex.methods.assign(kAllNeatMethods.begin(), kAllNeatMethods.end());
    ex.x_table = nx;
    ex.y_table = ny;
    ex.yscale.resize(31);
    for (std::size_t i = 0; i < ex.yscale.size(); ++i) ex.yscale[i] = static_cast<double>(i);
    ex.scaleprop = {0.0, 30.0, 1.0};
    NeatRunResults full;
    // The bootstrap adds to the results of a complete analysis, so that analysis is run once
    // beforehand, untimed.
    ComputeNeatRun(ex, &full);
    const double boot = MedianMilliseconds(std::max(1, rounds / 3), [&] {
        // Each round starts from its own copy of those results because the bootstrap writes into
        // r. The copy is part of the time.
        NeatRunResults r = full;
        RunNeatBootstrap(ex, 1000, 1, 15, nullptr, &r);
    });
    std::printf("example: the run's bootstrap, 1000 replications of all methods, 15 threads: %.1f ms\n", boot);
    // A failed equating or fit does not stop the printing; the exit code of 1 reports it.
    return ok ? 0 : 1;
}
