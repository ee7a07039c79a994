/*
 * Reads a table that gives each raw score from 0 to k one scale score, and hands it over only when
 * it is complete. Each line is checked and stored in a local vector indexed by raw score, while a
 * parallel vector keeps the line that listed each score; it exposes repeats during the loop and
 * gaps after it. The first fault ends the read with one error and an empty result. k must be 0 or
 * more, because k + 1 sizes both vectors.
 */
#include "scoredata/RawScaleTable.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "text/FileUtil.h"
#include "text/Quote.h"

namespace moldanix {

namespace {

// The message for an overlong line spells this number out as 65536, so the two must change
// together.
constexpr std::size_t kMaxLineChars = std::size_t{1} << 16;

// The test for emptiness is needed because find_first_not_of also returns npos for an empty
// string.
bool IsDigits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

}  // namespace

RawScaleReadStatus ReadRawScaleTable(const std::string& file, int k, std::vector<double>* scale,
                                     Diagnostics* diag, InputSource& source) {
    scale->clear();
    // Serves faults in the content only, since it returns kInvalid; the failures to open below
    // report for themselves and return kCannotOpen.
    auto fail = [&](long line, std::string text) {
        if (diag != nullptr) diag->Error(file, line, std::move(text));
        scale->clear();
        return RawScaleReadStatus::kInvalid;
    };
    if (file.empty() || file.find('\0') != std::string::npos) {
        if (diag != nullptr) diag->Error(file, 0, file.empty() ? "no file is named" : "cannot open the file: its name holds a NUL byte");
        return RawScaleReadStatus::kCannotOpen;
    }
    errno = 0;
    const InputFile fp = source.Open(file);
    if (!fp) {
        const int err = errno;
        if (diag != nullptr) {
            diag->Error(file, 0, std::string("cannot open the file: ") + (err != 0 ? std::strerror(err) : "reason unknown") +
                                     " (a name is taken relative to the working directory)");
        }
        return RawScaleReadStatus::kCannotOpen;
    }
    // Results gather here and move to *scale only at the very end, so no early return can leave it
    // half filled.
    std::vector<double> values(static_cast<std::size_t>(k) + 1, 0.0);
    std::vector<long> listed(values.size(), 0);
    std::string line;
    std::vector<std::string> fields;
    long lineno = 0;
    long listed_any = 0;
    for (;;) {
        const LineRead read = ReadLineToLf(fp.get(), line, kMaxLineChars);
        if (read == LineRead::kEnd) break;
        ++lineno;
        if (read == LineRead::kTooLong) return fail(lineno, "the line is longer than 65536 characters: a line is \"y scale\"");
        if (lineno == 1) StripByteOrderMark(line);
        if (line.find('\0') != std::string::npos) return fail(lineno, "the line holds a NUL byte: the file is not plain text");
        // Removes one CR, the one of a CR LF ending. A second CR, or blanks after the CR, leaves a
        // CR in the line, which the next test refuses.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find('\r') != std::string::npos) return fail(lineno, "the line holds a CR inside it: lines end with LF or CR LF");
        // Keeping up to 4 fields is enough to tell a line of two from a longer one.
        SplitFields(line, 4, fields);
        if (fields.empty()) continue;
        if (fields.size() != 2) {
            return fail(lineno, "the line holds " + std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                                    ", but a line is two: Form Y raw score and scale score" +
                                    (fields.size() == 1 && line.find_first_of(",;") != std::string::npos
                                         ? " (separate them with blanks or tabs, not commas or semicolons)"
                                         : ""));
        }
        double number = 0.0;
        // Only a line before the first record in which neither field reads as a number is taken
        // for a heading; "-1 20" goes on to the raw score checks.
        if (listed_any == 0 && !IsDigits(fields[0]) && !ScanWholeDouble(fields[1], &number)) {
            return fail(lineno, "the line holds " + Quote(fields[0]) + " " + Quote(fields[1]) +
                                    ", not a score and its scale score: a heading line is not allowed (delete line " +
                                    std::to_string(lineno) + ")");
        }
        // The length is tested first, so std::stol never sees more than six digits and cannot
        // throw for range.
        if (IsDigits(fields[0]) && (fields[0].size() > 6 || std::stol(fields[0]) > k)) {
            return fail(lineno, "the raw score " + Quote(fields[0]) + " is above Form Y's highest score " +
                                    std::to_string(k) + " (KY of the Ygroup line): the table lists the scores 0 to " +
                                    std::to_string(k) + " only");
        }
        // After this and the test above, the field is digits only and at most k, so the conversion
        // below gives a valid index.
        if (!IsDigits(fields[0])) {
            return fail(lineno, "the raw score " + Quote(fields[0]) + " is not a whole number from 0 to " + std::to_string(k) +
                                    " (Form Y's length)");
        }
        const std::size_t y = static_cast<std::size_t>(std::stol(fields[0]));
        double v = 0.0;
        // Scale scores may be negative or fractional; only infinities and NaN are shut out by the
        // second test.
        if (!ScanWholeDouble(fields[1], &v) || !std::isfinite(v)) {
            return fail(lineno, "the scale score " + Quote(fields[1]) + " is not a number");
        }
        if (listed[y] != 0) {
            return fail(lineno, "the raw score " + std::to_string(y) + " is listed twice (first on line " +
                                    std::to_string(listed[y]) + "); list each once");
        }
        listed[y] = lineno;
        ++listed_any;
        values[y] = v;
    }
    // Comes before the search for gaps, or a read error would be reported as a missing score.
    if (std::ferror(fp.get())) return fail(0, std::string("cannot read the file: ") + std::strerror(errno));
    // Names the lowest gap only: with k = 3 and the scores 0, 1 and 3 listed, the error is about
    // 2. An empty file is reported as lacking score 0.
    for (std::size_t y = 0; y < listed.size(); ++y) {
        if (listed[y] == 0) {
            return fail(0, "the raw score " + std::to_string(y) + " is not listed: the table lists every Form Y score 0 to " +
                               std::to_string(k) + " with its scale score");
        }
    }
    *scale = std::move(values);
    return RawScaleReadStatus::kOk;
}

}  // namespace moldanix
