#include "bootstrap/Bootstrap.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "bootstrap/Multinomial.h"
#include "run/KernelRun.h"

namespace moldanix {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Values kept per column and Form X score: raw, unrounded scale, rounded scale.
constexpr std::size_t kQuantities = 3;

// Finished replications that may wait to be combined, per worker: enough
// that the others go on for many replications while the worker holding the
// next one in order is held up (on a loaded machine the scheduler can pause
// it for milliseconds), few enough that the window stays small when memory
// would allow more.
constexpr std::size_t kWindowPerWorker = 64;

// The size of a cache line on the machines the program is built for (a
// fixed figure: std::hardware_destructive_interference_size may differ
// between compilers and draws a warning from GCC when used in a layout).
constexpr std::size_t kCacheLine = 64;

// Shortest interval between two progress lines.
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

// The failure key of an exception outside any replication.
constexpr std::size_t kNoReplication = std::numeric_limits<std::size_t>::max();

double At(const std::vector<std::vector<double>>& rows, std::size_t row, std::size_t i) {
    if (row >= rows.size() || i >= rows[row].size()) return kNaN;
    return rows[row][i];
}

std::size_t Bytes(const std::vector<double>& v) { return v.size() * sizeof(double); }

std::size_t Bytes(const std::vector<std::vector<double>>& rows) {
    std::size_t n = 0;
    for (const std::vector<double>& r : rows) n += Bytes(r);
    return n;
}

std::size_t Bytes(const ColumnSet& set) { return Bytes(set.raw) + Bytes(set.scale) + Bytes(set.rscale); }

std::size_t Bytes(const FormFits& fits) {
    return Bytes(fits.beta_density) + Bytes(fits.deviance) + Bytes(fits.loglin);
}

std::size_t Bytes(const KernelResults& kernel) {
    std::size_t n = Bytes(kernel.columns);
    for (const KernelEquating& e : kernel.equatings) {
        const KernelResult& r = e.result;
        n += sizeof(KernelEquating) + e.presmoothing.size() + Bytes(r.equivalent) + Bytes(r.see) +
             Bytes(r.linear_equivalent) + Bytes(r.see_linear) + Bytes(r.seed) + Bytes(r.prob_x) +
             Bytes(r.prob_y);
    }
    return n;
}

// What one worker holds for itself: its copy of the run's data, the results
// of the replication it computes (of the full-sample results' size) and its
// drawn counts.
std::size_t WorkerBytes(const RunData& run, const AnalysisResults& full) {
    const std::size_t data = Bytes(run.freq_pop1) + Bytes(run.freq_pop2) + Bytes(run.sprop1) +
                             Bytes(run.sprop2) + Bytes(run.oldscale) + Bytes(run.scores) +
                             Bytes(run.smooth_para) +
                             (run.newpara.size() + run.oldpara.size()) * sizeof(int) + sizeof(RunData);
    const std::size_t results = Bytes(full.seX) + Bytes(full.post) + Bytes(full.pre) +
                                Bytes(full.pairs) + Bytes(full.fitsX) + Bytes(full.fitsY) +
                                Bytes(full.presmooth_x) + Bytes(full.presmooth_y) + Bytes(full.kernel) +
                                Bytes(full.small_sample.columns) + 4 * Bytes(full.small_sample.fit.identity) +
                                sizeof(AnalysisResults);
    const std::size_t counts = (run.sprop1.size() + run.sprop2.size()) * sizeof(int64_t);
    return data + results + counts;
}

// Every method column of a replication, without what only the report needs
// (the summary statistics, the model selection): the same numbers in the
// columns as ComputeAnalysis gives, in less time.
void AnalyseColumns(const RunData& run, AnalysisResults* res) {
    ComputePostsmoothing(run, res);
    ComputePresmoothing(run, res);
    ComputeSmallSample(run, &res->small_sample);
    if (run.kernel.on()) ComputeKernel(run, &res->kernel);
}

// Draws replication `rep`'s frequencies into `work` (a copy of `base`) and
// runs every method on them into `res`.
void DrawAndAnalyse(const RunData& base, int32_t seed, uint64_t rep, RunData* work,
                    std::vector<int64_t>* counts1, std::vector<int64_t>* counts2,
                    AnalysisResults* res) {
    std::mt19937_64 gen(ReplicationSeed(seed, rep));
    const auto m = static_cast<std::size_t>(base.mtot);
    const auto n1 = std::min({static_cast<std::size_t>(base.ncat1), base.sprop1.size(), m});
    const auto n2 = std::min({static_cast<std::size_t>(base.ncat2), base.sprop2.size(), m});
    counts1->resize(n1);
    counts2->resize(n2);
    SampleMultinomial(base.ssamp1, std::span<const double>(base.sprop1.data(), n1), gen, *counts1);
    SampleMultinomial(base.ssamp2, std::span<const double>(base.sprop2.data(), n2), gen, *counts2);
    work->freq_pop1.assign(m, 0.0);
    work->freq_pop2.assign(m, 0.0);
    for (std::size_t i = 0; i < n1; ++i) work->freq_pop1[i] = static_cast<double>((*counts1)[i]);
    for (std::size_t i = 0; i < n2; ++i) work->freq_pop2[i] = static_cast<double>((*counts2)[i]);
    DeriveDistributions(work);
    AnalyseColumns(*work, res);
}

// Stores, for each column c and Form X score i, the raw, unrounded and
// rounded scale equivalents of `res` at slot[(c * ncat1 + i) * 3 + q]
// (NaN where the results hold no such number).
// The columns of every replication are laid out as those of the full-sample
// results (they follow from the run's options alone), so the descriptors of
// the full-sample columns serve every replication.
void Extract(const AnalysisResults& res, std::span<const ColumnLabel> columns, std::size_t ncat1,
             std::span<double> slot) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const ColumnSet& set = TableOf(res, columns[c].phase);
        const std::size_t row = columns[c].row;
        double* v = &slot[c * ncat1 * kQuantities];
        for (std::size_t i = 0; i < ncat1; ++i, v += kQuantities) {
            v[0] = At(set.raw, row, i);
            v[1] = At(set.scale, row, i);
            v[2] = At(set.rscale, row, i);
        }
    }
}

