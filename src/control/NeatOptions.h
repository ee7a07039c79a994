// The design of a run, decided by its control lines, and the checks of a
// common-item run's lines that need every line read.
#pragma once

#include "control/MethodNames.h"
#include "control/SimOptions.h"
#include "text/Diagnostics.h"
#include "text/Outcome.h"

namespace moldanix {

// A run with an Xgroup line is a common-item run; any other a random-groups run.
Design DesignOf(const SimOptions& options);

// Once the control file and the command line's settings are read: refuses a
// line of the other design's keywords (kDesignMixed; an Input line or
// --input beside an Xgroup line names both), and in a common-item run a
// missing Ygroup or Anchor line (kNeatLineRequired), anchor lengths that
// differ (kAnchorLengthsDiffer), an internal anchor longer than its form
// (kGroupInvalid), a Bivariate degree beyond the score ranges
// (kBivariateInvalid), and a method of the other design (kUnknownMethod).
// Each refusal adds one error naming FILE:LINE to `diag`.
Outcome CheckDesign(const SimOptions& options, Diagnostics* diag);

}  // namespace moldanix
