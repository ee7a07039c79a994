// The control-file reader: keyword lines selected by their first letter(s)
// and checked by their first three.
#include "control/ReadControlFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "control/MethodNames.h"
#include "text/FileUtil.h"
#include "text/Quote.h"

namespace moldanix {

namespace {

// Fields kept of a control line: the keyword and at most 19 values.
constexpr std::size_t kMaxFields = 20;
// The longest control line read; a longer one is refused at once, unread.
constexpr std::size_t kMaxLineChars = std::size_t{1} << 20;
// A keyword of this many letters or more must begin with as many letters of its entry's name.
constexpr std::size_t kCheckedLetters = 3;

constexpr const char* kKeywordList =
    " (keywords: Anchor, Bivariate, Columns, Degrees, Input, Limit, Methods, New, Old, Output, Postsmoothing, "
    "Rawscale, Scale, Weight, Xgroup, Ygroup)";

// Changes a to z alone, whatever the locale, so the bytes of a UTF-8 letter pass through as they
// are.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first `n` characters of `text`, a UTF-8 sequence counted as one.
std::string FirstChars(const std::string& text, int n) {
    std::size_t end = 0;
    for (int k = 0; k < n && end < text.size(); ++k) {
        // Takes the lead byte, then the continuation bytes (10xxxxxx) after it. With n = 1, a text
        // starting with the bytes C3 A9 gives both of them, not half a letter.
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

// The documented keywords; an entry is selected by its first letter, and
// the two O entries by their first two.
enum class Entry {
    kNone, kColumns, kDegrees, kInput, kLimit, kNew, kOld, kOutput, kPost, kScale, kMethods,
    kXgroup, kYgroup, kAnchor, kWeight, kBivariate, kRawscale,
};
constexpr std::size_t kEntries = 17;

struct KeywordDef {
    Entry entry;
    const char* word;
};

constexpr KeywordDef kKeywords[] = {
    {Entry::kColumns, "Columns"}, {Entry::kDegrees, "Degrees"}, {Entry::kInput, "Input"},
    {Entry::kLimit, "Limit"},     {Entry::kNew, "New"},         {Entry::kOld, "Old"},
    {Entry::kOutput, "Output"},   {Entry::kPost, "Postsmoothing"}, {Entry::kScale, "Scale"},
    {Entry::kMethods, "Methods"}, {Entry::kXgroup, "Xgroup"},     {Entry::kYgroup, "Ygroup"},
    {Entry::kAnchor, "Anchor"},   {Entry::kWeight, "Weight"},   {Entry::kBivariate, "Bivariate"},
    {Entry::kRawscale, "Rawscale"},
};

// The keywords that belong to one design: the random-groups run's data
// lines and the common-item run's lines.
bool IsRandomGroupsEntry(Entry e) {
    return e == Entry::kInput || e == Entry::kColumns || e == Entry::kNew || e == Entry::kOld ||
           e == Entry::kDegrees;
}
bool IsNeatEntry(Entry e) {
    return e == Entry::kXgroup || e == Entry::kYgroup || e == Entry::kAnchor || e == Entry::kWeight ||
           e == Entry::kBivariate || e == Entry::kRawscale;
}

const char* WordOf(Entry e) {
    for (const KeywordDef& k : kKeywords) {
        if (k.entry == e) return k.word;
    }
    return "";
}

Entry Select(const std::string& keyword) {
    switch (UpperAscii(keyword[0])) {
        case 'C': return Entry::kColumns;
        case 'D': return Entry::kDegrees;
        case 'I': return Entry::kInput;
        case 'L': return Entry::kLimit;
        case 'M': return Entry::kMethods;
        case 'N': return Entry::kNew;
        case 'P': return Entry::kPost;
        case 'S': return Entry::kScale;
        case 'X': return Entry::kXgroup;
        case 'Y': return Entry::kYgroup;
        case 'A': return Entry::kAnchor;
        case 'W': return Entry::kWeight;
        case 'B': return Entry::kBivariate;
        case 'R': return Entry::kRawscale;
        case 'O':
            if (keyword.size() < 2) return Entry::kNone;
            if (UpperAscii(keyword[1]) == 'L') return Entry::kOld;
            if (UpperAscii(keyword[1]) == 'U') return Entry::kOutput;
            return Entry::kNone;
        default: return Entry::kNone;
    }
}

// True when `keyword` is the beginning of `word`, letter case aside.
bool BeginsWord(const std::string& keyword, const char* word) {
    const std::size_t n = std::strlen(word);
    // A keyword longer than the word cannot be its beginning; this also keeps word[i] within the
    // string. "post" passes for "Postsmoothing", "Newer" fails for "New".
    if (keyword.size() > n) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        if (UpperAscii(keyword[i]) != UpperAscii(word[i])) return false;
    }
    return true;
}

// One control line being carried out: where it is, and where its messages go.
struct Line {
    const std::vector<std::string>& fields;  // keyword first; values end before a '#' field
    std::string_view rest;                   // the text after the keyword, for a file name
    std::size_t given;                       // values before any comment, also beyond those kept
    Entry entry;
    const std::string& file;
    long number;
    Diagnostics* diag;

    // Needs at least the keyword in fields; with an empty vector the unsigned subtraction would
    // wrap to a huge count.
    std::size_t nvalues() const { return fields.size() - 1; }

    // Adds the diagnostic and returns the outcome.
    Outcome Fail(OutcomeId id, std::string text) const {
        if (diag != nullptr) diag->Error(file, number, std::move(text));
        return Outcome::Of(id);
    }

    std::string Name() const { return std::string("the ") + WordOf(entry) + " line"; }

    // The values of a line without any: what was expected, and a hint when
    // the keyword runs into its value ("P0.3").
    std::string NoValue(const std::string& expected) const {
        std::string text = Name() + " has no value: expected " + expected;
        const std::string& k = fields[0];
        for (char c : k) {
            if (!IsLetter(c)) {
                text += "; put a blank between the keyword and its values";
                break;
            }
        }
        return text;
    }

    // Counts values from 1, which is also the index into fields because the keyword sits at 0.
    // `what` completes the sentence: value 2 of the Scale line, "x", is not a number.
    std::string BadValue(std::size_t i, const std::string& what) const {
        return "value " + std::to_string(i) + " of " + Name() + ", " + Quote(fields[i]) + ", is not " +
               what;
    }

    void Warn(std::string text) const {
        if (diag != nullptr) diag->Warning(file, number, std::move(text));
    }
};

struct Expect {
    const char* noun;      // what the values are
    const char* example;   // a line that would be right
};

Expect ExpectedOf(Entry e) {
    switch (e) {
        case Entry::kColumns:
            return {"the columns of the Form X frequency, the Form Y frequency and the scale score",
                    "Columns 1 2 3"};
        case Entry::kDegrees: return {"presmoothing degrees", "Degrees 2 3"};
        case Entry::kInput: return {"the name of the score data file", "Input scores.dat"};
        case Entry::kLimit:
            return {"the postsmoothing limit, a percentile rank as a proportion", "Limit 0.005"};
        case Entry::kNew: return {"the log-linear degrees of Form X (the new form)", "New 2 3 4"};
        case Entry::kOld: return {"the log-linear degrees of Form Y (the old form)", "Old 2 3 4"};
        case Entry::kOutput: return {"the name of the report file", "Output report.out"};
        case Entry::kPost: return {"the postsmoothing parameters S", "Postsmoothing 0.1 0.25 0.5"};
        case Entry::kScale:
            return {"the minimum, maximum and increment of the scale", "Scale 1 36 1"};
        case Entry::kMethods: return {"the names of equating methods", "Methods mean circle-arc"};
        case Entry::kXgroup:
            return {"the new-form group's table, its Form X length and its anchor length",
                    "Xgroup new_group.dat 30 10"};
        case Entry::kYgroup:
            return {"the old-form group's table, its Form Y length and its anchor length",
                    "Ygroup old_group.dat 30 10"};
        case Entry::kAnchor: return {"internal or external", "Anchor internal"};
        case Entry::kWeight: return {"the synthetic weight of the new-form group, from 0 to 1", "Weight 0.5"};
        case Entry::kBivariate:
            return {"triples of the bivariate model's degrees CX CV CXV", "Bivariate 3 3 1"};
        case Entry::kRawscale: return {"the name of Form Y's raw-to-scale file", "Rawscale yscale.dat"};
        default: return {"", ""};
    }
}

std::string Expected(Entry e) {
    const Expect x = ExpectedOf(e);
    return std::string(x.noun) + ", such as \"" + x.example + "\"";
}

// A value is a decimal number as a whole field ("0.3%", "12abc" and
// "0.1;0.5" are not). A whole-number entry takes the number's whole part:
// "2.5" is 2 (WarnIfNotWhole says so), "4e1" is 40, as "4.0" is 4.
bool IsWholeDecimal(const std::string& field) {
    return !field.empty() && LeadingDecimalLength(field) == field.size();
}
bool Convert(const std::string& field, double* v) { return IsWholeDecimal(field) && ScanDouble(field, v); }
bool Convert(const std::string& field, int16_t* v) {
    double number = 0.0;
    if (!Convert(field, &number)) return false;
    const double whole = std::trunc(number);
    if (whole < -32768.0 || whole > 32767.0) return false;
    *v = static_cast<int16_t>(whole);
    return true;
}

// The largest score range a Xgroup or Ygroup line takes.
constexpr int kBivariateMaxScoreForLines = 32766;

constexpr const char* kDecimalComma = " (write a decimal point, not a comma: 0.5, not 0,5)";

constexpr const char* kNotHexadecimal = " (numbers are decimal; hexadecimal, such as 0x10, is not read)";

std::string NumberText(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// A comma that can only be a decimal comma: one, between digits, in a field
// of digits ("0,005", "2,5"); any other comma separates values.
bool IsDecimalComma(const std::string& field) {
    const std::size_t comma = field.find(',');
    if (comma == std::string::npos || comma + 1 >= field.size()) return false;
    if (field.find(',', comma + 1) != std::string::npos) return false;
    const std::size_t start = field[0] == '-' || field[0] == '+' ? 1 : 0;
    if (comma <= start) return false;
    return field.find_first_not_of("0123456789,", start) == std::string::npos;
}

// The line's values split at blanks, commas and semicolons, as the entry
// would be written ("Scale 1 36 1"); empty when that is long.
std::string SeparatedByBlanks(const Line& ln) {
    std::string out = WordOf(ln.entry);
    for (std::size_t i = 1; i < ln.fields.size(); ++i) {
        std::string value;
        for (char c : ln.fields[i] + ";") {
            if (c != ',' && c != ';') {
                value.push_back(c);
            } else if (!value.empty()) {
                out += " " + value;
                value.clear();
            }
        }
    }
    return out.size() <= kQuoteChars ? out : "";
}

// The number of values the line's values make when split at commas and
// semicolons as well as blanks.
std::size_t ValuesAtSeparators(const Line& ln) {
    std::size_t n = 0;
    for (std::size_t i = 1; i < ln.fields.size(); ++i) {
        bool in_value = false;
        for (char c : ln.fields[i]) {
            const bool sep = c == ',' || c == ';';
            if (!sep && !in_value) ++n;
            in_value = !sep;
        }
    }
    return n;
}

// The hint for values run together with semicolons or commas.
std::string SeparatorHint(const Line& ln, bool semicolons) {
    const std::string example = SeparatedByBlanks(ln);
    return std::string("values are separated by blanks, not ") + (semicolons ? "semicolons" : "commas") +
           (example.empty() ? "" : ": " + example);
}

// Why value i does not convert, and what to write; whole: a whole-number entry.
std::string NotA(const Line& ln, std::size_t i, bool whole) {
    const std::string& field = ln.fields[i];
    const char* const number = whole ? "a whole number" : "a number";
    if (BeginsHexadecimal(field)) {
        return std::string(whole ? "a decimal whole number" : "a decimal number") + kNotHexadecimal;
    }
    if (field.find(';') != std::string::npos) return std::string(number) + " (" + SeparatorHint(ln, true) + ")";
    if (field.find(',') != std::string::npos) {
        if (IsDecimalComma(field)) return std::string("a number") + kDecimalComma;
        return std::string(number) + " (" + SeparatorHint(ln, false) + ")";
    }
    const std::size_t length = LeadingDecimalLength(field);
    if (length > 0 && length < field.size()) {
        const std::string rest = field.substr(length);
        double v = 0.0;
        if (rest == "%" && ScanDouble(field, &v)) {
            if (ln.entry == Entry::kLimit) {
                return "a number (Limit is a proportion, not a percentage: " + field + " is " +
                       NumberText(v / 100.0) + ")";
            }
            return std::string(number) + " (write the number without a percent sign)";
        }
        return std::string(number) + " (" + Quote(rest) + " follows the number " + field.substr(0, length) +
               "; a value is a number alone)";
    }
    if (whole) return "a whole number from -32768 to 32767";
    // What strtod would take as infinite or not a number: "inf", "nan", "1e999".
    char* end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    if (end != field.c_str() && !std::isfinite(v)) return "a finite number";
    return "a number";
}
std::string NotA(const Line& ln, std::size_t i, int16_t*) { return NotA(ln, i, true); }
std::string NotA(const Line& ln, std::size_t i, double*) { return NotA(ln, i, false); }

// A whole-number value is read as the whole part of its number, so "4.5"
// is 4; a warning says so when the number is not a whole number.
void WarnIfNotWhole(const Line& ln, std::size_t i, int16_t read) {
    double number = 0.0;
    if (!ScanDouble(ln.fields[i], &number) || number == static_cast<double>(read)) return;
    ln.Warn("value " + std::to_string(i) + " of " + ln.Name() + ", " + Quote(ln.fields[i]) +
            ", is not a whole number: read as " + std::to_string(read));
}
void WarnIfNotWhole(const Line&, std::size_t, double) {}

// A list entry: its first 19 values converted, in place of the entry's list.
// The list holds as many entries as the line has values before any comment,
// also beyond the 19 converted (the run's checks refuse more than 15, naming
// that number, before any value is used).
template <typename T>
Outcome ReadList(const Line& ln, std::vector<T>* values, OutcomeId missing, OutcomeId not_number) {
    const std::size_t nvalues = ln.nvalues();
    if (nvalues < 1) return ln.Fail(missing, ln.NoValue(Expected(ln.entry)));
    const std::size_t given = std::max(ln.given, nvalues);
    // A count beyond 16 bits is refused here, with the entry's code for too many values.
    if (given > 32767) {
        return ln.Fail(missing, ln.Name() + " has " + std::to_string(given) +
                                    " values, but at most 15 are allowed: expected " + Expected(ln.entry));
    }
    values->assign(given, T{});
    for (std::size_t i = 0; i < nvalues; ++i) {
        const std::size_t k = i + 1;
        T& value = (*values)[i];
        if (!Convert(ln.fields[k], &value)) {
            return ln.Fail(not_number, ln.BadValue(k, NotA(ln, k, &value)) + ": expected " + Expected(ln.entry));
        }
        WarnIfNotWhole(ln, k, value);
    }
    return {};
}

// An entry of exactly three values.
template <typename T>
Outcome ReadTriple(const Line& ln, T* values, OutcomeId wrong_count, OutcomeId not_number) {
    if (ln.nvalues() != 3) {
        const std::size_t n = ln.nvalues();
        std::string text = ln.Name() + " has " + std::to_string(n) + (n == 1 ? " value" : " values") +
                           ", but needs exactly 3: ";
        // "Scale 1;36;1" holds the three values, run together.
        bool semicolons = false, commas = false;
        for (std::size_t i = 1; i < ln.fields.size(); ++i) {
            semicolons = semicolons || ln.fields[i].find(';') != std::string::npos;
            commas = commas || ln.fields[i].find(',') != std::string::npos;
        }
        if ((semicolons || commas) && ValuesAtSeparators(ln) == 3) {
            text += SeparatorHint(ln, semicolons) + " (" + Expected(ln.entry) + ")";
        } else {
            text += Expected(ln.entry);
        }
        return ln.Fail(wrong_count, std::move(text));
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (!Convert(ln.fields[i + 1], &values[i])) {
            return ln.Fail(not_number,
                           ln.BadValue(i + 1, NotA(ln, i + 1, &values[i])) + ": expected " +
                               Expected(ln.entry));
        }
        WarnIfNotWhole(ln, i + 1, values[i]);
    }
    return {};
}

// The letters that begin `keyword`, up to its first character that is not one.
std::size_t LeadingLetters(const std::string& keyword) {
    std::size_t n = 0;
    while (n < keyword.size() && IsLetter(keyword[n])) ++n;
    return n;
}

// Checks the keyword against the entry it selects. A keyword that selects
// none is ignored with a warning. One that begins with three letters or more
// must begin with the first three of its entry's name (else it is refused,
// code 18: "Smoothing" is no Scale line); a shorter one is taken by its first
// letter (two for the O entries). Any keyword that is not a beginning of its
// entry's name is warned about with what it was taken as.
Outcome CheckKeyword(const Line& ln) {
    const std::string& k = ln.fields[0];
    if (ln.entry == Entry::kNone) {
        std::string text;
        if (k.size() == 1 && UpperAscii(k[0]) == 'O') {
            text = Quote(k) + " is ignored: it could be Old or Output";
        } else {
            const std::string begins = FirstChars(k, UpperAscii(k[0]) == 'O' ? 2 : 1);
            text = Quote(k) + " is ignored: no keyword begins with " + Quote(begins);
        }
        ln.Warn(text + kKeywordList);
        return {};
    }
    const char* word = WordOf(ln.entry);
    const bool two = ln.entry == Entry::kOld || ln.entry == Entry::kOutput;
    const bool checked = LeadingLetters(k) >= kCheckedLetters;
    if (checked && !BeginsWord(k.substr(0, kCheckedLetters), word)) {
        return ln.Fail(OutcomeId::kUnknownKeyword,
                       Quote(k) + " is not a keyword: by its first " + (two ? "two letters" : "letter") +
                           " it would be read as " + word +
                           ", but a keyword of three or more letters must begin with the first three "
                           "letters of its entry's name" +
                           kKeywordList);
    }
    if (BeginsWord(k, word)) return {};
    ln.Warn(Quote(k) + " is read as " + word +
            (checked ? " (only the first three letters count)"
                     : two ? " (only the first two letters count)" : " (only the first letter counts)"));
    return {};
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The file name of an Input or Output line, from the text after its keyword:
// one word, or a name in double quotes, which may hold blanks and '#'; after
// the name only blanks and a comment may follow. Returns 0 with the name in
// *name, or the line's outcome (`missing` without a name, kInvalidFileName for more than one).
Outcome ReadName(const Line& ln, OutcomeId missing, std::string* name) {
    const std::string_view text = ln.rest;
    std::size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size() || text[pos] == '#') {
        return ln.Fail(missing, ln.NoValue(Expected(ln.entry)));
    }
    const std::string example = std::string(WordOf(ln.entry)) + " \"spring scores.txt\"";
    std::size_t end = 0;  // just past the name
    if (text[pos] == '"') {
        const std::size_t close = text.find('"', pos + 1);
        if (close == std::string_view::npos) {
            return ln.Fail(OutcomeId::kInvalidFileName,
                           ln.Name() + "'s name begins with a double quote that is not closed: write the "
                                       "whole name between two double quotes, such as " + example);
        }
        if (close == pos + 1) {
            return ln.Fail(missing,
                           ln.Name() + " has an empty name (\"\"): expected " + Expected(ln.entry));
        }
        *name = std::string(text.substr(pos + 1, close - pos - 1));
        end = close + 1;
    } else {
        end = pos;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        *name = std::string(text.substr(pos, end - pos));
    }
    std::size_t after = end;
    while (after < text.size() && IsBlank(text[after])) ++after;
    if (after < text.size() && text[after] != '#') {
        std::size_t last = after;  // the end of the words before any comment
        for (std::size_t i = after; i < text.size() && !(text[i] == '#' && IsBlank(text[i - 1])); ++i) {
            if (!IsBlank(text[i])) last = i + 1;
        }
        const std::string words(text.substr(pos, last - pos));
        const bool quoted = text[pos] == '"';
        std::string why = quoted ? ln.Name() + " holds " + Quote(std::string(text.substr(after, last - after))) +
                                       " after its name in quotes: a name line holds one name"
                                 : ln.Name() + " holds more than one word, " + Quote(words) +
                                       ": a file name with blanks must be written in double quotes, such as ";
        if (!quoted) {
            const bool plain = words.size() <= kQuoteChars && words.find('"') == std::string::npos;
            why += plain ? std::string(WordOf(ln.entry)) + " \"" + Quote(words).substr(1) : example;
        }
        name->clear();
        return ln.Fail(OutcomeId::kInvalidFileName, why);
    }
    return {};
}

// The Columns line names three different columns.
Outcome CheckColumnsDiffer(const Line& ln, const std::array<int16_t, 3>& cols) {
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = i + 1; j < 3; ++j) {
            if (cols[i] != cols[j]) continue;
            static const char* const kWhat[] = {"the Form X frequency", "the Form Y frequency", "the scale score"};
            return ln.Fail(OutcomeId::kColumnNamedTwice,
                           ln.Name() + " names column " + std::to_string(cols[i]) + " twice, for " + kWhat[i] +
                               " and for " + kWhat[j] + ": each needs a column of its own, such as "
                               "\"Columns 1 2 3\"");
        }
    }
    return {};
}

// The Methods line: names of methods of either design (which of them a run
// takes is checked once the design is known), each kept once in the line's
// order, in place of an earlier line's.
Outcome ReadMethods(const Line& ln, SimOptions* options) {
    if (ln.nvalues() < 1) return ln.Fail(OutcomeId::kMethodsMissing, ln.NoValue(Expected(ln.entry)));
    if (ln.given > ln.nvalues()) {
        return ln.Fail(OutcomeId::kMethodsMissing, ln.Name() + " has " + std::to_string(ln.given) +
                                                       " values, more than there are methods");
    }
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= ln.nvalues(); ++i) {
        const std::optional<MethodEntry> m = FindMethod(ln.fields[i]);
        if (!m) {
            return ln.Fail(OutcomeId::kUnknownMethod,
                           ln.BadValue(i, "a method: a random-groups run accepts " +
                                              MethodList(Design::kRandomGroups) + "; a common-item run accepts " +
                                              MethodList(Design::kCommonItem)));
        }
        if (std::find(names.begin(), names.end(), m->name) != names.end()) {
            ln.Warn(ln.Name() + " names " + m->name + " twice: it is run once");
            continue;
        }
        names.emplace_back(m->name);
    }
    options->methods = std::move(names);
    options->lines.methods = ln.number;
    options->lines.methods_file = ln.file;
    return {};
}

// A whole number from `low` to `high` written in decimal digits, as a
// score range or a degree is.
bool WholeIn(const std::string& field, int low, int high, int* v) {
    double number = 0.0;
    if (!Convert(field, &number) || number != std::trunc(number) || number < low || number > high) return false;
    *v = static_cast<int>(number);
    return true;
}

// Xgroup FILE K KV or Ygroup FILE K KV: the table's file (one word, or a
// name in double quotes) and the two score ranges.
Outcome ReadGroup(const Line& ln, std::string* file, int* k, int* kv, LineRef* where) {
    const std::string_view text = ln.rest;
    std::size_t pos = text.find_first_not_of(" \t");
    if (pos == std::string_view::npos || text[pos] == '#') {
        return ln.Fail(OutcomeId::kGroupInvalid, ln.NoValue(Expected(ln.entry)));
    }
    std::string name;
    std::size_t end = 0;
    if (text[pos] == '"') {
        const std::size_t close = text.find('"', pos + 1);
        if (close == std::string_view::npos || close == pos + 1) {
            return ln.Fail(OutcomeId::kGroupInvalid, ln.Name() + "'s file name in double quotes is " +
                                                         (close == pos + 1 ? "empty" : "not closed") +
                                                         ": expected " + Expected(ln.entry));
        }
        name = std::string(text.substr(pos + 1, close - pos - 1));
        end = close + 1;
    } else {
        end = text.find_first_of(" \t", pos);
        if (end == std::string_view::npos) end = text.size();
        name = std::string(text.substr(pos, end - pos));
    }
    std::vector<std::string> values;
    (void)SplitFields(std::string(text.substr(end)), 4, values);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i][0] == '#') {
            values.resize(i);
            break;
        }
    }
    if (values.size() != 2) {
        return ln.Fail(OutcomeId::kGroupInvalid, ln.Name() + " has " + std::to_string(values.size()) +
                                                     (values.size() == 1 ? " value" : " values") +
                                                     " after the file name, not 2: expected " + Expected(ln.entry));
    }
    const char* const what[] = {"the form's length (its largest score)", "the anchor's length (its largest score)"};
    int got[2] = {0, 0};
    for (std::size_t i = 0; i < 2; ++i) {
        if (!WholeIn(values[i], 1, kBivariateMaxScoreForLines, &got[i])) {
            return ln.Fail(OutcomeId::kGroupInvalid,
                           "value " + std::to_string(i + 2) + " of " + ln.Name() + ", " + Quote(values[i]) +
                               ", is not " + what[i] + ", a whole number from 1 to " +
                               std::to_string(kBivariateMaxScoreForLines) + ": expected " + Expected(ln.entry));
        }
    }
    *file = name;
    *k = got[0];
    *kv = got[1];
    *where = LineRef{ln.file, ln.number};
    return {};
}

