// A field of an input file as a reader's message shows it.
#pragma once

#include <cstddef>
#include <string>

namespace moldanix {

// A quoted field is cut to this many characters.
inline constexpr std::size_t kQuoteChars = 40;

// `field` in double quotes, control characters as '?', cut after
// kQuoteChars characters with "..." when longer.
std::string Quote(const std::string& field);

}  // namespace moldanix
