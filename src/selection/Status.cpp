/*
 * Maps status codes to string literals, so the returned pointer stays valid for the whole run and
 * must not be freed.
 */
#include "selection/Status.h"

namespace moldanix {

const char* Describe(SelectionStatus status) {
    // With no default label, a compiler that checks enum switches can report an enumerator added
    // without a phrase.
    switch (status) {
        case SelectionStatus::kOk: return "ok";
        case SelectionStatus::kEmpty: return "nothing to compare";
        case SelectionStatus::kSizeMismatch: return "arrays of unequal or too short length";
        case SelectionStatus::kInvalidCount: return "a negative count or standard error";
        case SelectionStatus::kNotFinite: return "a value that is not a finite number";
        case SelectionStatus::kInvalidParameters: return "a parameter count outside the score points";
        case SelectionStatus::kInvalidSampleSize: return "a sample size below 1";
        case SelectionStatus::kNoScoresInside: return "no score inside the percentile-rank limits";
        case SelectionStatus::kNoMemory: return "out of memory";
    }
    // Reached only by a value cast from outside the enumerators.
    return "unknown status";
}

}  // namespace moldanix
