// Outcome of a kernel equating step.
#pragma once

namespace moldanix {

enum class [[nodiscard]] KernelStatus {
    Ok,
    InvalidInput,     // sizes, probabilities, sample sizes, degrees or penalty unusable
    LogLinearFailed,  // the presmoothing fit did not converge or could not be set up
    BandwidthFailed,  // the bandwidth search found no finite minimum
    InverseFailed,    // G^-1 could not be bracketed, or its probability is 0 or 1
    NoMemory,         // memory could not be obtained
};

// A short English description of the status, for diagnostics.
const char* KernelStatusText(KernelStatus status);

}  // namespace moldanix
