// Line and field utilities shared by the control-file and data-file readers.
#include "text/FileUtil.h"

#include <cmath>
#include <cstdlib>

namespace moldanix {

namespace {

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// NUL counts as an end too, so text after an embedded NUL never becomes a field.
bool EndsFields(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// The white space that the scanning conversions skip (isspace in the C locale).
bool IsScanSpace(char c) {
    // Wider than IsBlankOrTab: a vertical tab or form feed does not separate fields, but is
    // skipped in front of a number.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool ReadLine(std::FILE* fp, std::string& line) {
    line.clear();
    int c = std::getc(fp);
    // Only an immediate end of file returns false; an empty line returns true with `line` empty,
    // and a last line without a line end is still delivered.
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (c == '\r') {
            // One character of lookahead tells CR LF from a lone CR. Anything but LF belongs to
            // the next line and is pushed back: "a\rb" gives "a", then "b".
            const int next = std::getc(fp);
            if (next != '\n' && next != EOF) std::ungetc(next, fp);
            break;
        }
        line.push_back(static_cast<char>(c));
        c = std::getc(fp);
    }
    return true;
}

LineRead ReadBoundedLine(std::FILE* fp, std::string& line, std::size_t max_chars) {
    line.clear();
    int c = std::getc(fp);
    if (c == EOF) return LineRead::kEnd;
    while (c != EOF && c != '\n') {
        if (c == '\r') {
            const int next = std::getc(fp);
            if (next != '\n' && next != EOF) std::ungetc(next, fp);
            break;
        }
        // Tested only once another character has arrived, so a line of exactly max_chars passes.
        // The character that exceeds the cap is already consumed and is not stored: with a cap of
        // 3, "abcd" leaves "abc" and the stream stands after "d".
        if (line.size() >= max_chars) return LineRead::kTooLong;
        line.push_back(static_cast<char>(c));
        c = std::getc(fp);
    }
    return LineRead::kLine;
}

LineRead ReadLineToLf(std::FILE* fp, std::string& line, std::size_t max_chars) {
    line.clear();
    int c;
    // Tells an empty line, where only the LF was read, from the end of the stream; `line` is empty
    // in both cases.
    bool any = false;
    while ((c = std::getc(fp)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() == max_chars) return LineRead::kTooLong;
        line.push_back(static_cast<char>(c));
    }
    return any ? LineRead::kLine : LineRead::kEnd;
}

bool StripByteOrderMark(std::string& line) {
    // Searching backwards from position 0 can match only at the start, so a mark further along is
    // left alone.
    if (line.rfind("\xEF\xBB\xBF", 0) != 0) return false;
    line.erase(0, 3);
    return true;
}

std::size_t SplitFields(std::string_view text, std::size_t maxfields,
                        std::vector<std::string>& fields) {
    fields.clear();
    std::size_t pos = 0;
    const std::size_t n = text.size();
    while (fields.size() < maxfields) {
        while (pos < n && IsBlankOrTab(text[pos])) ++pos;
        if (pos >= n || EndsFields(text[pos])) break;
        const std::size_t start = pos;
        while (pos < n && !IsBlankOrTab(text[pos]) && !EndsFields(text[pos])) ++pos;
        // Copies the characters, so the fields do not depend on the storage behind `text`.
        fields.emplace_back(text.substr(start, pos - start));
    }
    return fields.size();
}

namespace {

// The start of the number in `field`: past white space and one sign.
std::size_t PastSpaceAndSign(const std::string& field, bool* negative) {
    std::size_t pos = 0;
    const std::size_t n = field.size();
    while (pos < n && IsScanSpace(field[pos])) ++pos;
    *negative = false;
    // Takes a single sign: for "+-5" the position stops at the "-", and the callers then find no
    // digit and fail. The result may equal the field's size, so callers test it before indexing.
    if (pos < n && (field[pos] == '+' || field[pos] == '-')) {
        *negative = field[pos] == '-';
        ++pos;
    }
    return pos;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool BeginsHexadecimal(const std::string& field) {
    bool negative = false;
    const std::size_t pos = PastSpaceAndSign(field, &negative);
    return pos + 1 < field.size() && field[pos] == '0' && (field[pos + 1] == 'x' || field[pos + 1] == 'X');
}

bool ScanInt16(const std::string& field, int16_t* value) {
    // Without this test "0x10" would be read as 0, its leading digit.
    if (BeginsHexadecimal(field)) return false;
    bool negative = false;
    std::size_t pos = PastSpaceAndSign(field, &negative);
    const std::size_t n = field.size();
    const std::size_t first_digit = pos;
    // Magnitude, held back from growing once it is past the 16-bit range.
    int32_t magnitude = 0;
    while (pos < n && IsDigit(field[pos])) {
        // Growth stops after the first value above 32768, so the magnitude is at most 327689 and
        // cannot overflow however many digits follow. 32768 itself must remain exact, because
        // "-32768" is in range.
        if (magnitude <= 32768) magnitude = magnitude * 10 + (field[pos] - '0');
        ++pos;
    }
    if (pos == first_digit) return false;
    const int32_t signed_value = negative ? -magnitude : magnitude;
    if (signed_value < INT16_MIN || signed_value > INT16_MAX) return false;
    *value = static_cast<int16_t>(signed_value);
    return true;
}

std::size_t LeadingDecimalLength(const std::string& field) {
    if (BeginsHexadecimal(field)) return 0;
    bool negative = false;
    const std::size_t start = PastSpaceAndSign(field, &negative);
    const std::size_t n = field.size();
    std::size_t pos = start;
    // Counts digits on both sides of the point, so "5." and ".5" are numbers while "." is not.
    std::size_t digits = 0;
    while (pos < n && IsDigit(field[pos])) ++pos, ++digits;
    if (pos < n && field[pos] == '.') {
        ++pos;
        while (pos < n && IsDigit(field[pos])) ++pos, ++digits;
    }
    if (digits == 0) return 0;
    // An exponent counts only with its digits: "1e" is 1.
    if (pos < n && (field[pos] == 'e' || field[pos] == 'E')) {
        // Looks ahead with a separate index and moves pos only once a digit is found: "2.5e-3x"
        // gives length 6, "2.5e-" gives 3.
        std::size_t e = pos + 1;
        if (e < n && (field[e] == '+' || field[e] == '-')) ++e;
        if (e < n && IsDigit(field[e])) {
            while (e < n && IsDigit(field[e])) ++e;
            pos = e;
        }
    }
    return pos;
}

bool ScanDouble(const std::string& field, double* value) {
    const std::size_t end = LeadingDecimalLength(field);
    if (end == 0) return false;
    bool negative = false;
    // The length counts from the start of the field, so the space and sign are located again and
    // cut off. For " +1.5abc", end is 5 and start is 2, which leaves "1.5".
    const std::size_t start = PastSpaceAndSign(field, &negative);
    // Only the decimal text is converted, so strtod's other forms never apply.
    const std::string number = (negative ? "-" : "") + field.substr(start, end - start);
    const double v = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool ScanWholeDouble(const std::string& field, double* value) {
    const char* start = field.c_str();
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    // Rejects a field with no number, one with text after it, and the infinities and NaNs that
    // strtod itself accepts. Since strtod skips leading white space, " 5" passes but "5 " does
    // not.
    if (end == start || *end != '\0' || !std::isfinite(v)) return false;
    // The text must end where the field ends (no NUL inside it).
    if (static_cast<std::size_t>(end - start) != field.size()) return false;
    *value = v;
    return true;
}

}  // namespace moldanix
