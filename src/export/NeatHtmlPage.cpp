// The HTML page of a common-item run. As on the random-groups page, each
// section is one function that appends its body, and the table of contents
// is made from the list of sections.
#include "export/NeatHtmlPage.h"

#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "export/HtmlParts.h"
#include "export/NeatPlot.h"
#include "export/NeatTables.h"
#include "report/Format.h"
#include "text/NumberFormat.h"

namespace moldanix {

namespace {

using namespace html;

// The digits of the page's numbers: raw equivalents, unrounded scale
// scores, moments, the linear methods' coefficients, fit statistics and
// bootstrap standard errors.
constexpr int kRawDigits = 4, kScaleDigits = 2, kMomentDigits = 4, kLinearDigits = 6, kFitDigits = 4,
              kBootDigits = 4;

// The conversion columns of one pair of tables: the observed ones (with the
// postsmoothed columns) or one fitted pair.
struct ColumnGroup {
    // Keeps ids apart when the same kind of table is written for several groups:
    // "conv-observed-raw" and "conv-fit1-raw".
    std::string id;     // part of the tables' ids
    std::string title;  // HTML-safe
    // Not owned. It points into the NeatRunResults given to Groups, which must outlive the group.
    const NeatResults* results = nullptr;
    std::vector<std::size_t> columns;  // indices into NeatRunResults::columns
};

// Group 0 holds the observed tables and group j + 1 the fitted pair j, so with two fits there are
// three groups. Groups that receive no column stay in the list, and the sections that print by
// column skip them. The linear section goes by method and uses them all the same.
std::vector<ColumnGroup> Groups(const NeatRunResults& res) {
    std::vector<ColumnGroup> groups;
    groups.push_back({"observed", "Observed tables", &res.observed, {}});
    for (std::size_t j = 0; j < res.fits.size(); ++j) {
        groups.push_back({"fit" + std::to_string(j + 1),
                          "Presmoothed tables, bivariate log-linear " + Esc(res.fits[j].parameter),
                          &res.fits[j].results,
                          {}});
    }
    for (std::size_t k = 0; k < res.columns.size(); ++k) {
        const int fit = res.columns[k].fit;
        // A negative fit marks a column from the observed tables. Fit 0 goes to group 1, fit 1 to
        // group 2.
        const std::size_t g = fit < 0 ? 0 : static_cast<std::size_t>(fit) + 1;
        // A column whose fit index has no group is left out of the groups instead of being written
        // past their end.
        if (g < groups.size()) groups[g].columns.push_back(k);
    }
    return groups;
}

// The observed Form X distribution sets the number of rows for the fitted groups too, so the
// tables of all groups have the same scores, 0 to size - 1.
std::size_t FormXPoints(const NeatRunResults& res) { return res.observed.x_group.form.size(); }

// The full title, for places where no caption names the tables a column comes from. The result is
// already escaped and must not go through Esc again.
std::string Title(const NeatColumn& col) { return Esc(NeatColumnTitle(col)); }

// A column's head in a table of its group (whose caption names the tables):
// the method, with the S of a postsmoothed column.
std::string Head(const NeatColumn& col) {
    return Esc(col.spline ? NeatColumnTitle(col) : std::string(NeatMethodTitle(col.method)));
}

// Whole counts print without decimals while a fractional one keeps them: 1655 gives "1655" and
// 1655.5 gives "1655.5". Above ten significant digits the number is rounded.
std::string Count(double n) { return Esc(Format("%.10g", n)); }

// Joins the items as they are, so callers escape them first. With no items the text `none` stands
// in, which keeps a fact row from having an empty value.
std::string List(const std::vector<std::string>& items, const std::string& none) {
    std::string s;
    for (const std::string& i : items) s += (s.empty() ? "" : ", ") + i;
    return s.empty() ? none : s;
}

// The columns of a group that are not given, with the reason.
std::string NotGivenNote(const NeatRunResults& res, const ColumnGroup& g) {
    // Gathers "title: reason" pairs separated by semicolons. The result is empty when the group
    // has all its columns, and ConversionTables then leaves the note off.
    std::string s;
    for (std::size_t k : g.columns) {
        const NeatColumn& c = res.columns[k];
        if (c.given()) continue;
        s += (s.empty() ? "" : "; ") + Title(c) + ": " + Esc(Describe(c.status));
    }
    return s.empty() ? "" : "Not given (its numbers are shown as .): " + s + ".";
}

// ---- the run ----------------------------------------------------------------

std::string OptionText(const NeatRunData& run) {
    // Rebuilds the options from the settings in force, in a fixed order, not in the order they
    // were typed. With csv and html set, 100 replications and seed 7 it gives "--csv --html
    // --bootstrap 100 --seed 7".
    std::string s;
    const OutputOptions& o = run.outputs;
    if (o.csv) s += " --csv";
    if (o.svg) s += " --svg";
    if (o.html) s += " --html";
    if (o.select) s += " --select";
    // The seed has a meaning only with a bootstrap, so it is shown only then. The thread count
    // also has to be positive to appear.
    if (run.nrep > 0) s += Format(" --bootstrap %d --seed %ld", run.nrep, static_cast<long>(run.seed));
    if (run.nrep > 0 && run.threads > 0) s += Format(" --threads %d", run.threads);
    if (!o.stem.empty()) s += " --stem " + o.stem;
    // Each piece above begins with a blank, and substr(1) drops the first one. That is valid only
    // because the empty case is handled before it.
    return s.empty() ? "none" : "<code>" + Esc(s.substr(1)) + "</code>";
}

// Writes the table of facts and, if there are any, the list of warnings. The run, results and
// paths pointers of the input are followed without a test, so all three must be set. FactRow is
// given HTML here: file names go through FileName and other free text through Esc.
void RunBody(const NeatWriterInput& in, std::string* html) {
    const NeatRunData& run = *in.run;
    const NeatRunResults& res = *in.results;
    *html += "<table id=\"run-facts\" class=\"facts\">\n<caption>Files, options and sample sizes</caption>\n<tbody>\n";
    FactRow(html, "Program", Esc(ProgramLineText()));
    FactRow(html, "Control file", run.control_file.empty() ? "not known" : FileName(run.control_file));
    FactRow(html, "Form X group (new form)",
            FileName(run.x_file) + Format(": Form X scores 0 to %d, anchor scores 0 to %d", run.kx, run.kv));
    FactRow(html, "Form Y group (old form)",
            FileName(run.y_file) + Format(": Form Y scores 0 to %d, anchor scores 0 to %d", run.ky, run.kv));
    FactRow(html, "Anchor",
            run.internal_anchor ? "internal: the anchor items count in the total scores"
                                : "external: the anchor items do not count in the total scores");
    FactRow(html, "Sample sizes (new group, old group)",
            Count(res.observed.x_group.n) + ", " + Count(res.observed.y_group.n));
    // The weight is printed as the run holds it; weight_given only selects the words that say
    // where it came from.
    FactRow(html, "Synthetic weight of the new group",
            Esc(Format("w1 = %.6f", run.weight)) +
                (run.weight_given ? " (the Weight line)" : " (N1 / (N1 + N2), the default)"));
    std::vector<std::string> methods;
    for (NeatMethod m : run.methods) methods.push_back(Esc(NeatMethodTitle(m)));
    FactRow(html, "Methods", List(methods, "none"));
    std::vector<std::string> models;
    for (const NeatFitPair& p : res.fits) models.push_back(Esc(p.parameter));
    FactRow(html, "Bivariate log-linear presmoothing", List(models, "none"));
    std::vector<std::string> svals;
    for (double s : run.smooth_para) svals.push_back(Esc(Format("%g", s)));
    FactRow(html, "Postsmoothing parameters S", List(svals, "none"));
    FactRow(html, "Raw-to-scale table",
            run.rawscale_given ? FileName(run.rawscale_file) : "none: the scale scores are the Form Y raw scores");
    FactRow(html, "Scale (minimum, maximum, increment)",
            Format("%.2f, %.2f, %.2f", run.scaleprop[0], run.scaleprop[1], run.scaleprop[2]));
    const NeatBootstrapResults& boot = res.bootstrap;
    // Taken from the bootstrap's results rather than from the requested settings, so the row shows
    // the replications and threads actually used. The options row below shows what was asked for.
    FactRow(html, "Bootstrap",
            boot.nrep > 0 ? Format("%d replications, seed %ld, %d threads", boot.nrep, static_cast<long>(boot.seed),
                                   boot.threads_used)
                          : "none");
    FactRow(html, "Command-line options", OptionText(run));
    FactRow(html, "Report file", in.paths->report.empty() ? "standard output" : FileName(in.paths->report));
    std::vector<std::string> files;
    for (const std::string& name : in.paths->Outputs()) files.push_back(FileName(name));
    FactRow(html, "Files written", List(files, "none"));
    *html += "</tbody>\n</table>\n";
    // The heading and the list are written together or not at all, so a run without warnings
    // leaves no empty list.
    if (!res.warnings.empty()) {
        *html += "<h3 id=\"warnings-h\">Warnings</h3>\n<ul class=\"warnings\">\n";
        for (const std::string& w : res.warnings) *html += "<li>" + Esc(w) + "</li>\n";
        *html += "</ul>\n";
    }
}

// ---- the groups ---------------------------------------------------------------

std::vector<Cell> MomentCells(const ScoreMoments& m, int digits = kMomentDigits) {
    // The order mean, SD, skewness, kurtosis has to match MomentHeads, since cells are matched to
    // heads by position only.
    std::vector<Cell> cells;
    for (double v : {m.mean, m.sd, m.skewness, m.kurtosis}) cells.push_back(Plain(Fixed(digits, v)));
    return cells;
}

// `first` is the head over the row names. The list is returned by value, so GroupsBody can add its
// N column without touching the other tables.
std::vector<std::string> MomentHeads(const char* first) { return {first, "Mean", "SD", "Skewness", "Kurtosis"}; }

// Gives an empty string for no scores; GroupsBody tests for that case first and leaves the row
// out.
std::string AnchorScores(const std::vector<int>& scores) {
    std::string s;
    for (int v : scores) s += (s.empty() ? "" : ", ") + std::to_string(v);
    return s;
}

// Uses the observed results only, whatever fits the run has. The first table has a row for each of
// the four score distributions, the second holds facts about the anchor and the synthetic weights.
void GroupsBody(const NeatWriterInput& in, std::string* html) {
    const NeatResults& obs = in.results->observed;
    *html += "<p class=\"lead\">The moments of the observed distributions (dividing by N) of each group's form "
             "and anchor scores, the anchor correlations and the anchor's standardized mean difference between "
             "the groups.</p>\n";
    Table t("groups-moments", "Moments of the two groups' scores");
    t.NamedRows();
    std::vector<std::string> heads = MomentHeads("Scores");
    // N comes after the four moments, just as the lambda below adds the count after the moment
    // cells. Both have to move together.
    heads.push_back("N");
    t.Heads(heads);
    auto row = [&](const std::string& name, const ScoreMoments& m, double n) {
        std::vector<Cell> cells = MomentCells(m);
        cells.push_back(Plain(Count(n)));
        t.Row(name, std::move(cells));
    };
    row("New group, Form X", obs.x_group.form_moments, obs.x_group.n);
    row("New group, anchor V", obs.x_group.anchor_moments, obs.x_group.n);
    row("Old group, Form Y", obs.y_group.form_moments, obs.y_group.n);
    row("Old group, anchor V", obs.y_group.anchor_moments, obs.y_group.n);
    t.AppendTo(html);

    *html += "<table id=\"groups-anchor\" class=\"facts\">\n<caption>The anchor</caption>\n<tbody>\n";
    FactRow(html, "Correlation of X and V in the new group", Fixed(kMomentDigits, obs.x_group.correlation));
    FactRow(html, "Correlation of Y and V in the old group", Fixed(kMomentDigits, obs.y_group.correlation));
    FactRow(html, "Covariance of X and V in the new group", Fixed(kMomentDigits, obs.x_group.covariance));
    FactRow(html, "Covariance of Y and V in the old group", Fixed(kMomentDigits, obs.y_group.covariance));
    FactRow(html,
            "Standardized anchor mean difference (&mu;<sub>1</sub>(V) &minus; &mu;<sub>2</sub>(V)) / "
            "&radic;((&sigma;<sub>1</sub><sup>2</sup>(V) + &sigma;<sub>2</sub><sup>2</sup>(V)) / 2)",
            Fixed(kMomentDigits, obs.anchor_effect_size));
    FactRow(html, "Synthetic weights w<sub>1</sub>, w<sub>2</sub>",
            Fixed(6, obs.synthetic.w1) + ", " + Fixed(6, obs.synthetic.w2));
    // The distribution of X given an anchor score is estimated from the new group, so it is
    // undefined at a score nobody there had. If the old group has examinees with anchor score 12
    // and the new group has none, 12 belongs in this row. The next row is the same case for Y with
    // the groups exchanged.
    if (!obs.synthetic.undefined_x.empty()) {
        FactRow(html, "Anchor scores of the old group no one in the new group had",
                AnchorScores(obs.synthetic.undefined_x));
    }
    if (!obs.synthetic.undefined_y.empty()) {
        FactRow(html, "Anchor scores of the new group no one in the old group had",
                AnchorScores(obs.synthetic.undefined_y));
    }
    *html += "</tbody>\n</table>\n";
}

// ---- conversions ----------------------------------------------------------------

void ConversionTables(const NeatWriterInput& in, const ColumnGroup& g, std::string* html) {
    // Writes three tables with the same rows and heads: raw equivalents, unrounded scale scores
    // and rounded scale scores. Each has a row per Form X score and a cell per column of the
    // group, and the note about columns not given is repeated on each, as a table may be read
    // alone.
    const NeatRunResults& res = *in.results;
    const std::size_t n = FormXPoints(res);
    std::vector<std::string> heads = {"X score"};
    for (std::size_t k : g.columns) heads.push_back(Head(res.columns[k]));
    const std::string note = NotGivenNote(res, g);
    // `values` is a pointer to member that selects which vector of a NeatColumn a table shows, so
    // one loop serves all three kinds.
    struct Kind {
        const char* id;
        const char* caption;
        std::vector<double> NeatColumn::*values;
    };
    for (const Kind& kind : {Kind{"raw", "Raw-to-raw score conversion", &NeatColumn::raw},
                             Kind{"scale", "Unrounded raw-to-scale score conversion", &NeatColumn::scale},
                             Kind{"rounded", "Rounded raw-to-scale score conversion", &NeatColumn::rscale}}) {
        // The id joins the group and the kind, as in "conv-fit1-scale". ConversionsBody gives its
        // headings the ending "-h", so no kind may be called "h".
        Table t("conv-" + g.id + "-" + kind.id, std::string(kind.caption) + ", " + g.title);
        if (!note.empty()) t.Note(note);
        t.Heads(heads);
        // Made a std::string so that == below compares the characters; on two const char pointers
        // it would compare addresses.
        const std::string which = kind.id;
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<Cell> cells;
            for (std::size_t k : g.columns) {
                // A column without a value at this score yields NaN, so the row keeps its full
                // number of cells.
                const double v = At(res.columns[k].*kind.values, i);
                // Raw and unrounded scores have fixed digits. The rounded scores follow the
                // decimals of the run's scale, so they are formatted with scale_decimals.
                cells.push_back(Plain(which == "raw"     ? Fixed(kRawDigits, v)
                                      : which == "scale" ? Fixed(kScaleDigits, v)
                                                         : Esc(RoundedScaleText(v, res.scale_decimals))));
            }
            t.Row(std::to_string(i), std::move(cells));
        }
        t.AppendTo(html);
    }
}

// One plot of the whole run comes first, then the tables group by group, with the observed tables
// ahead of the fitted pairs.
void ConversionsBody(const NeatWriterInput& in, std::string* html) {
    const NeatRunResults& res = *in.results;
    Figure(html, NeatPlot(*in.run, res),
           "Line plot over the Form X raw scores of each conversion's equated raw score minus the raw score.",
           "<p class=\"lead\">Every method's Form Y equivalents of the Form X scores: on the observed tables "
           "(with the cubic-spline postsmoothed equipercentile methods for each S), then on each pair of "
           "presmoothed tables.</p>\n");
    for (const ColumnGroup& g : Groups(res)) {
        // A fitted pair that no column uses would otherwise get a heading and three tables without
        // any numbers.
        if (g.columns.empty()) continue;
        *html += Heading(3, "conv-" + g.id + "-h", g.title);
        ConversionTables(in, g, html);
    }
}

// ---- linear methods ------------------------------------------------------------

bool IsLinear(NeatMethod m) {
    // The methods that have a row in the linear section. HasLinear and LinearBody both ask here,
    // so the section is present exactly when its tables have rows. A further linear method has to
    // be added to this list to be shown.
    return m == NeatMethod::kTucker || m == NeatMethod::kLevineObserved || m == NeatMethod::kLevineTrue ||
           m == NeatMethod::kBraunHolland || m == NeatMethod::kChainedLinear;
}

// Looks at the methods of the run, not at their outcome, so the section is present even if a
// linear method gave no usable numbers.
bool HasLinear(const NeatWriterInput& in) {
    for (NeatMethod m : in.run->methods) {
        if (IsLinear(m)) return true;
    }
    return false;
}

// Goes through the run's methods instead of the group's columns and reads their results from the
// group itself. Each group therefore gets a table with the same rows, even one without conversion
// columns.
void LinearBody(const NeatWriterInput& in, std::string* html) {
    *html += "<p class=\"lead\">Each linear conversion e(x) = intercept + slope &middot; x; the &gamma;s of "
             "Tucker and the Levine methods (the Levine ones for the true-score method); the synthetic means "
             "and standard deviations of X and Y by the method's formulas (Tucker, Levine observed score), or "
             "of the synthetic distributions (Braun-Holland).</p>\n";
    for (const ColumnGroup& g : Groups(*in.results)) {
        Table t("linear-" + g.id, "Linear methods, " + g.title);
        t.NamedRows();
        t.Heads({"Method", "Slope", "Intercept", "&gamma;<sub>1</sub>", "&gamma;<sub>2</sub>",
                 "&mu;<sub>s</sub>(X)", "&sigma;<sub>s</sub>(X)", "&mu;<sub>s</sub>(Y)", "&sigma;<sub>s</sub>(Y)"});
        for (NeatMethod m : in.run->methods) {
            if (!IsLinear(m)) continue;
            const NeatMethodResult& r = g.results->Of(m);
            std::vector<Cell> cells;
            // In the order of the heads above. The results hold variances while the heads promise
            // standard deviations, hence the roots: 6.25 is shown as 2.500000. NaN, or the root of
            // a negative number, prints as the missing value.
            for (double v : {r.slope, r.intercept, r.gamma1, r.gamma2, r.mean_x_s, std::sqrt(r.var_x_s), r.mean_y_s,
                             std::sqrt(r.var_y_s)}) {
                cells.push_back(Plain(Fixed(kLinearDigits, v)));
            }
            t.Row(Esc(NeatMethodTitle(m)), std::move(cells));
        }
        t.AppendTo(html);
    }
}

// ---- moments of the equated scores ----------------------------------------------

void MomentsBody(const NeatWriterInput& in, std::string* html) {
    // Each group's table starts with the three Form Y rows the equated scores are compared with,
    // followed by three rows per column. A group with two columns has 3 + 6 = 9 rows.
    const NeatRunResults& res = *in.results;
    *html += "<p class=\"lead\">Moments of the equated scores under the new group's Form X distribution (of the "
             "fitted table for a presmoothed conversion; the scale scores under the observed one), with those of "
             "Form Y in the old group.</p>\n";
    for (const ColumnGroup& g : Groups(res)) {
        if (g.columns.empty()) continue;
        Table t("moments-" + g.id, "Moments of the equated scores, " + g.title);
        t.NamedRows();
        t.Heads(MomentHeads("Scores"));
        // These three rows come from the observed old group in the fitted groups' tables too, so
        // the point of comparison does not change from table to table.
        t.Row("Form Y, raw", MomentCells(res.observed.y_group.form_moments));
        t.Row("Form Y, scale unrounded", MomentCells(res.y_scale));
        t.Row("Form Y, scale rounded", MomentCells(res.y_rscale));
        for (std::size_t k : g.columns) {
            const NeatColumn& c = res.columns[k];
            t.Row(Title(c) + ", raw", MomentCells(c.moments.raw));
            t.Row(Title(c) + ", scale unrounded", MomentCells(c.moments.scale));
            t.Row(Title(c) + ", scale rounded", MomentCells(c.moments.rscale));
        }
        t.AppendTo(html);
    }
}

// ---- bivariate fits -------------------------------------------------------------

bool HasFits(const NeatWriterInput& in) { return !in.results->fits.empty(); }

// Writes a table of fits for each of the two groups and, with the select option, a table of fit
// statistics after each. The rows follow res.fits in both kinds, so a model stands in the same
// place throughout.
void FitsBody(const NeatWriterInput& in, std::string* html) {
    const NeatRunResults& res = *in.results;
    const bool select = in.run->outputs.select;
    *html += "<p class=\"lead\">The bivariate log-linear fits of each group's table, by maximum likelihood over "
             "the possible cells: the deviance 2 &Sigma; n ln(n/m), its degrees of freedom (cells minus "
             "parameters), and the moments and correlation of the fitted distributions.</p>\n";
    // The first pass is for the new group, the second for the old one. In the body x alone decides
    // between the two sides: x_fit or y_fit, x_selection or y_selection, and the wording of the
    // captions.
    for (const bool x : {true, false}) {
        const std::string group = x ? "new" : "old";
        Table t("fits-" + group, std::string("Bivariate fits of the ") + group + " group (" +
                                     (x ? "Form X" : "Form Y") + " by anchor)");
        t.NamedRows();
        t.Heads({"Model", "Status", "Steps", "Deviance", "df", "Cells", "Parameters", "Form mean", "Form SD",
                 "Anchor mean", "Anchor SD", "Correlation"});
        for (const NeatFitPair& p : res.fits) {
            const BivariateLogLinFit& f = x ? p.x_fit : p.y_fit;
            // The model is the row head, and the eleven cells follow the other eleven heads in
            // order. A fit that failed is not skipped: its row stays, with the status telling how
            // to read the numbers.
            t.Row(Esc(p.parameter),
                  {Plain(Esc(Describe(f.status))), Plain(std::to_string(f.iterations)),
                   Plain(Fixed(kFitDigits, f.deviance)), Plain(std::to_string(f.df)), Plain(std::to_string(f.cells)),
                   Plain(std::to_string(f.parameters)), Plain(Fixed(kMomentDigits, f.form_moments.mean)),
                   Plain(Fixed(kMomentDigits, f.form_moments.sd)), Plain(Fixed(kMomentDigits, f.anchor_moments.mean)),
                   Plain(Fixed(kMomentDigits, f.anchor_moments.sd)), Plain(Fixed(kMomentDigits, f.correlation))});
        }
        t.AppendTo(html);
        // Without the select option the pass ends here, and the loop still goes on to the old
        // group.
        if (!select) continue;
        Table s("fit-statistics-" + group, "Fit statistics of the " + group + " group's fits");
        s.NamedRows();
        s.Heads({"Model", "G<sup>2</sup>", "X<sup>2</sup>", "FT", "CR", "AIC", "BIC", "CAIC", "max|r|", "Note"});
        for (const NeatFitPair& p : res.fits) {
            const NeatFitSelection& sel = x ? p.x_selection : p.y_selection;
            std::vector<Cell> cells;
            if (sel.available) {
                const FitStatistics& st = sel.stats;
                // Eight statistics in the order of the heads, then a blank note: nine cells after
                // the row head for ten heads.
                for (double v : {st.g2, st.pearson, st.freeman_tukey, st.cressie_read, st.criteria.aic,
                                 st.criteria.bic, st.criteria.caic, st.max_ft_residual}) {
                    cells.push_back(Plain(Fixed(kFitDigits, v)));
                }
                cells.push_back(Plain(""));
            } else {
                // Eight blanks, one for each statistic of the other branch, keep the reason under
                // the Note head. The count has to change whenever a statistic is added or removed.
                for (int k = 0; k < 8; ++k) cells.push_back(Plain(""));
                // A fit that broke down is named first; the status is described only when the fit
                // itself did not fail.
                cells.push_back(Plain(sel.fit_failed ? "the fit broke down: no statistics"
                                                     : "no statistics: " + Esc(Describe(sel.status))));
            }
            s.Row(Esc(p.parameter), std::move(cells));
        }
        s.AppendTo(html);
    }
    // Outside the loop, so that one legend serves the statistics tables of both groups.
    if (select) {
        *html += "<p class=\"legend\">G<sup>2</sup>: likelihood-ratio chi-square; X<sup>2</sup>: Pearson; FT: "
                 "Freeman-Tukey; CR: Cressie-Read (&lambda; = 2/3); AIC, BIC, CAIC on the deviance scale; "
                 "max|r|: the largest absolute Freeman-Tukey residual; over the possible cells.</p>\n";
    }
}

// ---- bootstrap --------------------------------------------------------------------

bool HasBootstrap(const NeatWriterInput& in) { return in.results->bootstrap.nrep > 0; }

// Mirrors the conversions section, with the same groups, heads and scores, so that a standard
// error stands where its conversion does there. There are two tables per group, as the unrounded
// scale scores have no standard errors here.
void BootstrapBody(const NeatWriterInput& in, std::string* html) {
    const NeatRunResults& res = *in.results;
    const NeatBootstrapResults& boot = res.bootstrap;
    *html += "<p class=\"lead\">Standard deviations over " + std::to_string(boot.nrep) +
             " bootstrap replications (seed " + std::to_string(boot.seed) +
             ") of each conversion's raw equivalents and rounded scale scores; the (x, v) pairs are resampled "
             "within each group.</p>\n";
    const std::size_t n = FormXPoints(res);
    for (const ColumnGroup& g : Groups(res)) {
        if (g.columns.empty()) continue;
        *html += Heading(3, "boot-" + g.id + "-h", g.title);
        std::vector<std::string> heads = {"X score"};
        for (std::size_t k : g.columns) heads.push_back(Head(res.columns[k]));
        // The two tuples must have the same type for the braced list to compile. Another kind of
        // standard error can be added if its member is a vector of the same type as these.
        for (const auto& [suffix, what, values] :
             {std::tuple{"raw", "raw-to-raw conversion", &NeatColumnSE::se_raw},
              std::tuple{"rounded", "rounded raw-to-scale conversion", &NeatColumnSE::se_rscale}}) {
            Table t("boot-" + g.id + "-" + suffix, std::string("Bootstrap standard errors of the ") + what);
            t.Heads(heads);
            for (std::size_t i = 0; i < n; ++i) {
                std::vector<Cell> cells;
                for (std::size_t k : g.columns) {
                    // Standard errors are looked up with the same index k as the conversion
                    // columns, so both lists must be in the same order. A column or a score
                    // without an entry becomes NaN and prints as missing.
                    const double v = k < boot.columns.size() ? At(boot.columns[k].*values, i) : std::nan("");
                    cells.push_back(Plain(Fixed(kBootDigits, v)));
                }
                t.Row(std::to_string(i), std::move(cells));
            }
            t.AppendTo(html);
        }
    }
}

// ---- the page -----------------------------------------------------------------------

bool Always(const NeatWriterInput&) { return true; }

using NeatSection = html::Section<NeatWriterInput>;

// The order here is the order of both the contents list and the page. The ids become link targets
// and, with "-title" added, ids of the headings, so they must be unique on the page. The list is
// built at the first call and kept, which lets the function return a reference.
const std::vector<NeatSection>& Sections() {
    static const std::vector<NeatSection> kSections = {
        {"run", "The run", Always, RunBody},
        {"groups", "The two groups", Always, GroupsBody},
        {"conversions", "Conversions", Always, ConversionsBody},
        {"linear", "Linear methods", HasLinear, LinearBody},
        {"moments", "Moments of the equated scores", Always, MomentsBody},
        {"fits", "Bivariate presmoothing fits", HasFits, FitsBody},
        {"bootstrap", "Bootstrap standard errors", HasBootstrap, BootstrapBody},
    };
    return kSections;
}

// Leaves the body element open: WriteSections adds the contents and the sections and then closes
// the page. The control file's name appears as plain escaped text in the title, which can hold no
// markup, and as code in the heading. The rule for the warnings list is added after the shared
// style sheet because it concerns this page only.
void AppendHead(const NeatWriterInput& in, std::string* html) {
    const std::string& name = in.run->control_file;
    *html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<meta name=\"generator\" content=\"" + Esc(ProgramLineText()) + "\">\n<title>Equating results: " +
             Esc(name) + "</title>\n<style>" + kStyle + "ul.warnings { max-width: 52em; }\n</style>\n</head>\n<body>\n";
    *html += "<header>\n<h1>Equating results: " + FileName(name) + "</h1>\n<p>" + Esc(ProgramLineText()) +
             ". Common-item nonequivalent groups design: Form X (new) equated to the scale of Form Y (old) "
             "through the anchor V.</p>\n</header>\n";
}

}  // namespace

// The head is formed first and handed over, and WriteSections sends it out together with the
// contents list. After that each section is written as soon as it is ready, so the whole page is
// never held in memory at once.
void WriteNeatHtmlPage(const NeatWriterInput& in, ReportWriter& out) {
    std::string html;
    AppendHead(in, &html);
    html::WriteSections(in, Sections(), std::move(html), out);
}

}  // namespace moldanix
