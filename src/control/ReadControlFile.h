// The control-file reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "control/SimOptions.h"
#include "text/Diagnostics.h"
#include "text/InputSource.h"
#include "text/Outcome.h"

namespace moldanix {

// Reads the control file `cfile`, overwriting the options its lines set and
// the data and report file names, and recording in options->lines the file
// and the lines of the entries the run checks. The explanations of an error
// and the warnings go to `diag`. Returns the outcome of the first error (a
// control-stage row of the outcome table), or kOk. A line holding a NUL byte
// (a file saved as UTF-16) is a control file that cannot be read; a value that
// is not a number as a whole, such as "0.3%" or "0.1;0.5", has its entry's
// conversion outcome. A Postsmoothing, New or Old line converts its first 19
// values, but its list holds as many entries as the line has values (the
// run's checks refuse more than 15 before any value is used). Warnings: a
// fraction in a whole-number entry (read as its whole part), values after the
// Limit's one (ignored), an entry set again on a later line (the later line is
// used), a keyword taken for an entry it does not spell. The file is opened
// through `source`.
Outcome ReadControlFile(const std::string& cfile, SimOptions* options, std::string* ifile,
                        std::string* ofile, Diagnostics* diag = nullptr, InputSource& source = FileSystem());

}  // namespace moldanix
