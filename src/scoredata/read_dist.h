// The score data file reader.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "text/Diagnostics.h"
#include "text/InputSource.h"
#include "text/Outcome.h"

namespace moldanix {

// The three per-record arrays of a data file: Form X frequencies, Form Y
// frequencies and Form Y scale scores, slot k holding line k + 1 of the file
// (every line up to the last non-blank one is a record). A placeholder field
// gives 0.0. After a successful read each vector has exactly as many entries
// as there are records (the result of read_dist); after any other result the
// vectors are empty.
struct ScoreData {
    std::vector<double> pdist1;
    std::vector<double> pdist2;
    std::vector<double> equfunc;
};

// Reads the data file. cols: 1-based columns of the Form X frequency, Form Y
// frequency and Form Y scale score. Lines end with LF or CR LF and hold at
// most 1 MiB; a UTF-8 byte-order mark at the start is skipped. A frequency
// field that begins with a digit or a point is a number and must be one as a
// whole, written in decimal (no hexadecimal, inf or nan); any other frequency
// field is a placeholder (no score point of that form), allowed only after
// the form's last score point, and never holding a comma or a semicolon.
// A Form Y score point needs a scale score that is a decimal number as a
// whole. Every line up to the last non-blank one must hold every column
// named; in a line with tabs no cell may be empty (two tabs in a row, a
// leading tab, or trailing tabs that leave a column read empty); blank lines
// at the end are ignored. A last line whose frequencies equal, in both forms,
// the sums of all the lines above it is a total row and is refused.
//
// Returns the record count (> 0); 0 for an invalid file (no records, a line
// that breaks the rules above, a text frequency or scale score that is not a
// finite number, a frequency above 1e12, a NUL byte, a CR inside a line, a
// column below 1, a file that cannot be read); -1 when the file cannot be
// opened; -2 when a column number is 25 or more (tested before the columns
// below 1; neither opens the file). ncat1/ncat2 count the Form X/Form Y score
// points (at most 32767; a larger count stays at 32767).
// DataFileOutcome names the result's outcome. The file is opened through
// `source`.
// A refusal adds errors to `diag` (when it is not null) saying where the file
// is wrong and how to fix it: one for each faulty line, in the order of the
// lines, up to 20, then one saying how many more lines are faulty; a NUL
// byte, a CR inside a line, a line longer than 1 MiB and a read error end the
// reading at once. A file that is read gets warnings (a refused one none):
// a placeholder that reads as a signed number; the first record with more
// fields than the record with the fewest (records with words after the
// columns read are not compared), naming two fields that read as one number
// with a blank as thousands separator ("1 980") when it holds them; a column
// that counts down by one from line 1 to 0 on the last record (the scores
// from the top down).
int32_t read_dist(const std::string& inputFile, const std::array<int16_t, 3>& cols,
                  int16_t* ncat1, int16_t* ncat2, ScoreData* data,
                  Diagnostics* diag = nullptr, InputSource& source = FileSystem());

// The most score points a run takes.
inline constexpr int32_t kMaxScorePoints = 32767;

// The outcome of a read_dist result: kInvalidDataFile (0), kCannotOpenDataFile
// (-1), kTooManyColumns (-2), kTooManyScorePoints (more than kMaxScorePoints
// records), else kOk.
inline OutcomeId DataFileOutcome(int32_t result) {
    if (result == 0) return OutcomeId::kInvalidDataFile;
    if (result == -1) return OutcomeId::kCannotOpenDataFile;
    if (result == -2) return OutcomeId::kTooManyColumns;
    if (result > kMaxScorePoints) return OutcomeId::kTooManyScorePoints;
    return OutcomeId::kOk;
}

// Warnings about data that are legal but look wrong, after a successful read:
// a form whose frequencies add up to 1 or less (proportions, not counts) or
// have fractions and add up to 100 within the rounding of their decimals
// (percentages), both forms' frequencies never decreasing from a smaller
// first to a larger last value (cumulative frequencies), a
// scale column that decreases, scale scores outside the scale's minimum and
// maximum, no Scale line in the control file (scale_given false), a form
// whose last frequency equals the sum of its others (a total row in one form
// only; read_dist refuses one in both), and, with
// the columns 1 2 3, a Form X column that reads 0, 1, 2, ... (raw scores).
// `data`, ncat1 and ncat2 as read_dist left them; nothing is changed.
void CheckScoreData(const ScoreData& data, int ncat1, int ncat2,
                    const std::array<int16_t, 3>& cols, const std::array<double, 3>& scaleprop,
                    bool scale_given, const std::string& inputFile, Diagnostics* diag);

// The error for data that were read but give too few score points to equate
// (a form with 3 score points or fewer, or whose frequencies add up to 0):
// which form, and why. sum1/sum2: the forms' frequency sums.
void DiagnoseTooFewEntries(int ncat1, int ncat2, double sum1, double sum2,
                           const std::array<int16_t, 3>& cols, const std::string& inputFile,
                           Diagnostics* diag);

}  // namespace moldanix
