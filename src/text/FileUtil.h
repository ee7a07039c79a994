// Line and field utilities shared by the control-file and data-file readers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace moldanix {

// Reads one line of any length from fp into `line`. The line ends at LF,
// CR LF or a lone CR, which is consumed and not stored. Returns false, with
// `line` empty, when the stream is at its end before any character.
bool ReadLine(std::FILE* fp, std::string& line);

// What ReadBoundedLine found.
enum class LineRead {
    kLine,     // a line, in `line`
    kEnd,      // the stream was at its end before any character
    kTooLong,  // the line holds more than max_chars characters; `line` has the first max_chars
};

// ReadLine with a cap: at most max_chars characters are stored, and a line
// that goes on past them is reported at once, without reading the rest of it
// (so a stream without line ends, such as /dev/zero, costs max_chars bytes).
LineRead ReadBoundedLine(std::FILE* fp, std::string& line, std::size_t max_chars);

// Reads one line up to its LF (consumed, not stored; a CR stays in the
// line, unlike ReadBoundedLine) into `line`, keeping at most max_chars
// characters: kTooLong at once when the line goes on past them (the rest is
// not read), kEnd when nothing could be read (the stream is at its end).
LineRead ReadLineToLf(std::FILE* fp, std::string& line, std::size_t max_chars);

// Removes a UTF-8 byte-order mark (EF BB BF) from the start of `line`
// (the first line of a file). Returns true when there was one.
bool StripByteOrderMark(std::string& line);

// Splits `text` (up to its first CR, LF or NUL) into blank/tab separated
// fields of any length: at most maxfields fields are kept, the rest of the
// line is ignored. Returns the
// number of fields kept; `fields` is replaced by them.
std::size_t SplitFields(std::string_view text, std::size_t maxfields,
                        std::vector<std::string>& fields);

// Converts the leading decimal integer of `field` (leading white space, an
// optional sign, digits; the rest of the field is ignored). Fails, leaving
// *value unchanged, when the field does not begin with such a number, when it
// begins with a hexadecimal one ("0x10"), or when its value is outside
// -32768..32767.
bool ScanInt16(const std::string& field, int16_t* value);

// Converts the leading decimal number of `field`: leading white space, an
// optional sign, digits with an optional decimal point (at least one digit),
// and an optional exponent (e or E, an optional sign, digits); the rest of the
// field is ignored. Fails, leaving *value unchanged, when the field does not
// begin with such a number (so "inf" and "nan" fail), when it begins with a
// hexadecimal one ("0x10", "0x1p3"), or when the value is out of the range of
// double ("1e999").
bool ScanDouble(const std::string& field, double* value);

// The length of the decimal number that `field` begins with, as ScanDouble
// reads it (leading white space and sign included); 0 when the field begins
// with no such number or with a hexadecimal one.
std::size_t LeadingDecimalLength(const std::string& field);

// True when `field` begins (after white space and a sign) with "0x" or "0X":
// a hexadecimal number, which the two scans above refuse.
bool BeginsHexadecimal(const std::string& field);

// Like ScanDouble, but the number must be the whole field.
bool ScanWholeDouble(const std::string& field, double* value);

}  // namespace moldanix
