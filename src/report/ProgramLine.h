// The program line: the first line of every report and of --version.
#pragma once

namespace moldanix {

inline constexpr const char* kProgramLine = "MOLDANIX 3.22 (September 20, 2005)\n";

}  // namespace moldanix
