// The machine-readable tables: conversions, distributions and fit statistics.
#include "export/CsvTables.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <span>
#include <vector>

#include "run/Columns.h"
#include "numeric/GetMoments.h"
#include "export/Outputs.h"
#include "report/ReportWriter.h"

namespace moldanix {

std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string CsvNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return buf;
}

std::string OutputStem(const std::string& outputFile) {
    if (outputFile.empty()) return "moldanix";
    const std::filesystem::path p(outputFile);
    return (p.parent_path() / p.stem()).string();
}

namespace {

// Joins the fields of one row (already formatted) with commas and a line feed.
std::string Row(std::initializer_list<std::string> fields) {
    std::string line;
    bool first = true;
    for (const std::string& f : fields) {
        if (!first) line.push_back(',');
        line += f;
        first = false;
    }
    line.push_back('\n');
    return line;
}

// Writes one table: creates the file, lets `rows` write to it, checks every
// write and the close; the name goes to `failed` on any failure.
template <class Rows>
bool WriteTable(const std::string& name, Rows rows, std::vector<std::string>* failed) {
    ReportWriter out;
    bool ok = out.create(name);
    if (ok) {
        rows(out);
        ok = out.close();
    }
    if (!ok) failed->push_back(name);
    return ok;
}

void ConversionRows(const RunData& run, const AnalysisResults& res, ReportWriter& out) {
    out.write(Row({"phase", "method", "parameter", "x_score", "raw_equivalent", "scale_unrounded",
                   "scale_rounded", "se"}));
    for (const ColumnLabel& col : DescribeColumns(run, res)) {
        // The standard errors belong to the unsmoothed equivalents; that
        // column is listed once, in the postsmoothing phase.
        const bool with_se = col.phase == "postsmoothing" && col.method == "unsmoothed";
        const std::string phase = CsvField(col.phase);
        const std::string method = CsvField(col.method);
        const std::string parameter = CsvField(col.parameter);
        for (int i = 0; i < run.ncat1; ++i) {
            const auto u = static_cast<std::size_t>(i);
            out.write(Row({phase, method, parameter, std::to_string(i), CsvNumber(col.set->raw[col.row][u]),
                           CsvNumber(col.set->scale[col.row][u]), CsvNumber(col.set->rscale[col.row][u]),
                           with_se ? CsvNumber(res.seX[u]) : std::string()}));
        }
    }
}

// One form's observed and smoothed distributions.
void DistributionRows(const RunData& run, const char* form, int ncat, const std::vector<double>& observed,
                      const std::vector<std::vector<double>>& smoothed, ReportWriter& out) {
    auto rows = [&](const char* method, const std::string& parameter, const std::vector<double>& p) {
        for (int i = 0; i < ncat; ++i) {
            out.write(
                Row({form, method, parameter, std::to_string(i), CsvNumber(p[static_cast<std::size_t>(i)])}));
        }
    };
    rows("observed", "", observed);
    for (int d = 1; d <= run.degreenum; ++d) {
        rows("loglinear", std::to_string(d), smoothed[static_cast<std::size_t>(d - 1)]);
    }
    rows("beta4", "", smoothed[static_cast<std::size_t>(run.degreenum)]);
}

// One form's fit rows: each log-linear degree, then Beta4. The log-linear
// moments are those of the fitted distribution over the form's score points,
// its degrees of freedom mtot - 1 - d; Beta4's are num_items - momentsfit.
void FitRows(const RunData& run, const char* form, int ncat, const FormFits& fits, ReportWriter& out) {
    const std::string empty;
    for (int d = 1; d <= run.degreenum; ++d) {
        const auto di = static_cast<std::size_t>(d - 1);
        std::array<double, 5> m{};
        GetMoments(ncat, run.scores, fits.loglin[di], 4, m);
        out.write(Row({form, "loglinear", std::to_string(d), CsvNumber(m[1]), CsvNumber(m[2]),
                       CsvNumber(m[3]), CsvNumber(m[4]), CsvNumber(fits.deviance[di]),
                       std::to_string(run.mtot - 1 - d), empty, empty, empty, empty, empty}));
    }
    const auto& fm = fits.beta_fmoments;
    const auto& bp = fits.beta_para;
    out.write(
        Row({form, "beta4", empty, CsvNumber(fm[0]), CsvNumber(fm[1]), CsvNumber(fm[2]), CsvNumber(fm[3]),
             CsvNumber(fits.beta_lrchisq), std::to_string(fits.beta_num_items - fits.beta_momentsfit),
             CsvNumber(bp[0]), CsvNumber(bp[1]), CsvNumber(bp[2]), CsvNumber(bp[3]),
             std::to_string(fits.beta_momentsfit)}));
}

}  // namespace

bool WriteCsvTables(const RunData& run, const AnalysisResults& res, const std::string& stem,
                    std::vector<std::string>* failed) {
    bool ok = WriteTable(
        stem + "_conversions.csv", [&](ReportWriter& out) { ConversionRows(run, res, out); }, failed);
    ok = WriteTable(
             stem + "_distributions.csv",
             [&](ReportWriter& out) {
                 out.write(Row({"form", "method", "parameter", "score", "proportion"}));
                 DistributionRows(run, "X", run.ncat1, run.sprop1, res.presmooth_x, out);
                 DistributionRows(run, "Y", run.ncat2, run.sprop2, res.presmooth_y, out);
             },
             failed) &&
         ok;
    ok = WriteTable(
             stem + "_fit.csv",
             [&](ReportWriter& out) {
                 out.write(Row({"form", "method", "parameter", "mean", "sd", "skewness", "kurtosis",
                                "chi_square", "df", "alpha", "beta", "lower", "upper", "fit_code"}));
                 FitRows(run, "X", run.ncat1, res.fitsX, out);
                 FitRows(run, "Y", run.ncat2, res.fitsY, out);
             },
             failed) &&
         ok;
    return ok;
}

}  // namespace moldanix
