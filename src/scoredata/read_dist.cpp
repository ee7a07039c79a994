// The score data file reader.
#include "scoredata/read_dist.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <system_error>
#include <memory>
#include <new>

#include "text/FileUtil.h"
#include "text/Quote.h"

namespace moldanix {

namespace {

// Fields beyond this many on a line are ignored (column numbers are below 25).
constexpr std::size_t kMaxFields = 25;
// Column numbers must be below this.
constexpr int16_t kColumnLimit = 25;
// Largest frequency accepted: far beyond any sample, small enough that sums
// and proportions of a whole file stay exact enough and finite.
constexpr double kMaxFrequency = 1e12;
// A line of scores is short; a longer one (a binary file, /dev/zero, the
// wrong file) is refused as soon as it is seen, before it is held whole.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;
// Faulty lines named one by one; the others are counted.
constexpr std::size_t kShownFaults = 20;

// Indexed by role: 0 and 1 are the two forms, 2 is the scale score, in the order of the cols
// array. Since the first two roles equal the form numbers, Frequency can pass its form where a
// role is expected.
constexpr const char* kColumnRole[3] = {"Form X frequency", "Form Y frequency", "scale score"};
constexpr const char* kFormName[2] = {"Form X", "Form Y"};

// A field holds a score point when it begins with a digit or a point.
bool IsNumeric(const std::string& field) {
    // A sign does not count, so a frequency field such as "-5" is text, that is, a placeholder. An
    // empty string would yield '\0' here and also be text.
    const char c = field[0];
    return (c >= '0' && c <= '9') || c == '.';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(const std::string& f, std::size_t i) {
    while (i < f.size() && IsDigit(f[i])) ++i;
    return i;
}

// A plain decimal number as the whole field: an optional sign, digits with
// an optional decimal point (at least one digit), an optional exponent.
// Hexadecimal numbers, inf and nan are not decimal numbers.
bool IsDecimal(const std::string& f) {
    std::size_t i = 0;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
    const std::size_t int_start = i;
    i = SkipDigits(f, i);
    std::size_t digits = i - int_start;
    if (i < f.size() && f[i] == '.') {
        const std::size_t frac_start = ++i;
        i = SkipDigits(f, i);
        digits += i - frac_start;
    }
    if (digits == 0) return false;
    if (i < f.size() && (f[i] == 'e' || f[i] == 'E')) {
        ++i;
        if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
        const std::size_t exp_start = i;
        i = SkipDigits(f, i);
        if (i == exp_start) return false;
    }
    return i == f.size();
}

// The value of a field that is a finite decimal number as a whole.
bool ReadDecimal(const std::string& field, double* value) {
    return IsDecimal(field) && ScanWholeDouble(field, value);
}

// Only the upper bound needs a test because the counts start at 0 and only grow: 40000 becomes
// 32767 instead of wrapping to a negative number.
int16_t Saturate16(int32_t n) {
    return n > std::numeric_limits<int16_t>::max() ? std::numeric_limits<int16_t>::max()
                                                   : static_cast<int16_t>(n);
}

// Ten significant digits without trailing zeros: 12.0 prints as "12", 0.25 as "0.25". The longest
// result is far shorter than the buffer.
std::string Number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

std::string Column(int16_t col, int role) {
    return "column " + std::to_string(col) + " (" + kColumnRole[role] + ")";
}

constexpr const char* kCsvAdvice =
    ", as in a spreadsheet's CSV file; separate them with blanks or tabs "
    "(save the sheet as tab-delimited text)";

// The hint for a line whose fields are separated by semicolons or commas
// (semicolons first: such files often write decimal commas); empty when
// the line holds neither.
std::string CsvHint(const std::string& line) {
    for (char sep : {';', ','}) {
        if (line.find(sep) != std::string::npos) {
            return std::string(": the fields are separated by ") + (sep == ',' ? "commas" : "semicolons") +
                   kCsvAdvice;
        }
    }
    return "";
}

// Digits, then groups of a comma and three digits, then an optional decimal
// part: a number written with thousands separators.
bool HasThousandsSeparators(const std::string& f) {
    // For "1,234" the first loop stops at i = 1, the group test accepts the digits at 2 to 4, and
    // i becomes 5, the length, so the answer is true.
    std::size_t i = 0;
    while (i < f.size() && IsDigit(f[i])) ++i;
    if (i == 0 || i > 3) return false;
    bool grouped = false;
    while (i < f.size() && f[i] == ',') {
        for (std::size_t k = 1; k <= 3; ++k) {
            // A group cut short fails here: in "2,5" the second digit would lie past the end.
            if (i + k >= f.size() || !IsDigit(f[i + k])) return false;
        }
        // Now i stands just past the group. A fourth digit, as in "1,2345", is neither a comma nor
        // a point, so the test of i against the length at the end rejects it.
        i += 4;
        grouped = true;
    }
    if (i < f.size() && f[i] == '.') {
        ++i;
        while (i < f.size() && IsDigit(f[i])) ++i;
    }
    // Requiring a group keeps plain numbers such as "123" from matching.
    return grouped && i == f.size();
}

// Why a field that had to be a number is not one, and what to write instead.
std::string NotANumber(const std::string& field, int16_t col, int role) {
    std::string s = Column(col, role) + " holds " + Quote(field) + ", which is not a number";
    if (field.find(';') != std::string::npos) {
        s += ": the fields are separated by semicolons";
        return s + kCsvAdvice;
    }
    const std::size_t comma = field.find(',');
    if (comma != std::string::npos) {
        if (HasThousandsSeparators(field)) {
            return s + ": write numbers without thousands separators (1234, not 1,234)";
        }
        const bool decimal_comma = comma > 0 && comma + 1 < field.size() &&
                                   field.find(',', comma + 1) == std::string::npos &&
                                   field.find_first_not_of("0123456789,") == std::string::npos;
        if (decimal_comma) return s + ": write a decimal point, not a decimal comma (2.5, not 2,5)";
        s += ": the fields are separated by commas";
        return s + kCsvAdvice;
    }
    char* end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    const bool whole = end != field.c_str() && *end == '\0';
    if (IsDecimal(field) && whole && !std::isfinite(v)) {
        return Column(col, role) + " holds " + Quote(field) + ", which is out of range";
    }
    if (whole && field.find_first_of("xX") != std::string::npos) {
        std::string hex = Column(col, role) + " holds " + Quote(field) + ", which is not a decimal number: " +
                          "numbers are read in decimal only";
        if (std::isfinite(v)) hex += " (write " + Number(v) + ", not " + field + ")";
        return hex;
    }
    if (whole && !std::isfinite(v)) return s + " (inf and nan are not read as numbers)";
    return s + " (a number must be the whole field)";
}

// The first empty cell of a line that holds tabs: nothing or blanks only
// before the first tab or between two tabs. Each cell is a column (an empty
// one too); a cell may hold several blank-separated fields. Empty cells after
// the last field (trailing tabs) count only where they are a column that is
// read (`largest`: the largest column read). Returns the empty cell's 1-based
// column, 0 when there is none; *why says where it lies.
std::size_t EmptyTabCell(const std::string& line, std::size_t largest, const char** why) {
    if (line.find('\t') == std::string::npos) return 0;
    struct Cell {
        std::size_t column;  // 1-based column of the cell's first field
        bool empty;
    };
    std::vector<Cell> cells;
    std::size_t columns = 0;  // columns before the current cell
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        const std::size_t stop = tab == std::string::npos ? line.size() : tab;
        std::size_t fields = 0;
        bool in_field = false;
        for (std::size_t i = start; i < stop; ++i) {
            const bool blank = line[i] == ' ';
            if (!blank && !in_field) ++fields;
            in_field = !blank;
        }
        cells.push_back({columns + 1, fields == 0});
        columns += fields == 0 ? 1 : fields;
        // Columns from 25 on are not read.
        if (tab == std::string::npos || columns > kMaxFields) break;
        start = tab + 1;
    }
    std::size_t last_written = 0;  // index + 1 of the last cell that holds a field
    for (std::size_t k = 0; k < cells.size(); ++k) {
        if (!cells[k].empty) last_written = k + 1;
    }
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const bool trailing = k + 1 > last_written;
        if (!cells[k].empty || (trailing && cells[k].column > largest)) continue;
        *why = k == 0 ? "the line begins with a tab" : trailing ? "the line ends with a tab" : "two tabs in a row";
        return cells[k].column;
    }
    return 0;
}

// What the reader knows while it goes through the file.
class Reader {
public:
    Reader(const std::string& file, const std::array<int16_t, 3>& cols, Diagnostics* diag)
        : file_(file), cols_(cols), diag_(diag) {}

