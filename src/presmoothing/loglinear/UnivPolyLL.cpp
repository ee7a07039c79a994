// Polynomial log-linear presmoothing of one score distribution.
#include "presmoothing/loglinear/UnivPolyLL.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "presmoothing/loglinear/MLLogLin.h"
#include "presmoothing/loglinear/orthpoly.h"

namespace moldanix {

namespace {

// Stands for a fit that ran out of memory (MLLogLin's counts are above it).
constexpr int kNoMemoryCount = INT_MIN;

// Marks the outputs as not computed, within the bounds the caller gave.
void MarkNotComputed(long ncat, std::span<double> fitcounts, double* deviance) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (ncat > 0) {
        // The smaller of the two sizes counts because a too short fitcounts is itself a reason to
        // end up here: with ncat 10 and a span of 6, six values become NaN. A negative ncat never
        // reaches the cast, which would turn it into a huge size.
        const auto n = std::min(static_cast<std::size_t>(ncat), fitcounts.size());
        std::fill_n(fitcounts.begin(), n, nan);
    }
    if (deviance != nullptr) *deviance = nan;
}

}  // namespace

LogLinResult UnivPolyLL(long ncat, int16_t degree, std::span<const double> scores,
                        std::span<const double> rawcounts, std::span<double> fitcounts,
                        double* deviance, std::span<double> para) {
    // The ncat >= 1 test comes first so that the casts below it only see positive values. The
    // upper bound is there because the model stores ncat as an int.
    const bool usable = ncat >= 1 && ncat <= INT_MAX && degree >= 1 && deviance != nullptr &&
                        scores.size() >= static_cast<std::size_t>(ncat) &&
                        rawcounts.size() >= static_cast<std::size_t>(ncat) &&
                        fitcounts.size() >= static_cast<std::size_t>(ncat);
    if (!usable) {
        MarkNotComputed(ncat, fitcounts, deviance);
        return {LogLinStatus::kInvalidArguments, 0};
    }
    const auto n = static_cast<std::size_t>(ncat);
    // Saturated: the model reproduces the counts; no table is needed and
    // para is left as it is.
    if (degree >= ncat - 1) {
        std::copy_n(rawcounts.begin(), n, fitcounts.begin());
        *deviance = 0.0;
        return {LogLinStatus::kSaturated, 0};
    }
    // Checked only now because a saturated fit never touches para. Degree 3 needs four entries,
    // para[0] to para[3].
    if (para.size() < static_cast<std::size_t>(degree) + 1) {
        MarkNotComputed(ncat, fitcounts, deviance);
        return {LogLinStatus::kInvalidArguments, 0};
    }

    OrthPolyTable orpoly;
    std::vector<std::span<const double>> design;
    const int16_t table = InitOrthPoly(degree, ncat, scores, orpoly);
    if (table == 0) {
        try {
            design.reserve(static_cast<std::size_t>(degree));
        } catch (const std::bad_alloc&) {
            // Emptying the table sends this failure through the same check as a failed
            // InitOrthPoly. table is still 0 then, so it is reported as kNoMemory.
            ReleaseOrthPoly(degree, orpoly);
        }
    }
    if (orpoly.empty()) {
        MarkNotComputed(ncat, fitcounts, deviance);
        return {table == 2 ? LogLinStatus::kInvalidArguments : LogLinStatus::kNoMemory, 0};
    }
    // Row 0, the constant, is left out, so degree 3 gives three design rows but npara 4. The spans
    // point into orpoly's block, which must therefore stay alive and unchanged until MLLogLin
    // returns. The earlier reserve means push_back does not allocate here.
    for (long j = 1; j <= degree; ++j) design.push_back(orpoly.row(j));

    LogLinModel model;
    model.ncat = static_cast<int>(ncat);
    model.npara = degree + 1;
    model.para = para.first(static_cast<std::size_t>(degree) + 1);
    model.design = design;
    model.rawcounts = rawcounts.first(n);
    model.fitcounts = fitcounts.first(n);
    int count = 0;
    try {
        count = MLLogLin(model);
    } catch (const std::bad_alloc&) {
        count = kNoMemoryCount;
    } catch (const std::length_error&) {
        count = kNoMemoryCount;
    }

    ReleaseOrthPoly(degree, orpoly);
    if (count == kNoMemoryCount) {
        // The fit may have stopped halfway, so whatever it left in fitcounts is overwritten. para
        // is not marked.
        MarkNotComputed(ncat, fitcounts, deviance);
        return {LogLinStatus::kNoMemory, 0};
    }
    *deviance = model.deviance;
    // MLLogLin: k > 0 converged after k iterations; -kLogLinMaxIterations the
    // iterations ran out; any other negative count, or a negative deviance,
    // a fit that broke down.
    if (count > 0) return {LogLinStatus::kConverged, count};
    // A NaN deviance fails this comparison too and falls through to kFailed.
    if (count == -kLogLinMaxIterations && model.deviance >= 0.0) {
        return {LogLinStatus::kNotConverged, kLogLinMaxIterations};
    }
    // count is zero or negative here, so the negation gives a non-negative iteration number.
    // INT_MIN, which has no int negation, was dealt with above.
    return {LogLinStatus::kFailed, -count};
}

const char* Describe(LogLinStatus status) {
    switch (status) {
        case LogLinStatus::kConverged: return "converged";
        case LogLinStatus::kSaturated: return "saturated: the fit is the data itself";
        case LogLinStatus::kNotConverged: return "not converged within the iterations";
        case LogLinStatus::kFailed: return "the fit broke down";
        case LogLinStatus::kNoMemory: return "memory for the log-linear fit could not be obtained";
        case LogLinStatus::kInvalidArguments: return "unusable input for the log-linear fit";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new status lacks its text.
    return "unknown status";
}

}  // namespace moldanix
