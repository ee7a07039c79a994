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
// the code of the first error: 1 to 17 (1 also for a line holding a NUL
// byte, as a file saved as UTF-16 does; a value that is not a number as a
// whole, such as "0.3%" or "0.1;0.5", has its entry's conversion code),
// 18 (a keyword that names no entry by its first three letters), 19 (a column named twice), 32 (a name line
// that is not one name) or 37 (a line longer than 1 MiB). A Postsmoothing,
// New or Old line keeps its first 19 values, but its count is the number of
// values it holds (which the run's checks refuse above 15, before any
// value is used). Warnings: a fraction in a whole-number entry (read as its
// whole part), values after the Limit's one (ignored), an entry set again
// on a later line (the later line is used), a keyword taken for an entry it
// does not spell.
int16_t ReadControlFile(const std::string& cfile, SimOptions* options, std::string* ifile,
                        std::string* ofile, std::FILE* console, Diagnostics* diag = nullptr);

}  // namespace moldanix