// Anchor internal|external (letter case aside).
Outcome ReadAnchor(const Line& ln, NeatOptions* neat) {
    if (ln.nvalues() < 1) return ln.Fail(OutcomeId::kAnchorInvalid, ln.NoValue(Expected(ln.entry)));
    std::string v = ln.fields[1];
    for (char& c : v) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if ((v != "internal" && v != "external") || ln.given > 1) {
        return ln.Fail(OutcomeId::kAnchorInvalid,
                       ln.given > 1 ? ln.Name() + " has " + std::to_string(ln.given) +
                                          " values: expected one, internal (the anchor items count in the form "
                                          "scores) or external"
                                    : ln.BadValue(1, "internal (the anchor items count in the form scores) or "
                                                     "external (they do not)"));
    }
    neat->internal_anchor = v == "internal";
    neat->anchor = LineRef{ln.file, ln.number};
    return {};
}

// Weight W, 0 <= W <= 1.
Outcome ReadWeight(const Line& ln, NeatOptions* neat) {
    if (ln.nvalues() < 1) return ln.Fail(OutcomeId::kWeightInvalid, ln.NoValue(Expected(ln.entry)));
    double w = 0.0;
    if (!Convert(ln.fields[1], &w)) {
        return ln.Fail(OutcomeId::kWeightInvalid, ln.BadValue(1, NotA(ln, 1, &w)) + ": expected " + Expected(ln.entry));
    }
    if (!(w >= 0.0 && w <= 1.0)) {
        return ln.Fail(OutcomeId::kWeightInvalid,
                       ln.Name() + "'s weight " + NumberText(w) +
                           " is outside 0 to 1: it is the new-form group's share of the synthetic population" +
                           (w >= 2.0 && w <= 100.0 ? " as a proportion (for " + NumberText(w) + " percent write " +
                                                        NumberText(w / 100.0) + ")"
                                                  : std::string()));
    }
    if (ln.given > 1) {
        return ln.Fail(OutcomeId::kWeightInvalid,
                       ln.Name() + " has " + std::to_string(ln.given) + " values: the weight is one value");
    }
    neat->weight = w;
    neat->weight_line = LineRef{ln.file, ln.number};
    return {};
}

