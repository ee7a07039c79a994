// The four graphs as SVG: the two equating plots (differences with the
// standard-error band) and the two distribution plots (observed bars against
// the smoothed lines).
#include "export/SvgPlots.h"

#include <algorithm>
#include <cmath>

#include "report/Format.h"
#include "run/Columns.h"

namespace moldanix {

namespace {

// Canvas and plot area, in pixels.
constexpr double kWidth = 1000, kHeight = 700;
// SVG y grows downward, so kBottom is the larger number, and values are mapped from kBottom to
// kTop to make larger ones stand higher. The legend starts 22 pixels right of the plot area and
// ends at 988, inside the 1000-pixel canvas.
constexpr double kLeft = 90, kRight = 740, kTop = 82, kBottom = 628;
constexpr double kLegendX = 762, kLegendWidth = 226;
constexpr const char* kFont = "DejaVu Sans, Arial, Helvetica, sans-serif";

// Fifteen colours that stay apart on white, and four dash patterns.
constexpr const char* kSeriesColours[15] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                            "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#393b79",
                                            "#637939", "#8c6d31", "#843c39", "#7b4173", "#66c2a5"};
// An empty pattern means a solid line. With 4 patterns against 15 colours, a pair of colour and
// pattern comes back only after 60 columns.
constexpr const char* kSeriesDashes[4] = {"", "8 3", "2 2.5", "9 3 2 3"};

// Works byte by byte, so the bytes of a multi-byte UTF-8 character pass through unchanged.
// Apostrophes are not escaped, so an attribute that takes this text must be in double quotes.
std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// A value range with its tick positions.
struct Axis {
    // These defaults are what an empty plot or one without finite values is drawn on, so Map still
    // has a range to divide by.
    double lo = 0, hi = 1;
    std::vector<double> ticks;