    // Reads the lines of fp into `data`; false when the file is refused,
    // after Report() has said why.
    bool Read(std::FILE* fp, ScoreData* data);

    // Also meaningful after Read has failed: it then gives the score points accepted before the
    // refusal.
    int32_t count(int form) const { return count_[form]; }

    // Adds the errors found, in the order of their lines: the first
    // kShownFaults faulty lines, then how many more there are.
    void Report() const;

private:
    // Notes the first error of a line (a later one of the same line is
    // dropped); line 0: the file as a whole.
    void Fault(long line, std::string text);
    // One record: fields holds at least needed_ fields; false when the line
    // is faulty.
    bool Record(long line, const std::vector<std::string>& fields, ScoreData* data);
    bool Frequency(long line, const std::vector<std::string>& fields, int form, double* value);
    // A last line whose frequencies equal, in both forms, the sums of all the
    // lines above it.
    void CheckTotalRow(const ScoreData& data);
    // Notes how many fields the record holds and which of its columns still
    // count down by one from line 1.
    void NoteShape(long line, const std::vector<std::string>& fields, std::size_t record);
    // Warnings about a file that was read: records with different numbers of
    // fields, a column that counts down to 0 (the scores from the top down).
    void WarnAboutShape(std::size_t records) const;
    // The smallest line a later error may still be about.
    long LowestOpenLine(long current) const;

