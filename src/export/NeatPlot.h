// The plot of a common-item (NEAT) run: STEM_neat.svg and the page's figure.
#pragma once

#include "export/SvgPlots.h"
#include "run/NeatRun.h"

namespace moldanix {

// Every conversion column that is given, as its Form Y equivalents minus
// the Form X raw score over the scores 0..KX: one colour per method, solid
// on the observed tables, dashed on each presmoothing and for each S of the
// postsmoothed methods (the same dash for the same table or S). The columns
// that are not given are named in the subtitle.
SvgPlot NeatPlot(const NeatRunData& run, const NeatRunResults& res);

}  // namespace moldanix
