/*
 * Describes the columns of the result tables: which phase and method a column belongs to, which
 * table row holds its numbers and how it is headed in text, page and plot. DescribeColumns builds
 * the full list from the run and its results, and a caller takes a label's phase to TableOf and
 * its row to the table found there. The row numbers must therefore match the layout in which the
 * analysis fills its tables. The remaining functions map a phase or method to its names, its table
 * or its moments.
 */
#include "run/Columns.h"

#include <cstdio>
#include <string>
#include <utility>

namespace moldanix {

// The labels are static, so the returned reference stays valid after the call. The kernel case
// leaves the switch and shares the final return, which gives the function a result on every path.
const PhaseLabels& LabelsOf(Phase phase) {
    static const PhaseLabels kPost = {"postsmoothing", "post", "Postsmoothing", "postsmoothing", "Postsmoothing",
                                      "Postsmoothed equating: equated score minus Form X raw score"};
    static const PhaseLabels kPre = {"presmoothing", "pre", "Presmoothing", "presmoothing", "Presmoothing",
                                     "Presmoothed equating: equated score minus Form X raw score"};
    static const PhaseLabels kPairs = {
        "pairs", "pairs", "Presmoothing with paired degrees", "presmoothing with paired degrees",
        "Paired-Degree Presmoothing",
        "Presmoothed equating with paired degrees: equated score minus Form X raw score"};
    static const PhaseLabels kKernel = {"kernel", "kernel", "Kernel equating", "kernel equating", "Kernel Equating",
                                        "Kernel equating: equated score minus Form X raw score"};
    static const PhaseLabels kSmall = {"small_sample", "small", "Small-sample methods", "small-sample methods",
                                       "Small-Sample Methods",
                                       "Small-sample equating: equated score minus Form X raw score"};
    switch (phase) {
        case Phase::kPostsmoothing: return kPost;
        case Phase::kPresmoothing: return kPre;
        case Phase::kPairs: return kPairs;
        case Phase::kKernel: break;
        case Phase::kSmallSample: return kSmall;
    }
    return kKernel;
}

// True for the three phases whose table keeps the unsmoothed equivalents in row 0. In the kernel
// and small-sample tables row 0 is already a column of their own.
bool HoldsUnsmoothed(Phase phase) {
    return phase == Phase::kPostsmoothing || phase == Phase::kPresmoothing || phase == Phase::kPairs;
}

const char* PhaseName(Phase phase) { return LabelsOf(phase).name; }

const char* MethodName(Method method) {
    switch (method) {
        case Method::kUnsmoothed: return "unsmoothed";
        case Method::kCubicSpline: return "cubic_spline";
        case Method::kLinear: return "linear";
        case Method::kLogLinear: return "loglinear";
        case Method::kBeta4: return "beta4";
        case Method::kKernel: return "kernel";
        case Method::kIdentity: return "identity";
        case Method::kMean: return "mean";
        case Method::kCircleArc: return "circle_arc";
        case Method::kCircleArcSymmetric: return "circle_arc_symmetric";
    }
    // Reached only by a value outside the cases above; callers then get an empty string, not a
    // null pointer.
    return "";
}

// A kernel column is named after the kernel it was computed with, so the method value alone is not
// enough.
const char* MethodName(const ColumnLabel& column) {
    return column.method == Method::kKernel ? KernelMethodName(column.kernel) : MethodName(column.method);
}

namespace {

// A column whose three labels are one `head`.
ColumnLabel Column(Phase phase, Method method, std::string parameter, std::size_t row, std::string head) {
    ColumnLabel c;
    c.phase = phase;
    c.method = method;
    c.parameter = std::move(parameter);
    c.row = row;
    // The assignments run from right to left: `head` is moved into c.head, and the other two
    // labels are copied from there.
    c.text_head = c.plot_label = c.head = std::move(head);
    // Raw scores get 3 decimals in the postsmoothing columns and 5 in the rest.
    c.raw_decimals = phase == Phase::kPostsmoothing ? 3 : 5;
    return c;
}

}  // namespace

std::vector<ColumnLabel> DescribeColumns(const RunData& run, const AnalysisResults& res) {
    std::vector<ColumnLabel> cols;
    char buf[64];
    const int smoothnum = run.smoothnum();
    // emplace_back may move the vector's elements, so a reference it returns is good only until
    // the next column is added. Flags and labels have to be set before then, as is done throughout
    // this function.
    ColumnLabel& unsmoothed = cols.emplace_back(Column(Phase::kPostsmoothing, Method::kUnsmoothed, "", 0, "Unsmoothed"));
    unsmoothed.text_head = "NoSmooth";
    // Compared with the next column only if that is a spline. With two S values, the unsmoothed
    // and first S columns are compared, while the second is not, as linear equating follows it.
    unsmoothed.compared_with_next = smoothnum > 0;
    for (int k = 1; k <= smoothnum; ++k) {
        const double s = run.smooth_para[static_cast<std::size_t>(k - 1)];
        std::snprintf(buf, sizeof buf, "%g", s);
        ColumnLabel& c = cols.emplace_back(Column(Phase::kPostsmoothing, Method::kCubicSpline, buf,
                                                  static_cast<std::size_t>(k), ""));
        // The buffer can be reused because Column has taken its own string. The two formats
        // differ: S of 0.3 has parameter "0.3" and plot label "S=0.3" but heading "S=0.30".
        std::snprintf(buf, sizeof buf, "S=%.2f", s);
        c.head = c.text_head = buf;
        c.plot_label = "S=" + c.parameter;
        c.raw_candidate = c.scale_candidate = true;
        c.compared_with_next = k < smoothnum;
    }
    ColumnLabel& linear = cols.emplace_back(
        Column(Phase::kPostsmoothing, Method::kLinear, "", static_cast<std::size_t>(smoothnum) + 1, "Linear"));
    // Linear equating is a candidate for the scale scores only when there is no S column to choose
    // from.
    linear.scale_candidate = smoothnum == 0;
    // Row 0 of the presmoothing table repeats the unsmoothed column, which is already listed under
    // postsmoothing, so the degrees begin at row 1.
    for (int d = 1; d <= run.degreenum; ++d) {
        ColumnLabel& c = cols.emplace_back(Column(Phase::kPresmoothing, Method::kLogLinear, std::to_string(d),
                                                  static_cast<std::size_t>(d), "C=" + std::to_string(d)));
        c.raw_candidate = c.scale_candidate = true;
        c.compared_with_next = d < run.degreenum;
    }
    ColumnLabel& beta4 = cols.emplace_back(
        Column(Phase::kPresmoothing, Method::kBeta4, "", static_cast<std::size_t>(run.degreenum) + 1, "Beta4"));
    beta4.raw_candidate = true;
    // Beta4 is a candidate for the raw scores in any case, but for the scale scores only without
    // log-linear degrees.
    beta4.scale_candidate = run.degreenum == 0;
    for (int p = 1; p <= run.npairs(); ++p) {
        const auto i = static_cast<std::size_t>(p - 1);
        // Form X's degree comes first: newpara 2 and oldpara 3 give parameter "2,3" and heading
        // "C=(2,3)".
        const std::string pair = std::to_string(run.newpara[i]) + "," + std::to_string(run.oldpara[i]);
        ColumnLabel& c = cols.emplace_back(
            Column(Phase::kPairs, Method::kLogLinear, pair, static_cast<std::size_t>(p), "C=(" + pair + ")"));
        c.raw_candidate = c.scale_candidate = true;
        c.compared_with_next = p < run.npairs();
    }
    if (res.kernel.choice.on()) {
        // Kernel rows count from 0, one per equating, with no unsmoothed row ahead of them. An
        // equating without presmoothing is headed "Kernel", one through degrees 2 and 3 "K=(2,3)".
        // The candidate and comparison flags are not set here.
        for (std::size_t e = 0; e < res.kernel.equatings.size(); ++e) {
            const std::string& pre = res.kernel.equatings[e].presmoothing;
            ColumnLabel& c = cols.emplace_back(
                Column(Phase::kKernel, Method::kKernel, pre, e, pre == "none" ? std::string("Kernel") : "K=(" + pre + ")"));
            c.kernel = res.kernel.choice.method;
        }
    }
    const std::vector<SmallSampleMethod>& small = res.small_sample.methods;
    for (std::size_t k = 0; k < small.size(); ++k) {
        // The heading is left empty and filled by the switch, because the circle-arc methods use a
        // shorter form in text tables.
        ColumnLabel& c = cols.emplace_back(Column(Phase::kSmallSample, SmallSampleColumnMethod(small[k]), "", k, ""));
        switch (small[k]) {
            case SmallSampleMethod::kIdentity: c.head = c.text_head = c.plot_label = "Identity"; break;
            case SmallSampleMethod::kMean: c.head = c.text_head = c.plot_label = "Mean"; break;
            case SmallSampleMethod::kCircleArc:
                c.head = c.plot_label = "Circle-arc";
                c.text_head = "CircleArc";
                break;
            case SmallSampleMethod::kCircleArcSymmetric:
                c.head = c.plot_label = "Symmetric circle-arc";
                c.text_head = "CircleSym";
                break;
        }
        c.raw_candidate = c.scale_candidate = true;
        // The last small-sample column has no successor to be compared with.
        c.compared_with_next = k + 1 < small.size();
    }
    return cols;
}

// Copies the matching labels in their given order; the result is empty if the phase has no
// columns. A label's row still refers to the phase's table, not to its place in this list.
std::vector<ColumnLabel> PhaseColumns(const std::vector<ColumnLabel>& columns, Phase phase) {
    std::vector<ColumnLabel> out;
    for (const ColumnLabel& c : columns) {
        if (c.phase == phase) out.push_back(c);
    }
    return out;
}

Method SmallSampleColumnMethod(SmallSampleMethod method) {
    switch (method) {
        case SmallSampleMethod::kIdentity: return Method::kIdentity;
        case SmallSampleMethod::kMean: return Method::kMean;
        case SmallSampleMethod::kCircleArc: return Method::kCircleArc;
        case SmallSampleMethod::kCircleArcSymmetric: break;
    }
    return Method::kCircleArcSymmetric;
}

// Returns a reference into `res`, which must outlive its use. The rows of the labels that
// DescribeColumns makes for `phase` index this table.
const ColumnSet& TableOf(const AnalysisResults& res, Phase phase) {
    switch (phase) {
        case Phase::kPostsmoothing: return res.post;
        case Phase::kPresmoothing: return res.pre;
        case Phase::kPairs: return res.pairs;
        case Phase::kKernel: break;
        case Phase::kSmallSample: return res.small_sample.columns;
    }
    return res.kernel.columns;
}

const ColumnMoments& MomentsOf(const SummaryStatistics& summary, Phase phase) {
    // Kernel equating has no moments in the summary, so it gets this one shared,
    // default-constructed object.
    static const ColumnMoments kNone;
    switch (phase) {
        case Phase::kPostsmoothing: return summary.post;
        case Phase::kPresmoothing: return summary.pre;
        case Phase::kPairs: return summary.pairs;
        case Phase::kKernel: break;
        case Phase::kSmallSample: return summary.small_sample;
    }
    return kNone;
}

}  // namespace moldanix