// Bivariate CX CV CXV [CX CV CXV ...]: whole numbers, CX and CV from 1,
// CXV from 0 (their upper limits depend on the score ranges and are
// checked once every line is read).
Outcome ReadBivariate(const Line& ln, NeatOptions* neat) {
    if (ln.nvalues() < 1) return ln.Fail(OutcomeId::kBivariateInvalid, ln.NoValue(Expected(ln.entry)));
    if (ln.given % 3 != 0 || ln.given > ln.nvalues()) {
        return ln.Fail(OutcomeId::kBivariateInvalid,
                       ln.Name() + " has " + std::to_string(ln.given) + " values: expected triples CX CV CXV" +
                           (ln.given > ln.nvalues() ? " (at most 6 models on one line)" : "") + ", such as \"" +
                           ExpectedOf(ln.entry).example + "\"");
    }
    std::vector<std::array<int, 3>> models;
    for (std::size_t i = 1; i + 2 <= ln.nvalues(); i += 3) {
        std::array<int, 3> m{};
        for (std::size_t j = 0; j < 3; ++j) {
            const int low = j == 2 ? 0 : 1;
            if (!WholeIn(ln.fields[i + j], low, kBivariateMaxScoreForLines, &m[j])) {
                return ln.Fail(OutcomeId::kBivariateInvalid,
                               ln.BadValue(i + j, std::string("a whole number from ") + std::to_string(low) +
                                                      (j == 2 ? " (CXV, the cross products' degree)"
                                                              : j == 0 ? " (CX, the form's degree)"
                                                                       : " (CV, the anchor's degree)")));
            }
        }
        models.push_back(m);
    }
    neat->models = std::move(models);
    neat->bivariate = LineRef{ln.file, ln.number};
    return {};
}