    const std::string& file_;
    std::array<int16_t, 3> cols_;
    Diagnostics* diag_;
    std::size_t needed_ = 0;  // fields a record must have
    int largest_role_ = 0;    // the column that asks for them
    int32_t count_[2] = {0, 0};
    long placeholder_line_[2] = {0, 0};  // first placeholder of each form's open run, 0: none
    std::string placeholder_[2];
    long first_blank_ = 0;              // first blank line after the last record, 0: none
    bool first_line_all_text_ = false;  // line 1 holds no numeric field at all
    long last_record_line_ = 0;
    bool last_record_ok_ = false;
    bool last_numeric_[2] = {false, false};  // the last record holds a number for the form
    bool all_frequencies_read_ = true;       // no line or frequency was skipped as faulty

    // Each record's number of fields (records with words after the columns
    // read left out) and, when it holds one, the first pair of fields that
    // reads as a number with a blank as thousands separator ("1 980").
    struct Shape {
        long line;
        std::size_t fields;
        std::string split;
    };
    std::vector<Shape> shapes_;
    // Columns whose value on line 1, less the record's index, is their value
    // on every record so far (a score column from the top down).
    std::array<bool, kMaxFields> counting_down_{};
    std::array<double, kMaxFields> first_value_{};

    std::map<long, std::string> shown_;  // the first kShownFaults faulty lines
    std::set<long> recent_;              // faulty lines at or after LowestOpenLine
    long faulty_lines_ = 0;
    long file_errors_ = 0;               // errors about the file as a whole
    std::string file_error_;
};

long Reader::LowestOpenLine(long current) const {
    long low = current;
    for (long at : {placeholder_line_[0], placeholder_line_[1], first_blank_}) {
        if (at != 0) low = std::min(low, at);
    }
    return low;
}

void Reader::Fault(long line, std::string text) {
    if (line == 0) {
        if (file_errors_++ == 0) file_error_ = std::move(text);
        return;
    }
    if (!recent_.insert(line).second) return;
    ++faulty_lines_;
    shown_.emplace(line, std::move(text));
    if (shown_.size() > kShownFaults) shown_.erase(std::prev(shown_.end()));
}

void Reader::Report() const {
    if (diag_ == nullptr) return;
    for (const auto& [line, text] : shown_) diag_->Error(file_, line, text);
    const long more = faulty_lines_ - static_cast<long>(shown_.size());
    if (more > 0) {
        diag_->Error(file_, 0,
                     std::to_string(more) + (more == 1 ? " more line is" : " more lines are") +
                         " faulty (only the first " + std::to_string(kShownFaults) + " are named)");
    }
    if (file_errors_ > 0) diag_->Error(file_, 0, file_error_);
}

bool Reader::Frequency(long line, const std::vector<std::string>& fields, int form, double* value) {
    const int16_t col = cols_[static_cast<std::size_t>(form)];
    const std::string& field = fields[static_cast<std::size_t>(col - 1)];
    *value = 0.0;
    if (!IsNumeric(field)) {
        // A placeholder never holds a comma or a semicolon: such a field is
        // a line of a spreadsheet's CSV file.
        if (field.find_first_of(",;") != std::string::npos) {
            Fault(line, Column(col, form) + " holds " + Quote(field) + ", which is not a number" +
                            CsvHint(field));
            all_frequencies_read_ = false;
            return false;
        }
        if (placeholder_line_[form] == 0) {
            placeholder_line_[form] = line;
            placeholder_[form] = field;
        }
        return true;
    }
    if (placeholder_line_[form] != 0) {
        const long at = placeholder_line_[form];
        std::string msg = "column " + std::to_string(col) + " holds " + Quote(placeholder_[form]) +
                          ", which is not a number";
        if (at == 1 && first_line_all_text_) {
            msg += "; a header line is not allowed (delete line 1)";
        } else {
            msg += ", but line " + std::to_string(line) + " has a number there: a placeholder " +
                   "may only follow " + kFormName[form] + "'s last score point (write 0 for a " +
                   "score that nobody had)";
        }
        Fault(at, std::move(msg));
        // The run of placeholders is reported; a later one is a new run.
        placeholder_line_[form] = 0;
        all_frequencies_read_ = false;
    }
    if (!ReadDecimal(field, value)) {
        Fault(line, NotANumber(field, col, form));
        *value = 0.0;
        all_frequencies_read_ = false;
        return false;
    }
    if (*value > kMaxFrequency) {
        Fault(line, Column(col, form) + " holds " + Quote(field) +
                        ", above the largest frequency accepted (1e12)");
        *value = 0.0;
        all_frequencies_read_ = false;
        return false;
    }
    ++count_[form];
    return true;
}
bool Reader::Record(long line, const std::vector<std::string>& fields, ScoreData* data) {
    if (line == 1) {
        first_line_all_text_ = true;
        for (const std::string& f : fields) {
            if (IsNumeric(f)) first_line_all_text_ = false;
        }
    }
    double x = 0.0, y = 0.0, scale = 0.0;
    // Both forms are looked at, so that a faulty Form X field does not hide
    // a fault of Form Y on the same line.
    const bool x_ok = Frequency(line, fields, 0, &x);
    const bool old_numeric = IsNumeric(fields[static_cast<std::size_t>(cols_[1] - 1)]);
    const bool y_ok = Frequency(line, fields, 1, &y);
    bool ok = x_ok && y_ok;
    if (old_numeric) {
        const std::string& field = fields[static_cast<std::size_t>(cols_[2] - 1)];
        if (!ReadDecimal(field, &scale)) {
            std::string text = NotANumber(field, cols_[2], 2);
            if (!IsNumeric(field) && field[0] != '-' && field[0] != '+' &&
                field.find_first_of(",;") == std::string::npos) {
                text = Column(cols_[2], 2) + " holds " + Quote(field) +
                       ", which is not a number: every score point of Form Y needs its scale score";
            }
            Fault(line, std::move(text));
            scale = 0.0;
            ok = false;
        }
    }
    data->pdist1.push_back(x);
    data->pdist2.push_back(y);
    data->equfunc.push_back(scale);
    last_record_line_ = line;
    last_numeric_[0] = IsNumeric(fields[static_cast<std::size_t>(cols_[0] - 1)]);
    last_numeric_[1] = old_numeric;
    return ok;
}

void Reader::CheckTotalRow(const ScoreData& data) {
    if (!all_frequencies_read_ || !last_record_ok_ || !last_numeric_[0] || !last_numeric_[1]) return;
    const std::vector<double>* freq[2] = {&data.pdist1, &data.pdist2};
    double last[2] = {0.0, 0.0};
    for (int form = 0; form < 2; ++form) {
        // The form's score points are its first count_ slots; the last of
        // them is the last record.
        // At least three lines above it: with fewer, equal sums are as
        // likely data as a total (and the file is too short to equate).
        const auto n = static_cast<std::size_t>(count_[form]);
        if (n < 4 || n != freq[form]->size()) return;
        double others = 0.0;
        for (std::size_t i = 0; i + 1 < n; ++i) others += (*freq[form])[i];
        last[form] = (*freq[form])[n - 1];
        if (!(last[form] > 0.0) || last[form] != others) return;
    }
    Fault(last_record_line_, "the line's frequencies, " + Number(last[0]) + " (Form X) and " + Number(last[1]) +
                                 " (Form Y), equal the sums of all the lines above it: it is a total "
                                 "row, not a raw score; delete it");
}

bool Reader::Read(std::FILE* fp, ScoreData* data) {
    needed_ = 0;
    for (int role = 0; role < 3; ++role) {
        const auto n = static_cast<std::size_t>(cols_[static_cast<std::size_t>(role)]);
        if (n > needed_) {
            needed_ = n;
            largest_role_ = role;
        }
    }
    std::string line;
    std::vector<std::string> fields;
    long lineno = 0;
    bool stopped = false;  // a fault that ends the reading at once
    bool beyond_limit = false;  // more records than a run takes: the reading ended there
    for (;;) {
        const LineRead got = ReadLineToLf(fp, line, kMaxLineBytes);
        if (got == LineRead::kEnd) break;
        ++lineno;
        // Faulty lines before every line a later error may name are done.
        recent_.erase(recent_.begin(), recent_.lower_bound(LowestOpenLine(lineno)));
        if (got == LineRead::kTooLong) {
            Fault(lineno, "the line is longer than 1 MiB (" + std::to_string(kMaxLineBytes) +
                              " bytes), far more than a line of scores: is this the data file?");
            stopped = true;
            break;
        }
        if (lineno == 1) StripByteOrderMark(line);
        if (line.find('\0') != std::string::npos) {
            Fault(lineno, "the line holds a NUL byte: the file is not plain text (saved as "
                          "UTF-16 \"Unicode\" text?); save it as plain text (ASCII or UTF-8)");
            stopped = true;
            break;
        }
        const std::size_t cr = line.find('\r');
        if (cr != std::string::npos) {
            if (line.find_first_not_of(" \t\r", cr) != std::string::npos) {
                Fault(lineno, "the line holds a carriage return (CR) before its end: lines "
                              "must end with LF or CR LF, not with CR alone; convert the "
                              "line ends");
                stopped = true;
                break;
            }
            line.resize(cr);
        }
        SplitFields(line, kMaxFields, fields);
        if (fields.empty()) {
            if (first_blank_ == 0) first_blank_ = lineno;
            continue;
        }
        if (first_blank_ != 0) {
            Fault(first_blank_, "the line is blank, but line " + std::to_string(lineno) +
                                    " holds a record: every line up to the last is one raw "
                                    "score, so a blank line would move the later scores; "
                                    "delete it");
            first_blank_ = 0;
        }
        const char* where = "";
        if (const std::size_t empty = EmptyTabCell(line, needed_, &where)) {
            std::string column = "column " + std::to_string(empty);
            for (int role = 0; role < 3; ++role) {
                if (static_cast<std::size_t>(cols_[static_cast<std::size_t>(role)]) == empty) {
                    column = Column(static_cast<int16_t>(empty), role);
                    break;
                }
            }
            Fault(lineno, column + " is empty (" + where + "): in a tab-separated line an empty "
                          "cell would move the later columns; write 0 for a score that nobody "
                          "had, or a placeholder such as * where a form has no score point");
            all_frequencies_read_ = false;
            continue;
        }
        if (fields.size() < needed_) {
            std::string text = std::to_string(fields.size()) +
                               (fields.size() == 1 ? " field" : " fields") + ", but " +
                               Column(static_cast<int16_t>(needed_), largest_role_) +
                               " is asked for";
            const std::string csv = CsvHint(line);
            if (!csv.empty()) {
                text += csv;
            } else {
                text += ": every line up to the last needs a field in each column read (a "
                        "placeholder such as * where a form has no score point)";
            }
            Fault(lineno, std::move(text));
            all_frequencies_read_ = false;
            continue;
        }
        NoteShape(lineno, fields, data->pdist1.size());
        last_record_ok_ = Record(lineno, fields, data);
        // One record more than a run takes decides the outcome: the rest of
        // a huge file (or an endless stream) is not read.
        if (data->pdist1.size() > static_cast<std::size_t>(kMaxScorePoints)) {
            beyond_limit = true;
            break;
        }
    }
    if (!stopped && std::ferror(fp)) {
        const int err = errno;
        Fault(0, std::string("cannot read the data file: ") + std::strerror(err));
        stopped = true;
    }
    if (!stopped && !beyond_limit) CheckTotalRow(*data);
    if (faulty_lines_ > 0 || file_errors_ > 0) {
        Report();
        return false;
    }
    if (beyond_limit) return true;
    if (data->pdist1.empty()) {
        Fault(0, lineno == 0 ? "the data file is empty" : "the data file holds only blank lines");
        Report();
        return false;
    }
    for (int form = 0; form < 2; ++form) {
        const std::string& p = placeholder_[form];
        double v = 0.0;
        if (placeholder_line_[form] != 0 && (p[0] == '-' || p[0] == '+') && ReadDecimal(p, &v)) {
            if (diag_ != nullptr) {
                diag_->Warning(file_, placeholder_line_[form],
                               "column " + std::to_string(cols_[static_cast<std::size_t>(form)]) +
                                   " holds " + Quote(p) + ", which is read as a placeholder: " +
                                   kFormName[form] + "'s score points end before this line " +
                                   "(a frequency is written without a sign)");
            }
        }
    }
    WarnAboutShape(data->pdist1.size());
    return true;
}

// Digits only, at most `most` of them (at least one).
bool AllDigits(const std::string& f, std::size_t least, std::size_t most) {
    return f.size() >= least && f.size() <= most && f.find_first_not_of("0123456789") == std::string::npos;
}

void Reader::NoteShape(long line, const std::vector<std::string>& fields, std::size_t record) {
    // A line with words after the columns read (a note, a '#' comment) is
    // not compared: its number of fields says nothing of its columns.
    bool note = false;
    for (std::size_t i = needed_; i < fields.size() && !note; ++i) {
        const auto c = static_cast<unsigned char>(fields[i][0]);
        note = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '#' || c >= 0x80;
    }
    Shape shape{line, fields.size(), ""};
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        if (AllDigits(fields[i], 1, 3) && fields[i][0] != '0' && AllDigits(fields[i + 1], 3, 3)) {
            shape.split = fields[i] + " " + fields[i + 1];
            break;
        }
    }
    if (!note) shapes_.push_back(std::move(shape));
    const double index = static_cast<double>(record);
    for (std::size_t c = 0; c < kMaxFields; ++c) {
        double v = 0.0;
        const bool number = c < fields.size() && ReadDecimal(fields[c], &v);
        if (record == 0) {
            counting_down_[c] = number;
            first_value_[c] = v;
        } else if (counting_down_[c] && !(number && v == first_value_[c] - index)) {
            counting_down_[c] = false;
        }
    }
}

