// The score data file reader.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace moldanix {

// The three per-record arrays of a data file: Form X frequencies, Form Y
// frequencies and Form Y scale scores, slot k holding the k-th record.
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
// cannot be opened, -2 when a column number is 25 or more.
int32_t read_dist(const std::string& inputFile, const std::array<int16_t, 3>& cols,
                  int16_t* ncat1, int16_t* ncat2, ScoreData* data);

}  // namespace moldanix
