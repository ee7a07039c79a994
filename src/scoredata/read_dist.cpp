// The score data file reader.
#include "scoredata/read_dist.h"

#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "text/FileUtil.h"

namespace moldanix {

namespace {

// The splitter's limits for a data line.
constexpr int16_t kMaxFields = 25;
constexpr int16_t kMaxFieldBytes = 299;
// Column numbers must be below this.
constexpr int16_t kColumnLimit = 25;
// Largest frequency accepted: far beyond any sample, small enough that sums
// and proportions of a whole file stay exact enough and finite.
constexpr double kMaxFrequency = 1e12;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads one line of any length, up to and including its LF, into `line`.
// Returns false when nothing could be read (the stream is at its end).
bool ReadWholeLine(std::FILE* fp, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(fp)) != EOF) {
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !line.empty();
}

// A field holds a score point when it begins with a digit or a point.
bool IsNumeric(const std::string& field) {
    const char c = field[0];
    return (c >= '0' && c <= '9') || c == '.';
}

bool ReadFrequency(const std::string& field, double* value) {
    return ScanDouble(field, value) && *value <= kMaxFrequency;
}

int16_t Saturate16(int32_t n) {
    return n > std::numeric_limits<int16_t>::max() ? std::numeric_limits<int16_t>::max()
                                                   : static_cast<int16_t>(n);
}

}  // namespace

int32_t GetNumLinesUntil(std::FILE* file, const char* stopstr) {
    std::fpos_t start;
    if (std::fgetpos(file, &start) != 0) return 0;
    const std::size_t stoplen = stopstr == nullptr ? 0 : std::strlen(stopstr);
    int32_t count = 0;
    for (;;) {
        // One line: the characters up to and including LF, or to the end.
        std::size_t length = 0;
        bool matches_stop = stoplen > 0;
        int c;
        while ((c = std::getc(file)) != EOF) {
            if (length < stoplen && static_cast<char>(c) != stopstr[length]) matches_stop = false;
            ++length;
            if (c == '\n') break;
        }
        if (length == 0) break;
        if (matches_stop && length >= stoplen) break;
        if (count == std::numeric_limits<int32_t>::max()) break;
        ++count;
        if (c == EOF) break;
    }
    if (std::fsetpos(file, &start) != 0) return 0;
    return count;
}

int32_t GetNumLines(std::FILE* file) { return GetNumLinesUntil(file, nullptr); }

int32_t read_dist(const std::string& inputFile, const std::array<int16_t, 3>& cols,
                  int16_t* ncat1, int16_t* ncat2, ScoreData* data,
                  Diagnostics* diag) {
    (void)diag;
    *ncat1 = 0;
    *ncat2 = 0;
    data->pdist1.clear();
    data->pdist2.clear();
    data->equfunc.clear();
    for (int16_t col : cols) {
        if (col >= kColumnLimit) return -2;
    }
    for (int16_t col : cols) {
        if (col < 1) return 0;
    }
    if (inputFile.find('\0') != std::string::npos) return -1;
    std::unique_ptr<std::FILE, FileCloser> fp(std::fopen(inputFile.c_str(), "r"));
    if (!fp) return -1;

    const int32_t nlines = GetNumLines(fp.get());
    if (nlines == 0) return 0;

    const auto col_new = static_cast<std::size_t>(cols[0] - 1);
    const auto col_old = static_cast<std::size_t>(cols[1] - 1);
    const auto col_scale = static_cast<std::size_t>(cols[2] - 1);
    std::size_t needed = col_new;
    if (col_old > needed) needed = col_old;
    if (col_scale > needed) needed = col_scale;
    ++needed;  // fields a line must have to be a record

    int32_t n1 = 0;
    int32_t n2 = 0;
    bool valid = true;
    try {
        std::string line;
        std::vector<std::string> fields;
        for (int32_t i = 0; i < nlines && valid; ++i) {
            ReadWholeLine(fp.get(), line);
            GetFields(kMaxFields, kMaxFieldBytes, line, fields);
            if (fields.size() < needed) continue;  // not a record: later records move up

            double x = 0.0;
            if (IsNumeric(fields[col_new])) {
                if (!ReadFrequency(fields[col_new], &x)) valid = false;
                ++n1;
            }
            double y = 0.0;
            double scale = 0.0;
            if (valid && IsNumeric(fields[col_old])) {
                if (!ReadFrequency(fields[col_old], &y) || !ScanDouble(fields[col_scale], &scale)) {
                    valid = false;
                }
                ++n2;
            }
            data->pdist1.push_back(x);
            data->pdist2.push_back(y);
            data->equfunc.push_back(scale);
        }
    } catch (const std::bad_alloc&) {
        valid = false;
    }
    *ncat1 = Saturate16(n1);
    *ncat2 = Saturate16(n2);
    const auto records = static_cast<int32_t>(data->pdist1.size());
    if (!valid || records == 0) {
        std::vector<double>().swap(data->pdist1);
        std::vector<double>().swap(data->pdist2);
        std::vector<double>().swap(data->equfunc);
        return 0;
    }
    return records;
}

}  // namespace moldanix
