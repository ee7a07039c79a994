// The score data file reader.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "text/Diagnostics.h"

namespace moldanix {

// The three per-record arrays of a data file: Form X frequencies, Form Y
// frequencies and Form Y scale scores, slot k holding the k-th record. After
// a successful read each vector has exactly as many entries as there are
// records (the result of read_dist); a line with too few fields is no record,
// so the records after it move up one slot. A placeholder field gives 0.0.
// After any other result the vectors are empty.
struct ScoreData {
    std::vector<double> pdist1;
    std::vector<double> pdist2;
    std::vector<double> equfunc;
};

// Number of lines from the current position to the end (a last line without
// a line end counts; lines of any length count once), restoring the position.
// With a non-empty stopstr, counting stops before the first line beginning
// with it. Returns 0 when the position cannot be saved or restored.
int32_t GetNumLinesUntil(std::FILE* file, const char* stopstr);
int32_t GetNumLines(std::FILE* file);

// Reads the data file. cols: 1-based columns of the Form X frequency, Form Y
// frequency and Form Y scale score. Returns the record count (> 0), 0 for an
// invalid file (no lines, no records, a numeric field that does not convert or
// is not finite, a frequency above 1e12, a column below 1), -1 when the file
// cannot be opened, -2 when a column number is 25 or more (tested before the
// columns below 1; neither opens the file). Lines are read whole, whatever
// their length. ncat1/ncat2 count the numeric Form X/Form Y frequency fields
// (at most 32767; a larger count stays at 32767).
// Where the file is wrong (file and line) goes to `diag` when it is not null.
int32_t read_dist(const std::string& inputFile, const std::array<int16_t, 3>& cols,
                  int16_t* ncat1, int16_t* ncat2, ScoreData* data,
                  Diagnostics* diag = nullptr);

}  // namespace moldanix