void Reader::WarnAboutShape(std::size_t records) const {
    if (diag_ == nullptr || records == 0) return;
    // A number split by a blank only adds fields: the records with the
    // fewest fields are taken to hold the columns as meant.
    const Shape* fewest = shapes_.empty() ? nullptr : &shapes_.front();
    for (const Shape& s : shapes_) {
        if (s.fields < fewest->fields) fewest = &s;
    }
    const Shape* first_more = nullptr;
    std::size_t more = 0;
    for (const Shape& s : shapes_) {
        if (s.fields == fewest->fields) continue;
        if (first_more == nullptr) first_more = &s;
        ++more;
    }
    if (first_more != nullptr) {
        const Shape& s = *first_more;
        std::string text = "the line has " + std::to_string(s.fields) + " fields, but line " +
                           std::to_string(fewest->line) + " has " + std::to_string(fewest->fields) + " (" +
                           std::to_string(more) + (more == 1 ? " line has" : " lines have") + " more than " +
                           std::to_string(fewest->fields) +
                           "), so its columns may not be those of the other lines: ";
        if (!s.split.empty()) {
            std::string joined = s.split;
            joined.erase(joined.find(' '), 1);
            text += Quote(s.split) +
                    " looks like one number written with a blank as thousands separator; write numbers "
                    "without thousands separators (" + joined + ", not " + s.split + ")";
        } else {
            text += "a number written with a blank as thousands separator (1 980) is two fields; write "
                    "numbers without thousands separators, and one field for each column";
        }
        diag_->Warning(file_, s.line, std::move(text));
    }
    // A column reading n, n - 1, ..., 0 holds the raw scores from the top down.
    constexpr std::size_t kLeastPoints = 4;
    for (std::size_t c = 0; c < kMaxFields && records >= kLeastPoints; ++c) {
        if (!counting_down_[c] || first_value_[c] != static_cast<double>(records - 1)) continue;
        std::string text = "column " + std::to_string(c + 1) + " counts down from " + Number(first_value_[c]) +
                           " on line 1 to 0 on line " + std::to_string(last_record_line_) +
                           ", like raw scores from the top score down, but the lines are read from score 0 "
                           "upward (line 1 is raw score 0): if the lines run from the top score down, "
                           "reverse their order";
        for (int role = 0; role < 3; ++role) {
            if (static_cast<std::size_t>(cols_[static_cast<std::size_t>(role)]) == c + 1) {
                text += std::string(" (the column is read as the ") + kColumnRole[role] + ")";
            }
        }
        diag_->Warning(file_, 1, std::move(text));
        break;
    }
}

