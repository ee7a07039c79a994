// Kernel equating as a method of the run: the unsmoothed distributions and
// every (new, old) degree pair, with the scale conversions of the
// equivalents.
#pragma once

#include <cstdio>
#include <vector>

#include "control/SimOptions.h"
#include "equating/kernel/Kernel.h"
#include "run/Analysis.h"
#include "run/RunSetup.h"
#include "text/Diagnostics.h"

namespace moldanix {

// Per Form X score i < n: whether r's equivalent differs from its linear
// kernel equivalent by more than 2 SEED (false where a number is missing).
std::vector<bool> DiffersFromLinear(const KernelResult& r, std::size_t n);

// Kernel equating of Form X to Form Y with run.kernel's kernel and penalty on
// the observed proportions and the rounded sample sizes: first without
// presmoothing ("none"), then for each (new, old) degree pair of the run in
// order ("new,old"); the equivalents then go through the Form Y table and the
// Scale line as every other method's. An equating whose status is not Ok
// keeps its status and NaN for every number, and, when `diag` is not null,
// gives a warning that names the kernel, the presmoothing and the status; the
// run goes on. Memory that cannot be had throws std::bad_alloc; a scale
// conversion that refuses the run's arrays throws std::logic_error. With
// run.kernel off, `out` is left empty but for the choice. With `progress`,
// an equating of forms of 2000 score points or more shows a progress line
// there (redrawn at each percent, ended by a newline).
void ComputeKernel(const RunData& run, KernelResults* out, Diagnostics* diag = nullptr,
                   std::FILE* progress = nullptr);

}  // namespace moldanix
