// A run set up from two frequency lists and computed with model selection,
// for the tests of the selection's results.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "run/Analysis.h"
#include "run/RunSetup.h"
#include "support/TestSupport.h"
#include "text/Diagnostics.h"

namespace moldanix::analysis_test {

struct Selected {
    RunData run;
    AnalysisResults res;
    Diagnostics diag;  // the warnings of the setup and the fits
};

// Frequencies of the two forms ("-" past the shorter one) with scale scores
// 1, 2, ... on a scale that holds them (in steps of `increment`), the S
// values and `pairs` as New and Old degrees, set up and computed with model
// selection.
inline void ComputeSelected(const std::vector<double>& fx, const std::vector<double>& fy,
                            const std::vector<std::pair<int, int>>& pairs, Selected* out,
                            const std::vector<double>& s_values = {0.1, 0.5}, double increment = 1.0) {
    SimOptions o;
    o.scalegiven = true;
    const std::size_t n = std::max(fx.size(), fy.size());
    o.scaleprop = {1.0, static_cast<double>(n), increment};
    o.smoothpara.assign(s_values.begin(), s_values.end());
    o.newpara.assign(pairs.size(), 0);
    o.oldpara.assign(pairs.size(), 0);
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        o.newpara[p] = static_cast<int16_t>(pairs[p].first);
        o.oldpara[p] = static_cast<int16_t>(pairs[p].second);
    }
    o.outputs.select = true;
    moldanix::testing::TempDir dir;
    ASSERT_EQ(SetupRun(o, dir.Write("data.txt", moldanix::testing::FrequencyColumns(fx, fy)), &out->run, &out->diag).text,
              "");
    ComputeAnalysis(out->run, &out->res, &out->diag, o.outputs);
}

// Two forms of 12 and 15 score points.
inline const std::vector<double> kTwelve = {2, 5, 11, 20, 31, 38, 36, 28, 17, 9, 4, 1};
inline const std::vector<double> kFifteen = {1, 3, 6, 12, 20, 28, 33, 34, 30, 23, 15, 9, 5, 2, 1};

}  // namespace moldanix::analysis_test
