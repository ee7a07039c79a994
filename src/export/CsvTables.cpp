// The machine-readable tables: conversions, distributions and fit statistics.
#include "export/CsvTables.h"

#include <string>
#include <vector>

#include "export/SelectionFiles.h"
#include "run/Columns.h"

namespace moldanix {

void WriteConversionsCsv(const RunData& run, const AnalysisResults& res, ReportWriter& out) {
    out.write(CsvRow({"phase", "method", "parameter", "x_score", "raw_equivalent", "scale_unrounded",
                      "scale_rounded", "se"}));
    for (const ColumnLabel& col : DescribeColumns(run, res)) {
        // The standard errors belong to the unsmoothed equivalents; that
        // column is listed once, in the postsmoothing phase.
        const bool with_se = col.phase == Phase::kPostsmoothing && col.method == Method::kUnsmoothed;
        const std::string phase = CsvField(PhaseName(col.phase));
        const std::string method = CsvField(MethodName(col));
        const std::string parameter = CsvField(col.parameter);
        const ColumnSet& table = TableOf(res, col.phase);
        for (int i = 0; i < run.ncat1; ++i) {
            const auto u = static_cast<std::size_t>(i);
            out.write(CsvRow({phase, method, parameter, std::to_string(i), CsvNumber(table.raw[col.row][u]),
                              CsvNumber(table.scale[col.row][u]), CsvNumber(table.rscale[col.row][u]),
                              with_se ? CsvNumber(res.seX[u]) : std::string()}));
        }
    }
}

namespace {

// Appends `extra` (fields, each led by its comma) to a record before its
// line feed.
std::string Extend(std::string row, const std::string& extra) {
    if (!extra.empty()) row.insert(row.size() - 1, extra);
    return row;
}

// One form's observed and smoothed distributions; with `sel` (--select) the
// Freeman-Tukey residuals of the fits as a last column.
void DistributionRows(const RunData& run, const char* form, int ncat, const std::vector<double>& observed,
                      const std::vector<std::vector<double>>& smoothed, const FormSelection* sel,
                      ReportWriter& out) {
    auto rows = [&](const char* method, const std::string& parameter, const std::vector<double>& p,
                    const FitSelection* fit) {
        for (int i = 0; i < ncat; ++i) {
            const auto u = static_cast<std::size_t>(i);
            out.write(Extend(CsvRow({form, method, parameter, std::to_string(i), CsvNumber(p[u])}),
                             sel ? SelectionResidualField(fit, u) : std::string()));
        }
    };
    auto loglin = [&](int d) -> const FitSelection* {
        const auto di = static_cast<std::size_t>(d - 1);
        return sel && di < sel->loglin.size() ? &sel->loglin[di] : nullptr;
    };
    rows("observed", "", observed, nullptr);
    for (int d = 1; d <= run.degreenum; ++d) {
        rows("loglinear", std::to_string(d), smoothed[static_cast<std::size_t>(d - 1)], loglin(d));
    }
    rows("beta4", "", smoothed[static_cast<std::size_t>(run.degreenum)], sel ? &sel->beta4 : nullptr);
}

// One form's fit rows: each log-linear degree (the moments of the fitted
// distribution, the deviance and its degrees of freedom), then Beta4.
// With `sel` (--select), each row ends with the fit's selection statistics.
void FitRows(const RunData& run, const char* form, const FormFits& fits, const FormSummary& summary,
             const FormSelection* sel, ReportWriter& out) {
    const std::string empty;
    const FitSelection none;
    for (int d = 1; d <= run.degreenum; ++d) {
        const auto di = static_cast<std::size_t>(d - 1);
        const MomentRow& m = summary.loglin[di];
        out.write(Extend(CsvRow({form, "loglinear", std::to_string(d), CsvNumber(m[1]), CsvNumber(m[2]),
                                 CsvNumber(m[3]), CsvNumber(m[4]), CsvNumber(fits.deviance[di]),
                                 std::to_string(summary.loglin_df[di]), empty, empty, empty, empty, empty}),
                         sel ? SelectionFitFields(di < sel->loglin.size() ? sel->loglin[di] : none) : empty));
    }
    const auto& fm = fits.beta_fmoments;
    const auto& bp = fits.beta_para;
    out.write(Extend(CsvRow({form, "beta4", empty, CsvNumber(fm[0]), CsvNumber(fm[1]), CsvNumber(fm[2]),
                             CsvNumber(fm[3]), CsvNumber(fits.beta_lrchisq), std::to_string(summary.beta_df),
                             CsvNumber(bp[0]), CsvNumber(bp[1]), CsvNumber(bp[2]), CsvNumber(bp[3]),
                             std::to_string(fits.beta_momentsfit)}),
                     sel ? SelectionFitFields(sel->beta4) : empty));
}

}  // namespace

void WriteDistributionsCsv(const RunData& run, const AnalysisResults& res, ReportWriter& out) {
    const bool select = res.selection.computed;
    out.write(Extend(CsvRow({"form", "method", "parameter", "score", "proportion"}),
                     select ? SelectionResidualHeader() : std::string()));
    DistributionRows(run, "X", run.ncat1, run.sprop1, res.presmooth_x, select ? &res.selection.x : nullptr, out);
    DistributionRows(run, "Y", run.ncat2, run.sprop2, res.presmooth_y, select ? &res.selection.y : nullptr, out);
}

void WriteFitCsv(const RunData& run, const AnalysisResults& res, ReportWriter& out) {
    const bool select = res.selection.computed;
    out.write(Extend(CsvRow({"form", "method", "parameter", "mean", "sd", "skewness", "kurtosis", "chi_square",
                             "df", "alpha", "beta", "lower", "upper", "fit_code"}),
                     select ? SelectionFitHeader() : std::string()));
    FitRows(run, "X", res.fitsX, res.summary.x, select ? &res.selection.x : nullptr, out);
    FitRows(run, "Y", res.fitsY, res.summary.y, select ? &res.selection.y : nullptr, out);
}

}  // namespace moldanix
