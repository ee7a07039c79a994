// The reader of Form Y's raw-to-scale table of a common-item run.
#pragma once

#include <string>
#include <vector>

#include "text/Diagnostics.h"
#include "text/InputSource.h"

namespace moldanix {

enum class [[nodiscard]] RawScaleReadStatus { kOk, kCannotOpen, kInvalid };

// Reads `file`: one line per raw score, `y scale` separated by blanks or
// tabs, y a whole number 0..k (digits only), scale a finite decimal number;
// every y from 0 to k exactly once, in any order. Blank lines are ignored;
// lines end with LF or CR LF; a UTF-8 byte-order mark at the start is
// skipped. Refused with one error in `diag` naming FILE:LINE (FILE alone for
// a missing score): a line of other than two fields, a raw score that is not
// a whole number 0..k, a scale score that is not a finite number, a raw
// score listed twice, a raw score not listed, a NUL byte. After kOk `scale`
// holds k + 1 scale scores; after anything else it is empty.
RawScaleReadStatus ReadRawScaleTable(const std::string& file, int k, std::vector<double>* scale,
                                     Diagnostics* diag = nullptr, InputSource& source = FileSystem());

}  // namespace moldanix
