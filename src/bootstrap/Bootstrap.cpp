#include "bootstrap/Bootstrap.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdarg>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <thread>

#include "bootstrap/Multinomial.h"

namespace moldanix {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values kept per column and Form X score: raw, unrounded scale, rounded scale.
constexpr std::size_t kQuantities = 3;

// Replications per worker in one batch, and the memory the batch's results
// may take: a batch is folded into the statistics before the next one
// starts, so memory does not grow with the replication count.
constexpr std::size_t kBatchPerThread = 32;
constexpr std::size_t kBatchBytes = std::size_t{64} << 20;

// Shortest interval between two progress lines.
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

double At(const std::vector<std::vector<double>>& rows, std::size_t row, std::size_t i) {
    if (row >= rows.size() || i >= rows[row].size()) return kNaN;
    return rows[row][i];
}

// Draws replication `rep`'s frequencies into `work` (a copy of `base`),
// runs every method on them and stores, for each column c and Form X score
// i, the raw, unrounded and rounded scale equivalents at
// slot[(c * ncat1 + i) * 3 + q].
void RunReplication(const RunData& base, int32_t seed, uint64_t rep, std::size_t ncols,
                    RunData* work, std::span<double> slot) {
    std::mt19937_64 gen(ReplicationSeed(seed, rep));
    const auto m = static_cast<std::size_t>(base.mtot);
    const auto n1 = std::min({static_cast<std::size_t>(base.ncat1), base.sprop1.size(), m});
    const auto n2 = std::min({static_cast<std::size_t>(base.ncat2), base.sprop2.size(), m});
    std::vector<int64_t> counts1(n1), counts2(n2);
    SampleMultinomial(base.ssamp1, std::span<const double>(base.sprop1.data(), n1), gen, counts1);
    SampleMultinomial(base.ssamp2, std::span<const double>(base.sprop2.data(), n2), gen, counts2);
    work->freq_pop1.assign(m, 0.0);
    work->freq_pop2.assign(m, 0.0);
    for (std::size_t i = 0; i < n1; ++i) work->freq_pop1[i] = static_cast<double>(counts1[i]);
    for (std::size_t i = 0; i < n2; ++i) work->freq_pop2[i] = static_cast<double>(counts2[i]);
    DeriveDistributions(work);

    // Fresh results every time, so that nothing of an earlier replication
    // on the same worker can leak into this one.
    AnalysisResults res;
    ComputeAnalysis(*work, &res);
    const std::vector<ColumnLabel> labels = DescribeColumns(*work, res);
    const auto ncat1 = static_cast<std::size_t>(base.ncat1);
    for (std::size_t c = 0; c < ncols; ++c) {
        for (std::size_t i = 0; i < ncat1; ++i) {
            double* v = &slot[(c * ncat1 + i) * kQuantities];
            if (c < labels.size() && labels[c].set != nullptr) {
                const ColumnSet& set = *labels[c].set;
                v[0] = At(set.raw, labels[c].row, i);
                v[1] = At(set.scale, labels[c].row, i);
                v[2] = At(set.rscale, labels[c].row, i);
            } else {
                v[0] = v[1] = v[2] = kNaN;
            }
        }
    }
}

// Running means and sums of squared deviations (Welford) of `mean.size()`
// quantities. Each quantity is updated strictly in replication order, so the
// result does not depend on the thread count; different quantities are
// independent and may be updated by different threads. A NaN or infinite
// value makes the quantity's statistics NaN or infinite from then on.
struct Accumulator {
    std::vector<double> mean, m2;
    double count = 0.0;  // replications folded in

    explicit Accumulator(std::size_t n) : mean(n, 0.0), m2(n, 0.0) {}

    // Folds in the values x of quantities [lo, hi) as the n-th replication.
    void Add(std::span<const double> x, double n, std::size_t lo, std::size_t hi) {
        const double inv = 1.0 / n;
        for (std::size_t j = lo; j < hi; ++j) {
            const double delta = x[j] - mean[j];
            mean[j] += delta * inv;
            m2[j] += delta * (x[j] - mean[j]);
        }
    }

    double Sd(std::size_t j) const { return count >= 2.0 ? std::sqrt(m2[j] / (count - 1.0)) : kNaN; }
    double Mean(std::size_t j) const { return count >= 1.0 ? mean[j] : kNaN; }
};

// Where one replication of the batch left its values: worker, position.
struct SlotRef {
    std::size_t worker = 0, pos = 0;
};

// What one worker owns: its copy of the run and the values of the
// replications it computed in the current batch.
struct Worker {
    RunData run;
    std::vector<double> values;
    std::size_t used = 0;
};

void PrintProgress(std::FILE* progress, long done, int nrep) {
    std::fprintf(progress, "\rbootstrap: %ld of %d replications", done, nrep);
    std::fflush(progress);
}

}  // namespace

