// The reader of one group's bivariate table of a common-item design: the
// counts of examinees by form score and anchor score.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "text/Diagnostics.h"
#include "text/InputSource.h"

namespace moldanix {

// Counts by form score 0..k_form and anchor score 0..k_anchor, the cell
// (s, v) at counts[s * (k_anchor + 1) + v].
struct BivariateTable {
    int k_form = 0;
    int k_anchor = 0;
    std::vector<double> counts;

    std::size_t Index(int s, int v) const {
        return static_cast<std::size_t>(s) * (static_cast<std::size_t>(k_anchor) + 1) +
               static_cast<std::size_t>(v);
    }
    double At(int s, int v) const { return counts[Index(s, v)]; }
    double Total() const;
};

enum class [[nodiscard]] BivariateReadStatus {
    kOk,
    kCannotOpen,        // the file cannot be opened (one error says why)
    kInvalid,           // the file breaks a rule below (one error with FILE:LINE)
    kInvalidArguments,  // the score ranges given cannot hold a table (one error)
    kNoMemory,
};

// A short English description of the status, for messages.
const char* Describe(BivariateReadStatus status);

// The largest form or anchor score and the largest number of cells accepted.
inline constexpr int kBivariateMaxScore = 32766;
inline constexpr std::size_t kBivariateMaxCells = 4'000'000;
// The largest count accepted in one cell (as for the random-groups data).
inline constexpr double kBivariateMaxCount = 1e12;

// Reads `file`: one cell per line, `s v count` separated by blanks or tabs,
// s the form score 0..k_form, v the anchor score 0..k_anchor (whole numbers
// written with digits only), count a non-negative decimal number (digits,
// an optional point and fraction, an optional exponent; no sign, no
// hexadecimal, at most kBivariateMaxCount). Cells not listed are 0. Blank
// lines are ignored anywhere; lines end with LF or CR LF; a UTF-8 byte-order
// mark at the start is skipped. With internal_anchor (the anchor items count
// in the form score) a cell with v > s or s - v > k_form - k_anchor is
// impossible and its count must be 0.
//
// Refused, with one error added to `diag` (when not null) naming FILE:LINE:
// a line that does not hold exactly three fields, a score that is not a whole
// number or is out of range, a count that is not a number as described, a
// negative count, a cell listed twice, an impossible cell with a count other
// than 0, a NUL byte, a CR inside a line, and a file without examinees (no
// cell or counts that add up to 0; FILE without a line). Unusable arguments
// (k_form or k_anchor below 1 or above kBivariateMaxScore, more cells than
// kBivariateMaxCells, an internal anchor longer than the form) give
// kInvalidArguments. After kOk `table` holds the counts; after anything else
// it is empty (k_form = k_anchor = 0, no counts). Nothing is printed. The
// file is opened through `source`.
BivariateReadStatus ReadBivariateTable(const std::string& file, int k_form, int k_anchor,
                                       bool internal_anchor, BivariateTable* table,
                                       Diagnostics* diag = nullptr, InputSource& source = FileSystem());

}  // namespace moldanix
