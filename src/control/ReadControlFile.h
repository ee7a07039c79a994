// The control-file reader.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// A setting given on the command line: --set "LINE" (a control-file line),
// --input FILE or --output FILE (the name as written), and the option's
// place among the arguments (from 1).
struct CommandSetting {
    enum class Kind { kLine, kInput, kOutput };
    Kind kind = Kind::kLine;
    std::string text;
    long position = 0;
};

// True when `line`, as a control-file line, is an Input line (its keyword
// selects the Input entry).
bool StartsInputLine(const std::string& line);

// What the messages about a command-line setting name in place of a file.
inline constexpr const char* kCommandLineName = "command line";

// Applies the command line's settings in order after the control file's
// lines (so they override them): each --set line is read as a control-file
// line with the same checks, outcomes and messages, its diagnostics naming
// "command line" and the option's position; a line longer than 1 MiB is
// refused unread (kControlLineTooLong). Two settings of one entry on the
// command line warn as in a file; a setting that replaces a control-file
// line does not (that is what it is for). Returns the first error's outcome,
// or kOk.
Outcome ApplyCommandSettings(const std::vector<CommandSetting>& settings, SimOptions* options, std::string* ifile,
                             std::string* ofile, Diagnostics* diag = nullptr);

}  // namespace moldanix
