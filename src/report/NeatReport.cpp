/*
 * Prints the text report of a common-item equating run from results that are already computed; the
 * arithmetic left here is small, such as standard deviations from variances and w2 from w1. A run
 * header and the group moments come first, then one set of tables for the observed data, one set
 * for each bivariate fit, and last the bootstrap standard errors. All sets share the single list
 * res.columns: a column's fit number, -1 for observed or an index into res.fits, decides which set
 * prints it. Everything goes in order to one ReportWriter, so the order of the calls is the layout
 * of the report.
 */
#include "report/NeatReport.h"

#include <cmath>
#include <string>
#include <vector>

#include "report/ProgramLine.h"

namespace moldanix {

namespace {

// A fit's status in the fit table's column (the warnings say why a fit is
// short of converged).
const char* StatusWord(BivariateFitStatus status) {
    // There is no default label, so a compiler that checks enum switches can point out a status
    // added later; such a value would print as "unknown". The words have at most 10 characters,
    // which keeps them inside the 12-character status column of the fit table.
    switch (status) {
        case BivariateFitStatus::kConverged: return "converged";
        case BivariateFitStatus::kNotConverged: return "not conv.";
        case BivariateFitStatus::kFailed: return "broke down";
        case BivariateFitStatus::kInvalidArguments: return "not fitted";
        case BivariateFitStatus::kNoMemory: return "no memory";
    }
    return "unknown";
}

// A column's head in the tables: the method's short name, with the S of a
// postsmoothed column ("FE S=0.25").
std::string Head(const NeatColumn& c) {
    // Indexed by the numeric value of NeatMethod, so the entries must stand in the enum's order. A
    // new method needs an entry here, or the lookup below reads past the end.
    static const char* const kShort[] = {"Tucker", "LevObs", "LevTrue", "BrHol", "ChLin", "FreqEst", "ChEqui"};
    if (c.spline) {
        char buf[32];
        // Only the two equipercentile methods have short forms here: any postsmoothed column that
        // is not frequency estimation is headed "CE". With s = 0.25 the head is "CE S=0.25", 9
        // characters, which still fits the 12-character columns of the tables.
        std::snprintf(buf, sizeof buf, "%s S=%.2f", c.method == NeatMethod::kFrequencyEstimation ? "FE" : "CE", c.s);
        return buf;
    }
    return kShort[static_cast<std::size_t>(c.method)];
}

// One row of a moments table: a 12-character label and four columns of 10, matching the "Test
// Form" heading lines in ConversionSet. `mark` follows the last number and tells apart rows that
// carry the same label, such as the unrounded and rounded moments of one method.
void Moments(ReportWriter& out, const char* label, const ScoreMoments& m, const char* mark = "") {
    out.print("%-12s", label);
    out.write(FixedOrMissing(10, 4, m.mean));
    out.write(FixedOrMissing(10, 4, m.sd));
    out.write(FixedOrMissing(10, 4, m.skewness));
    out.write(FixedOrMissing(10, 4, m.kurtosis));
    out.print("%s\n", mark);
}

// The columns of one set of tables: -1 observed (with the postsmoothed
// ones), else a fit.
std::vector<const NeatColumn*> ColumnsOf(const NeatRunResults& res, int fit) {
    // The pointers refer into res.columns, so they hold only while that vector is neither changed
    // nor destroyed. The order of res.columns is kept, which gives the tables of a set the same
    // column order.
    std::vector<const NeatColumn*> v;
    for (const NeatColumn& c : res.columns) {
        if (c.fit == fit) v.push_back(&c);
    }
    return v;
}

// `which` picks the conversion: 0 raw, 1 unrounded scale, anything else rounded scale. Rows run
// over the scores 0 to kx inclusive, so the chosen vector must hold at least kx + 1 values in
// every column passed in, also in one whose method was not given. With kx = 40 that is 41 rows.
void Table(ReportWriter& out, const std::string& title, const std::vector<const NeatColumn*>& cols, int kx,
           int decimals, int which) {
    out.print("\n%s\n   X Score", title.c_str());
    // The string Head returns lives until the end of this statement, so its c_str() is valid for
    // the print call but must not be stored for later.
    for (const NeatColumn* c : cols) out.print("%12s", Head(*c).c_str());
    out.write("\n");
    for (int i = 0; i <= kx; ++i) {
        out.print("%10d", i);
        for (const NeatColumn* c : cols) {
            const std::vector<double>& v = which == 0 ? c->raw : which == 1 ? c->scale : c->rscale;
            out.write(FixedOrMissing(12, decimals, v[static_cast<std::size_t>(i)]));
        }
        out.write("\n");
    }
}

// The group size is a double, printed without decimals. The summary supplies only that size; the
// moments come separately because the same group has one row for its form score and one for the
// anchor.
void GroupMoments(ReportWriter& out, const char* group, const char* var, const NeatGroupSummary& g,
                  const ScoreMoments& m) {
    out.print("%-10s%-10s%10.0f", group, var, g.n);
    out.write(FixedOrMissing(10, 4, m.mean));
    out.write(FixedOrMissing(10, 4, m.sd));
    out.write(FixedOrMissing(10, 4, m.skewness));
    out.write(FixedOrMissing(10, 4, m.kurtosis));
    out.write("\n");
}

void ConversionSet(ReportWriter& out, const NeatRunData& run, const NeatRunResults& res, int fit,
                   const std::string& what) {
    const std::vector<const NeatColumn*> cols = ColumnsOf(res, fit);
    // A set without columns prints nothing at all, not even its headings or the Form Y rows.
    if (cols.empty()) return;
    // The rounded table shows exactly the scale's decimals and the unrounded one two more, so that
    // the effect of rounding can be seen. With scale_decimals = 1 the unrounded scores have 3
    // decimals and the rounded ones 1.
    const int sdec = res.scale_decimals;
    Table(out, "Raw-to-Raw Score Conversion, " + what + ".", cols, run.kx, 5, 0);
    Table(out, "Unrounded Raw-to-Scale Score Conversion, " + what + ".", cols, run.kx, 2 + sdec, 1);
    Table(out, "Rounded Raw-to-Scale Score Conversion, " + what + ".", cols, run.kx, sdec, 2);
    out.print("\nRaw Score Moments, %s:\nTest Form         Mean        SD        sk        ku\n", what.c_str());
    for (const NeatColumn* c : cols) Moments(out, Head(*c).c_str(), c->moments.raw);
    out.print("\nScale Score Moments, %s:\nTest Form         Mean        SD        sk        ku\n", what.c_str());
    // The Form Y rows do not depend on `fit`; they are repeated in every set as the yardstick for
    // the equated scores below them.
    Moments(out, "Form Y", res.y_scale, "   (unrounded, old-form group)");
    Moments(out, "Form Y rnd", res.y_rscale, "   (rounded)");
    for (const NeatColumn* c : cols) Moments(out, Head(*c).c_str(), c->moments.scale, "   (unrounded)");
    for (const NeatColumn* c : cols) Moments(out, Head(*c).c_str(), c->moments.rscale, "   (rounded)");
    // Explains the empty cells after the tables, since a column that was not given keeps its place
    // in them.
    for (const NeatColumn* c : cols) {
        if (!c->given()) {
            out.print("%s: not given (%s); its cells are printed as \".\".\n", NeatMethodTitle(c->method),
                      Describe(c->status));
        }
    }
}

// Rows follow the order of run.methods, and `r` is either the observed results or those of one
// fit, so the same layout serves both.
void LinearTable(ReportWriter& out, const NeatRunData& run, const NeatResults& r, const std::string& what) {
    out.print("\nLinear Methods, %s:\n", what.c_str());
    out.write("  Method                    gamma1    gamma2   Mean Xs     SD Xs   Mean Ys     SD Ys     Slope Intercept\n");
    for (NeatMethod m : run.methods) {
        // The equipercentile methods have no slope, intercept or gammas to show. If a run asks for
        // nothing else, the two heading lines stand without rows.
        if (m == NeatMethod::kFrequencyEstimation || m == NeatMethod::kChainedEquipercentile) continue;
        const NeatMethodResult& x = r.Of(m);
        out.print("  %-22s", NeatMethodTitle(m));
        out.write(FixedOrMissing(10, 5, x.gamma1));
        out.write(FixedOrMissing(10, 5, x.gamma2));
        out.write(FixedOrMissing(10, 5, x.mean_x_s));
        // The results hold variances while the table shows standard deviations, hence the square
        // root here and for Y: a variance of 36 prints as 6.00000.
        out.write(FixedOrMissing(10, 5, std::sqrt(x.var_x_s)));
        out.write(FixedOrMissing(10, 5, x.mean_y_s));
        out.write(FixedOrMissing(10, 5, std::sqrt(x.var_y_s)));
        out.write(FixedOrMissing(10, 5, x.slope));
        out.write(FixedOrMissing(10, 5, x.intercept));
        out.write("\n");
    }
}

}  // namespace

// `report_name` is only printed in the header; the text itself goes wherever `out` leads. The
// results must belong to this `run`, because run.kx bounds the rows read from every column and
// run.methods selects the linear results.
void WriteNeatReport(const NeatRunData& run, const NeatRunResults& res, const std::string& report_name,
                     ReportWriter& out) {
    const NeatResults& obs = res.observed;
    out.print("%s\n", kProgramLine);
    out.write("Design: common items (nonequivalent groups)\n");
    out.print("Control file:\t%s\n", run.control_file.c_str());
    out.print("New-form group (Form X):\t%s\tKX=%d\tKV=%d\n", run.x_file.c_str(), run.kx, run.kv);
    out.print("Old-form group (Form Y):\t%s\tKY=%d\tKV=%d\n", run.y_file.c_str(), run.ky, run.kv);
    out.print("Anchor:\t%s\n", run.internal_anchor ? "internal (its items count in the form scores)"
                                                   : "external (its items do not count in the form scores)");
    out.print("Output file:\t%s\n", report_name.empty() ? "(standard output)" : report_name.c_str());
    if (run.rawscale_given) {
        out.print("Form Y raw-to-scale table:\t%s\n", run.rawscale_file.c_str());
    } else {
        out.write("Form Y raw-to-scale table:\tnone (the scale scores are the raw scores themselves)\n");
    }
    // The note names the source of the scale: none when the control file gave it, "(the default)"
    // when only a raw-to-scale table was given, and the 0 to KY wording when neither was.
    out.print("Scale: min=%.2f, max=%.2f, inc=%.2f%s\n", run.scaleprop[0], run.scaleprop[1], run.scaleprop[2],
              run.scale_given ? "" : run.rawscale_given ? " (the default)" : " (the default: 0 to KY by 1)");
    // Only w1 is stored; w2 is its complement. With the default weight, groups of 300 new and 100
    // old examinees give w1=0.750000 and w2=0.250000.
    out.print("Synthetic weight of the new-form group: w1=%.6f, w2=%.6f (%s)\n", run.weight, 1.0 - run.weight,
              run.weight_given ? "the Weight line" : "the default: N1/(N1+N2)");
    out.write("Methods:");
    for (NeatMethod m : run.methods) out.print("\t%s", NeatMethodName(m));
    out.write("\n");
    if (!run.models.empty()) {
        out.write("Bivariate presmoothing (CX,CV,CXV):");
        for (const NeatFitPair& p : res.fits) out.print("\t%d,%d,%d", p.terms.cx, p.terms.cv, p.terms.cxv);
        out.write("\n");
    }
    if (!run.smooth_para.empty()) {
        // Takes 1e-09 off the stored limit before printing. As %g shows six significant digits,
        // this matters only near zero: a stored 1e-09 prints as 0 instead of 1e-09.
        out.print("PostSmoothing limit: %g\nPostSmoothing parameter:", run.smoothlimit - 1e-09);
        for (double s : run.smooth_para) out.print("\t%5.2f", s);
        out.write("\n");
    }
    if (run.nrep > 0) out.print("Bootstrap: %d replications, seed %d\n", run.nrep, run.seed);
    out.print("Sample sizes: new=%.0f, old=%.0f\n", obs.x_group.n, obs.y_group.n);

    out.write("\nGroup Moments (dividing by N):\n");
    out.write("Group     Variable           N      Mean        SD        sk        ku\n");
    GroupMoments(out, "New", "X", obs.x_group, obs.x_group.form_moments);
    GroupMoments(out, "New", "V", obs.x_group, obs.x_group.anchor_moments);
    GroupMoments(out, "Old", "Y", obs.y_group, obs.y_group.form_moments);
    GroupMoments(out, "Old", "V", obs.y_group, obs.y_group.anchor_moments);
    out.write("Anchor correlations: new group r(X,V)=");
    // A width of 0 lets the number follow its label directly, as this is running text and not a
    // table column.
    out.write(FixedOrMissing(0, 4, obs.x_group.correlation));
    out.write(", old group r(Y,V)=");
    out.write(FixedOrMissing(0, 4, obs.y_group.correlation));
    out.write("\nStandardized anchor mean difference (mu1(V)-mu2(V))/sqrt((var1(V)+var2(V))/2): ");
    out.write(FixedOrMissing(0, 4, obs.anchor_effect_size));
    out.write("\n");
    for (const std::string& w : res.warnings) out.print("Warning: %s\n", w.c_str());

    LinearTable(out, run, obs, "Observed Tables");
    ConversionSet(out, run, res, -1, "Observed Tables");

    // The index f is also the number that this fit's columns carry in their `fit` member, so
    // res.fits must keep the order in which the columns were numbered.
    for (std::size_t f = 0; f < res.fits.size(); ++f) {
        const NeatFitPair& p = res.fits[f];
        out.print("\nBivariate Log-Linear Presmoothing %s:\n", p.parameter.c_str());
        out.write("Group     Deviance    df  Steps  Status         Mean X    SD X  Mean V    SD V  r(X,V)\n");
        // Walks over the addresses of the two fits, so that nothing is copied and the row label
        // can be chosen by comparing pointers. In the "Old" row the form moments under the X heads
        // are those of the old group's fit.
        for (const auto* fit : {&p.x_fit, &p.y_fit}) {
            out.print("%-8s", fit == &p.x_fit ? "New" : "Old");
            out.write(FixedOrMissing(11, 4, fit->deviance));
            out.print("%6d%7d  %-12s", fit->df, fit->iterations, StatusWord(fit->status));
            out.write(FixedOrMissing(9, 4, fit->form_moments.mean));
            out.write(FixedOrMissing(8, 4, fit->form_moments.sd));
            out.write(FixedOrMissing(8, 4, fit->anchor_moments.mean));
            out.write(FixedOrMissing(8, 4, fit->anchor_moments.sd));
            out.write(FixedOrMissing(8, 4, fit->correlation));
            out.write("\n");
        }
        if (run.outputs.select) {
            out.write("Fit statistics over the possible cells:\n");
            out.write("Group           G2    df      Pearson          AIC          BIC         CAIC\n");
            for (const auto* s : {&p.x_selection, &p.y_selection}) {
                out.print("%-8s", s == &p.x_selection ? "New" : "Old");
                // Without statistics the row ends here with a remark, and none of the values in
                // `stats` is read.
                if (!s->available) {
                    out.write(" (no statistics: the fit broke down)\n");
                    continue;
                }
                out.write(FixedOrMissing(11, 4, s->stats.g2));
                out.print("%6ld", s->stats.df);
                out.write(FixedOrMissing(13, 4, s->stats.pearson));
                out.write(FixedOrMissing(13, 4, s->stats.criteria.aic));
                out.write(FixedOrMissing(13, 4, s->stats.criteria.bic));
                out.write(FixedOrMissing(13, 4, s->stats.criteria.caic));
                out.write("\n");
            }
        }
        LinearTable(out, run, p.results, "Presmoothed " + p.parameter);
        ConversionSet(out, run, res, static_cast<int>(f), "Presmoothed " + p.parameter);
    }

    // Standard errors are matched to columns by position alone, so the section is printed only
    // when both lists have the same length.
    if (res.bootstrap.nrep > 0 && res.bootstrap.columns.size() == res.columns.size()) {
        out.print("\nBootstrap Standard Errors of the Raw Equivalents (%d replications, seed %d):\n",
                  res.bootstrap.nrep, res.bootstrap.seed);
        // Starts at -1 for the observed columns. The cast to int is needed: compared with an
        // unsigned size, -1 would turn into a huge number and the loop would not run at all.
        for (int fit = -1; fit < static_cast<int>(res.fits.size()); ++fit) {
            // Collects positions rather than pointers as ColumnsOf does, because the same position
            // is needed in res.columns for the head and in res.bootstrap.columns for the errors.
            // With fit numbers -1, -1, 0, 0 in the columns, the pass for fit 0 collects 2 and 3.
            std::vector<std::size_t> idx;
            for (std::size_t k = 0; k < res.columns.size(); ++k) {
                if (res.columns[k].fit == fit) idx.push_back(k);
            }
            if (idx.empty()) continue;
            // res.fits is indexed only when fit is 0 or more; the observed pass takes the fixed
            // title.
            out.print("%s\n   X Score", fit < 0 ? "Observed Tables" : ("Presmoothed " + res.fits[static_cast<std::size_t>(fit)].parameter).c_str());
            for (std::size_t k : idx) out.print("%12s", Head(res.columns[k]).c_str());
            out.write("\n");
            for (int i = 0; i <= run.kx; ++i) {
                out.print("%10d", i);
                for (std::size_t k : idx) out.write(FixedOrMissing(12, 5, res.bootstrap.columns[k].se_raw[static_cast<std::size_t>(i)]));
                out.write("\n");
            }
        }
    }
}

}  // namespace moldanix
