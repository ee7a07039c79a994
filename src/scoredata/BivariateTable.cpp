// The reader of a bivariate table of form and anchor scores.
#include "scoredata/BivariateTable.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "text/FileUtil.h"
#include "text/Quote.h"

namespace moldanix {

namespace {

// Fields beyond this many are not kept (a line must have exactly three).
constexpr std::size_t kMaxFields = 8;

// Unlike the C library's isdigit, this ignores the locale and is defined for negative char values,
// which bytes of UTF-8 text can have.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole number written with digits only, at most `limit`; a longer run of
// digits is out of range (returned as limit + 1).
bool ScanScore(const std::string& field, int limit, int* value) {
    // Without this an empty field would pass through the loop untouched and be read as the score
    // 0.
    if (field.empty()) return false;
    long v = 0;
    for (char c : field) {
        if (!IsDigit(c)) return false;
        // Accumulation stops once v exceeds the limit, so v stays at or below limit * 10 + 9 and
        // cannot overflow however long the field is. With limit 40, "412" goes 4, 41, then keeps
        // 41, which is reported as limit + 1. Leading zeros do no harm: "007" is 7.
        if (v <= limit) v = v * 10 + (c - '0');
    }
    *value = v > limit ? limit + 1 : static_cast<int>(v);
    return true;
}

// Digits with an optional point and fraction (at least one digit in all),
// then an optional exponent: the only spellings of a count.
bool IsDecimalNumber(const std::string& f) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < f.size() && IsDigit(f[i])) ++i, ++digits;
    if (i < f.size() && f[i] == '.') {
        ++i;
        while (i < f.size() && IsDigit(f[i])) ++i, ++digits;
    }
    // Digits are counted on both sides of the point together, so "5." and ".5" pass, while "." or
    // "e3" is refused here.
    if (digits == 0) return false;
    if (i < f.size() && (f[i] == 'e' || f[i] == 'E')) {
        ++i;
        if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < f.size() && IsDigit(f[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    // Leftover characters make the field invalid, so "12x" is refused rather than read as 12.
    return i == f.size();
}

// Holds the limits and the error sink for one pass over one file. Read() drives the pass, and
// Score() and Count() check single fields. The first fault ends the pass, so a refused file yields
// one error.
class Reader {
public:
    Reader(const std::string& file, int k_form, int k_anchor, bool internal, Diagnostics* diag)
        : file_(file), k_form_(k_form), k_anchor_(k_anchor), internal_(internal), diag_(diag) {}

    bool Read(std::FILE* fp, BivariateTable* table);

private:
    bool Fail(long line, std::string text) {
        if (diag_ != nullptr) diag_->Error(file_, line, std::move(text));
        return false;
    }
    bool Score(long line, const std::string& field, int limit, const char* what, int* value);
    bool Count(long line, const std::string& field, double* value);

    // Kept by reference, so the string must outlive the reader; in ReadBivariateTable it is the
    // caller's argument.
    const std::string& file_;
    int k_form_;
    int k_anchor_;
    bool internal_;
    Diagnostics* diag_;
};

// Separates three faults that ScanScore tells apart only in part: a false return means the
// spelling is wrong, while a true return with a value above the limit means the number is too
// large.
bool Reader::Score(long line, const std::string& field, int limit, const char* what, int* value) {
    const std::string range = std::string(what) + " score (0 to " + std::to_string(limit) + ")";
    if (!ScanScore(field, limit, value)) {
        // "-3" is told that it is below 0; "-" alone or "-3.5" falls through to the general
        // message about spelling.
        if (field[0] == '-' && field.size() > 1 &&
            field.find_first_not_of("0123456789", 1) == std::string::npos) {
            return Fail(line, "the " + range + " is " + Quote(field) + ", below 0");
        }
        return Fail(line, "the " + range + " is " + Quote(field) +
                              ", which is not a whole number written with digits");
    }
    if (*value > limit) {
        return Fail(line, "the " + range + " is " + Quote(field) + ", out of range");
    }
    return true;
}

// The tests run from the most specific message to the most general, because IsDecimalNumber
// accepts neither a sign nor hexadecimal digits and would call both simply not a number. *value is
// written only on success.
bool Reader::Count(long line, const std::string& field, double* value) {
    // The sign alone decides, so "-0" is refused too.
    if (field[0] == '-' && IsDecimalNumber(field.substr(1))) {
        return Fail(line, "the count " + Quote(field) + " is negative: a count is 0 or more");
    }
    const bool hex = field.find_first_of("xX") != std::string::npos &&
                     field.find_first_not_of("0123456789abcdefABCDEFxX.+-pP") == std::string::npos;
    if (hex) {
        return Fail(line, "the count " + Quote(field) +
                              " is written in hexadecimal: write counts as decimal numbers");
    }
    if (!IsDecimalNumber(field)) {
        return Fail(line, "the count " + Quote(field) +
                              " is not a number: write a decimal number such as 12 or 12.5");
    }
    // The spelling has already been accepted here, so a failed conversion is reported as a matter
    // of range.
    double v = 0.0;
    if (!ScanWholeDouble(field, &v)) {
        return Fail(line, "the count " + Quote(field) + " is out of range");
    }
    // The limit itself is accepted: "1e12" passes.
    if (v > kBivariateMaxCount) {
        return Fail(line, "the count " + Quote(field) +
                              " is above the largest count accepted (1e12)");
    }
    *value = v;
    return true;
}

// Fills the table while it reads, so after a false return the table may hold part of the file;
// ReadBivariateTable then resets it. The score ranges must have been checked beforehand, since
// they size the vectors.
bool Reader::Read(std::FILE* fp, BivariateTable* table) {
    // Both ranges include 0, hence the + 1: a form of 40 and an anchor of 12 give 41 * 13 = 533
    // cells, and the last one, Index(40, 12), is 40 * 13 + 12 = 532.
    const std::size_t cells =
        (static_cast<std::size_t>(k_form_) + 1) * (static_cast<std::size_t>(k_anchor_) + 1);
    // The ranges must be set before the first call of Index(), which takes its row length from
    // k_anchor.
    table->k_form = k_form_;
    table->k_anchor = k_anchor_;
    table->counts.assign(cells, 0.0);
    // The line that listed each cell, 0: not listed.
    std::vector<long> listed(cells, 0);

    std::string line;
    std::vector<std::string> fields;
    long lineno = 0;
    long records = 0;
    // Lines of any length, up to each LF.
    while (ReadLineToLf(fp, line, std::string::npos) == LineRead::kLine) {
        ++lineno;
        // This comes before the split because the mark would otherwise stick to the first field
        // and make it no number.
        if (lineno == 1) StripByteOrderMark(line);
        if (line.find('\0') != std::string::npos) {
            return Fail(lineno, "the line holds a NUL byte: the file is not plain text (saved as "
                                "UTF-16 \"Unicode\" text?); save it as plain text (ASCII or UTF-8)");
        }
        // Looks at the first CR. Only blanks, tabs and further CRs may follow it, so "3 2 5" with
        // CR CR at its end is accepted and cut at the first, while a CR with another record behind
        // it is refused.
        const std::size_t cr = line.find('\r');
        if (cr != std::string::npos) {
            if (line.find_first_not_of(" \t\r", cr) != std::string::npos) {
                return Fail(lineno, "the line holds a carriage return (CR) before its end: lines "
                                    "must end with LF or CR LF, not with CR alone; convert the "
                                    "line ends");
            }
            line.resize(cr);
        }
        SplitFields(line, kMaxFields, fields);
        // The line was already counted, so line numbers in messages match the file even after
        // blank lines.
        if (fields.empty()) continue;
        if (fields.size() != 3) {
            // The splitter keeps at most kMaxFields fields, so a count of 8 can only be stated as
            // "8 fields or more".
            std::string text = "the line holds " + std::to_string(fields.size()) +
                               (fields.size() == 1 ? " field" : " fields") +
                               (fields.size() >= kMaxFields ? " or more" : "") +
                               ", but a cell is three: form score, anchor score, count";
            bool numbers = true;
            for (const std::string& f : fields) numbers = numbers && IsDecimalNumber(f);
            // Searches the whole line, since "3,2,5" arrives as a single field. With three fields
            // or more, the separators are evidently not the trouble.
            if (fields.size() < 3 && line.find_first_of(",;") != std::string::npos) {
                text += " (separate the fields with blanks or tabs, not commas or semicolons)";
            } else if (fields.size() == 2 && numbers) {
                text += " (one line per examinee? list each cell once with its number of examinees)";
            } else if (fields.size() > 3 && numbers) {
                text += " (a table with a column per anchor score? list one cell per line instead)";
            }
            return Fail(lineno, std::move(text));
        }
        // A heading is suspected only before the first record and only when none of the three
        // fields is a number. The test for '-' lets a line such as "-1 -2 -3" go on to Score(),
        // which says that the score is below 0.
        if (records == 0 && !IsDecimalNumber(fields[0]) && !IsDecimalNumber(fields[1]) &&
            !IsDecimalNumber(fields[2]) && fields[0][0] != '-') {
            return Fail(lineno, "the line holds " + Quote(fields[0]) + " " + Quote(fields[1]) + " " +
                                    Quote(fields[2]) + ", not a cell: a heading line is not allowed (delete line " +
                                    std::to_string(lineno) + ")");
        }
        int s = 0;
        int v = 0;
        double count = 0.0;
        if (!Score(lineno, fields[0], k_form_, "form", &s)) return false;
        if (!Score(lineno, fields[1], k_anchor_, "anchor", &v)) return false;
        if (!Count(lineno, fields[2], &count)) return false;
        // Both scores are known to be in range here, which keeps the index inside counts and
        // listed.
        const std::size_t at = table->Index(s, v);
        // Compares line numbers rather than counts, so a cell first listed with count 0 is still
        // recognized when it comes again.
        if (listed[at] != 0) {
            return Fail(lineno, "the cell " + std::to_string(s) + " " + std::to_string(v) +
                                    " is listed twice (first on line " +
                                    std::to_string(listed[at]) + "); list each cell once");
        }
        listed[at] = lineno;
        // Anchor items are part of the form, so s - v is the score on the other items. With a form
        // of 40 and an anchor of 12 there are 28 others: s = 30, v = 2 leaves 28 and is possible,
        // v = 1 leaves 29 and is not. Such a cell may be listed with count 0.
        if (internal_ && count != 0.0 && (v > s || s - v > k_form_ - k_anchor_)) {
            return Fail(lineno, "the cell " + std::to_string(s) + " " + std::to_string(v) +
                                    " cannot occur with an internal anchor (the anchor score " +
                                    (v > s ? "exceeds the form score"
                                           : "leaves more than the form's " +
                                                 std::to_string(k_form_ - k_anchor_) +
                                                 " other items") +
                                    "), but its count is " + Quote(fields[2]) + ": it must be 0");
        }
        table->counts[at] = count;
        ++records;
    }
    // The loop ends alike at the end of the file and on a read error; without this test a file cut
    // short would pass as complete. errno is saved first because building the message may change
    // it.
    if (std::ferror(fp)) {
        const int err = errno;
        return Fail(0, std::string("cannot read the file: ") + std::strerror(err));
    }
    // Tested before the total, so that a file without cells gets its own message instead of a sum
    // of 0.
    if (records == 0) {
        return Fail(0, lineno == 0 ? "the file is empty: list the cells as lines \"s v count\""
                                   : "the file holds only blank lines: list the cells as lines "
                                     "\"s v count\"");
    }
    const double total = table->Total();
    if (!(total > 0.0)) return Fail(0, "the counts add up to 0: a group needs examinees");
    if (!std::isfinite(total)) return Fail(0, "the counts add up to more than can be held");
    return true;
}

}  // namespace

double BivariateTable::Total() const {
    double sum = 0.0;
    for (double c : counts) sum += c;
    return sum;
}

// Checks the arguments, then the name, then opens the file and hands it to Reader. The table is
// emptied at the start and again on each failure after reading has begun, so the caller never sees
// a partial one.
BivariateReadStatus ReadBivariateTable(const std::string& file, int k_form, int k_anchor,
                                       bool internal_anchor, BivariateTable* table,
                                       Diagnostics* diag, InputSource& source) {
    *table = BivariateTable{};
    auto fail = [&](std::string text) {
        if (diag != nullptr) diag->Error(file, 0, std::move(text));
    };
    // Must come before the size checks: with both scores bounded, adding 1 and multiplying cannot
    // overflow.
    if (k_form < 1 || k_anchor < 1 || k_form > kBivariateMaxScore ||
        k_anchor > kBivariateMaxScore) {
        fail("the highest form and anchor scores must be 1 to " +
             std::to_string(kBivariateMaxScore) + ", not " + std::to_string(k_form) + " and " +
             std::to_string(k_anchor));
        return BivariateReadStatus::kInvalidArguments;
    }
    // The bound is inclusive: 1999 by 1999 gives 2000 * 2000 = 4,000,000 cells and passes, while
    // 2000 by 2000 gives 4,004,001 and is refused.
    if ((static_cast<std::size_t>(k_form) + 1) * (static_cast<std::size_t>(k_anchor) + 1) >
        kBivariateMaxCells) {
        fail("a table of " + std::to_string(k_form + 1) + " by " + std::to_string(k_anchor + 1) +
             " cells is larger than the " + std::to_string(kBivariateMaxCells) + " accepted");
        return BivariateReadStatus::kInvalidArguments;
    }
    // Reader relies on this, as it takes k_form - k_anchor for the number of items outside the
    // anchor.
    if (internal_anchor && k_anchor > k_form) {
        fail("an internal anchor's highest score (" + std::to_string(k_anchor) +
             ") cannot exceed the form's (" + std::to_string(k_form) + ")");
        return BivariateReadStatus::kInvalidArguments;
    }
    // A name handed on as a C string would end at the NUL and could name a different file.
    if (file.empty() || file.find('\0') != std::string::npos) {
        fail(file.empty() ? "no file is named" : "cannot open the file: its name holds a NUL byte");
        return BivariateReadStatus::kCannotOpen;
    }
    // Cleared so that a stale value from an earlier call is not reported as the reason; if it is
    // still 0 after a failed open, the reason is given as unknown.
    errno = 0;
    const InputFile fp = source.Open(file);
    if (!fp) {
        const int err = errno;
        fail(std::string("cannot open the file: ") +
             (err != 0 ? std::strerror(err) : "reason unknown") +
             " (a name is taken relative to the working directory)");
        return BivariateReadStatus::kCannotOpen;
    }
    Reader reader(file, k_form, k_anchor, internal_anchor, diag);
    bool valid = false;
    // Lines have no length limit and the table can be large, so both failed allocations and
    // lengths beyond what a container can hold are turned into a status here.
    try {
        valid = reader.Read(fp.get(), table);
    } catch (const std::bad_alloc&) {
        *table = BivariateTable{};
        fail("not enough memory to read the file");
        return BivariateReadStatus::kNoMemory;
    } catch (const std::length_error&) {
        *table = BivariateTable{};
        fail("not enough memory to read the file");
        return BivariateReadStatus::kNoMemory;
    }
    // Reader has already reported the fault, so no second error is added.
    if (!valid) {
        *table = BivariateTable{};
        return BivariateReadStatus::kInvalid;
    }
    return BivariateReadStatus::kOk;
}

const char* Describe(BivariateReadStatus status) {
    switch (status) {
        case BivariateReadStatus::kOk: return "ok";
        case BivariateReadStatus::kCannotOpen: return "the file cannot be opened";
        case BivariateReadStatus::kInvalid: return "the file breaks a rule of the table";
        case BivariateReadStatus::kInvalidArguments: return "the score ranges cannot hold a table";
        case BivariateReadStatus::kNoMemory: return "memory for the table could not be obtained";
    }
    // Reached only by a value that is none of the enumerators, for instance one made by a cast.
    return "unknown status";
}

}  // namespace moldanix
