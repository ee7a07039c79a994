// The machine-readable tables: conversions, distributions and fit statistics.
#include "export/CsvTables.h"

#include <string>
#include <vector>

#include "export/Outputs.h"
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
        const std::string method = CsvField(MethodName(col.method));
        const std::string parameter = CsvField(col.parameter);
        for (int i = 0; i < run.ncat1; ++i) {
            const auto u = static_cast<std::size_t>(i);
            out.write(CsvRow({phase, method, parameter, std::to_string(i), CsvNumber(col.set->raw[col.row][u]),
                              CsvNumber(col.set->scale[col.row][u]), CsvNumber(col.set->rscale[col.row][u]),
                              with_se ? CsvNumber(res.seX[u]) : std::string()}));
        }
    }
}

namespace {

// One form's observed and smoothed distributions.
void DistributionRows(const RunData& run, const char* form, int ncat, const std::vector<double>& observed,
                      const std::vector<std::vector<double>>& smoothed, ReportWriter& out) {
    auto rows = [&](const char* method, const std::string& parameter, const std::vector<double>& p) {
        for (int i = 0; i < ncat; ++i) {
            out.write(CsvRow(
                {form, method, parameter, std::to_string(i), CsvNumber(p[static_cast<std::size_t>(i)])}));
        }
    };
    rows("observed", "", observed);
    for (int d = 1; d <= run.degreenum; ++d) {
        rows("loglinear", std::to_string(d), smoothed[static_cast<std::size_t>(d - 1)]);
    }
    rows("beta4", "", smoothed[static_cast<std::size_t>(run.degreenum)]);
}

// One form's fit rows: each log-linear degree (the moments of the fitted
// distribution, the deviance and its degrees of freedom), then Beta4.
void FitRows(const RunData& run, const char* form, const FormFits& fits, const FormSummary& summary,
             ReportWriter& out) {
    const std::string empty;
    for (int d = 1; d <= run.degreenum; ++d) {
        const auto di = static_cast<std::size_t>(d - 1);
        const MomentRow& m = summary.loglin[di];
        out.write(CsvRow({form, "loglinear", std::to_string(d), CsvNumber(m[1]), CsvNumber(m[2]),
                          CsvNumber(m[3]), CsvNumber(m[4]), CsvNumber(fits.deviance[di]),
                          std::to_string(summary.loglin_df[di]), empty, empty, empty, empty, empty}));
    }
    const auto& fm = fits.beta_fmoments;
    const auto& bp = fits.beta_para;
    out.write(CsvRow({form, "beta4", empty, CsvNumber(fm[0]), CsvNumber(fm[1]), CsvNumber(fm[2]),
                      CsvNumber(fm[3]), CsvNumber(fits.beta_lrchisq), std::to_string(summary.beta_df),
                      CsvNumber(bp[0]), CsvNumber(bp[1]), CsvNumber(bp[2]), CsvNumber(bp[3]),
                      std::to_string(fits.beta_momentsfit)}));
}

}  // namespace

void WriteDistributionsCsv(const RunData& run, const AnalysisResults& res, ReportWriter& out) {
    out.write(CsvRow({"form", "method", "parameter", "score", "proportion"}));
    DistributionRows(run, "X", run.ncat1, run.sprop1, res.presmooth_x, out);
    DistributionRows(run, "Y", run.ncat2, run.sprop2, res.presmooth_y, out);
}

void WriteFitCsv(const RunData& run, const AnalysisResults& res, ReportWriter& out) {
    out.write(CsvRow({"form", "method", "parameter", "mean", "sd", "skewness", "kurtosis", "chi_square", "df",
                      "alpha", "beta", "lower", "upper", "fit_code"}));
    FitRows(run, "X", res.fitsX, res.summary.x, out);
    FitRows(run, "Y", res.fitsY, res.summary.y, out);
}

bool WriteCsvTables(const RunData& run, const AnalysisResults& res, const OutputPaths& paths, SinkOpener& files,
                    std::vector<std::string>* failed) {
    bool ok = WriteOutput(
        files, paths.csv_conversions, [&](ReportWriter& out) { WriteConversionsCsv(run, res, out); }, failed);
    ok = WriteOutput(
             files, paths.csv_distributions, [&](ReportWriter& out) { WriteDistributionsCsv(run, res, out); },
             failed) &&
         ok;
    ok = WriteOutput(files, paths.csv_fit, [&](ReportWriter& out) { WriteFitCsv(run, res, out); }, failed) && ok;
    return ok;
}

}  // namespace moldanix
