// Nonparametric bootstrap standard errors of every method column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "run/Analysis.h"
#include "run/Columns.h"
#include "run/RunSetup.h"
#include "text/Diagnostics.h"

namespace moldanix {

// Per method column and Form X score 0..ncat1-1.
struct BootstrapColumn {
    ColumnLabel label;  // the column (run/Columns.h)
    std::vector<double> estimate;            // full-sample raw equivalent
    std::vector<double> se_raw, bias_raw;    // over replications (n - 1 divisor)
    std::vector<double> se_scale_unrounded, se_scale_rounded;
};

struct BootstrapResults {
    int nrep = 0;
    int32_t seed = 0;
    int threads = 0;       // the thread count asked for, 0 resolved to the hardware's
    int threads_used = 0;  // threads that ran replications, the calling one included
    // Empty, or the one warning of the run: fewer worker threads could be
    // started than were to be used (the bootstrap went on with those it had).
    std::string warning;
    std::vector<BootstrapColumn> columns;  // DescribeColumns order
};

// What the bootstrap needs from its surroundings besides the run; the
// defaults are those of a real run, tests replace them to inject failures.
struct BootstrapHooks {
    // Starts one worker thread running `body` and returns it. Throws
    // std::system_error (as std::thread does) when no thread can be started.
    // Empty: std::thread.
    std::function<std::thread(std::function<void()>)> start_thread;
    // Called in the worker before replication `replication` (0-based) is
    // drawn; an exception it throws is that replication's failure. Empty:
    // nothing is called.
    std::function<void(std::size_t replication)> before_replication;
};

// Memory the bootstrap takes beyond the full-sample run, whatever the thread
// count asked for:
//  - the workers' own copies of the run's data and of one replication's
//    results (estimated from `run` and `full`) together at most
//    kBootstrapWorkerBytes: fewer workers are used when more would exceed it
//    (at least one, however large one worker's share);
//  - the finished replications waiting to be combined in replication order
//    at most kBootstrapWindowBytes (at least one replication's values, which
//    are columns x Form X scores x 3 doubles).
// The methods' own scratch memory within one replication comes on top, once
// per worker.
inline constexpr std::size_t kBootstrapWorkerBytes = std::size_t{512} << 20;
inline constexpr std::size_t kBootstrapWindowBytes = std::size_t{64} << 20;

// How a bootstrap of `run` shares its replications out, within the memory
// bounds above.
struct BootstrapPlan {
    std::size_t workers = 1;       // threads to use, the calling one included
    std::size_t window = 1;        // finished replications that may wait to be combined
    std::size_t worker_bytes = 0;  // one worker's own copies (estimated)
    std::size_t slot_bytes = 0;    // one replication's values
};

// The plan for nrep replications on `threads` threads (<= 0: the hardware
// concurrency, at least 1): at most one worker per replication and no more
// than kBootstrapWorkerBytes / worker_bytes of them (at least one); a window
// of at most kBootstrapWindowBytes / slot_bytes replications (at least one),
// and no more than 64 per worker or nrep.
BootstrapPlan PlanBootstrap(const RunData& run, const AnalysisResults& full, int nrep, int threads);

// Runs nrep replications: each draws new Form X and Form Y frequencies as
// multinomial samples of ssamp1 and ssamp2 from the observed proportions
// sprop1[0..ncat1-1] and sprop2[0..ncat2-1] and computes every method column
// on them with the same options (the columns of ComputeAnalysis; the summary
// statistics are not computed). Replication r draws Form X, then
// Form Y, from std::mt19937_64 seeded with ReplicationSeed(seed, r)
// (bootstrap/Multinomial.h). For every column and Form X score it keeps the
// standard deviation over replications (n - 1 divisor) of the raw and of the
// unrounded and rounded scale equivalents, and the mean raw equivalent minus
// the full-sample one (`full`). Results are combined in replication order,
// so they do not depend on `threads` (<= 0: the hardware concurrency, at
// least 1). A NaN or infinite equivalent in any replication makes that
// column's statistics NaN (or infinite) at that score; no replication is
// dropped. With fewer than 2 replications the SEs are NaN, and with a
// rounded sample size below 1 on either form every statistic is NaN.
//
// The calling thread is one of the workers. A worker thread that cannot be
// started does not stop the run: it goes on with the threads it has (down to
// the calling thread alone) and puts one warning in out->warning, and in
// `diag` when that is not null. An exception in any replication (an
// allocation failure, a numeric routine's error) stops the other workers;
// once every thread is joined, the exception of the lowest failing
// replication is rethrown here and `out` holds no statistics.
//
// `progress` (may be null) receives a progress line
// "\rbootstrap: D of N replications", at most every 200 ms and at the end
// with a line feed; it does not affect the results.
void RunBootstrap(const RunData& run, const AnalysisResults& full, int nrep, int32_t seed,
                  int threads, std::FILE* progress, BootstrapResults* out,
                  Diagnostics* diag = nullptr, const BootstrapHooks& hooks = {});

}  // namespace moldanix
