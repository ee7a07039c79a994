// The control-file reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "control/SimOptions.h"
#include "text/Diagnostics.h"

namespace moldanix {

// Reads the control file `cfile`, overwriting the options its lines set and
// the data and report file names. Error messages go to `console`. Returns 0,
// or the code (1..17) of the first error.
int16_t ReadControlFile(const std::string& cfile, SimOptions* options, std::string* ifile,
                        std::string* ofile, std::FILE* console, Diagnostics* diag = nullptr);

}  // namespace moldanix