// The folder in which a relative name is looked for.
std::string FolderOf(const std::string& name) {
    std::error_code ec;
    // The error_code form reports failure through ec instead of throwing, and a general phrase
    // then takes the folder's place. For "../a.txt" in /home/x the normalized path is /home/a.txt,
    // so the folder shown is "/home".
    const std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(name), ec);
    if (ec) return "the working directory";
    return "\"" + abs.lexically_normal().parent_path().string() + "\"";
}

}  // namespace

int32_t read_dist(const std::string& inputFile, const std::array<int16_t, 3>& cols,
                  int16_t* ncat1, int16_t* ncat2, ScoreData* data,
                  Diagnostics* diag, InputSource& source) {
    *ncat1 = 0;
    *ncat2 = 0;
    data->pdist1.clear();
    data->pdist2.clear();
    data->equfunc.clear();
    auto fail = [&](long line, std::string text) {
        if (diag != nullptr) diag->Error(inputFile, line, std::move(text));
    };
    for (int16_t col : cols) {
        if (col >= kColumnLimit) {
            fail(0, "column " + std::to_string(col) +
                        " is asked for (Columns line), but column numbers must be below 25");
            return -2;
        }
    }
    for (int16_t col : cols) {
        if (col < 1) {
            fail(0, "column " + std::to_string(col) +
                        " is asked for (Columns line), but columns are counted from 1");
            return 0;
        }
    }
    if (inputFile.empty()) {
        if (diag != nullptr) {
            diag->Error("", 0, "no data file is named: the control file needs a line \"Input FILE\"");
        }
        return -1;
    }
    if (inputFile.find('\0') != std::string::npos) {
        fail(0, "cannot open the data file: its name holds a NUL byte");
        return -1;
    }
    errno = 0;
    const InputFile fp = source.Open(inputFile);
    if (!fp) {
        const int err = errno;
        fail(0, std::string("cannot open the data file: ") +
                    (err != 0 ? std::strerror(err) : "reason unknown") + " (looked for in " +
                    FolderOf(inputFile) + "; a name is taken relative to the working directory)");
        return -1;
    }

    Reader reader(inputFile, cols, diag);
    // Memory that cannot be had is thrown on: the run fails with code 5.
    const bool valid = reader.Read(fp.get(), data);
    *ncat1 = Saturate16(reader.count(0));
    *ncat2 = Saturate16(reader.count(1));
    if (!valid) {
        std::vector<double>().swap(data->pdist1);
        std::vector<double>().swap(data->pdist2);
        std::vector<double>().swap(data->equfunc);
        return 0;
    }
    return static_cast<int32_t>(data->pdist1.size());
}