// Running means and sums of squared deviations (Welford) of `mean.size()`
// quantities, updated strictly in replication order, so that the result does
// not depend on the thread count. A NaN or infinite value makes the
// quantity's statistics NaN or infinite from then on; `missing` counts the
// replications that gave one.
struct Accumulator {
    std::vector<double> mean, m2;
    std::vector<long> missing;
    double count = 0.0;  // replications folded in

    explicit Accumulator(std::size_t n) : mean(n, 0.0), m2(n, 0.0), missing(n, 0) {}

    // Folds in the values x as the n-th replication.
    void Add(std::span<const double> x, double n) {
        const double inv = 1.0 / n;
        for (std::size_t j = 0; j < mean.size(); ++j) {
            if (!std::isfinite(x[j])) ++missing[j];
            const double delta = x[j] - mean[j];
            mean[j] += delta * inv;
            m2[j] += delta * (x[j] - mean[j]);
        }
    }

    double Sd(std::size_t j) const { return count >= 2.0 ? std::sqrt(m2[j] / (count - 1.0)) : kNaN; }
    double Mean(std::size_t j) const { return count >= 1.0 ? mean[j] : kNaN; }
};

// A column whose full-sample equivalent is a number at some score where a
// replication could not compute it (a resampled form with every examinee at
// one score, say) has no bootstrap standard error there: say so, since its
// cells are only printed as missing.
void WarnOfMissingReplications(const BootstrapColumn& col, const Accumulator& acc, std::size_t first, int nrep,
                               Diagnostics* diag) {
    if (diag == nullptr) return;
    long worst = 0;
    std::size_t scores = 0;
    for (std::size_t i = 0; i < col.estimate.size(); ++i) {
        const long n = acc.missing[first + i * kQuantities];
        if (n > 0 && std::isfinite(col.estimate[i])) {
            ++scores;
            worst = std::max(worst, n);
        }
    }
    if (scores == 0) return;
    diag->Warning("", 0,
                  "the bootstrap standard errors of " + std::string(LabelsOf(col.label.phase).text_title) +
                      " column " + col.label.head + " are missing at " + std::to_string(scores) +
                      (scores == 1 ? " Form X score" : " Form X scores") + ": in up to " + std::to_string(worst) +
                      " of " + std::to_string(nrep) +
                      " replications the method could not be computed there (a resampled form with too few "
                      "different scores, as small samples give); its cells are printed as \".\" (nan in the "
                      "CSV file)");
}

void PrintProgress(std::FILE* progress, long done, int nrep) {
    std::fprintf(progress, "\rbootstrap: %ld of %d replications", done, nrep);
    std::fflush(progress);
}

// The replications shared out among the workers. Each worker takes the next
// replication from a counter, computes it into its own results, and copies
// its values into the window slot of that replication (replication r uses
// slot r % window) once the replication `window` places earlier has been
// folded. Whoever finishes the replication that is next in order folds it
// and every finished one after it, so the statistics are folded in
// replication order without any pause of the other workers.
class Replications {
public:
    Replications(const RunData& run, int32_t seed, int nrep, std::span<const ColumnLabel> sources,
                 std::size_t ncat1, std::size_t window, std::FILE* progress,
                 const BootstrapHooks& hooks, Accumulator* acc)
        : run_(run),
          seed_(seed),
          nrep_(nrep),
          total_(static_cast<std::size_t>(nrep)),
          sources_(sources),
          ncat1_(ncat1),
          per_(sources.size() * ncat1 * kQuantities),
          window_(window),
          progress_(progress),
          hooks_(hooks),
          acc_(acc),
          // Not zeroed: every slot is written before it is read.
          values_(std::make_unique_for_overwrite<double[]>(window * per_)),
          ready_(window, 0) {}

