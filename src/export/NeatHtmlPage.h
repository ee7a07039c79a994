// The common-item (NEAT) run as one self-contained HTML page, in the style
// of the random-groups page: styles inline, the plot as inline SVG, no
// script and no resource outside the file, printable.
#pragma once

#include "export/NeatOutputs.h"
#include "report/ReportWriter.h"

namespace moldanix {

// The whole page: the run, the two groups' moments, every conversion table
// with the plot, the linear methods' slopes, gammas and synthetic moments,
// the moments of the equated scores, the bivariate fits and the bootstrap
// standard errors when they ran. Numbers are the doubles of the results.
void WriteNeatHtmlPage(const NeatWriterInput& in, ReportWriter& out);

}  // namespace moldanix
