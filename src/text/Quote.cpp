// A field of an input file as a reader's message shows it.
#include "text/Quote.h"

namespace moldanix {

std::string Quote(const std::string& field) {
    std::string s = "\"";
    for (std::size_t i = 0; i < field.size() && i < kQuoteChars; ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        s.push_back(c < 32 || c == 127 ? '?' : field[i]);
    }
    if (field.size() > kQuoteChars) s += "...";
    return s + "\"";
}

}  // namespace moldanix
