// The status of the equating entry points.
#pragma once

namespace moldanix {

enum class [[nodiscard]] EquateStatus {
    kOk,
    // A count larger than an array it indexes: a caller's bug. Nothing is
    // written (and a debug build stops at an assertion).
    kInvalidArguments,
    kNoMemory,  // the work buffer cannot be had; nothing is written
};

// A short English description of the status, for messages.
const char* Describe(EquateStatus status);

}  // namespace moldanix
