/*
 * Estimates standard errors and bias for a set of equating columns by redrawing both groups' score
 * tables and recomputing the columns on them. The entry point lays the full-sample values end to
 * end as a centre vector, Replicate sums deviations from it over threads, and Sd turns those sums
 * into standard deviations. When smoothing parameters are present a second pass follows, because
 * the spline columns need the standard errors of the first pass as weights. Both passes seed by
 * replication number, so replication r sees the same resampled tables in each.
 */
#include "bootstrap/NeatBootstrap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "bootstrap/Multinomial.h"

namespace moldanix {

namespace {

// Replications summed together before their sums join the others'.
constexpr std::size_t kBlock = 16;

// Draws one group's table: round(N) (x, v) pairs from the cell proportions.
void Draw(const std::vector<double>& counts, std::mt19937_64& gen, std::vector<int64_t>* scratch,
          std::vector<double>* out) {
    // The counts serve directly as multinomial weights, since the sampler needs only a positive
    // total. The sample size is that total rounded: counts summing to 499.6 give 500 draws.
    double total = 0.0;
    for (double c : counts) total += c;
    scratch->assign(counts.size(), 0);
    SampleMultinomial(std::llround(total), counts, gen, *scratch);
    out->resize(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i) (*out)[i] = static_cast<double>((*scratch)[i]);
}

// Runs `values(rep, x, y, out)` for every replication on `threads` threads
// and returns, per value, the sums of (value - centre) and its square over
// the replications, blocks combined in order.
struct Sums {
    // Both vectors run parallel to the centre vector, so an offset into that layout is also an
    // offset here.
    std::vector<double> d, d2;
};
// The `values` callback runs on several threads at once, so it must touch nothing shared except to
// read it, and it must fill its output in the layout of `centre` with at least as many entries. An
// exception from it ends the pass and is rethrown here after the workers are joined.
Sums Replicate(const NeatRunData& run, int nrep, int32_t seed, int threads, const std::vector<double>& centre,
               const std::function<void(const std::vector<double>&, const std::vector<double>&, std::vector<double>*)>& values,
               std::FILE* progress, int pass, int passes, int* threads_used, std::string* warning) {
    const std::size_t nv = centre.size();
    // Rounds up, so a short last block is still run: 40 replications give (40 + 15) / 16 = 3
    // blocks, the third covering replications 32 to 39.
    const std::size_t blocks = (static_cast<std::size_t>(nrep) + kBlock - 1) / kBlock;
    // One row of nv sums per block. A block has a single owner, so rows are written without a
    // lock, and memory grows with blocks rather than replications: 1000 replications of 300 values
    // take 63 * 300 doubles per array.
    std::vector<double> bd(blocks * nv, 0.0), bd2(blocks * nv, 0.0);
    std::atomic<std::size_t> next{0};
    std::atomic<long> done{0};
    std::atomic<bool> stop{false};
    std::mutex fail_mutex;
    std::exception_ptr failure;
    // Starts one past the last block, so the first failure recorded always replaces it.
    std::size_t failed_block = blocks;
    auto work = [&] {
        std::vector<int64_t> scratch;
        std::vector<double> x, y, v;
        for (;;) {
            const std::size_t b = next.fetch_add(1);
            // Tested once per block, so after a failure elsewhere a worker still finishes the
            // block it is in.
            if (b >= blocks || stop.load()) return;
            try {
                const std::size_t end = std::min<std::size_t>((b + 1) * kBlock, static_cast<std::size_t>(nrep));
                for (std::size_t r = b * kBlock; r < end; ++r) {
                    // A fresh generator per replication makes the draws independent of which
                    // thread runs it. X must be drawn before Y, as both take from the same stream.
                    std::mt19937_64 gen(ReplicationSeed(seed, r));
                    Draw(run.x_table.counts, gen, &scratch, &x);
                    Draw(run.y_table.counts, gen, &scratch, &y);
                    values(x, y, &v);
                    for (std::size_t i = 0; i < nv; ++i) {
                        // Summing deviations instead of raw values keeps the squares small, which
                        // limits cancellation in Sd, and makes the mean deviation the bias
                        // directly. A value of 20.5 against a centre of 20 adds 0.5 and 0.25.
                        const double d = v[i] - centre[i];
                        bd[b * nv + i] += d;
                        bd2[b * nv + i] += d * d;
                    }
                    done.fetch_add(1);
                }
            } catch (...) {
                std::lock_guard<std::mutex> lock(fail_mutex);
                // Of the failures that get recorded, the one from the lowest block is kept,
                // whichever thread reports first.
                if (b < failed_block) {
                    failed_block = b;
                    failure = std::current_exception();
                }
                stop.store(true);
                return;
            }
        }
    };
    std::size_t want = threads > 0 ? static_cast<std::size_t>(threads) : std::max(1u, std::thread::hardware_concurrency());
    // More threads than blocks would find no work: 8 threads asked for with 40 replications become
    // 3. The floor of 1 stands for the calling thread.
    want = std::max<std::size_t>(1, std::min(want, blocks));
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < want; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error& e) {
            *warning = "only " + std::to_string(pool.size() + 1) + " of " + std::to_string(want) +
                       " bootstrap threads could be started (" + e.what() + "); the bootstrap went on with those";
            break;
        }
    }
    *threads_used = static_cast<int>(pool.size() + 1);
    // The calling thread works too, and shows the progress between blocks.
    std::thread::id self = std::this_thread::get_id();
    (void)self;
    work();
    // The workers hold references to this function's locals, so they must be joined before the
    // rethrow or the return. Joining also makes their sums visible to the loop below.
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
    if (progress != nullptr) {
        std::fprintf(progress, "\rbootstrap: %ld of %d replications%s\n", done.load(), nrep,
                     passes > 1 ? (pass == 1 ? " (equivalents)" : " (postsmoothing)") : "");
    }
    Sums s{std::vector<double>(nv, 0.0), std::vector<double>(nv, 0.0)};
    // Floating-point addition depends on order, so adding the rows by block number gives the same
    // result for any thread count.
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t i = 0; i < nv; ++i) {
            s.d[i] += bd[b * nv + i];
            s.d2[i] += bd2[b * nv + i];
        }
    }
    return s;
}

