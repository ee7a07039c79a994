// One run computed from its options and its data: the complete results that
// the command line writes its files from and the library's Equate returns
// its tables and texts from, so that the two cannot differ.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bootstrap/Bootstrap.h"
#include "control/SimOptions.h"
#include "run/Analysis.h"
#include "run/RunSetup.h"
#include "text/Diagnostics.h"
#include "text/InputSource.h"
#include "text/Outcome.h"

namespace moldanix {

// Everything a run computed: the data as set up, the methods' results and,
// when the options ask for one, the bootstrap's.
struct RunResults {
    RunData run;
    AnalysisResults analysis;
    std::optional<BootstrapResults> bootstrap;  // with options.nrep > 0
    // The bootstrap's diagnostics, in the order they arose. They are kept
    // here rather than given to the run's diagnostics so that the caller
    // passes them on where the bootstrap's results are first used (the
    // command line: before the first file that shows them).
    std::vector<Diagnostic> bootstrap_diagnostics;
};

// Where a run's messages go while it is computed.
struct RunSinks {
    Diagnostics* diag = nullptr;     // the data's and the methods' diagnostics; null: none kept
    std::FILE* progress = nullptr;   // the progress lines of a long kernel equating and bootstrap; null: none
    // Called once the data are read and set up (the sample sizes are known),
    // before the methods run; empty: nothing is called.
    std::function<void(const RunData&)> data_read;
};

// Reads the data file `inputFile` through `source`, sets up the run, runs
// every method the options ask for and, with options.nrep > 0, the
// bootstrap, into *out. Returns the setup's outcome (kOk, or the refusal of
// the options or the data, after which *out holds no results). The options
// are those CheckOptions accepted. Memory that cannot be had and faults of a
// method are thrown, as the methods throw them.
Outcome ComputeRun(const SimOptions& options, const std::string& inputFile, InputSource& source,
                   const RunSinks& sinks, RunResults* out);

// Adds the bootstrap's diagnostics of `results` to `diag` (when not null).
void PassOnBootstrapDiagnostics(const RunResults& results, Diagnostics* diag);

}  // namespace moldanix