    // Pixel position of v between p0 (at lo) and p1 (at hi). Halves keep the
    // differences finite for any finite range.
    double Map(double v, double p0, double p1) const {
        // Needs lo and hi to differ, or this divides by zero. With lo 0, hi 40 and pixels 90 to
        // 740, v = 10 gives 90 + 5 / 20 * 650 = 252.5.
        return p0 + (v / 2 - lo / 2) / (hi / 2 - lo / 2) * (p1 - p0);
    }
};

// Ticks at multiples of 1, 2 or 5 times a power of ten, about `target` of
// them; whole numbers only when `whole`.
void PlaceTicks(Axis* a, int target, bool whole) {
    a->ticks.clear();
    const double raw = (a->hi / 2 - a->lo / 2) / (target / 2.0);  // span / target
    // A zero, reversed or non-finite span leaves the axis without ticks, and keeps log10 from
    // seeing such a value.
    if (!(raw > 0) || !std::isfinite(raw)) return;
    // For 0 to 40 with a target of 10, raw is 4, mag is 1 and r is 4, so the step becomes 5 and
    // the ticks are 0, 5, ..., 40: nine of them, not exactly ten.
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double r = raw / mag;
    double step = (r < 1.5 ? 1 : r < 3 ? 2 : r < 7 ? 5 : 10) * mag;
    if (whole && step < 1) step = 1;
    // Ticks are counted in whole steps from the first multiple inside the range to the last. A
    // range of -0.5 to 40.5 with step 5 runs from 0 to 8 steps.
    const double first = std::ceil(a->lo / step);
    const double last = std::floor(a->hi / step);
    // The cap of 64 bounds the loop whatever the range. Each tick is a product, not a running sum,
    // so rounding errors do not build up along the axis.
    for (int k = 0; k < 64 && first + k <= last; ++k) {
        a->ticks.push_back((first + k) * step + 0.0);  // + 0.0: no "-0" label
    }
}

// The range of every finite value in `rows`, widened when it is (nearly)
// a single value, padded by `pad` of its span on each side; [0, 1] when
// nothing is finite. `floor_at_zero` keeps 0 as the lower end when no value
// is below it.
Axis ValueAxis(const std::vector<const std::vector<double>*>& rows, double pad, bool floor_at_zero) {
    // The range starts reversed, so lo > hi after the loop means that no finite value was seen.
    double lo = INFINITY, hi = -INFINITY;
    for (const std::vector<double>* row : rows) {
        for (double v : *row) {
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    Axis a;
    if (lo > hi) return a;
    // Bars grow from 0, so 0 has to be on the axis even when the smallest value is well above it.
    if (floor_at_zero) lo = std::min(lo, 0.0);
    const double scale = std::max({1.0, std::fabs(lo), std::fabs(hi)});
    // Compares halves, so a very wide range cannot overflow. A span up to 1e-9 of the scale counts
    // as a single value: 3 alone is widened to 2.5 to 3.5, and 100 alone to 95 to 105.
    if (!(hi / 2 - lo / 2 > 0.5e-9 * scale)) {
        const double mid = lo / 2 + hi / 2;
        const double half = std::max(0.5, 0.05 * std::fabs(mid));
        lo = mid - half;
        hi = mid + half;
    }
    // For huge ranges the margin may overflow to infinity; the checks below then leave that end
    // unpadded. Normally a span of 10 with pad 0.04 gains 0.4 at each end.
    const double margin = (hi / 2 - lo / 2) * 2 * pad;
    // An exact 0 at the lower end stays there, so that bars stand on the bottom edge of the plot
    // area.
    const bool keep_zero = floor_at_zero && lo == 0.0;
    if (!keep_zero && std::isfinite(lo - margin)) lo -= margin;
    if (std::isfinite(hi + margin)) hi += margin;
    a.lo = lo;
    a.hi = hi;
    return a;
}

// Six significant digits hide the rounding of a tick product: 0.30000000000000004 is labelled 0.3.
std::string TickLabel(double v) { return Format("%g", v); }

// Path data through the finite points; a point that is not finite ends the
// current piece, and a piece of one point is drawn as a dot.
std::string LineData(const std::vector<double>& x, const std::vector<double>& y, const Axis& ax,
                     const Axis& ay) {
    std::string d;
    int piece = 0;  // points in the current piece
    const std::size_t n = std::min(x.size(), y.size());
    // Runs one step past the last point, where ok is false, so that a piece ending at the last
    // point is closed by the same branch as one ending at a gap.
    for (std::size_t i = 0; i <= n; ++i) {
        const bool ok = i < n && std::isfinite(x[i]) && std::isfinite(y[i]);
        if (!ok) {
            // A zero-length segment shows as a dot only because RenderSvg gives the series paths
            // round line caps. The y values 1, NaN, 2, 3 give a dot, a gap and then a line of two
            // points.
            if (piece == 1) d += " h0";
            piece = 0;
            continue;
        }
        // M lifts the pen and starts a new piece after a gap; L draws on from the point before.
        AppendFormat(&d, "%s%s%.2f %.2f", d.empty() ? "" : " ", piece == 0 ? "M" : "L", ax.Map(x[i], kLeft, kRight),
               ay.Map(y[i], kBottom, kTop));
        ++piece;
    }
    return d;
}

// Closed outlines of the band over each run of points where x and both
// limits are finite: along the lower limit, back along the upper one.
std::string BandData(const std::vector<double>& x, const std::vector<double>& lo,
                     const std::vector<double>& hi, const Axis& ax, const Axis& ay) {
    std::string d;
    const std::size_t n = std::min({x.size(), lo.size(), hi.size()});
    std::size_t i = 0;
    while (i < n) {
        auto ok = [&](std::size_t j) {
            return std::isfinite(x[j]) && std::isfinite(lo[j]) && std::isfinite(hi[j]);
        };
        if (!ok(i)) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && ok(j)) ++j;
        // A run of one point encloses no area and is left out, unlike in LineData, where it
        // becomes a dot.
        if (j - i >= 2) {
            for (std::size_t k = i; k < j; ++k) {
                AppendFormat(&d, "%s%s%.2f %.2f", d.empty() ? "" : " ", k == i ? "M" : "L",
                       ax.Map(x[k], kLeft, kRight), ay.Map(lo[k], kBottom, kTop));
            }
            // Testing before the decrement lets the unsigned index go from j - 1 down to i, even
            // when i is 0, without wrapping round inside the loop.
            for (std::size_t k = j; k-- > i;) {
                AppendFormat(&d, " L%.2f %.2f", ax.Map(x[k], kLeft, kRight), ay.Map(hi[k], kBottom, kTop));
            }
            d += " Z";
        }
        // Point j is the end or the first one that failed the test, so the search goes on from
        // there and each pass moves i forward.
        i = j;
    }
    return d;
}

// Only `text` is escaped. `extra` goes into the tag as it stands, so it must be finished
// attributes with a leading space.
void Text(std::string* s, double x, double y, const char* anchor, double size, const std::string& text,
          const char* extra = "") {
    AppendFormat(s, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\" font-size=\"%.0f\"%s>", x, y, anchor, size,
           extra);
    *s += XmlEscape(text);
    *s += "</text>\n";
}

// Leaves the attribute out for an empty pattern, which draws a solid line. The pattern is written
// without escaping.
void DashAttr(std::string* s, const std::string& dash) {
    if (!dash.empty()) AppendFormat(s, " stroke-dasharray=\"%s\"", dash.c_str());
}

}  // namespace

// Colour and pattern cycle independently: k = 5 takes colour 5 and pattern 1, k = 16 takes colour
// 1 and pattern 0. A negative k is treated as 0, which keeps the array index valid.
void ChooseSeriesStyle(int k, std::string* colour, std::string* dash) {
    const int i = k < 0 ? 0 : k;
    *colour = kSeriesColours[i % 15];
    *dash = kSeriesDashes[i % 4];
}

// Both axes are settled first because every later coordinate is mapped through them. After that
// the order of output is the order of painting: what is appended later covers what came before.
std::string RenderSvg(const SvgPlot& plot, SvgFrame frame) {
    // Axes: whole-number ticks along the scores; the values' range with the
    // band and the bars included.
    Axis ax;
    if (!plot.x.empty()) {
        // Bars reach 0.4 to each side of a score one unit from the next, so half a unit more at
        // both ends keeps the first and last bar whole: scores 0 to 40 get an axis from -0.5 to
        // 40.5.
        const double half = plot.bars.empty() ? 0.0 : 0.5;
        ax = ValueAxis({&plot.x}, 0.0, false);
        if (std::isfinite(ax.lo - half)) ax.lo -= half;
        if (std::isfinite(ax.hi + half)) ax.hi += half;
    }
    // Ticks follow the widened range, so this has to come after the half unit is added.
    PlaceTicks(&ax, 10, true);
    // Holds pointers into `plot`, not copies; they are used only for the ValueAxis call below.
    std::vector<const std::vector<double>*> values;
    for (const SvgSeries& s : plot.series) values.push_back(&s.y);
    // band_lo alone decides here, and again at the drawing and in the legend, whether there is a
    // band, so both limits are to be filled together.
    if (!plot.band_lo.empty()) {
        values.push_back(&plot.band_lo);
        values.push_back(&plot.band_hi);
    }
    if (!plot.bars.empty()) values.push_back(&plot.bars);
    Axis ay = ValueAxis(values, 0.04, !plot.bars.empty());
    PlaceTicks(&ay, 8, false);

    // A negative or non-finite width counts as no extra, so the canvas never gets narrower than
    // the standard one.
    const double extra = std::isfinite(plot.legend_extra) && plot.legend_extra > 0 ? plot.legend_extra : 0.0;
    const double width = kWidth + extra, legend_width = kLegendWidth + extra;
    std::string s;
    const bool inline_svg = frame == SvgFrame::kInline;
    // An XML declaration may stand only at the very start of a document, so the inline form must
    // go without it.
    if (!inline_svg) s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    AppendFormat(&s,
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
           "viewBox=\"0 0 %.0f %.0f\" font-family=\"%s\"",
           width, kHeight, width, kHeight, kFont);
    if (inline_svg) {
        std::string label = plot.title;
        if (!plot.description.empty()) label += ". " + plot.description;
        s += " role=\"img\" aria-label=\"" + XmlEscape(label) + "\"";
    }
    s += ">\n<title>" + XmlEscape(plot.title) + "</title>\n";
    if (inline_svg && !plot.description.empty()) s += "<desc>" + XmlEscape(plot.description) + "</desc>\n";
    AppendFormat(&s,
           "<rect class=\"background\" x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"#ffffff\"/>\n",
           width, kHeight);
    // Titles are centred on the plot area, at 415, not on the canvas, so a wider legend does not
    // move them.
    const double mid = (kLeft + kRight) / 2;
    Text(&s, mid, 32, "middle", 18, plot.title, " font-weight=\"bold\" class=\"title\"");
    if (!plot.subtitle.empty()) Text(&s, mid, 56, "middle", 13, plot.subtitle, " class=\"subtitle\"");

    // Grid, ticks and tick labels.
    s += "<g class=\"grid\" stroke=\"#e3e3e3\" stroke-width=\"1\">\n";
    for (double t : ax.ticks) {
        const double px = ax.Map(t, kLeft, kRight);
        AppendFormat(&s, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", px, kTop, px, kBottom);
    }
    for (double t : ay.ticks) {
        const double py = ay.Map(t, kBottom, kTop);
        AppendFormat(&s, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", kLeft, py, kRight, py);
    }
    s += "</g>\n<g class=\"ticks\" stroke=\"#333333\" stroke-width=\"1\">\n";
    for (double t : ax.ticks) {
        const double px = ax.Map(t, kLeft, kRight);
        AppendFormat(&s, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", px, kBottom, px, kBottom + 6);
    }
    for (double t : ay.ticks) {
        const double py = ay.Map(t, kBottom, kTop);
        AppendFormat(&s, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", kLeft - 6, py, kLeft, py);
    }
    s += "</g>\n<g class=\"tick-labels\" fill=\"#333333\">\n";
    for (double t : ax.ticks) Text(&s, ax.Map(t, kLeft, kRight), kBottom + 21, "middle", 12, TickLabel(t));
    // The 4 pixels lower the text baseline so that a label of size 12 sits about level with its
    // tick.
    for (double t : ay.ticks) Text(&s, kLeft - 10, ay.Map(t, kBottom, kTop) + 4, "end", 12, TickLabel(t));
    s += "</g>\n";
    Text(&s, mid, kBottom + 48, "middle", 14, plot.x_label, " class=\"x-label\"");
    // The text sits at the origin and is placed by the transform alone: rotated to read upwards,
    // then moved to x = 24 and the middle height, 355.
    AppendFormat(&s,
           "<text class=\"y-label\" x=\"0\" y=\"0\" text-anchor=\"middle\" font-size=\"14\" "
           "transform=\"translate(24 %.1f) rotate(-90)\">",
           (kTop + kBottom) / 2);
    s += XmlEscape(plot.y_label) + "</text>\n";

    // Band and bars behind the lines.
    const std::string band_fill = "#9fb6cd";
    if (!plot.band_lo.empty()) {
        AppendFormat(&s, "<path class=\"se-band\" fill=\"%s\" fill-opacity=\"0.45\" stroke=\"none\" d=\"",
               band_fill.c_str());
        s += BandData(plot.x, plot.band_lo, plot.band_hi, ax, ay) + "\"/>\n";
    }
    if (!plot.bars.empty()) {
        s += "<g class=\"bars\" fill=\"#cfd5dc\" stroke=\"#9aa4ae\" stroke-width=\"0.8\">\n";
        // The half width comes from the first gap and serves for all bars, which assumes evenly
        // spaced positions. A gap of 1 gives bars 0.8 wide, with a space of 0.2 between them.
        const double hw = plot.x.size() > 1 ? 0.4 * (plot.x[1] - plot.x[0]) : 0.4;
        for (std::size_t i = 0; i < std::min(plot.x.size(), plot.bars.size()); ++i) {
            const double v = plot.bars[i];
            if (!std::isfinite(v) || !std::isfinite(plot.x[i])) continue;
            const double x0 = ax.Map(plot.x[i] - hw, kLeft, kRight);
            const double x1 = ax.Map(plot.x[i] + hw, kLeft, kRight);
            // The bar spans from 0 to v whichever sign v has, so the height, bottom - top, does
            // not go negative, which an SVG rect does not allow.
            const double top = ay.Map(std::max(v, 0.0), kBottom, kTop);
            const double bottom = ay.Map(std::min(v, 0.0), kBottom, kTop);
            AppendFormat(&s, "<rect class=\"observed\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"/>\n",
                   x0, top, x1 - x0, bottom - top);
        }
        s += "</g>\n";
    }
    // Drawn only when 0 lies strictly inside the range; elsewhere it would fall on the frame or
    // outside the plot area.
    if (plot.zero_line && ay.lo < 0 && ay.hi > 0) {
        const double py = ay.Map(0.0, kBottom, kTop);
        AppendFormat(&s,
               "<line class=\"zero-line\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" "
               "stroke=\"#555555\" stroke-width=\"1\" stroke-dasharray=\"1 3\"/>\n",
               kLeft, py, kRight, py);
    }

    // One path per series, the first drawn last so that it stays on top.
    std::string lines;
    for (const SvgSeries& ser : plot.series) {
        std::string p;
        AppendFormat(&p,
               "<path class=\"series\" data-method=\"%s\" data-parameter=\"%s\" fill=\"none\" "
               "stroke=\"%s\" stroke-width=\"%.1f\" stroke-linejoin=\"round\" stroke-linecap=\"round\"",
               XmlEscape(ser.method).c_str(), XmlEscape(ser.parameter).c_str(), XmlEscape(ser.colour).c_str(),
               ser.width);
        DashAttr(&p, ser.dash);
        p += " d=\"" + LineData(plot.x, ser.y, ax, ay) + "\"/>\n";
        // Putting each path in front of the earlier ones reverses the order of painting, while
        // plot.series itself keeps its order for the legend.
        lines.insert(0, p);
    }
    s += lines;

    // Frame around the plot area.
    AppendFormat(&s,
           "<rect class=\"frame\" x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" "
           "stroke=\"#333333\" stroke-width=\"1\"/>\n",
           kLeft, kTop, kRight - kLeft, kBottom - kTop);

    // Legend: band, bars, then the series in column order.
    const std::size_t entries =
        plot.series.size() + (plot.band_lo.empty() ? 0 : 1) + (plot.bars.empty() ? 0 : 1);
    // Rows are 21 pixels high until they would overrun the plot area's height: 25 entries take 525
    // of the 530 available, and 26 shrink to about 20.4 each. The lower bound of 1 avoids a
    // division by zero.
    const double step =
        std::min(21.0, (kBottom - kTop - 16) / static_cast<double>(std::max<std::size_t>(entries, 1)));
    AppendFormat(
        &s,
        "<g class=\"legend\">\n<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.1f\" fill=\"#ffffff\" "
        "stroke=\"#bbbbbb\"/>\n",
        kLegendX, kTop, legend_width, 12 + step * static_cast<double>(entries));
    // y is the middle of the current row. Each entry drawn below moves it on by one step, under
    // the same conditions that counted the entries, so the box fits its rows.
    double y = kTop + 6 + step / 2;
    const double sx = kLegendX + 10, tx = kLegendX + 52;
    if (!plot.band_lo.empty()) {
        AppendFormat(&s,
               "<rect x=\"%.1f\" y=\"%.1f\" width=\"34\" height=\"10\" fill=\"%s\" fill-opacity=\"0.45\"/>\n",
               sx, y - 5, band_fill.c_str());
        Text(&s, tx, y + 4, "start", 12, plot.band_label);
        y += step;
    }
    if (!plot.bars.empty()) {
        // The swatch is 22 wide and shifted by 6, which centres it in the 34 pixels that the band
        // and line samples fill.
        AppendFormat(
            &s,
            "<rect x=\"%.1f\" y=\"%.1f\" width=\"22\" height=\"12\" fill=\"#cfd5dc\" stroke=\"#9aa4ae\"/>\n",
            sx + 6, y - 6);
        Text(&s, tx, y + 4, "start", 12, plot.bars_label);
        y += step;
    }
    for (const SvgSeries& ser : plot.series) {
        AppendFormat(&s,
               "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"%.1f\"",
               sx, y, sx + 34, y, XmlEscape(ser.colour).c_str(), ser.width);
        DashAttr(&s, ser.dash);
        s += "/>\n";
        Text(&s, tx, y + 4, "start", 12, ser.label);
        y += step;
    }
    s += "</g>\n</svg>\n";
    return s;
}

namespace {

constexpr const char* kBlack = "#000000";
constexpr const char* kGrey = "#6b6b6b";

}  // namespace

// Turns one phase's equivalents into differences from the raw score. It relies on every column
// used, and on seX, having at least ncat1 values, since they are indexed without a check.
SvgPlot EquatingPlot(const RunData& run, const AnalysisResults& res, Phase phase) {
    SvgPlot plot;
    plot.title = LabelsOf(phase).plot_title;
    plot.subtitle = "Band: unsmoothed equivalents plus and minus one standard error";
    plot.x_label = "Form X raw score";
    plot.y_label = "Equated score minus raw score";
    plot.zero_line = true;
    const auto n = static_cast<std::size_t>(run.ncat1);
    for (std::size_t i = 0; i < n; ++i) plot.x.push_back(static_cast<double>(i));

    // Row 0 of the postsmoothing table serves as the unsmoothed equivalents whichever phase is
    // plotted, so all the equating plots share the same reference line and band.
    const std::vector<double>& unsmoothed = res.post.raw[0];
    plot.band_label = "Unsmoothed \xc2\xb1 1 SE";
    for (std::size_t i = 0; i < n; ++i) {
        const double d = unsmoothed[i] - plot.x[i];
        plot.band_lo.push_back(d - res.seX[i]);
        plot.band_hi.push_back(d + res.seX[i]);
    }
    auto add = [&](const std::string& label, const std::string& method, const std::string& parameter,
                   const std::vector<double>& raw, const std::string& colour, const std::string& dash,
                   double width) {
        // The values are matched by position to the fields of SvgSeries, so a reordering of that
        // struct must be repeated here. The empty braces are y, filled on the next line.
        SvgSeries ser{label, method, parameter, colour, dash, width, {}};
        for (std::size_t i = 0; i < n; ++i) ser.y.push_back(raw[i] - plot.x[i]);
        plot.series.push_back(std::move(ser));
    };
    const std::vector<ColumnLabel> columns = DescribeColumns(run, res);
    // Added first, so that RenderSvg paints it over the other lines. front() needs at least one
    // column.
    add(columns.front().plot_label, MethodName(Method::kUnsmoothed), "", unsmoothed, kBlack, "", 2.4);
    // Counts only the columns that take a colour from the cycle; the grey reference lines leave it
    // alone, so they use up no colour.
    int k = 0;
    for (const ColumnLabel& col : columns) {
        if (col.phase != phase) continue;
        const std::vector<double>& raw = TableOf(res, col.phase).raw[col.row];
        const char* method = MethodName(col);
        switch (col.method) {
            case Method::kCubicSpline:
            case Method::kLogLinear:
            case Method::kMean:
            case Method::kCircleArc:
            case Method::kCircleArcSymmetric: {
                std::string colour, dash;
                ChooseSeriesStyle(k++, &colour, &dash);
                add(col.plot_label, method, col.parameter, raw, colour, dash, 1.6);
                break;
            }
            case Method::kLinear:
            case Method::kBeta4:
            case Method::kIdentity: add(col.plot_label, method, "", raw, kGrey, "6 4", 1.8); break;
            case Method::kUnsmoothed: break;  // drawn first, above
            case Method::kKernel: break;  // kernel equating has a plot of its own
        }
    }
    return plot;
}

// Any letter other than 'Y' selects Form X. The observed proportions and each fitted row must hold
// at least as many values as the form has score categories.
SvgPlot DistributionPlot(const RunData& run, const AnalysisResults& res, char form_letter) {
    const bool x = form_letter != 'Y';
    const char* form = x ? "X" : "Y";
    const int ncat = x ? run.ncat1 : run.ncat2;
    const std::vector<double>& observed = x ? run.sprop1 : run.sprop2;
    const std::vector<std::vector<double>>& smoothed = x ? res.presmooth_x : res.presmooth_y;
    SvgPlot plot;
    plot.title = std::string("Form ") + form + ": observed and smoothed score distributions";
    plot.subtitle = "Bars: observed proportions; lines: log-linear (C) and Beta4 fits";
    plot.x_label = std::string("Form ") + form + " raw score";
    plot.y_label = "Proportion";
    plot.bars_label = "Observed";
    const auto n = static_cast<std::size_t>(ncat);
    for (std::size_t i = 0; i < n; ++i) {
        plot.x.push_back(static_cast<double>(i));
        plot.bars.push_back(observed[i]);
    }
    auto add = [&](const std::string& label, const std::string& method, const std::string& parameter,
                   const std::vector<double>& p, const std::string& colour, const std::string& dash,
                   double width) {
        SvgSeries ser{label, method, parameter, colour, dash, width, {}};
        // Copies the first n values as they are, with no raw score subtracted as in EquatingPlot.
        ser.y.assign(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n));
        plot.series.push_back(std::move(ser));
    };
    // The fit of degree d is in row d - 1 and takes style d - 1, so C=1 is solid and has the first
    // colour.
    for (int d = 1; d <= run.degreenum; ++d) {
        std::string colour, dash;
        ChooseSeriesStyle(d - 1, &colour, &dash);
        add("C=" + std::to_string(d), MethodName(Method::kLogLinear), std::to_string(d),
            smoothed[static_cast<std::size_t>(d - 1)], colour, dash, 1.6);
    }
    // The Beta4 fit is the row after the last degree, so `smoothed` needs degreenum + 1 rows: with
    // 10 degrees, rows 0 to 9 are C=1 to C=10 and row 10 is Beta4.
    add("Beta4", MethodName(Method::kBeta4), "", smoothed[static_cast<std::size_t>(run.degreenum)], kBlack, "6 3", 2.2);
    return plot;
}

}  // namespace moldanix
