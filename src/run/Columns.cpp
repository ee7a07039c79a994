#include "run/Columns.h"

#include <cstdio>

namespace moldanix {

const char* PhaseName(Phase phase) {
    switch (phase) {
        case Phase::kPostsmoothing: return "postsmoothing";
        case Phase::kPresmoothing: return "presmoothing";
        case Phase::kPairs: return "pairs";
        case Phase::kKernel: return "kernel";
    }
    return "";
}

const char* MethodName(Method method) {
    switch (method) {
        case Method::kUnsmoothed: return "unsmoothed";
        case Method::kCubicSpline: return "cubic_spline";
        case Method::kLinear: return "linear";
        case Method::kLogLinear: return "loglinear";
        case Method::kBeta4: return "beta4";
        case Method::kGaussian: return "gaussian";
        case Method::kLogistic: return "logistic";
        case Method::kUniform: return "uniform";
    }
    return "";
}

std::vector<ColumnLabel> DescribeColumns(const RunData& run, const AnalysisResults& res) {
    std::vector<ColumnLabel> cols;
    char buf[64];
    const int smoothnum = run.smoothnum();
    cols.push_back({Phase::kPostsmoothing, Method::kUnsmoothed, "", &res.post, 0, false, false, smoothnum > 0});
    for (int k = 1; k <= smoothnum; ++k) {
        std::snprintf(buf, sizeof buf, "%g", run.smooth_para[static_cast<std::size_t>(k - 1)]);
        cols.push_back({Phase::kPostsmoothing, Method::kCubicSpline, buf, &res.post, static_cast<std::size_t>(k),
                        true, true, k < smoothnum});
    }
    cols.push_back({Phase::kPostsmoothing, Method::kLinear, "", &res.post, static_cast<std::size_t>(smoothnum) + 1,
                    false, smoothnum == 0});
    for (int d = 1; d <= run.degreenum; ++d) {
        cols.push_back({Phase::kPresmoothing, Method::kLogLinear, std::to_string(d), &res.pre,
                        static_cast<std::size_t>(d), true, true, d < run.degreenum});
    }
    cols.push_back({Phase::kPresmoothing, Method::kBeta4, "", &res.pre, static_cast<std::size_t>(run.degreenum) + 1,
                    true, run.degreenum == 0});
    for (int p = 1; p <= run.npairs(); ++p) {
        const auto i = static_cast<std::size_t>(p - 1);
        cols.push_back({Phase::kPairs, Method::kLogLinear,
                        std::to_string(run.newpara[i]) + "," + std::to_string(run.oldpara[i]), &res.pairs,
                        static_cast<std::size_t>(p), true, true, p < run.npairs()});
    }
    if (res.kernel.choice.on()) {
        const KernelMethod k = res.kernel.choice.method;
        const Method method = k == KernelMethod::kLogistic ? Method::kLogistic
                              : k == KernelMethod::kUniform ? Method::kUniform
                                                            : Method::kGaussian;
        for (std::size_t e = 0; e < res.kernel.equatings.size(); ++e) {
            cols.push_back({Phase::kKernel, method, res.kernel.equatings[e].presmoothing, &res.kernel.columns, e, false,
                            false});
        }
    }
    return cols;
}

}  // namespace moldanix
