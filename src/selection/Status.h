// Outcome of the model-selection routines.
#pragma once

namespace moldanix {

enum class SelectionStatus {
    kOk,
    kEmpty,              // no score points, degrees or smoothing parameters
    kSizeMismatch,       // arrays shorter than (or, for paired counts, unlike) the count given
    kInvalidCount,       // a negative count or standard error
    kNotFinite,          // a value that must be a number is NaN or infinite (see each routine)
    kInvalidParameters,  // a parameter count outside 1..score points
    kInvalidSampleSize,  // a sample size below 1 (or not finite)
    kNoScoresInside,     // no score lies inside the percentile-rank limits
    kNoMemory,           // a work or result array could not be had
};

// A short English description of the status, for messages.
const char* Describe(SelectionStatus status);

}  // namespace moldanix