// Carries out one control line.
Outcome ApplyLine(const Line& ln, SimOptions* options, std::string* ifile, std::string* ofile) {
    if (Outcome o = CheckKeyword(ln); !o.ok()) return o;
    const bool has_value = ln.nvalues() >= 1;
    switch (ln.entry) {
        case Entry::kColumns: {
            Outcome o = ReadTriple(ln, options->datacols.data(), OutcomeId::kColumnsCount,
                                   OutcomeId::kColumnsNotNumber);
            return !o.ok() ? o : CheckColumnsDiffer(ln, options->datacols);
        }
        case Entry::kDegrees: {
            Outcome o = ReadList(ln, &options->degreepara, OutcomeId::kDegreesMissing,
                                 OutcomeId::kDegreesNotNumber);
            if (o.ok() && ln.diag != nullptr) {
                ln.diag->Warning(ln.file, ln.number,
                                 "the degrees of a Degrees line are not used: the New and Old lines "
                                 "set the presmoothing degrees");
            }
            return o;
        }
        case Entry::kInput:
            return ReadName(ln, OutcomeId::kInputMissing, ifile);
        case Entry::kLimit:
            if (!has_value) return ln.Fail(OutcomeId::kLimitMissing, ln.NoValue(Expected(ln.entry)));
            // "Limit 0.3 %" is a percentage as much as "Limit 0.3%".
            if (!Convert(ln.fields[1], &options->smoothlimit) || (ln.nvalues() >= 2 && ln.fields[2] == "%")) {
                const std::string text =
                    ln.nvalues() >= 2 && ln.fields[2] == "%" && IsWholeDecimal(ln.fields[1])
                        ? ln.Name() + " holds " + Quote(ln.fields[1] + " %") +
                              ", a percentage, but Limit is a proportion: " + ln.fields[1] + " % is " +
                              NumberText(options->smoothlimit / 100.0)
                        : ln.BadValue(1, NotA(ln, 1, &options->smoothlimit));
                return ln.Fail(OutcomeId::kLimitNotNumber, text + ": expected " + Expected(ln.entry));
            }
            if (ln.given > 1) {
                std::string rest;
                for (std::size_t i = 2; i < ln.fields.size(); ++i) rest += (i > 2 ? " " : "") + ln.fields[i];
                ln.Warn(ln.Name() + " has " + std::to_string(ln.given) + " values, but Limit is one value: " +
                        ln.fields[1] + " is read and " + Quote(rest) +
                        " is ignored (the upper limit is 1 minus the Limit)");
            }
            options->lines.limit = ln.number;
            options->lines.limit_file = ln.file;
            return {};
        case Entry::kNew:
            return ReadList(ln, &options->newpara, OutcomeId::kNewMissing,
                            OutcomeId::kNewNotNumber);
        case Entry::kOld:
            return ReadList(ln, &options->oldpara, OutcomeId::kOldMissing,
                            OutcomeId::kOldNotNumber);
        case Entry::kOutput:
            return ReadName(ln, OutcomeId::kOutputMissing, ofile);
        case Entry::kPost: {
            Outcome o = ReadList(ln, &options->smoothpara,
                                 OutcomeId::kPostsmoothingMissing, OutcomeId::kPostsmoothingNotNumber);
            if (o.ok()) {
                options->lines.postsmoothing = ln.number;
                options->lines.postsmoothing_file = ln.file;
            }
            return o;
        }
        case Entry::kScale: {
            Outcome o = ReadTriple(ln, options->scaleprop.data(), OutcomeId::kScaleCount,
                                   OutcomeId::kScaleNotNumber);
            if (o.ok()) {
                options->scalegiven = true;
                options->lines.scale = ln.number;
                options->lines.scale_file = ln.file;
            }
            return o;
        }
        case Entry::kMethods:
            return ReadMethods(ln, options);
        case Entry::kXgroup:
            return ReadGroup(ln, &options->neat.x_file, &options->neat.kx, &options->neat.kv_x,
                             &options->neat.xgroup);
        case Entry::kYgroup:
            return ReadGroup(ln, &options->neat.y_file, &options->neat.ky, &options->neat.kv_y,
                             &options->neat.ygroup);
        case Entry::kAnchor:
            return ReadAnchor(ln, &options->neat);
        case Entry::kWeight:
            return ReadWeight(ln, &options->neat);
        case Entry::kBivariate:
            return ReadBivariate(ln, &options->neat);
        case Entry::kRawscale: {
            Outcome o = ReadName(ln, OutcomeId::kRawscaleMissing, &options->neat.rawscale_file);
            if (o.ok()) options->neat.rawscale = LineRef{ln.file, ln.number};
            return o;
        }
        default:
            return {};
    }
}

