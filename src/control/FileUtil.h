// Line and field utilities shared by the control-file and data-file readers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace moldanix {

// Reads one line from fp into `line`, ending at LF, CR or end of file (the end
// character is consumed, not stored). A line longer than max_num_char + 1
// characters is cut there; the rest begins the next read. A negative
// max_num_char means no limit (the whole line is read).
void GetLine_LR_CR(std::string& line, int max_num_char, std::FILE* fp);

// Splits `inpointer` (up to its first CR, LF or NUL) into blank/tab separated
// fields. At most maxfields fields are returned; the field texts plus one NUL
// each may use at most maxchar bytes (a field that would exceed it is dropped
// with the rest of the line). Returns the number of fields.
int16_t GetFields(int16_t maxfields, int16_t maxchar, std::string_view inpointer,
                  std::vector<std::string>& fields);

}  // namespace moldanix
