// Nonparametric bootstrap standard errors of every method column.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/Analysis.h"
#include "analysis/Columns.h"
#include "analysis/RunSetup.h"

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
    int threads = 0;
    std::vector<BootstrapColumn> columns;  // DescribeColumns order
};

// Runs nrep replications: each draws new Form X and Form Y frequencies as
// multinomial samples of ssamp1 and ssamp2 from the observed proportions and
// runs every method on them with the same options. Replication r draws from
// its own stream derived from (seed, r); results are combined in replication
// order, so the output does not depend on `threads` (0: hardware
// concurrency). `progress` (may be null) receives a progress line.
void RunBootstrap(const RunData& run, const AnalysisResults& full, int nrep, int32_t seed,
                  int threads, std::FILE* progress, BootstrapResults* out);

// Writes STEM_bootstrap.csv and STEM_bootstrap.txt; returns false and names
// each file that could not be written in `failed`.
bool WriteBootstrapFiles(const RunData& run, const BootstrapResults& res, const std::string& stem,
                         std::vector<std::string>* failed);

}  // namespace moldanix