// The values of a line, from the text after its keyword up to a field that
// begins with '#' (a comment), however many there are.
std::size_t CountValues(std::string_view text) {
    std::size_t n = 0;
    std::size_t pos = 0;
    for (;;) {
        while (pos < text.size() && IsBlank(text[pos])) ++pos;
        if (pos >= text.size() || text[pos] == '#') return n;
        ++n;
        while (pos < text.size() && !IsBlank(text[pos])) ++pos;
    }
}

// The folder in which a relative name is looked for.
std::string FolderOf(const std::string& name) {
    // The error_code overload reports a failure through ec instead of throwing, and the message
    // then falls back to a general wording. With /work as working directory, "runs/../a.ctl" gives
    // "/work".
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(std::filesystem::path(name), ec);
    if (ec) return "the working directory";
    return "\"" + abs.lexically_normal().parent_path().string() + "\"";
}

// Carries out one line of `file` (its line `number`; `unit` is what the
// number counts, "line" or "argument"), warning when it sets an entry that
// an earlier line of the same file set (`set_at`).
Outcome ReadLine(const std::string& line, const std::string& file, long number, const char* unit,
                 std::array<long, kEntries>* set_at, SimOptions* options, std::string* ifile, std::string* ofile,
                 Diagnostics* diag) {
    std::vector<std::string> fields;
    if (SplitFields(line, kMaxFields, fields) == 0) return {};
    if (fields[0][0] == '#') return {};  // a comment line
    // A field that begins with '#' ends the values: the rest is a comment.
    for (std::size_t i = 1; i < fields.size(); ++i) {
        if (fields[i][0] == '#') {
            fields.resize(i);
            break;
        }
    }
    // The text after the keyword, up to where the fields end (a NUL).
    std::string_view text(line.data(), std::min(line.size(), line.find('\0')));
    text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t") + fields[0].size()));
    const std::size_t given = fields.size() < kMaxFields ? fields.size() - 1 : CountValues(text);
    const Line ln{fields, text, given, Select(fields[0]), file, number, diag};
    if (Outcome o = ApplyLine(ln, options, ifile, ofile); !o.ok()) return o;
    if (IsRandomGroupsEntry(ln.entry) || IsNeatEntry(ln.entry)) {
        options->design_lines.push_back({WordOf(ln.entry), IsNeatEntry(ln.entry), LineRef{file, number}});
    }
    // An entry set twice takes its later line; the earlier one is named.
    if (ln.entry != Entry::kNone) {
        long& before = (*set_at)[static_cast<std::size_t>(ln.entry)];
        if (before != 0) {
            ln.Warn(std::string("this ") + WordOf(ln.entry) + " line replaces the " + WordOf(ln.entry) +
                    " line of " + unit + " " + std::to_string(before) + " (an entry set twice takes its later line)");
        }
        before = number;
    }
    return {};
}

}  // namespace

