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
// control-stage row of the outcome table), or kOk. The file is opened
// through `source`.
Outcome ReadControlFile(const std::string& cfile, SimOptions* options, std::string* ifile,
                        std::string* ofile, Diagnostics* diag = nullptr, InputSource& source = FileSystem());

}  // namespace moldanix
