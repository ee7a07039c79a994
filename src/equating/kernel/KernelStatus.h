// Outcome of a kernel equating step.
#pragma once

namespace moldanix {

enum class [[nodiscard]] KernelStatus {
    kOk,
    kInvalidInput,     // sizes, probabilities, sample sizes, degrees or penalty unusable
    kLogLinearFailed,  // the presmoothing fit did not converge or could not be set up
    kBandwidthFailed,  // the bandwidth search found no finite minimum
    kInverseFailed,    // G^-1 could not be bracketed, or its probability is 0 or 1
    kNoMemory,         // memory could not be obtained
};

// A short English description of the status, for diagnostics.
const char* Describe(KernelStatus status);

}  // namespace moldanix