    // The body of every worker, the calling thread's (`reports` true: it
    // writes the progress lines) included. Returns when every replication is
    // taken or the run stops; an exception ends the worker and stops the run.
    void Work(bool reports) noexcept {
        std::size_t current = kNoReplication;
        try {
            RunData mine = run_;
            std::vector<int64_t> counts1, counts2;
            for (;;) {
                if (stop_.load(std::memory_order_acquire)) return;
                const std::size_t r = next_.fetch_add(1, std::memory_order_relaxed);
                if (r >= total_) return;
                current = r;
                if (hooks_.before_replication) hooks_.before_replication(r);
                // Fresh results every time, so that nothing of an earlier
                // replication on the same worker can leak into this one.
                AnalysisResults res;
                DrawAndAnalyse(run_, seed_, static_cast<uint64_t>(r), &mine, &counts1, &counts2, &res);
                if (!WaitForSlot(r)) return;
                Extract(res, sources_, ncat1_, Slot(r));
                current = kNoReplication;
                Deliver(r);
                const std::size_t finished = done_.fetch_add(1, std::memory_order_relaxed) + 1;
                if (reports && progress_ != nullptr && Clock::now() - last_print_ >= kProgressInterval) {
                    last_print_ = Clock::now();
                    PrintProgress(progress_, static_cast<long>(finished), nrep_);
                }
            }
        } catch (...) {
            Fail(current, std::current_exception());
        }
    }

    // Rethrows the failure of the lowest failing replication, if any.
    void RethrowFailure() const {
        if (error_) std::rethrow_exception(error_);
    }

    std::size_t folded() const { return folded_; }

private:
    std::span<double> Slot(std::size_t r) {
        return std::span<double>(values_.get() + (r % window_) * per_, per_);
    }

    // Waits until replication r's slot is free, that is until replication
    // r - window has been folded. False when the run stops meanwhile.
    bool WaitForSlot(std::size_t r) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (r >= folded_ + window_ && !stop_.load(std::memory_order_relaxed)) {
            ++waiting_;
            space_.wait(lock);
            --waiting_;
        }
        return !stop_.load(std::memory_order_relaxed);
    }

    // Marks replication r's slot as filled and, unless another worker is
    // folding already (it then finds this slot before it stops), folds every
    // filled slot that comes next in replication order.
    void Deliver(std::size_t r) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_[r % window_] = 1;
        if (folding_) return;
        folding_ = true;
        while (folded_ < total_ && ready_[folded_ % window_] != 0) {
            const std::size_t f = folded_;
            ready_[f % window_] = 0;
            lock.unlock();
            acc_->Add(Slot(f), static_cast<double>(f + 1));
            lock.lock();
            folded_ = f + 1;
            if (waiting_ > 0) space_.notify_all();
        }
        folding_ = false;
    }

    void Fail(std::size_t replication, std::exception_ptr e) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_ || replication < error_replication_) {
            error_ = std::move(e);
            error_replication_ = replication;
        }
        stop_.store(true, std::memory_order_release);
        space_.notify_all();
    }

    const RunData& run_;
    const int32_t seed_;
    const int nrep_;
    const std::size_t total_;
    const std::span<const ColumnLabel> sources_;
    const std::size_t ncat1_, per_, window_;
    std::FILE* const progress_;
    const BootstrapHooks& hooks_;
    Accumulator* const acc_;

    // Every worker writes these once per replication: each on a cache line
    // of its own, apart from the read-only members above and the lock below,
    // so that one worker's update does not take the others' lines away.
    alignas(kCacheLine) std::atomic<std::size_t> next_{0};  // the next replication to take
    alignas(kCacheLine) std::atomic<std::size_t> done_{0};  // replications finished (progress line)
    alignas(kCacheLine) std::atomic<bool> stop_{false};
    Clock::time_point last_print_ = Clock::now();  // the reporting worker's alone

    // Guarded by mutex_: the folding role, the slots' states, the folded
    // count and the failure. A slot's values belong to the worker that waited
    // for it until Deliver, then to the folding worker.
    alignas(kCacheLine) std::mutex mutex_;
    std::condition_variable space_;
    std::unique_ptr<double[]> values_;
    std::vector<char> ready_;
    std::size_t folded_ = 0;
    std::size_t waiting_ = 0;
    bool folding_ = false;
    std::exception_ptr error_;
    std::size_t error_replication_ = kNoReplication;
};

