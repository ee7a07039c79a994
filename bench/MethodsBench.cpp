// Benchmarks of the equating and smoothing methods and of the whole
// computation, at 41, 201, 1001 and 2001 score points.
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "run/Analysis.h"
#include "run/RunSetup.h"
#include "BenchFixtures.h"
#include "equating/epequate.h"
#include "equating/linequate.h"
#include "postsmoothing/EquateSpline2.h"
#include "presmoothing/beta4/BetaCBinomial.h"
#include "presmoothing/loglinear/UnivPolyLL.h"

namespace {

using moldanix_bench::BetaBinomialFrequencies;

// One pair of synthetic forms: fx and fy are frequencies, nx and ny their sums, px and py the
// proportions, and scores the raw scores from 0 to n - 1.
struct Forms {
    std::vector<double> fx, fy, px, py, scores;
    double nx = 0, ny = 0;
};

Forms MakeForms(int n) {
    Forms f;
    // The same shapes and sample sizes per score point as the cases MakeCase.cpp writes, so these
    // times can be set beside those of whole runs.
    f.fx = BetaBinomialFrequencies(n, 4.0, 5.0, 100.0 * n);
    f.fy = BetaBinomialFrequencies(n, 4.5, 4.2, 97.0 * n);
    // The frequencies are rounded, so their sums are not exactly 100n and 97n. Both sums must be
    // complete before the proportions are taken.
    for (double v : f.fx) f.nx += v;
    for (double v : f.fy) f.ny += v;
    for (double v : f.fx) f.px.push_back(v / f.nx);
    for (double v : f.fy) f.py.push_back(v / f.ny);
    for (int i = 0; i < n; ++i) f.scores.push_back(i);
    return f;
}

void BM_RawEquate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // The data and the output buffer are made before the loop; only the body of the loop is timed.
    const Forms f = MakeForms(n);
    std::vector<double> out(static_cast<std::size_t>(n));
    for (auto _ : state) {
        // Both the returned value and the output buffer are marked as used, so the call cannot be
        // optimised away.
        benchmark::DoNotOptimize(moldanix::RawEquate(n, n, f.px, f.py, out));
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_LinearEquate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Forms f = MakeForms(n);
    std::vector<double> out(static_cast<std::size_t>(n));
    for (auto _ : state) {
        benchmark::DoNotOptimize(moldanix::LinearEquate(n, n, f.px, f.py, 0, out));
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_EquateSpline2(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Forms f = MakeForms(n);
    std::vector<double> out(static_cast<std::size_t>(n)), se(static_cast<std::size_t>(n));
    // One S value, hence one output span. The span views `out`, which must therefore not be
    // resized while eqv is in use.
    std::span<double> eqv[1] = {std::span<double>(out)};
    const double s[1] = {0.25};
    for (auto _ : state) {
        // The score ranges are given by first and last score, so n points run from 0 to n - 1.
        benchmark::DoNotOptimize(moldanix::EquateSpline2(0, n - 1, 0, n - 1, f.nx, f.ny, f.px, f.py, eqv, s, 1, 0.005 + 1e-9, se));
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_UnivPolyLL(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // The second benchmark argument, from the second list given to ArgsProduct below.
    const auto degree = static_cast<int16_t>(state.range(1));
    const Forms f = MakeForms(n);
    // One more parameter than the degree: 7 for degree 6, 16 for degree 15.
    std::vector<double> fit(static_cast<std::size_t>(n)), para(static_cast<std::size_t>(degree) + 1);
    double deviance = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(moldanix::UnivPolyLL(n, degree, f.scores, f.fx, fit, &deviance, para));
        benchmark::DoNotOptimize(fit.data());
    }
}

void BM_Beta4Smooth(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Forms f = MakeForms(n);
    std::vector<double> density(static_cast<std::size_t>(n));
    for (auto _ : state) {
        // A new object for each iteration, so no fit starts from what the last one left in it. The
        // density buffer is shared, which keeps its allocation out of the time.
        moldanix::BetaCBinoDist b;
        b.num_items = n - 1;
        b.density = density;
        benchmark::DoNotOptimize(moldanix::Beta4Smooth(f.fx, &b));
        benchmark::DoNotOptimize(density.data());
    }
}

// The whole computation of a run with 15 S values, 15 degrees and 15 pairs.
void BM_WholeAnalysis(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Forms f = MakeForms(n);
    // Filled by hand in place of SetupRun, so no control or data file is needed.
    moldanix::RunData run;
    run.scaleprop = {1.0, 36.0, 1.0};
    // S values from 0.05 to 0.75.
    for (int k = 1; k <= 15; ++k) run.smooth_para.push_back(0.05 * k);
    run.smoothlimit = 0.005 + 1e-9;
    run.degreenum = 15;
    for (int p = 0; p < 15; ++p) {
        // The degrees cross: the pairs are (1, 15), (2, 14) and so on to (15, 1), meeting at (8,
        // 8).
        run.newpara.push_back(1 + p);
        run.oldpara.push_back(15 - p);
    }
    run.cols = {1, 2, 3};
    run.mtot = n;
    run.ncat1 = n;
    run.ncat2 = n;
    run.freq_pop1 = f.fx;
    run.freq_pop2 = f.fy;
    run.oldscale = moldanix_bench::ScaleTable(n);
    // Works from the fields set above, so it must follow them and come before ComputeAnalysis. It
    // runs once, outside the timed loop.
    moldanix::DeriveDistributions(&run);
    for (auto _ : state) {
        // Results are built and freed in each iteration, so their allocations are part of the
        // reported time.
        moldanix::AnalysisResults res;
        moldanix::ComputeAnalysis(run, &res);
        benchmark::DoNotOptimize(res.post.raw.data());
    }
}

}  // namespace

BENCHMARK(BM_RawEquate)->Arg(41)->Arg(201)->Arg(1001)->Arg(2001);
BENCHMARK(BM_LinearEquate)->Arg(41)->Arg(201)->Arg(1001)->Arg(2001);
BENCHMARK(BM_EquateSpline2)->Arg(41)->Arg(201)->Arg(1001)->Arg(2001);
// Every length with every degree: 4 * 2 = 8 cases.
BENCHMARK(BM_UnivPolyLL)->ArgsProduct({{41, 201, 1001, 2001}, {6, 15}});
// The unit changes only how the times are printed.
BENCHMARK(BM_Beta4Smooth)->Arg(41)->Arg(201)->Arg(1001)->Arg(2001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeAnalysis)->Arg(41)->Arg(201)->Arg(1001)->Arg(2001)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
