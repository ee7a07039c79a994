// Bootstrap standard errors of a common-item run's columns, and through them
// the run's postsmoothed columns.
#pragma once

#include <cstdint>
#include <cstdio>

#include "run/NeatRun.h"
#include "text/Diagnostics.h"

namespace moldanix {

// Runs nrep replications of `full` (ComputeNeatRun's results on `run`):
// replication r draws group 1's table, then group 2's, as multinomial
// samples of (x, v) pairs of each group's rounded sample size from its
// observed cell proportions, from std::mt19937_64 seeded with
// ReplicationSeed(seed, r), and computes every column on them. Keeps per
// column and Form X score the standard deviation over replications (n - 1
// divisor) of the raw and scale equivalents and the mean raw equivalent
// minus the full-sample one. Replications are summed in fixed blocks,
// combined in block order, so the results do not depend on `threads` (<= 0:
// the hardware concurrency). With S values (run.smooth_para), the bootstrap
// standard errors of the unsmoothed frequency estimation and chained
// equipercentile equivalents, both ways, weight the splines of the
// postsmoothed columns, which are then put into `full`; a second pass over
// the same replications gives their standard errors. A thread that cannot
// be started leaves the run to the others (one warning in `diag`). An
// exception of a replication is rethrown once every thread is joined.
// `progress` (may be null) receives "\rbootstrap: D of N replications".
void RunNeatBootstrap(const NeatRunData& run, int nrep, int32_t seed, int threads, std::FILE* progress,
                      NeatRunResults* full, Diagnostics* diag = nullptr);

}  // namespace moldanix