void RunBootstrap(const RunData& run, const AnalysisResults& full, int nrep, int32_t seed,
                  int threads, std::FILE* progress, BootstrapResults* out) {
    const std::vector<ColumnLabel> labels = DescribeColumns(run, full);
    const std::size_t ncols = labels.size();
    const auto ncat1 = static_cast<std::size_t>(std::max(run.ncat1, 0));
    const std::size_t per = ncols * ncat1 * kQuantities;

    if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
    threads = std::max(threads, 1);
    out->nrep = nrep;
    out->seed = seed;
    out->threads = threads;

    // Without a positive sample size on both forms nothing can be drawn:
    // every statistic is then NaN.
    const bool drawable = run.ssamp1 >= 1 && run.ssamp2 >= 1 && nrep > 0 && per > 0;
    Accumulator acc(per);
    if (drawable) {
        const auto total = static_cast<std::size_t>(nrep);
        const auto nthreads = static_cast<std::size_t>(threads);
        const std::size_t by_memory = std::max<std::size_t>(kBatchBytes / (per * sizeof(double)), 1);
        const std::size_t batch =
            std::min(total, std::max(nthreads, std::min(kBatchPerThread * nthreads, by_memory)));
        const std::size_t nworkers = std::min(nthreads, batch);
        std::vector<Worker> workers(nworkers, Worker{run, {}, 0});
        std::vector<SlotRef> where(batch);
        // Quantities folded by each worker: contiguous ranges, in multiples
        // of 8 so that two workers rarely share a cache line.
        const std::size_t chunk = ((per + nworkers - 1) / nworkers + 7) / 8 * 8;

        // Shared between the workers: the replications handed out in this
        // batch, those done so far (for the progress line) and the batch's
        // first replication, advanced only between the two phases.
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> done{0};
        std::size_t start = 0;
        auto advance = [&]() noexcept {
            start += std::min(batch, total - start);
            next.store(0, std::memory_order_relaxed);
        };
        std::barrier computed(static_cast<std::ptrdiff_t>(nworkers));
        std::barrier folded(static_cast<std::ptrdiff_t>(nworkers), advance);
        auto last_print = Clock::now();
        if (progress != nullptr) PrintProgress(progress, 0, nrep);

        auto work = [&](std::size_t w) {
            Worker& me = workers[w];
            while (start < total) {
                const std::size_t count = std::min(batch, total - start);
                me.used = 0;
                for (;;) {
                    const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
                    if (k >= count) break;
                    if (me.values.size() < (me.used + 1) * per) me.values.resize((me.used + 1) * per);
                    RunReplication(run, seed, static_cast<uint64_t>(start + k), ncols, &me.run,
                                   std::span<double>(me.values).subspan(me.used * per, per));
                    where[k] = {w, me.used};
                    ++me.used;
                    const std::size_t finished = done.fetch_add(1, std::memory_order_relaxed) + 1;
                    // Only the calling thread writes progress lines.
                    if (w == 0 && progress != nullptr && Clock::now() - last_print >= kProgressInterval) {
                        last_print = Clock::now();
                        PrintProgress(progress, static_cast<long>(finished), nrep);
                    }
                }
                computed.arrive_and_wait();
                const std::size_t lo = std::min(per, w * chunk);
                const std::size_t hi = std::min(per, lo + chunk);
                for (std::size_t k = 0; k < count; ++k) {
                    const SlotRef& ref = where[k];
                    const std::span<const double> x =
                        std::span<const double>(workers[ref.worker].values).subspan(ref.pos * per, per);
                    acc.Add(x, static_cast<double>(start + k + 1), lo, hi);
                }
                folded.arrive_and_wait();
            }
        };
        std::vector<std::thread> pool;
        pool.reserve(nworkers - 1);
        for (std::size_t w = 1; w < nworkers; ++w) pool.emplace_back(work, w);
        work(0);
        for (std::thread& t : pool) t.join();
        acc.count = static_cast<double>(total);
        if (progress != nullptr) {
            PrintProgress(progress, nrep, nrep);
            std::fputc('\n', progress);
            std::fflush(progress);
        }
    }

    out->columns.clear();
    out->columns.reserve(ncols);
    for (std::size_t c = 0; c < ncols; ++c) {
        BootstrapColumn col;
        col.label = labels[c];
        col.estimate.assign(ncat1, kNaN);
        col.se_raw.assign(ncat1, kNaN);
        col.bias_raw.assign(ncat1, kNaN);
        col.se_scale_unrounded.assign(ncat1, kNaN);
        col.se_scale_rounded.assign(ncat1, kNaN);
        for (std::size_t i = 0; i < ncat1; ++i) {
            const std::size_t j = (c * ncat1 + i) * kQuantities;
            col.estimate[i] = labels[c].set ? At(labels[c].set->raw, labels[c].row, i) : kNaN;
            if (!drawable) continue;
            col.se_raw[i] = acc.Sd(j);
            col.bias_raw[i] = acc.Mean(j) - col.estimate[i];
            col.se_scale_unrounded[i] = acc.Sd(j + 1);
            col.se_scale_rounded[i] = acc.Sd(j + 2);
        }
        out->columns.push_back(std::move(col));
    }
}

}  // namespace moldanix
