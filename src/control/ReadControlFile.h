// The control-file reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "control/SimOptions.h"
#include "text/Diagnostics.h"

namespace moldanix {

// Reads the control file `cfile`, overwriting the options its lines set and
// the data and report file names, and recording in options->lines the file
// and the lines of the entries the run checks. Error messages go to
// `console`, their explanations and the warnings to `diag`. Returns 0, or
// the code of the first error: 1 to 17, 18 (a keyword that names no entry
// by its first three letters), 19 (a column named twice), 32 (a name line
// that is not one name) or 37 (a line longer than 1 MiB).
int16_t ReadControlFile(const std::string& cfile, SimOptions* options, std::string* ifile,
                        std::string* ofile, std::FILE* console, Diagnostics* diag = nullptr);

}  // namespace moldanix
