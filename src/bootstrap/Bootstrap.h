// Nonparametric bootstrap standard errors of every method column.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "run/Analysis.h"
#include "run/Columns.h"
#include "run/RunSetup.h"

namespace moldanix {

// Per method column and Form X score 0..ncat1-1.
struct BootstrapColumn {
    ColumnLabel label;  // label.set points into the full-sample results
    std::vector<double> estimate;            // full-sample raw equivalent
    std::vector<double> se_raw, bias_raw;    // over replications (n - 1 divisor)
    std::vector<double> se_scale_unrounded, se_scale_rounded;
};

struct BootstrapResults {
    int nrep = 0;
    int32_t seed = 0;
    int threads = 0;  // the thread count asked for, 0 resolved to the hardware's
    std::vector<BootstrapColumn> columns;  // DescribeColumns order
};

// Runs nrep replications: each draws new Form X and Form Y frequencies as
// multinomial samples of ssamp1 and ssamp2 from the observed proportions
// sprop1[0..ncat1-1] and sprop2[0..ncat2-1] and runs every method on them
// with the same options (ComputeAnalysis). Replication r draws Form X, then
// Form Y, from std::mt19937_64 seeded with ReplicationSeed(seed, r)
// (analysis/Multinomial.h). For every column and Form X score it keeps the
// standard deviation over replications (n - 1 divisor) of the raw and of the
// unrounded and rounded scale equivalents, and the mean raw equivalent minus
// the full-sample one (`full`). Results are combined in replication order,
// so they do not depend on `threads` (<= 0: the hardware concurrency, at
// least 1). A NaN or infinite equivalent in any replication makes that
// column's statistics NaN (or infinite) at that score; no replication is
// dropped. With fewer than 2 replications the SEs are NaN, and with a
// rounded sample size below 1 on either form every statistic is NaN.
// `progress` (may be null) receives a progress line
// "\rbootstrap: D of N replications", at most every 200 ms and at the end
// with a line feed; it does not affect the results.
void RunBootstrap(const RunData& run, const AnalysisResults& full, int nrep, int32_t seed,
                  int threads, std::FILE* progress, BootstrapResults* out);

}  // namespace moldanix
