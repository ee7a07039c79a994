// Line plots drawn as standalone SVG documents.
#pragma once

#include <string>
#include <vector>

#include "run/Analysis.h"
#include "run/Columns.h"
#include "run/RunSetup.h"

namespace moldanix {

// One line of a plot; `y` has one value per x position, and a value that is
// not finite breaks the line there.
struct SvgSeries {
    std::string label;      // legend text
    std::string method;     // data-method attribute of the path
    std::string parameter;  // data-parameter attribute (may be empty)
    std::string colour;     // stroke colour
    std::string dash;       // stroke-dasharray; empty for a solid line
    double width = 1.5;     // stroke width
    std::vector<double> y;
};

struct SvgPlot {
    std::string title, subtitle;  // subtitle may be empty
    std::string x_label, y_label;
    std::vector<double> x;   // the x positions, ascending
    bool zero_line = false;  // a dotted reference line at y = 0
    // Bars centred on the x positions (empty: none), drawn behind the lines.
    std::vector<double> bars;
    std::string bars_label;
    // A filled band between band_lo and band_hi (empty: none), behind the lines.
    std::vector<double> band_lo, band_hi;
    std::string band_label;
    std::vector<SvgSeries> series;
    // A text alternative for readers who cannot see the plot; only the
    // inline form carries it (SvgFrame::kInline).
    std::string description;
    // The legend's width in pixels beyond the standard one (0: the standard
    // 226); the canvas widens by as much, the plot area stays as it is.
    double legend_extra = 0.0;
};

// How a plot's SVG is framed: a standalone document (the XML declaration,
// then the <svg> element), or the <svg> element alone for a place inside an
// HTML page, with role="img", an aria-label of the title and the
// description, and a <desc> element.
enum class SvgFrame { kDocument, kInline };

// Stroke colour and dash pattern of the k-th smoothing column (k from 0):
// 15 distinct colours, and dash patterns that change from each column to
// the next, so that up to 15 columns stay apart in colour and in pattern.
void ChooseSeriesStyle(int k, std::string* colour, std::string* dash);

// The whole SVG document of `plot`: title, axes with ticks and labels, grid,
// the band (<path class="se-band">), the bars (<rect class="observed">), one
// <path class="series"> per series, and a legend.
std::string RenderSvg(const SvgPlot& plot, SvgFrame frame = SvgFrame::kDocument);

// The plots of one run, as --svg writes them (and the HTML page shows them).
// The equating plot of a phase: each of its columns' equivalents minus the
// Form X raw score, with the unsmoothed differences and a band of one
// standard error around them. STEM_post.svg is the postsmoothing phase,
// STEM_pre_eq.svg the presmoothing one, STEM_small_sample.svg the
// small-sample one.
SvgPlot EquatingPlot(const RunData& run, const AnalysisResults& res, Phase phase);
// One form's observed proportions as bars and its log-linear and Beta4 fits
// as lines: STEM_pre_x.svg (form 'X') and STEM_pre_y.svg (form 'Y').
SvgPlot DistributionPlot(const RunData& run, const AnalysisResults& res, char form);

}  // namespace moldanix