Outcome ReadControlFile(const std::string& cfile, SimOptions* options, std::string* ifile,
                        std::string* ofile, Diagnostics* diag, InputSource& source) {
    auto cannot = [&](const std::string& what, int err) {
        if (diag != nullptr) {
            std::string text = "cannot " + what + " the control file: " +
                               (err != 0 ? std::strerror(err) : "reason unknown");
            if (!cfile.empty()) {
                text += " (looked for in " + FolderOf(cfile) +
                        "; a name is taken relative to the working directory)";
            }
            diag->Error(cfile.empty() ? "\"\"" : cfile, 0, std::move(text));
        }
        return Outcome::Of(OutcomeId::kControlOpenFailed, {cfile});
    };
    // A name with a NUL in it names no file (the C string would be a different name).
    if (cfile.find('\0') != std::string::npos) {
        if (diag != nullptr) {
            diag->Error("", 0, "cannot open the control file: its name holds a NUL byte");
        }
        return Outcome::Of(OutcomeId::kControlOpenFailed, {cfile});
    }
    errno = 0;
    const InputFile fp = source.Open(cfile);
    if (!fp) return cannot("open", errno);
    options->lines.file = cfile;
    std::string line;
    long number = 0;
    std::array<long, kEntries> set_at{};  // the line that set each entry, 0: none
    errno = 0;
    for (;;) {
        const LineRead read = ReadBoundedLine(fp.get(), line, kMaxLineChars);
        if (read == LineRead::kEnd) break;
        ++number;
        if (read == LineRead::kTooLong) {
            if (diag != nullptr) {
                diag->Error(cfile, number,
                            "the line is longer than 1 MiB (1048576 characters) and is not read: a control "
                            "line holds a keyword and a few values (is this the control file?)");
            }
            return Outcome::Of(OutcomeId::kControlLineTooLong);
        }
        if (number == 1) StripByteOrderMark(line);
        // UTF-16 text holds a NUL byte beside every ASCII character.
        if (line.find('\0') != std::string::npos) {
            if (diag != nullptr) {
                diag->Error(cfile, number,
                            "the line holds a NUL byte: the control file is not plain text (saved as UTF-16 "
                            "\"Unicode\" text?); save it as plain text (ASCII or UTF-8)");
            }
            return Outcome::Of(OutcomeId::kControlOpenFailed, {cfile});
        }
        if (Outcome o = ReadLine(line, cfile, number, "line", &set_at, options, ifile, ofile, diag); !o.ok()) {
            return o;
        }
    }
    // A name that opens but cannot be read (a folder, say) names no control file.
    if (std::ferror(fp.get())) return cannot("read", errno);
    return {};
}