// Why a worker thread could not be started, in words for the warning.
std::string StartFailureReason(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::system_error& e) {
        return e.code().message();
    } catch (const std::bad_alloc&) {
        return "not enough memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string ThreadWarning(std::size_t started, std::size_t wanted, const std::string& reason) {
    return "only " + std::to_string(started) + " of " + std::to_string(wanted) +
           " bootstrap threads could be started (" + reason + "); the bootstrap goes on with " +
           std::to_string(started) + (started == 1 ? " thread" : " threads");
}

}  // namespace

BootstrapPlan PlanBootstrap(const RunData& run, const AnalysisResults& full, int nrep, int threads) {
    if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
    threads = std::max(threads, 1);
    const std::size_t ncols = DescribeColumns(run, full).size();
    const auto ncat1 = static_cast<std::size_t>(std::max(run.ncat1, 0));
    const auto total = static_cast<std::size_t>(std::max(nrep, 1));
    BootstrapPlan plan;
    plan.worker_bytes = WorkerBytes(run, full);
    plan.slot_bytes = std::max<std::size_t>(ncols * ncat1 * kQuantities * sizeof(double), 1);
    plan.workers = std::min({static_cast<std::size_t>(threads), total,
                             std::max<std::size_t>(kBootstrapWorkerBytes / plan.worker_bytes, 1)});
    plan.window = std::min({std::max<std::size_t>(kBootstrapWindowBytes / plan.slot_bytes, 1), total,
                            kWindowPerWorker * plan.workers});
    return plan;
}

void RunBootstrap(const RunData& run, const AnalysisResults& full, int nrep, int32_t seed,
                  int threads, std::FILE* progress, BootstrapResults* out, Diagnostics* diag,
                  const BootstrapHooks& hooks) {
    const std::vector<ColumnLabel> labels = DescribeColumns(run, full);
    const std::size_t ncols = labels.size();
    const auto ncat1 = static_cast<std::size_t>(std::max(run.ncat1, 0));
    const std::size_t per = ncols * ncat1 * kQuantities;

    if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
    threads = std::max(threads, 1);
    out->nrep = nrep;
    out->seed = seed;
    out->threads = threads;
    out->threads_used = 1;
    out->warning.clear();
    out->columns.clear();

    // Without a positive sample size on both forms nothing can be drawn:
    // every statistic is then NaN.
    const bool drawable = run.ssamp1 >= 1 && run.ssamp2 >= 1 && nrep > 0 && per > 0;
    Accumulator acc(per);
    if (drawable) {
        const auto total = static_cast<std::size_t>(nrep);
        const BootstrapPlan plan = PlanBootstrap(run, full, nrep, threads);
        const std::size_t workers = plan.workers;
        Replications reps(run, seed, nrep, labels, ncat1, plan.window, progress, hooks, &acc);
        if (progress != nullptr) PrintProgress(progress, 0, nrep);
        std::vector<std::thread> pool;
        pool.reserve(workers - 1);
        // Nothing between the first start and the last join may throw (a
        // thread still joinable when `pool` is destroyed would end the
        // process), so a start's failure is only kept here and read after
        // the join.
        std::exception_ptr start_failure;
        for (std::size_t w = 1; w < workers && !start_failure; ++w) {
            try {
                std::function<void()> body = [&reps] { reps.Work(false); };
                std::thread t = hooks.start_thread ? hooks.start_thread(std::move(body))
                                                   : std::thread(std::move(body));
                if (!t.joinable()) throw std::runtime_error("no thread was returned");
                pool.push_back(std::move(t));  // capacity reserved: no throw
            } catch (...) {
                start_failure = std::current_exception();
            }
        }
        reps.Work(true);
        for (std::thread& t : pool) t.join();
        out->threads_used = static_cast<int>(pool.size() + 1);
        if (start_failure) {
            out->warning = ThreadWarning(pool.size() + 1, workers, StartFailureReason(start_failure));
            if (diag != nullptr) diag->Warning("", 0, out->warning);
        }
        if (progress != nullptr) {
            // A failed run leaves the count where it stopped.
            if (reps.folded() == total) PrintProgress(progress, nrep, nrep);
            std::fputc('\n', progress);
            std::fflush(progress);
        }
        reps.RethrowFailure();
        acc.count = static_cast<double>(reps.folded());
    }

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
            col.estimate[i] = At(TableOf(full, labels[c].phase).raw, labels[c].row, i);
            if (!drawable) continue;
            col.se_raw[i] = acc.Sd(j);
            col.bias_raw[i] = acc.Mean(j) - col.estimate[i];
            col.se_scale_unrounded[i] = acc.Sd(j + 1);
            col.se_scale_rounded[i] = acc.Sd(j + 2);
        }
        WarnOfMissingReplications(col, acc, c * ncat1 * kQuantities, nrep, diag);
        out->columns.push_back(std::move(col));
    }
}

}  // namespace moldanix
