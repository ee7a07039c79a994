// The machine-readable tables: conversions, distributions and fit statistics.
#include "export/CsvTables.h"

#include <string>
#include <vector>

#include "export/SelectionFiles.h"
#include "run/Columns.h"

namespace moldanix {

// Turns the results of a run into in-memory tables whose rows must line up with the heads given at
// construction. Conversions come out in long form, one row per conversion column and Form X score;
// distributions and fits are written for Form X and then Form Y by shared helpers that append to
// the caller's table. When the model selection was computed, its extra heads are added before the
// first row and the helpers append matching cells. The arc table is built from the small-sample
// results alone. AddRow throws when cells and heads disagree, so both have to change together.
CsvTable ConversionsTable(const RunData& run, const AnalysisResults& res) {
    CsvTable t({TextHead("phase"), TextHead("method"), TextHead("parameter"), NumberHead("x_score"),
             NumberHead("raw_equivalent"), NumberHead("scale_unrounded"), NumberHead("scale_rounded"),
             NumberHead("se")});
    using C = CsvCell;
    for (const ColumnLabel& col : DescribeColumns(run, res)) {
        // The standard errors belong to the unsmoothed equivalents; that
        // column is listed once, in the postsmoothing phase.
        const bool with_se = col.phase == Phase::kPostsmoothing && col.method == Method::kUnsmoothed;
        // The table is indexed by conversion row first and by score second, and col.row counts
        // within the table of the column's own phase, so the two must be taken together.
        const ColumnSet& table = TableOf(res, col.phase);
        for (int i = 0; i < run.ncat1; ++i) {
            const auto u = static_cast<std::size_t>(i);
            t.AddRow({C::Text(PhaseName(col.phase)), C::Text(MethodName(col)), C::Text(col.parameter),
                      C::Whole(i), C::Number(table.raw[col.row][u]), C::Number(table.scale[col.row][u]),
                      C::Number(table.rscale[col.row][u]), with_se ? C::Number(res.seX[u]) : C::Blank()});
        }
    }
    return t;
}

namespace {

// Takes the first list by value so that it can grow and be returned; the extra cells end up last,
// where the added heads stand.
std::vector<CsvCell> Cells(std::vector<CsvCell> cells, const std::vector<CsvCell>& extra) {
    cells.insert(cells.end(), extra.begin(), extra.end());
    return cells;
}

// One form's observed and smoothed distributions; with `sel` (--select) the
// Freeman-Tukey residuals of the fits as a last column.
void DistributionRows(const RunData& run, const char* form, int ncat, const std::vector<double>& observed,
                      const std::vector<std::vector<double>>& smoothed, const FormSelection* sel, CsvTable& t) {
    using C = CsvCell;
    auto rows = [&](const char* method, const std::string& parameter, const std::vector<double>& p,
                    const FitSelection* fit) {
        for (int i = 0; i < ncat; ++i) {
            const auto u = static_cast<std::size_t>(i);
            // Without sel nothing is appended and the five cells match the five base heads. With
            // sel the residual cells are asked for even when fit is null, as for the observed
            // distribution, because the table then has more columns to fill.
            t.AddRow(Cells({C::Text(form), C::Text(method), C::Text(parameter), C::Whole(i), C::Number(p[u])},
                           sel ? SelectionResidualCells(fit, u) : std::vector<CsvCell>()));
        }
    };
    auto loglin = [&](int d) -> const FitSelection* {
        // Degree d sits at index d - 1, so degree 3 reads loglin[2]; a degree beyond the
        // selection's list gives null.
        const auto di = static_cast<std::size_t>(d - 1);
        return sel && di < sel->loglin.size() ? &sel->loglin[di] : nullptr;
    };
    rows("observed", "", observed, nullptr);
    for (int d = 1; d <= run.degreenum; ++d) {
        rows("loglinear", std::to_string(d), smoothed[static_cast<std::size_t>(d - 1)], loglin(d));
    }
    // Beta4 follows the log-linear fits in the same vector: with degreenum 3, indexes 0 to 2 hold
    // degrees 1 to 3 and index 3 holds Beta4. The vector therefore needs degreenum + 1 entries.
    rows("beta4", "", smoothed[static_cast<std::size_t>(run.degreenum)], sel ? &sel->beta4 : nullptr);
}

// One form's fit rows: each log-linear degree (the moments of the fitted
// distribution, the deviance and its degrees of freedom), then Beta4.
// With `sel` (--select), each row ends with the fit's selection statistics.
void FitRows(const RunData& run, const char* form, const FormFits& fits, const FormSummary& summary,
             const FormSelection* sel, CsvTable& t) {
    using C = CsvCell;
    // Stands in for a degree the selection has no entry for, so that its row still gets the
    // selection cells.
    const FitSelection none;
    const std::vector<CsvCell> no_extra;
    for (int d = 1; d <= run.degreenum; ++d) {
        const auto di = static_cast<std::size_t>(d - 1);
        const MomentRow& m = summary.loglin[di];
        // Nine filled cells and five blanks make the fourteen base columns; the blanks fall under
        // the Beta4 parameters and the fit code. The mean is m[1], not m[0].
        t.AddRow(Cells({C::Text(form), C::Text("loglinear"), C::Text(std::to_string(d)), C::Number(m[1]),
                        C::Number(m[2]), C::Number(m[3]), C::Number(m[4]), C::Number(fits.deviance[di]),
                        C::Whole(summary.loglin_df[di]), C::Blank(), C::Blank(), C::Blank(), C::Blank(),
                        C::Blank()},
                       sel ? SelectionFitCells(di < sel->loglin.size() ? sel->loglin[di] : none) : no_extra));
    }
    // Here the mean is entry 0, unlike in a MomentRow, where it is entry 1.
    const auto& fm = fits.beta_fmoments;
    const auto& bp = fits.beta_para;
    t.AddRow(Cells({C::Text(form), C::Text("beta4"), C::Blank(), C::Number(fm[0]), C::Number(fm[1]),
                    C::Number(fm[2]), C::Number(fm[3]), C::Number(fits.beta_lrchisq), C::Whole(summary.beta_df),
                    C::Number(bp[0]), C::Number(bp[1]), C::Number(bp[2]), C::Number(bp[3]),
                    C::Whole(fits.beta_momentsfit)},
                   sel ? SelectionFitCells(sel->beta4) : no_extra));
}

}  // namespace

CsvTable DistributionsTable(const RunData& run, const AnalysisResults& res) {
    const bool select = res.selection.computed;
    CsvTable t({TextHead("form"), TextHead("method"), TextHead("parameter"), NumberHead("score"),
             NumberHead("proportion")});
    // Columns may be added only while the table has no rows, so this has to come before
    // DistributionRows.
    if (select) t.AddColumns(SelectionResidualHeads());
    DistributionRows(run, "X", run.ncat1, run.sprop1, res.presmooth_x, select ? &res.selection.x : nullptr, t);
    DistributionRows(run, "Y", run.ncat2, run.sprop2, res.presmooth_y, select ? &res.selection.y : nullptr, t);
    return t;
}

CsvTable FitTable(const RunData& run, const AnalysisResults& res) {
    const bool select = res.selection.computed;
    CsvTable t({TextHead("form"), TextHead("method"), TextHead("parameter"), NumberHead("mean"), NumberHead("sd"),
             NumberHead("skewness"), NumberHead("kurtosis"), NumberHead("chi_square"), NumberHead("df"),
             NumberHead("alpha"), NumberHead("beta"), NumberHead("lower"), NumberHead("upper"),
             NumberHead("fit_code")});
    if (select) t.AddColumns(SelectionFitHeads());
    FitRows(run, "X", res.fitsX, res.summary.x, select ? &res.selection.x : nullptr, t);
    FitRows(run, "Y", res.fitsY, res.summary.y, select ? &res.selection.y : nullptr, t);
    return t;
}

CsvTable SmallSampleTable(const AnalysisResults& res) {
    CsvTable t({TextHead("method"), NumberHead("centre_x"), NumberHead("centre_y"), NumberHead("radius")});
    using C = CsvCell;
    const SmallSampleRun& small = res.small_sample;
    for (const SmallSampleMethod method : small.methods) {
        const bool symmetric = method == SmallSampleMethod::kCircleArcSymmetric;
        // The other small-sample methods have no arc and give no row, so the table can consist of
        // its heads alone.
        if (method != SmallSampleMethod::kCircleArc && !symmetric) continue;
        const CircleArc& arc = symmetric ? small.fit.circle_arc_symmetric : small.fit.circle_arc;
        const char* name = MethodName(SmallSampleColumnMethod(method));
        // A line has no centre or radius to give; three blanks keep the row at four cells.
        if (arc.is_line) {
            t.AddRow({C::Text(name), C::Blank(), C::Blank(), C::Blank()});
        } else {
            t.AddRow({C::Text(name), C::Number(arc.centre_x), C::Number(arc.centre_y), C::Number(arc.radius)});
        }
    }
    return t;
}

}  // namespace moldanix
