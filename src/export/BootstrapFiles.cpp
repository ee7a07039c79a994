// Bootstrap result files: STEM_bootstrap.csv and STEM_bootstrap.txt.
#include "export/BootstrapFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "export/Csv.h"
#include "report/Format.h"

namespace moldanix {

namespace {

// Fills table cells for which a column has no value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A table value in a ten-wide column: the missing value "." for NaN, and a
// blank before a value as wide as the column.
std::string TableValue(double v) {
    std::string text = FixedOrMissing(10, 4, v);
    if (text.size() >= 10 && text[0] != ' ') text.insert(0, 1, ' ');
    return text;
}

// One table: a title, the column heads and one row per Form X score.
std::string TableText(const RunData& run, const BootstrapResults& res, Phase phase, const std::string& title,
                      std::vector<double> BootstrapColumn::*values) {
    std::string s = "\n\n" + title + "\n" + Format("%10s", "X Score");
    std::vector<const BootstrapColumn*> cols;
    for (const BootstrapColumn& col : res.columns) {
        if (col.label.phase == phase) cols.push_back(&col);
    }
    for (const BootstrapColumn* col : cols) s += Format("%10s", col->label.text_head.c_str());
    const auto ncat1 = static_cast<std::size_t>(std::max(run.ncat1, 0));
    for (std::size_t i = 0; i < ncat1; ++i) {
        s += Format("\n%10ld", static_cast<long>(i));
        for (const BootstrapColumn* col : cols) {
            const std::vector<double>& v = col->*values;
            s += TableValue(i < v.size() ? v[i] : kNaN);
        }
    }
    return s;
}

}  // namespace

CsvTable BootstrapTable(const BootstrapResults& res) {
    CsvTable t({TextHead("phase"), TextHead("method"), TextHead("parameter"), NumberHead("x_score"),
             NumberHead("estimate"), NumberHead("se_raw"), NumberHead("bias_raw"), NumberHead("se_scale_unrounded"),
             NumberHead("se_scale_rounded")});
    using C = CsvCell;
    for (const BootstrapColumn& col : res.columns) {
        for (std::size_t i = 0; i < col.estimate.size(); ++i) {
            t.AddRow({C::Text(PhaseName(col.label.phase)), C::Text(MethodName(col.label)),
                      C::Text(col.label.parameter), C::Whole(static_cast<long long>(i)), C::Number(col.estimate[i]),
                      C::Number(col.se_raw[i]), C::Number(col.bias_raw[i]), C::Number(col.se_scale_unrounded[i]),
                      C::Number(col.se_scale_rounded[i])});
        }
    }
    return t;
}


void WriteBootstrapText(const RunData& run, const BootstrapResults& res, ReportWriter& out) {
    out.write("Bootstrap Standard Errors.\n");
    out.print("Replications: %ld\n", static_cast<long>(res.nrep));
    out.print("Seed: %ld\n", static_cast<long>(res.seed));
    // The threads that ran replications (fewer than asked when there are
    // fewer replications, when the memory bound allows fewer workers or when
    // a thread could not be started) stand alone on this line: it is the
    // only line that depends on them.
    out.print("Threads: %ld\n", static_cast<long>(res.threads_used));
    auto has = [&](Phase phase) {
        return std::any_of(res.columns.begin(), res.columns.end(),
                           [phase](const BootstrapColumn& c) { return c.label.phase == phase; });
    };
    for (Phase phase : kPhases) {
        const char* title = LabelsOf(phase).text_title;
        // The kernel and small-sample tables only when those methods were run.
        if ((phase == Phase::kKernel || phase == Phase::kSmallSample) && !has(phase)) continue;
        out.write(TableText(run, res, phase,
                            std::string("Bootstrap SE of Raw-to-Raw Score Conversion for ") + title + ".",
                            &BootstrapColumn::se_raw));
        out.write(TableText(run, res, phase,
                            std::string("Bootstrap SE of Rounded Raw-to-Scale Score Conversion for ") + title +
                                ".",
                            &BootstrapColumn::se_scale_rounded));
    }
    out.write("\n");
}

}  // namespace moldanix