bool StartsInputLine(const std::string& line) {
    std::vector<std::string> fields;
    if (SplitFields(line, 2, fields) == 0 || fields[0][0] == '#') return false;
    return Select(fields[0]) == Entry::kInput;
}

Outcome ApplyCommandSettings(const std::vector<CommandSetting>& settings, SimOptions* options, std::string* ifile,
                             std::string* ofile, Diagnostics* diag) {
    const std::string file = kCommandLineName;
    std::array<long, kEntries> set_at{};
    for (const CommandSetting& s : settings) {
        switch (s.kind) {
            case CommandSetting::Kind::kInput:
                *ifile = s.text;
                options->design_lines.push_back({"--input", false, LineRef{file, s.position}});
                break;
            case CommandSetting::Kind::kOutput: *ofile = s.text; break;
            case CommandSetting::Kind::kLine:
                if (s.text.size() > kMaxLineChars) {
                    if (diag != nullptr) {
                        diag->Error(file, s.position,
                                    "the --set line is longer than 1 MiB (1048576 characters) and is not read: a "
                                    "control line holds a keyword and a few values");
                    }
                    return Outcome::Of(OutcomeId::kControlLineTooLong);
                }
                if (Outcome o = ReadLine(s.text, file, s.position, "argument", &set_at, options, ifile, ofile, diag);
                    !o.ok()) {
                    return o;
                }
                break;
        }
    }
    return {};
}

}  // namespace moldanix
