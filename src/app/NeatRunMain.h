// The program's common-item run: the run's checks and files, the methods,
// the bootstrap and the report.
#pragma once

#include "app/DoSimulation.h"
#include "text/Diagnostics.h"
#include "text/Outcome.h"

namespace moldanix {

// Carries out a common-item run (an options record with an Xgroup line) as
// DoSimulation carries out a random-groups one: the same-file checks before
// anything is read (the control file, both tables and the Rawscale file are
// inputs), the tables, the methods, the bootstrap with --bootstrap, --strict
// (every warning stops the run before anything is written), then the report
// (to request.report when there is no Output file). No graph programs are
// written.
Outcome RunNeat(const RunRequest& request, Diagnostics* diag);

}  // namespace moldanix
