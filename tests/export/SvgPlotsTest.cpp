// The SVG plots: validity, structure, geometry against the CSV values, and
// values that are not finite or are extreme.
#include "export/SvgPlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/OutputFixtures.h"

namespace moldanix {
namespace {

using outputs_test::Attr;
using outputs_test::Elements;
using outputs_test::kShortX;
using outputs_test::Num;
using outputs_test::ParseCsv;
using outputs_test::PathPieces;
using outputs_test::Points;
using outputs_test::RunDir;

const char* const kPlots[] = {"out/rep_post.svg", "out/rep_pre_eq.svg", "out/rep_pre_x.svg", "out/rep_pre_y.svg"};

// Coordinates are written to 0.01 px (rounding error at most 0.005 each);
// a line through two rounded points is off by at most 0.01 more.
constexpr double kPixelTol = 0.02;

// Counts occurrences of a substring, moving on by one character after each match, so overlapping
// matches would count too.
std::size_t Count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

TEST(SvgPlots, RunWritesFourWellFormedDocuments) {
    // Well-formedness is all this test checks, so without the tool it is skipped rather than
    // passed.
    if (!outputs_test::HaveXmllint()) GTEST_SKIP() << "xmllint is not on PATH";
    RunDir dir(kShortX);
    // The option stands before the control file here and after it in the next test, so both orders
    // are exercised.
    const auto r = dir.Run({"--svg", "run.ctl"});
    ASSERT_EQ(r.status, 0) << r.console;
    for (const char* name : kPlots) EXPECT_TRUE(outputs_test::XmlWellFormed(dir.path() / name)) << name;
}

TEST(SvgPlots, OnePathPerColumnAndTheBandInBothEquatingPlots) {
    RunDir dir(kShortX);
    ASSERT_EQ(dir.Run({"run.ctl", "--svg"}).status, 0);
    const struct {
        const char* file;
        std::vector<std::string> methods;  // data-method of each series, in legend order
        // A distribution plot has one bar per score of its form and no band; an equating plot has
        // one band and no bars.
        std::size_t bands, bars;
    } cases[] = {
        {"out/rep_post.svg", {"unsmoothed", "cubic_spline", "cubic_spline", "linear"}, 1, 0},
        {"out/rep_pre_eq.svg", {"unsmoothed", "loglinear", "loglinear", "loglinear", "beta4"}, 1, 0},
        {"out/rep_pre_x.svg", {"loglinear", "loglinear", "loglinear", "beta4"}, 0, kShortX.fx.size()},
        {"out/rep_pre_y.svg", {"loglinear", "loglinear", "loglinear", "beta4"}, 0, kShortX.fy.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string svg = dir.Read(c.file);
        std::vector<std::string> methods;
        for (const std::string& e : Elements(svg, "<path class=\"series\"")) {
            methods.push_back(Attr(e, "data-method"));
        }
        std::reverse(methods.begin(), methods.end());  // the first column is drawn last, on top
        EXPECT_EQ(methods, c.methods);
        EXPECT_EQ(Count(svg, "<path class=\"se-band\""), c.bands);
        EXPECT_EQ(Count(svg, "<rect class=\"observed\""), c.bars);
        EXPECT_EQ(Count(svg, "<title>"), 1u);
        EXPECT_EQ(Count(svg, "<g class=\"legend\">"), 1u);
        EXPECT_GE(Count(svg, "<g class=\"tick-labels\""), 1u);
    }
    const std::string post = dir.Read("out/rep_post.svg");
    // The angle brackets make each label the whole text of an element, so S=0.1 cannot match
    // inside a longer label. The two escaped bytes are the UTF-8 plus-minus sign.
    for (const char* label :
         {">Unsmoothed<", ">S=0.1<", ">S=0.5<", ">Linear<", ">Unsmoothed \xc2\xb1 1 SE<"}) {
        EXPECT_NE(post.find(label), std::string::npos) << label;
    }
}

// Checks that pixel = a + b * value for every (value, pixel) pair, with one
// a and b, b of the given sign.
void ExpectOneLinearMap(const std::vector<std::pair<double, double>>& vp, bool decreasing) {
    ASSERT_GE(vp.size(), 2u);
    // Pairs compare by value first, so these are the points with the smallest and largest values.
    // The line through them is the map that all other points must fit: with (0, 100) and (2, 80),
    // b is -10 and value 1 must lie at pixel 90.
    const auto [lo, hi] = std::minmax_element(vp.begin(), vp.end());
    // Equal values would make the slope below a division by zero.
    ASSERT_GT(hi->first, lo->first);
    const double b = (hi->second - lo->second) / (hi->first - lo->first);
    EXPECT_EQ(b < 0, decreasing);
    for (const auto& [v, p] : vp) EXPECT_NEAR(p, lo->second + b * (v - lo->first), kPixelTol) << v;
}

// Each series of an equating plot is its column's equivalents minus the raw
// score, the band the unsmoothed differences plus and minus the standard
// errors, all on one value scale; the scores on one position scale.
TEST(SvgPlots, PathsDrawTheirColumnsOnOneScale) {
    RunDir dir(kShortX);
    ASSERT_EQ(dir.Run({"run.ctl", "--svg", "--csv"}).status, 0);
    const auto conv = ParseCsv(dir.Read("out/rep_conversions.csv"));
    const auto dist = ParseCsv(dir.Read("out/rep_distributions.csv"));
    const std::size_t nx = kShortX.fx.size();

    // Differences and standard errors by (phase, method, parameter).
    auto differences = [&](const std::string& phase, const std::string& method,
                           const std::string& parameter) {
        // Rows are collected in file order, so entry i belongs to the i-th score and can be paired
        // with the i-th point of a path.
        std::vector<double> d;
        for (std::size_t r = 0; r < conv.rows.size(); ++r) {
            if (conv.Get(r, "phase") == phase && conv.Get(r, "method") == method &&
                conv.Get(r, "parameter") == parameter) {
                d.push_back(Num(conv.Get(r, "raw_equivalent")) - Num(conv.Get(r, "x_score")));
            }
        }
        return d;
    };
    std::vector<double> se;
    // The standard errors come from the first nx rows of the table, one for each Form X score.
    for (std::size_t r = 0; r < nx; ++r) se.push_back(Num(conv.Get(r, "se")));
    const std::vector<double> d0 = differences("postsmoothing", "unsmoothed", "");

    for (const auto& [file, phase] :
         {std::pair{"out/rep_post.svg", "postsmoothing"}, std::pair{"out/rep_pre_eq.svg", "presmoothing"}}) {
        SCOPED_TRACE(file);
        const std::string svg = dir.Read(file);
        // Points of every series and of the band are pooled per plot, so a curve drawn on a scale
        // of its own would break the single fit at the end.
        std::vector<std::pair<double, double>> ys, xs;
        for (const std::string& e : Elements(svg, "<path class=\"series\"")) {
            const std::string method = Attr(e, "data-method");
            // The unsmoothed curve appears in both plots, but its rows are looked up under
            // postsmoothing, whichever plot is read.
            const auto d = differences(method == "unsmoothed" ? "postsmoothing" : phase, method,
                                       Attr(e, "data-parameter"));
            const auto pieces = PathPieces(Attr(e, "d"));
            // One piece means the line has no gap. The size checks here also guard the indexing in
            // the loop below.
            ASSERT_EQ(pieces.size(), 1u) << method;
            ASSERT_EQ(pieces[0].size(), nx) << method;
            ASSERT_EQ(d.size(), nx) << method;
            for (std::size_t i = 0; i < nx; ++i) {
                // The position is compared with the index of the score, so the scores must be
                // evenly spaced across the plot.
                xs.emplace_back(static_cast<double>(i), pieces[0][i].first);
                ys.emplace_back(d[i], pieces[0][i].second);
            }
        }
        // The band: along the lower limits, back along the upper ones.
        const auto band = PathPieces(Attr(Elements(svg, "<path class=\"se-band\"").at(0), "d"));
        ASSERT_EQ(band.size(), 1u);
        ASSERT_EQ(band[0].size(), 2 * nx);
        for (std::size_t i = 0; i < nx; ++i) {
            ys.emplace_back(d0[i] - se[i], band[0][i].second);
            // The upper limits run backwards. With nx = 3 the lower limits are points 0, 1, 2 and
            // the upper ones 5, 4, 3, so score 0 pairs points 0 and 5.
            ys.emplace_back(d0[i] + se[i], band[0][2 * nx - 1 - i].second);
        }
        ExpectOneLinearMap(xs, false);
        ExpectOneLinearMap(ys, true);  // SVG y grows downwards
    }

    // Distribution plots: bar tops at the observed proportions, bar bottoms
    // at 0, lines at the fitted proportions, all on one scale.
    for (const auto& file_form : {std::pair{"out/rep_pre_x.svg", "X"}, std::pair{"out/rep_pre_y.svg", "Y"}}) {
        const std::string file = file_form.first, form = file_form.second;
        SCOPED_TRACE(file);
        const std::string svg = dir.Read(file);
        auto proportions = [&](const std::string& method, const std::string& parameter) {
            std::vector<double> p;
            for (std::size_t r = 0; r < dist.rows.size(); ++r) {
                if (dist.Get(r, "form") == form && dist.Get(r, "method") == method &&
                    dist.Get(r, "parameter") == parameter) {
                    p.push_back(Num(dist.Get(r, "proportion")));
                }
            }
            return p;
        };
        // Lines and bars share this list, so a bar scaled differently from the fitted lines fails
        // the common map.
        std::vector<std::pair<double, double>> ys;
        for (const std::string& e : Elements(svg, "<path class=\"series\"")) {
            const auto p = proportions(Attr(e, "data-method"), Attr(e, "data-parameter"));
            const auto pieces = PathPieces(Attr(e, "d"));
            ASSERT_EQ(pieces.size(), 1u);
            ASSERT_EQ(pieces[0].size(), p.size());
            for (std::size_t i = 0; i < p.size(); ++i) ys.emplace_back(p[i], pieces[0][i].second);
        }
        const auto observed = proportions("observed", "");
        const auto bars = Elements(svg, "<rect class=\"observed\"");
        ASSERT_EQ(bars.size(), observed.size());
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const double top = Num(Attr(bars[i], "y"));
            ys.emplace_back(observed[i], top);
            // A rectangle's y is its top edge, so the bottom is y plus height. Tying every bottom
            // to 0 catches bars that do not stand on the zero line.
            ys.emplace_back(0.0, top + Num(Attr(bars[i], "height")));
        }
        ExpectOneLinearMap(ys, true);
    }
}

// Builds a plot with a band and bars from short lists. The title holds characters that XML must
// escape, and the second series is all NaN, so every plot also tests a column without data.
SvgPlot SmallPlot(std::vector<double> y, std::vector<double> lo, std::vector<double> bars) {
    SvgPlot plot;
    plot.title = "Check & <escape> \"quotes\"";
    plot.x_label = "score";
    plot.y_label = "value";
    plot.zero_line = true;
    for (std::size_t i = 0; i < y.size(); ++i) plot.x.push_back(static_cast<double>(i));
    plot.series.push_back({"line", "m", "p", "#000000", "", 1.5, y});
    plot.series.push_back({"empty", "m", "q", "#ff0000", "4 2", 1.5, std::vector<double>(y.size(), NAN)});
    plot.band_lo = lo;
    // The upper limit is 2 above the lower one. A NaN or infinite lower limit stays so after the
    // addition, so both limits are missing at the same score.
    for (double v : lo) plot.band_hi.push_back(v + 2);
    plot.band_label = "band";
    plot.bars = std::move(bars);
    plot.bars_label = "bars";
    return plot;
}

// Every number in the path data and the rectangles lies on the canvas.
void ExpectCoordinatesOnCanvas(const std::string& svg) {
    for (const std::string& e : Elements(svg, "<path ")) {
        for (const Points& piece : PathPieces(Attr(e, "d"))) {
            for (const auto& [x, y] : piece) {
                // The canvas is 1000 by 700. Comparisons with NaN are false, so a NaN coordinate
                // fails here as well.
                EXPECT_TRUE(x >= 0 && x <= 1000 && y >= 0 && y <= 700) << x << " " << y;
            }
        }
    }
    for (const std::string& e : Elements(svg, "<rect class=\"observed\"")) {
        const double y = Num(Attr(e, "y")), h = Num(Attr(e, "height"));
        EXPECT_TRUE(y >= 0 && h >= 0 && y + h <= 700) << e;
    }
}

void ExpectWellFormed(const std::string& svg) {
    // Returns instead of skipping, so the caller's other checks still count when the tool is
    // missing.
    if (!outputs_test::HaveXmllint()) return;
    outputs_test::TempDir dir;
    EXPECT_TRUE(outputs_test::XmlWellFormed(dir.Write("plot.svg", svg))) << svg;
}

TEST(RenderSvg, NonFiniteValuesBreakTheLinesAndNeverReachTheDocument) {
    // The line breaks at scores 2 and 5, once for NaN and once for infinity. The band breaks at
    // the same two scores and the bars lose scores 1 and 4.
    const std::string svg =
        RenderSvg(SmallPlot({0, 1, NAN, 3, 4, INFINITY, 6}, {-1, 0, NAN, 2, 3, -INFINITY, 5},
                            {0.1, NAN, 0.3, 0.2, INFINITY, 0.1, 0.05}));
    // None of the plot's own names contains these letters, so a match would come from a number
    // printed as text.
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    EXPECT_NE(svg.find("Check &amp; &lt;escape&gt; &quot;quotes&quot;"), std::string::npos);

    const auto series = Elements(svg, "<path class=\"series\"");
    // The column without data still gets its path element, with empty path data, so paths and
    // columns stay in step.
    ASSERT_EQ(series.size(), 2u);
    // Drawn in reverse: the all-NaN series first, with no data at all.
    EXPECT_EQ(Attr(series[0], "d"), "");
    const auto pieces = PathPieces(Attr(series[1], "d"));
    ASSERT_EQ(pieces.size(), 3u);  // scores 0-1, 3-4, and 6 alone
    EXPECT_EQ(pieces[0].size(), 2u);
    EXPECT_EQ(pieces[1].size(), 2u);
    EXPECT_EQ(pieces[2].size(), 1u);
    EXPECT_NE(Attr(series[1], "d").find(" h0"), std::string::npos);  // a lone point is drawn as a dot

    // The band closes once per run of two or more finite points: 0-1 and 3-4.
    const std::string band = Attr(Elements(svg, "<path class=\"se-band\"").at(0), "d");
    // Score 6 stands alone and encloses no area, so it adds no third closed outline.
    EXPECT_EQ(Count(band, "Z"), 2u);
    // Seven bars were given and two are not finite, which leaves five rectangles.
    EXPECT_EQ(Elements(svg, "<rect class=\"observed\"").size(), 5u);
    ExpectCoordinatesOnCanvas(svg);
    ExpectWellFormed(svg);
}

TEST(RenderSvg, ExtremeFlatAndSinglePointDataStayOnTheCanvas) {
    // Each case strains the scaling differently: the span from -DBL_MAX to DBL_MAX overflows to
    // infinity, equal values give a span of zero, a single point has no width either, and the last
    // case offers no finite value to scale by.
    const struct {
        const char* what;
        std::vector<double> y, lo, bars;
    } cases[] = {
        {"values near the double range",
         {-DBL_MAX, DBL_MAX, 5, -1e308},
         {-DBL_MAX, 0, 1, 2},
         {DBL_MAX, 0, 1, 1}},
        {"one value everywhere", {2, 2, 2, 2}, {2, 2, 2, 2}, {0, 0, 0, 0}},
        {"tiny differences", {1e-300, 2e-300, 3e-300, 0}, {0, 0, 0, 0}, {1e-300, 0, 0, 0}},
        {"a single point", {3}, {1}, {0.5}},
        {"no finite value at all", {NAN, INFINITY}, {NAN, NAN}, {NAN, -INFINITY}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string svg = RenderSvg(SmallPlot(c.y, c.lo, c.bars));
        EXPECT_EQ(svg.find("nan"), std::string::npos);
        EXPECT_EQ(svg.find("inf"), std::string::npos);
        // A tick step too small for the span would flood the plot with lines, so the total is
        // bounded loosely.
        EXPECT_LT(Count(svg, "<line"), 200u);  // ticks stay few
        ExpectCoordinatesOnCanvas(svg);
        ExpectWellFormed(svg);
    }
}

TEST(ChooseSeriesStyle, FifteenColumnsDifferInColourAndNeighboursInDash) {
    std::set<std::string> colours;
    // Not the empty string, because an empty dash is a valid style (a solid line) and the first
    // column must pass the comparison.
    std::string previous_dash = "<none>";
    for (int k = 0; k < 15; ++k) {
        std::string colour, dash;
        ChooseSeriesStyle(k, &colour, &dash);
        colours.insert(colour);
        // Only neighbours are compared: dash patterns may repeat further on, while the colours
        // must all differ.
        EXPECT_NE(dash, previous_dash) << k;
        previous_dash = dash;
        // Neither black nor the grey of the reference columns.
        EXPECT_NE(colour, "#000000");
        EXPECT_NE(colour, "#6b6b6b");
    }
    // The set drops duplicates, so fifteen entries prove fifteen distinct colours.
    EXPECT_EQ(colours.size(), 15u);
}

}  // namespace
}  // namespace moldanix