namespace {

// Frequencies with fractions whose sum is 100 within the rounding of their
// decimals: the fewest decimals d (at most 6) that write every one, each
// value off by at most half a unit of the d-th decimal, so the sum by at
// most n times that (two-decimal percentages of 41 score points: 0.205).
bool LooksLikePercentages(const std::vector<double>& f, std::size_t n, double sum) {
    int decimals = 0;
    double scale = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        for (;;) {
            const double v = f[i] * scale;
            if (std::fabs(v - std::round(v)) <= 1e-9 * std::max(1.0, std::fabs(v)) || decimals == 6) break;
            ++decimals;
            scale *= 10.0;
        }
    }
    if (decimals == 0) return false;
    const double tolerance = 0.5 / scale * static_cast<double>(n) + 1e-9;
    return std::fabs(sum - 100.0) <= tolerance;
}

}  // namespace

void CheckScoreData(const ScoreData& data, int ncat1, int ncat2,
                    const std::array<int16_t, 3>& cols, const std::array<double, 3>& scaleprop,
                    bool scale_given, const std::string& inputFile, Diagnostics* diag) {
    if (diag == nullptr) return;
    if (!scale_given) {
        diag->Warning("", 0, "the control file has no Scale line: the scale from 1 to 36 by 1 is "
                             "used (a line such as \"Scale 1 36 1\" sets it)");
    }
    const std::vector<double>* freq[2] = {&data.pdist1, &data.pdist2};
    const int ncat[2] = {ncat1, ncat2};
    for (int form = 0; form < 2; ++form) {
        const auto n = std::min(static_cast<std::size_t>(std::max(ncat[form], 0)), freq[form]->size());
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += (*freq[form])[i];
        // Proportions may add up to a little more than 1 by rounding.
        if (n > 0 && sum <= 1.0 + 1e-9) {
            diag->Warning(inputFile, 0,
                          std::string("the ") + kFormName[form] + " frequencies (column " +
                              std::to_string(cols[static_cast<std::size_t>(form)]) + ") add up to " +
                              Number(sum) + ": they look like proportions, but the smoothing " +
                              "needs counts of examinees; give the frequencies");
        } else if (n > 0 && LooksLikePercentages(*freq[form], n, sum)) {
            diag->Warning(inputFile, 0,
                          std::string("the ") + kFormName[form] + " frequencies (column " +
                              std::to_string(cols[static_cast<std::size_t>(form)]) + ") have fractions and add " +
                              "up to " + Number(sum) + ": they look like percentages, but the smoothing and " +
                              "the standard errors need counts of examinees; give the frequencies");
        }
    }
    // Frequencies that never decrease, in both forms, from a smaller first
    // to a larger last value are what running totals look like.
    bool rising[2] = {false, false};
    for (int form = 0; form < 2; ++form) {
        const auto n = std::min(static_cast<std::size_t>(std::max(ncat[form], 0)), freq[form]->size());
        const std::vector<double>& f = *freq[form];
        rising[form] = n >= 4 && f[n - 1] > f[0];
        for (std::size_t i = 1; rising[form] && i < n; ++i) rising[form] = f[i] >= f[i - 1];
    }
    if (rising[0] && rising[1]) {
        std::string range[2];
        for (int form = 0; form < 2; ++form) {
            const auto n = static_cast<std::size_t>(ncat[form]);
            range[form] = std::string(kFormName[form]) + ", column " +
                          std::to_string(cols[static_cast<std::size_t>(form)]) + ": from " +
                          Number((*freq[form])[0]) + " to " + Number((*freq[form])[n - 1]);
        }
        diag->Warning(inputFile, 0,
                      "the frequencies of both forms never decrease (" + range[0] + "; " + range[1] +
                          "): they look like cumulative frequencies, but each line needs the number of "
                          "examinees with its score; give the frequencies");
    }
    for (int form = 0; form < 2; ++form) {
        const auto n = std::min(static_cast<std::size_t>(std::max(ncat[form], 0)), freq[form]->size());
        if (n < 3) continue;
        double others = 0.0;
        for (std::size_t i = 0; i + 1 < n; ++i) others += (*freq[form])[i];
        const double last = (*freq[form])[n - 1];
        if (last > 0.0 && last == others) {
            diag->Warning(inputFile, static_cast<long>(n),
                          std::string("the last ") + kFormName[form] + " frequency, " + Number(last) +
                              ", equals the sum of the others: if the line is a total row, delete it");
        }
    }
    const auto n2 = std::min(static_cast<std::size_t>(std::max(ncat2, 0)), data.equfunc.size());
    for (std::size_t i = 1; i < n2; ++i) {
        if (data.equfunc[i] < data.equfunc[i - 1]) {
            diag->Warning(inputFile, static_cast<long>(i) + 1,
                          "the scale score " + Number(data.equfunc[i]) + " (column " +
                              std::to_string(cols[2]) + ") is below the " +
                              Number(data.equfunc[i - 1]) + " of line " + std::to_string(i) +
                              ": a scale column should not decrease as the raw score rises");
            break;
        }
    }
    for (std::size_t i = 0; i < n2; ++i) {
        const double v = data.equfunc[i];
        if (v < scaleprop[0] || v > scaleprop[1]) {
            diag->Warning(inputFile, static_cast<long>(i) + 1,
                          "the scale score " + Number(v) + " lies outside " +
                              (scale_given ? "the Scale line's " : "the default scale's ") +
                              Number(scaleprop[0]) + " to " + Number(scaleprop[1]) +
                              ": the rounded scale scores are held to that range");
            break;
        }
    }
    const auto n1 = std::min(static_cast<std::size_t>(std::max(ncat1, 0)), data.pdist1.size());
    bool score_column = cols == std::array<int16_t, 3>{1, 2, 3} && n1 >= 3;
    for (std::size_t i = 0; score_column && i < n1; ++i) {
        if (data.pdist1[i] != static_cast<double>(i)) score_column = false;
    }
    if (score_column) {
        diag->Warning(inputFile, 0,
                      "column 1 reads 0, 1, 2, ... like raw scores, but it is read as the Form X "
                      "frequencies; if it holds the scores, add the line \"Columns 2 3 4\" to the "
                      "control file");
    }
}

// Reports at most one error: Form X comes before Form Y, and within a form the number of score
// points comes before the sum. Nothing is added when both forms pass.
void DiagnoseTooFewEntries(int ncat1, int ncat2, double sum1, double sum2,
                           const std::array<int16_t, 3>& cols, const std::string& inputFile,
                           Diagnostics* diag) {
    if (diag == nullptr) return;
    const int ncat[2] = {ncat1, ncat2};
    const double sum[2] = {sum1, sum2};
    for (int form = 0; form < 2; ++form) {
        const std::string column = " (column " + std::to_string(cols[static_cast<std::size_t>(form)]) + ")";
        if (ncat[form] <= 3) {
            diag->Error(inputFile, 0,
                        std::string(kFormName[form]) + " has " + std::to_string(ncat[form]) +
                            (ncat[form] == 1 ? " score point" : " score points") + column +
                            ", but a form needs at least 4");
            return;
        }
        // Written as a negation so that a NaN sum is reported too.
        if (!(sum[form] > 0.0)) {
            diag->Error(inputFile, 0,
                        std::string("the ") + kFormName[form] + " frequencies" + column +
                            " add up to 0: a form needs examinees");
            return;
        }
    }
}

}  // namespace moldanix
