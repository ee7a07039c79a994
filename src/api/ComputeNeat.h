// One common-item run computed from its options and its tables: the
// complete results that the command line writes its report and files from
// and the library's EquateNeat returns its tables and report from, so that
// the two cannot differ.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "control/SimOptions.h"
#include "run/NeatRun.h"
#include "text/Diagnostics.h"
#include "text/InputSource.h"
#include "text/Outcome.h"

namespace moldanix {

// Everything a common-item run computed: its data as set up and every
// result (the bootstrap's and the postsmoothed columns' included).
struct NeatModel {
    NeatRunData run;
    NeatRunResults results;
};

// Where a common-item run's messages go while it is computed.
struct NeatSinks {
    Diagnostics* diag = nullptr;    // the tables', the methods' and the bootstrap's diagnostics; null: none kept
    std::FILE* progress = nullptr;  // the bootstrap's progress line; null: none
    // Called once both tables are read (the sample sizes are known), before
    // the methods run; a refusal it returns ends the run with that outcome.
    // Empty: nothing is called.
    std::function<Outcome(const NeatRunData&)> data_read;
};

// Checks the options and reads both groups' tables and the Rawscale file
// through `source` (SetupNeatRun), then runs every method on the observed
// and the presmoothed tables and, with --bootstrap, the bootstrap and the
// postsmoothed columns, into *out. Returns the setup's outcome (kOk, or the
// refusal of the options or a file, or the one data_read returned, after
// which *out holds no results). The options are those CheckDesign and
// CheckOptions accepted. Memory that cannot be had and faults of a method
// are thrown.
Outcome ComputeNeat(const SimOptions& options, const std::string& control_file, InputSource& source,
                    const NeatSinks& sinks, NeatModel* out);

}  // namespace moldanix
