// Polynomial log-linear presmoothing of one score distribution.
#pragma once

#include <cstdint>
#include <span>

namespace moldanix {

enum class LogLinStatus {
    kConverged,     // the stop rule was met
    kSaturated,     // degree >= ncat - 1: the fit is the data itself, deviance 0
    kNotConverged,  // the iterations ran out (kLogLinMaxIterations); the last iterate is kept
    // The fit broke down: a cross-product matrix that is not positive
    // definite or a negative deviance. The outputs
    // hold the last iterate, or NaN when the fit failed before its first
    // prediction.
    kFailed,
    kNoMemory,          // memory for the table or the fit cannot be had; the outputs are NaN
    kInvalidArguments,  // the outputs are NaN (within the bounds given)
};

// A short English description of the status, for messages.
const char* Describe(LogLinStatus status);

struct [[nodiscard]] LogLinResult {
    LogLinStatus status = LogLinStatus::kInvalidArguments;
    // Iterations made; 0 when saturated or when none could be made, and at
    // most this many for a fit that failed.
    int iterations = 0;

    bool fitted() const {
        return status == LogLinStatus::kConverged || status == LogLinStatus::kSaturated;
    }
};

// Maximum-likelihood fit of a degree-`degree` polynomial log-linear model
// (orthonormal polynomial design over `scores`) to rawcounts[0..ncat-1].
// Writes the fitted counts, the deviance and para[0..degree] (para is left as
// it is when saturated). Unusable arguments are degree < 1, ncat < 1, a null
// deviance, arrays shorter than ncat, and para shorter than degree + 1 when
// not saturated.
[[nodiscard]] LogLinResult UnivPolyLL(long ncat, int16_t degree, std::span<const double> scores,
                                      std::span<const double> rawcounts,
                                      std::span<double> fitcounts, double* deviance,
                                      std::span<double> para);

}  // namespace moldanix
