// The titles of the plots and the stroke of every line: each line of a plot
// drawn with its column's colour, width and dash pattern, and its legend
// entry drawn the same way under the column's label.
#include "export/SvgPlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/OutputFixtures.h"

namespace moldanix {
namespace {

using outputs_test::Attr;
using outputs_test::Elements;

struct Stroke {
    std::string label, colour, width, dash;  // dash "<absent>": a solid line

    bool operator==(const Stroke&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Stroke& s) {
    return os << s.label << " " << s.colour << " " << s.width << " " << s.dash;
}

// The lines of a document as drawn: the series paths (the first column is
// drawn last, so they are read in reverse), labelled by the legend.
std::vector<Stroke> Paths(const std::string& svg, const std::vector<std::string>& labels) {
    std::vector<std::string> paths = Elements(svg, "<path class=\"series\"");
    std::reverse(paths.begin(), paths.end());
    std::vector<Stroke> out;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        out.push_back({k < labels.size() ? labels[k] : "?", Attr(paths[k], "stroke"), Attr(paths[k], "stroke-width"),
                       Attr(paths[k], "stroke-dasharray")});
    }
    return out;
}

// The legend's line samples with the text after each.
std::vector<Stroke> Legend(const std::string& svg) {
    std::vector<Stroke> out;
    const std::size_t at = svg.find("<g class=\"legend\">");
    if (at == std::string::npos) return out;
    const std::string legend = svg.substr(at, svg.find("</g>", at) - at);
    for (const std::string& line : Elements(legend, "<line ")) {
        const std::size_t l = legend.find(line);
        const std::size_t open = legend.find("<text", l);
        const std::size_t start = legend.find('>', open) + 1;
        const std::string label = legend.substr(start, legend.find("</text>", start) - start);
        out.push_back({label, Attr(line, "stroke"), Attr(line, "stroke-width"), Attr(line, "stroke-dasharray")});
    }
    return out;
}

std::string Element(const std::string& svg, const std::string& open, const std::string& close) {
    const std::size_t a = svg.find(open);
    if (a == std::string::npos) return "<absent>";
    const std::size_t start = svg.find('>', a) + 1;
    return svg.substr(start, svg.find(close, start) - start);
}

Stroke Smoothing(const std::string& label, int k) {
    std::string colour, dash;
    ChooseSeriesStyle(k, &colour, &dash);
    return {label, colour, "1.6", dash.empty() ? "<absent>" : dash};
}

// The small run: S 0.1 and 0.5, degrees 1 to 3, the pairs (2,3) and (3,3).
TEST(SvgTitlesAndStrokes, EveryPlotHasItsTitleAndEachLineItsColumnsStroke) {
    outputs_test::TempDir dir;
    RunData run;
    AnalysisResults res;
    outputs_test::SmallRun(outputs_test::kShortX, dir, &run, &res);

    const Stroke unsmoothed = {"Unsmoothed", "#000000", "2.4", "<absent>"};
    const std::string band = "Band: unsmoothed equivalents plus and minus one standard error";
    const std::string bars = "Bars: observed proportions; lines: log-linear (C) and Beta4 fits";
    struct Case {
        SvgPlot plot;
        std::string title, subtitle;
        std::vector<Stroke> lines;  // in column order
    };
    const Case cases[] = {
        {EquatingPlot(run, res, Phase::kPostsmoothing),
         "Postsmoothed equating: equated score minus Form X raw score", band,
         {unsmoothed, Smoothing("S=0.1", 0), Smoothing("S=0.5", 1), {"Linear", "#6b6b6b", "1.8", "6 4"}}},
        {EquatingPlot(run, res, Phase::kPresmoothing),
         "Presmoothed equating: equated score minus Form X raw score", band,
         {unsmoothed, Smoothing("C=1", 0), Smoothing("C=2", 1), Smoothing("C=3", 2),
          {"Beta4", "#6b6b6b", "1.8", "6 4"}}},
        {EquatingPlot(run, res, Phase::kPairs),
         "Presmoothed equating with paired degrees: equated score minus Form X raw score", band,
         {unsmoothed, Smoothing("C=(2,3)", 0), Smoothing("C=(3,3)", 1)}},
        {DistributionPlot(run, res, 'X'), "Form X: observed and smoothed score distributions", bars,
         {Smoothing("C=1", 0), Smoothing("C=2", 1), Smoothing("C=3", 2), {"Beta4", "#000000", "2.2", "6 3"}}},
        {DistributionPlot(run, res, 'Y'), "Form Y: observed and smoothed score distributions", bars,
         {Smoothing("C=1", 0), Smoothing("C=2", 1), Smoothing("C=3", 2), {"Beta4", "#000000", "2.2", "6 3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string svg = RenderSvg(c.plot);
        EXPECT_EQ(Element(svg, "<title", "</title>"), c.title);
        EXPECT_NE(svg.find("class=\"title\">" + c.title + "</text>"), std::string::npos);
        EXPECT_NE(svg.find("class=\"subtitle\">" + c.subtitle + "</text>"), std::string::npos);
        const std::vector<Stroke> legend = Legend(svg);
        EXPECT_EQ(legend, c.lines);
        std::vector<std::string> labels;
        for (const Stroke& s : c.lines) labels.push_back(s.label);
        EXPECT_EQ(Paths(svg, labels), c.lines);
        // The page's inline copy carries the same title.
        const std::string inline_svg = RenderSvg(c.plot, SvgFrame::kInline);
        EXPECT_EQ(Element(inline_svg, "<title", "</title>"), c.title);
        EXPECT_EQ(Attr(inline_svg.substr(0, inline_svg.find('>')), "aria-label"), c.title);
    }
}

}  // namespace
}  // namespace moldanix
