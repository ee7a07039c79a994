/*
 * Turns the results of a common-item run into the rows of its CSV tables and gives columns and fit
 * statuses their printed names. Each builder sets the heads first and then adds rows whose cells
 * follow the same order, so a change to one side needs the same change on the other. Numbers that
 * are absent become blank cells instead of dropping a row or a column.
 */
#include "export/NeatTables.h"

#include <string>
#include <vector>

namespace moldanix {

namespace {

using C = CsvCell;

// A number, or an empty field in a column that is not given.
CsvCell Value(bool given, const std::vector<double>& v, std::size_t i) {
    // The index test covers a vector shorter than the score range: an empty v gives a blank for
    // every score instead of a read past its end.
    return given && i < v.size() ? C::Number(v[i]) : C::Blank();
}

// The form vector has one entry per raw score from 0 to KX, so a form with KX = 40 gives 41 rows
// per column.
std::size_t FormXPoints(const NeatRunResults& res) { return res.observed.x_group.form.size(); }

void MomentRow(CsvTable& t, const char* group, const char* variable, const ScoreMoments& m, double n) {
    t.AddRow({C::Text(group), C::Text(variable), C::Number(m.mean), C::Number(m.sd), C::Number(m.skewness),
              C::Number(m.kurtosis), C::Number(n)});
}

// Adds one row in the head order of NeatFitTable: 11 leading cells, 4 form and 4 anchor moments
// and the correlation make 20, and `select` adds 8 more for 28.
void FitRow(CsvTable& t, const char* group, const NeatFitPair& pair, const BivariateLogLinFit& fit,
            const NeatFitSelection& sel, bool select) {
    std::vector<CsvCell> cells = {C::Text(group), C::Text(pair.parameter), C::Whole(pair.terms.cx),
                                  C::Whole(pair.terms.cv), C::Whole(pair.terms.cxv),
                                  C::Text(NeatFitStatusName(fit.status)), C::Whole(fit.iterations),
                                  C::Number(fit.deviance), C::Whole(fit.df), C::Whole(fit.cells),
                                  C::Whole(fit.parameters)};
    for (const ScoreMoments* m : {&fit.form_moments, &fit.anchor_moments}) {
        for (double v : {m->mean, m->sd, m->skewness, m->kurtosis}) cells.push_back(C::Number(v));
    }
    cells.push_back(C::Number(fit.correlation));
    if (select) {
        if (sel.available) {
            const FitStatistics& s = sel.stats;
            for (double v : {s.g2, s.pearson, s.freeman_tukey, s.cressie_read, s.criteria.aic, s.criteria.bic,
                             s.criteria.caic, s.max_ft_residual}) {
                cells.push_back(C::Number(v));
            }
        } else {
            // Eight blanks stand for the eight statistics above, so the row stays as wide as the
            // head when this fit has no selection statistics. Adding a statistic means changing
            // this count, the list above and the heads in NeatFitTable.
            cells.insert(cells.end(), 8, C::Blank());
        }
    }
    t.AddRow(cells);
}

}  // namespace

std::string NeatColumnTitle(const NeatColumn& col) {
    std::string t = NeatMethodTitle(col.method);
    // Only a spline column gets the "S=" prefix, so parameter "0.1" prints as ", S=0.1". Other
    // parameters are added as they stand, and an empty one leaves the method's title alone.
    if (col.spline) return t + ", S=" + col.parameter;
    if (!col.parameter.empty()) t += ", " + col.parameter;
    return t;
}

const char* NeatFitStatusName(BivariateFitStatus status) {
    switch (status) {
        case BivariateFitStatus::kConverged: return "converged";
        case BivariateFitStatus::kNotConverged: return "not_converged";
        case BivariateFitStatus::kFailed: return "failed";
        case BivariateFitStatus::kInvalidArguments: return "invalid";
        case BivariateFitStatus::kNoMemory: return "no_memory";
    }
    // The switch has no default, so this line answers only for a value outside the listed
    // enumerators.
    return "unknown";
}

CsvTable NeatConversionsTable(const NeatRunResults& res) {
    CsvTable t({TextHead("phase"), TextHead("method"), TextHead("parameter"), NumberHead("x_score"),
                NumberHead("raw_equivalent"), NumberHead("scale_unrounded"), NumberHead("scale_rounded"),
                NumberHead("se")});
    const std::size_t n = FormXPoints(res);
    for (const NeatColumn& col : res.columns) {
        const bool given = col.given();
        // A column that is not given still gets all n rows, with blank equivalents, so each column
        // takes up the same number of rows.
        for (std::size_t i = 0; i < n; ++i) {
            t.AddRow({C::Text(kNeatPhase), C::Text(col.name), C::Text(col.parameter),
                      C::Whole(static_cast<long long>(i)), Value(given, col.raw, i), Value(given, col.scale, i),
                      Value(given, col.rscale, i), C::Blank()});
        }
    }
    return t;
}

CsvTable NeatMomentsTable(const NeatRunResults& res) {
    CsvTable t({TextHead("group"), TextHead("variable"), NumberHead("mean"), NumberHead("sd"),
                NumberHead("skewness"), NumberHead("kurtosis"), NumberHead("n")});
    const NeatGroupSummary& x = res.observed.x_group;
    const NeatGroupSummary& y = res.observed.y_group;
    // The anchor V appears once per group with that group's own moments, and both rows of a group
    // carry the same n.
    MomentRow(t, "new", "X", x.form_moments, x.n);
    MomentRow(t, "new", "V", x.anchor_moments, x.n);
    MomentRow(t, "old", "Y", y.form_moments, y.n);
    MomentRow(t, "old", "V", y.anchor_moments, y.n);
    return t;
}

CsvTable NeatFitTable(const NeatRunResults& res, bool select) {
    CsvTable t({TextHead("group"), TextHead("parameter"), NumberHead("cx"), NumberHead("cv"), NumberHead("cxv"),
                TextHead("status"), NumberHead("iterations"), NumberHead("deviance"), NumberHead("df"),
                NumberHead("cells"), NumberHead("parameters"), NumberHead("form_mean"), NumberHead("form_sd"),
                NumberHead("form_skewness"), NumberHead("form_kurtosis"), NumberHead("anchor_mean"),
                NumberHead("anchor_sd"), NumberHead("anchor_skewness"), NumberHead("anchor_kurtosis"),
                NumberHead("correlation")});
    // The same flag goes to FitRow below; heads and cells widen together or not at all.
    if (select) {
        t.AddColumns({NumberHead("g2"), NumberHead("pearson"), NumberHead("freeman_tukey"),
                      NumberHead("cressie_read"), NumberHead("aic"), NumberHead("bic"), NumberHead("caic"),
                      NumberHead("max_ft_residual")});
    }
    // Two passes over the pairs keep the groups apart: with two pairs the rows are new 1, new 2,
    // old 1, old 2.
    for (const NeatFitPair& pair : res.fits) FitRow(t, "new", pair, pair.x_fit, pair.x_selection, select);
    for (const NeatFitPair& pair : res.fits) FitRow(t, "old", pair, pair.y_fit, pair.y_selection, select);
    return t;
}

CsvTable NeatBootstrapTable(const NeatRunResults& res) {
    CsvTable t({TextHead("phase"), TextHead("method"), TextHead("parameter"), NumberHead("x_score"),
                NumberHead("estimate"), NumberHead("se_raw"), NumberHead("bias_raw"),
                NumberHead("se_scale_unrounded"), NumberHead("se_scale_rounded")});
    const std::size_t n = FormXPoints(res);
    // Conversion column k is matched to bootstrap column k by position alone, so both lists must
    // be in the same order. The loop ends with the shorter list, and a run without bootstrap
    // columns gives a table with heads only.
    for (std::size_t k = 0; k < res.columns.size() && k < res.bootstrap.columns.size(); ++k) {
        const NeatColumn& col = res.columns[k];
        const NeatColumnSE& se = res.bootstrap.columns[k];
        const bool given = col.given();
        for (std::size_t i = 0; i < n; ++i) {
            // The given flag of the conversion column also governs the bootstrap numbers, so a
            // column that is not given shows none of them, whatever its bootstrap vectors hold.
            t.AddRow({C::Text(kNeatPhase), C::Text(col.name), C::Text(col.parameter),
                      C::Whole(static_cast<long long>(i)), Value(given, col.raw, i), Value(given, se.se_raw, i),
                      Value(given, se.bias_raw, i), Value(given, se.se_scale, i), Value(given, se.se_rscale, i)});
        }
    }
    return t;
}

}  // namespace moldanix
