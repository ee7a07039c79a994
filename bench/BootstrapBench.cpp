// Bootstrap benchmark: replications of the bundled example's full analysis
// (1000 unless given) at 1 thread, half the hardware threads and every
// hardware thread, against the cost of one plain analysis and of its parts.
//
// Built with the other benchmarks (configure with -DMOLDANIX_BENCH=ON
// -DCMAKE_BUILD_TYPE=Release), then run from the repository root:
//
//   BUILD/bench/bootstrap_bench [EXAMPLE_DIR [REPLICATIONS [ROUNDS]]]
//
// EXAMPLE_DIR defaults to examples/random_groups (it must hold example.ctl).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "run/Analysis.h"
#include "bootstrap/Bootstrap.h"
#include "run/RunSetup.h"
#include "control/ReadControlFile.h"
#include "control/SimOptions.h"
#include "postsmoothing/EquateSpline2.h"
#include "presmoothing/beta4/BetaCBinomial.h"
#include "presmoothing/loglinear/UnivPolyLL.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Mean wall time of `reps` calls of f, in seconds.
template <class F>
double TimeEach(int reps, F f) {
    const auto t0 = Clock::now();
    for (int i = 0; i < reps; ++i) f();
    return Seconds(t0, Clock::now()) / reps;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace moldanix;
    const std::filesystem::path dir = argc > 1 ? argv[1] : "examples/random_groups";
    const int nrep = argc > 2 ? std::atoi(argv[2]) : 1000;

    SimOptions options;
    std::string ifile, ofile;
    if (!ReadControlFile((dir / "example.ctl").string(), &options, &ifile, &ofile).ok()) {
        std::fprintf(stderr, "cannot read %s\n", (dir / "example.ctl").string().c_str());
        return 1;
    }
    RunData run;
    if (!SetupRun(options, (dir / ifile).string(), &run).ok()) {
        std::fprintf(stderr, "setup failed\n");
        return 1;
    }
    AnalysisResults full;
    ComputeAnalysis(run, &full);

    const int plainReps = 200;
    const double plain = TimeEach(plainReps, [&] {
        AnalysisResults r;
        ComputeAnalysis(run, &r);
    });
    const double post = TimeEach(plainReps, [&] {
        AnalysisResults r;
        ComputePostsmoothing(run, &r);
    });
    std::printf("example: %d + %d score points, %ld + %ld examinees, %d S values, degrees 1..%d, "
                "%d pairs\n",
                run.ncat1, run.ncat2, run.ssamp1, run.ssamp2, run.smoothnum(), run.degreenum,
                run.npairs());
    std::printf("one plain analysis: %.3f ms (postsmoothing phase %.3f ms, presmoothing and pairs "
                "%.3f ms)\n",
                plain * 1e3, post * 1e3, (plain - post) * 1e3);


    // The main parts of one analysis, each over both forms or every S.
    const auto m = static_cast<std::size_t>(run.mtot);
    const double splines = TimeEach(plainReps, [&] {
        std::vector<double> eq(m), se(m);
        for (double sp : run.smooth_para) {
            std::span<double> eqv[1] = {std::span<double>(eq)};
            const double s[1] = {sp};
            static_cast<void>(EquateSpline2(0, run.ncat1 - 1, 0, run.ncat2 - 1, static_cast<double>(run.ssamp1),
                          static_cast<double>(run.ssamp2), run.sprop1, run.sprop2, eqv, s, 1,
                          run.smoothlimit, se));
        }
    });
    const double beta4 = TimeEach(plainReps, [&] {
        for (int form = 0; form < 2; ++form) {
            std::vector<double> density(m);
            BetaCBinoDist beta;
            beta.num_items = (form == 0 ? run.ncat1 : run.ncat2) - 1;
            beta.momentsfit = 4;
            beta.density = std::span<double>(density);
            const std::vector<double>& f = form == 0 ? run.freq_pop1 : run.freq_pop2;
            static_cast<void>(Beta4Smooth(std::span<const double>(f.data(), static_cast<std::size_t>(beta.num_items) + 1),
                        &beta));
        }
    });
    const double loglin = TimeEach(plainReps, [&] {
        std::vector<double> fit(m), para(static_cast<std::size_t>(run.degreenum) + 1);
        for (int form = 0; form < 2; ++form) {
            const std::vector<double>& f = form == 0 ? run.freq_pop1 : run.freq_pop2;
            const int ncat = form == 0 ? run.ncat1 : run.ncat2;
            for (int d = run.degreenum; d >= 1; --d) {
                double deviance = 0.0;
                static_cast<void>(UnivPolyLL(ncat, static_cast<int16_t>(d), run.scores, f, fit, &deviance, para));
            }
        }
    });
    std::printf("  of which: %zu spline postsmoothings %.3f ms, Beta4 fits of both forms %.3f ms, "
                "log-linear fits (%d degrees, both forms) %.3f ms\n",
                run.smooth_para.size(), splines * 1e3, beta4 * 1e3, run.degreenum, loglin * 1e3);

    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int threads : {cores, 1024}) {
        const BootstrapPlan plan = PlanBootstrap(run, full, nrep, threads);
        std::printf("plan for %d threads: %zu workers of %.1f KB each, a window of %zu replications "
                    "of %.1f KB (%.1f MB)\n",
                    threads, plan.workers, plan.worker_bytes / 1024.0, plan.window,
                    plan.slot_bytes / 1024.0, plan.window * plan.slot_bytes / 1048576.0);
    }
    // Thread counts 1, half the cores and every core, each timed `rounds`
    // times in turn (so that a change in the machine's load hits every count
    // alike); the best wall time of each counts, the median is shown beside
    // it. The paired speed-up divides each round's one-thread time by the
    // same round's time on k threads; its median is the least disturbed by
    // a load that comes and goes between rounds.
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    std::vector<int> counts = {1};
    if (cores / 2 > 1) counts.push_back(cores / 2);
    if (cores > 1) counts.push_back(cores);
    std::vector<std::vector<double>> walls(counts.size()), cpus(counts.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < counts.size(); ++k) {
            BootstrapResults res;
            const auto t0 = Clock::now();
            const std::clock_t c0 = std::clock();
            RunBootstrap(run, full, nrep, 0, counts[k], nullptr, &res);
            walls[k].push_back(Seconds(t0, Clock::now()));
            cpus[k].push_back(static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC);
            if (res.threads_used != counts[k]) {
                std::printf("  (%d threads asked, %d used)\n", counts[k], res.threads_used);
            }
        }
    }
    const auto best = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double t1 = best(walls[0]), m1 = median(walls[0]), c1 = median(cpus[0]);
    for (std::size_t k = 0; k < counts.size(); ++k) {
        const double wall = best(walls[k]);
        std::vector<double> paired;
        for (std::size_t r = 0; r < walls[k].size(); ++r) paired.push_back(walls[0][r] / walls[k][r]);
        const double cpu = median(cpus[k]);
        std::printf("%d replications, %2d thread(s): best %.3f s wall (median %.3f s), %.4f ms per "
                    "replication (%.2f x one plain analysis), speed-up %.2f (of medians %.2f, paired "
                    "median %.2f); processor time %.3f s (median), %.4f ms per replication (%.2f x "
                    "one thread's), threads busy %.1f%% of the wall time\n",
                    nrep, counts[k], wall, median(walls[k]), wall / nrep * 1e3, wall / nrep / plain,
                    t1 / wall, m1 / median(walls[k]), median(paired), cpu, cpu / nrep * 1e3, cpu / c1,
                    100.0 * cpu / (counts[k] * median(walls[k])));
    }
    std::printf("cores: %d; speed-up target %.1f\n", cores, 0.8 * cores);
    if (std::FILE* load = std::fopen("/proc/loadavg", "r")) {
        char line[128] = {};
        if (std::fgets(line, sizeof line, load) != nullptr) std::printf("load average: %s", line);
        std::fclose(load);
    }
    return 0;
}