// Standard deviation from summed deviations and squares, with divisor n - 1. Deviations 1, 2 and 3
// give d = 6 and d2 = 14, so (14 - 36 / 3) / 2 = 1. Rounding can push a near-zero variance
// slightly below 0, hence the clamp before the root.
double Sd(double d, double d2, int n) {
    if (n < 2) return std::numeric_limits<double>::quiet_NaN();
    const double v = (d2 - d * d / n) / (n - 1);
    return std::sqrt(std::max(0.0, v));
}

// The values of a column set, raw, scale, rscale per column, one after another.
void Flatten(const std::vector<NeatColumn>& cols, bool splines_only, std::vector<double>* v) {
    // Clearing first lets a worker reuse one buffer across replications.
    v->clear();
    for (const NeatColumn& c : cols) {
        if (splines_only && !c.spline) continue;
        v->insert(v->end(), c.raw.begin(), c.raw.end());
        v->insert(v->end(), c.scale.begin(), c.scale.end());
        v->insert(v->end(), c.rscale.begin(), c.rscale.end());
    }
}

}  // namespace

// Expects `full` to hold the full-sample columns and observed results already. With smoothing
// parameters it also adds the spline columns to `full`, so the column list can be longer on
// return.
void RunNeatBootstrap(const NeatRunData& run, int nrep, int32_t seed, int threads, std::FILE* progress,
                      NeatRunResults* full, Diagnostics* diag) {
    NeatBootstrapResults& boot = full->bootstrap;
    boot = NeatBootstrapResults{};
    boot.nrep = nrep;
    boot.seed = seed;
    boot.threads = threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const bool post = !run.smooth_para.empty();
    const int passes = post ? 2 : 1;
    const std::size_t nx = static_cast<std::size_t>(run.kx) + 1, ny = static_cast<std::size_t>(run.ky) + 1;

    // Pass 1: every column without the splines, and with S values the
    // unsmoothed equipercentile equivalents both ways.
    std::vector<double> centre;
    // This order is a contract with pass1, which must append the same pieces in the same sequence,
    // and with the offsets used later to read the sums.
    Flatten(full->columns, false, &centre);
    const std::size_t ncol = centre.size();
    std::array<std::vector<double>, 2> inverse;
    if (post) {
        inverse = NeatInverseEquivalents(run, run.x_table.counts, run.y_table.counts);
        for (std::size_t k = 0; k < 2; ++k) {
            const NeatMethodResult& m = full->observed.Of(k == 0 ? NeatMethod::kFrequencyEstimation
                                                                 : NeatMethod::kChainedEquipercentile);
            centre.insert(centre.end(), m.equivalents.begin(), m.equivalents.end());
        }
        for (std::size_t k = 0; k < 2; ++k) centre.insert(centre.end(), inverse[k].begin(), inverse[k].end());
    }
    auto pass1 = [&](const std::vector<double>& x, const std::vector<double>& y, std::vector<double>* v) {
        NeatRunResults r;
        ComputeNeatColumns(run, x, y, nullptr, &r);
        Flatten(r.columns, false, v);
        if (post) {
            for (std::size_t k = 0; k < 2; ++k) {
                const NeatMethodResult& m =
                    r.observed.Of(k == 0 ? NeatMethod::kFrequencyEstimation : NeatMethod::kChainedEquipercentile);
                if (m.status == NeatMethodStatus::kOk) {
                    v->insert(v->end(), m.equivalents.begin(), m.equivalents.end());
                } else {
                    // A method that failed on this sample still fills its nx places, so the
                    // inverse equivalents after it stay at their offsets.
                    v->insert(v->end(), nx, std::numeric_limits<double>::quiet_NaN());
                }
            }
            const std::array<std::vector<double>, 2> inv = NeatInverseEquivalents(run, x, y);
            for (std::size_t k = 0; k < 2; ++k) v->insert(v->end(), inv[k].begin(), inv[k].end());
        }
    };
    const Sums s1 = Replicate(run, nrep, seed, threads, centre, pass1, progress, 1, passes, &boot.threads_used,
                              &boot.warning);
    // Reads one column's three stretches from the sums. With n = 11 scores, raw starts at the
    // offset, scale at offset + 11 and rounded scale at offset + 22. Bias is kept for the raw
    // values only.
    auto column_se = [&](const Sums& s, std::size_t offset, const NeatColumn& c) {
        NeatColumnSE se;
        const std::size_t n = c.raw.size();
        se.se_raw.resize(n);
        se.bias_raw.resize(n);
        se.se_scale.resize(n);
        se.se_rscale.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            se.se_raw[i] = Sd(s.d[offset + i], s.d2[offset + i], nrep);
            se.bias_raw[i] = s.d[offset + i] / nrep;
            se.se_scale[i] = Sd(s.d[offset + n + i], s.d2[offset + n + i], nrep);
            se.se_rscale[i] = Sd(s.d[offset + 2 * n + i], s.d2[offset + 2 * n + i], nrep);
        }
        return se;
    };
    // Computed before the spline columns are added, while the column list still matches the layout
    // of the first pass's sums.
    std::vector<NeatColumnSE> base;
    {
        std::size_t off = 0;
        for (const NeatColumn& c : full->columns) {
            base.push_back(column_se(s1, off, c));
            off += 3 * c.raw.size();
        }
    }
    if (!post) {
        boot.columns = std::move(base);
    } else {
        NeatSplineWeights w;
        // The equivalents start right after the column values: two runs of nx, then two of ny.
        // With kx = 10 and ky = 12 the inverse runs begin at ncol + 22 and ncol + 35.
        std::size_t off = ncol;
        for (std::size_t k = 0; k < 2; ++k, off += nx) {
            w.x_to_y[k].resize(nx);
            for (std::size_t i = 0; i < nx; ++i) w.x_to_y[k][i] = Sd(s1.d[off + i], s1.d2[off + i], nrep);
        }
        for (std::size_t k = 0; k < 2; ++k, off += ny) {
            w.y_to_x[k].resize(ny);
            for (std::size_t i = 0; i < ny; ++i) w.y_to_x[k][i] = Sd(s1.d[off + i], s1.d2[off + i], nrep);
        }
        // The spline columns must exist in `full` before centre2 is flattened, since they are the
        // centre of the second pass.
        AddNeatSplineColumns(run, w, full);
        NeatSplineMoments(run, full);
        // Pass 2: the postsmoothed columns with the same weights.
        std::vector<double> centre2;
        Flatten(full->columns, true, &centre2);
        // The weights stay fixed over the replications, so the resulting errors do not include the
        // variation of the weights themselves.
        auto pass2 = [&](const std::vector<double>& x, const std::vector<double>& y, std::vector<double>* v) {
            NeatRunResults r;
            r.observed_x_counts = x;
            r.observed_y_counts = y;
            NeatInput in;
            in.x_group = NeatTable{run.kx, run.kv, r.observed_x_counts};
            in.y_group = NeatTable{run.ky, run.kv, r.observed_y_counts};
            in.internal_anchor = run.internal_anchor;
            in.w1 = run.weight;
            // Throwing hands the failure to Replicate, which stops the pass and passes the
            // exception on to the caller.
            if (NeatEquate(in, &r.observed) != NeatStatus::kOk) throw std::bad_alloc();
            AddNeatSplineColumns(run, w, &r);
            Flatten(r.columns, true, v);
        };
        int used2 = 0;
        std::string warning2;
        const Sums s2 = Replicate(run, nrep, seed, threads, centre2, pass2, progress, 2, passes, &used2, &warning2);
        std::size_t off1 = 0, off2 = 0, k = 0;
        // Merges the two passes back into the order of the full column list. Columns without
        // splines take their stored errors in sequence, so their relative order must be the one
        // they had when `base` was built.
        for (const NeatColumn& c : full->columns) {
            if (c.spline) {
                boot.columns.push_back(column_se(s2, off2, c));
                off2 += 3 * c.raw.size();
            } else {
                boot.columns.push_back(base[k++]);
                off1 += 3 * c.raw.size();
            }
        }
        (void)off1;
    }
    if (!boot.warning.empty() && diag != nullptr) diag->Warning("", 0, boot.warning);
}

}  // namespace moldanix
