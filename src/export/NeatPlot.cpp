#include "export/NeatPlot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "export/NeatTables.h"
#include "report/Format.h"

namespace moldanix {

namespace {

// Dash patterns of the tables: the observed ones solid, then one for each S
// and each presmoothing in column order.
constexpr const char* kDashes[] = {"", "8 3", "2 2.5", "9 3 2 3", "12 3 3 3 3 3", "4 4", "1 3", "14 4"};
constexpr std::size_t kDashCount = sizeof(kDashes) / sizeof(kDashes[0]);

// Which dash a column takes: 0 on the observed tables, 1.. for each S, then
// for each fitted pair.
std::size_t DashIndex(const NeatRunData& run, const NeatColumn& col) {
    if (col.spline) {
        const auto it = std::find(run.smooth_para.begin(), run.smooth_para.end(), col.s);
        return 1 + static_cast<std::size_t>(it - run.smooth_para.begin());
    }
    if (col.fit >= 0) return 1 + run.smooth_para.size() + static_cast<std::size_t>(col.fit);
    return 0;
}

}  // namespace

SvgPlot NeatPlot(const NeatRunData& run, const NeatRunResults& res) {
    SvgPlot plot;
    plot.title = "Common-item equating: equated score minus raw score";
    plot.x_label = "Form X raw score";
    plot.y_label = "Equated score minus raw score";
    plot.zero_line = true;
    const std::size_t n = res.observed.x_group.form.size();
    for (std::size_t i = 0; i < n; ++i) plot.x.push_back(static_cast<double>(i));
    plot.subtitle = Format("Synthetic weight of the new-form group w1 = %.4f", run.weight);
    std::string missing;
    for (const NeatColumn& col : res.columns) {
        if (!col.given()) {
            missing += (missing.empty() ? "" : ", ") + NeatColumnTitle(col);
            continue;
        }
        SvgSeries ser;
        ser.label = NeatColumnTitle(col);
        ser.method = col.name;
        ser.parameter = col.parameter;
        std::string dash;
        ChooseSeriesStyle(static_cast<int>(col.method), &ser.colour, &dash);
        const std::size_t d = DashIndex(run, col);
        ser.dash = kDashes[d % kDashCount];
        ser.width = d == 0 ? 1.8 : 1.5;
        for (std::size_t i = 0; i < n; ++i) {
            ser.y.push_back(i < col.raw.size() ? col.raw[i] - plot.x[i] : std::nan(""));
        }
        plot.series.push_back(std::move(ser));
    }
    if (plot.series.size() > 1) plot.subtitle += "; solid lines: the observed tables";
    if (!missing.empty()) plot.subtitle += "; not given: " + missing;
    // A legend wide enough for the longest label (DejaVu Sans at 12 px is
    // at most about 7 px a character; the standard legend has room for 166).
    std::size_t longest = 0;
    for (const SvgSeries& ser : plot.series) longest = std::max(longest, ser.label.size());
    plot.legend_extra = std::max(0.0, std::ceil(7.0 * static_cast<double>(longest) - 166.0));
    return plot;
}

}  // namespace moldanix
