// The model-selection files: STEM_selection.txt and STEM_selection.csv.
#include "export/SelectionFiles.h"

#include <cmath>
#include <string>
#include <vector>

#include "export/Csv.h"
#include "report/Format.h"
#include "report/ProgramLine.h"
#include "run/Columns.h"

namespace moldanix {

namespace {

// Bounds only the closing paragraph that Wrap breaks. The tables ignore it: a row of fit
// statistics comes to 126 characters (8 + 4 + 6 + nine fields of 11 + 9).
constexpr std::size_t kLineWidth = 78;

// A table value right-aligned in `width` with `decimals`; the missing value
// "." for NaN, inf and -inf spelled out (printf writes "-nan" for some NaNs).
// Cells stand side by side, so a value as wide as its field gets a blank
// before it.
std::string Value(double v, int width = 11, int decimals = 4) {
    std::string text = FixedOrMissing(width, decimals, v);
    // 1234567.8912 takes 12 characters in a field of 11, so it becomes 13 with the blank: the row
    // shifts right, but two numbers never run together. A width of 0 turns this off, which
    // Paragraph uses to put a bare number in a sentence.
    if (width > 0 && text.size() >= static_cast<std::size_t>(width) && text[0] != ' ') text.insert(0, 1, ' ');
    return text;
}

// A p-value in the form the selection decided.
std::string PValue(double p, bool in_exponent, int width = 11) {
    // With width 11, 0.00001234 prints as "  1.234e-05", where four decimals would show 0.0000.
    // The `*` in the format takes `width` as an int argument ahead of the value.
    return in_exponent ? Format("%*.3e", width, p) : Value(p, width, 4);
}

// `text` broken into lines of at most kLineWidth characters at spaces, each
// line ended by a line feed.
std::string Wrap(const std::string& text) {
    std::string out, line, word;
    auto flush_word = [&]() {
        // Two spaces in a row flush an empty word; returning here makes a run of spaces count as
        // one and drops a trailing space.
        if (word.empty()) return;
        // The 1 is the space that would join the word to the line: 70 characters plus a word of 7
        // gives 78 and stays, a word of 8 starts a new line. A word longer than the limit is not
        // split and gets a line of its own.
        if (!line.empty() && line.size() + 1 + word.size() > kLineWidth) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    };
    for (char c : text) {
        if (c == ' ') {
            flush_word();
        } else {
            word.push_back(c);
        }
    }
    // The last word has no space after it to flush it, so without this call it would be lost.
    flush_word();
    if (!line.empty()) out += line + "\n";
    return out;
}

const char* FormName(bool x) { return x ? "Form X" : "Form Y"; }

// For a fit with `available` false only. A fit that broke down is reported as such before its
// status is looked at.
std::string Reason(const FitSelection& f) {
    if (f.fit_failed) return "the fit broke down: no statistics";
    return std::string("no statistics: ") + Describe(f.status);
}

// The row starts with its line feed and leaves its end open, so whatever is printed next must
// begin with one. The field widths here must match the heads in FitTable. A fit without statistics
// shows its reason in place of the numbers, and its note is dropped.
void FitRow(ReportWriter& out, const std::string& label, const FitSelection& f, const std::string& note) {
    out.print("\n%-8s", label.c_str());
    if (!f.available) {
        out.print("  %s", Reason(f).c_str());
        return;
    }
    const FitStatistics& s = f.stats;
    out.print("%4d%6ld", s.parameters, s.df);
    out.write(Value(s.g2) + Value(s.pearson) + Value(s.freeman_tukey) + Value(s.cressie_read) +
              Value(s.criteria.aic) + Value(s.criteria.bic) + Value(s.criteria.caic));
    if (f.test) {
        out.write(Value(f.test->delta) + PValue(f.test->p_value, f.p_value_in_exponent));
    } else {
        // Two blank fields of 11 stand for the missing test, so that max|r| still falls under its
        // head.
        out.print("%11s%11s", "", "");
    }
    out.write(Value(s.max_ft_residual, 9));
    if (!note.empty()) out.print("  %s", note.c_str());
}

void FitTable(ReportWriter& out, const FormSelection& form, bool x) {
    out.print("\n\nFit statistics of the presmoothing fits to %s (%ld score points, N = %ld)\n",
              FormName(x), form.score_points, form.sample_size);
    out.print("%-8s%4s%6s%11s%11s%11s%11s%11s%11s%11s%11s%11s%9s", "Model", "p", "df", "G2", "X2", "FT", "CR",
              "AIC", "BIC", "CAIC", "dG2", "p(dG2)", "max|r|");
    for (std::size_t di = 0; di < form.loglin.size(); ++di) {
        const FitSelection& f = form.loglin[di];
        // Position `di` holds the fit of degree di + 1, so the first entry is labelled C=1.
        FitRow(out, Format("C=%d", static_cast<int>(di) + 1), f, f.not_converged ? "not converged" : "");
    }
    const std::string note = form.beta4_uniform
                                 ? Format("fit code %d, the uniform distribution stands in", form.beta4_fit_code)
                                 : Format("fit code %d", form.beta4_fit_code);
    FitRow(out, "Beta4", form.beta4, note);
}

// The choices are read only after `choice_status` is found to be kOk; otherwise the status text
// takes the place of the whole list.
void ChoiceTable(ReportWriter& out, const FormSelection& form, bool x) {
    out.print("\n\nDegree choices for %s", FormName(x));
    if (form.choice_status != SelectionStatus::kOk) {
        out.print("\n  none: %s", Describe(form.choice_status));
        return;
    }
    const DegreeChoices& c = form.choices;
    out.print("\n  %-46s C=%d", "smallest AIC", c.aic);
    out.print("\n  %-46s C=%d", "smallest BIC", c.bic);
    out.print("\n  %-46s C=%d", "smallest CAIC", c.caic);
    out.print("\n  %-46s C=%d", Format("stepwise tests at %.2f", kNestedTestAlpha).c_str(), c.stepwise);
    // An optional degree: it must be tested before it is dereferenced.
    if (c.stepwise_adjusted) {
        out.print("\n  %-46s C=%d", Format("stepwise tests at the adjusted level %.6f", c.adjusted_alpha).c_str(),
                  *c.stepwise_adjusted);
    } else {
        out.print("\n  %-46s %s", "stepwise tests at the adjusted level", "none: one degree fitted");
    }
    // An optional bool with three outcomes: this tests whether the comparison was made at all, and
    // the dereference below gives its result. Dropping the dereference would report Beta4 as the
    // smaller every time.
    if (c.beta4_beats_aic) {
        out.print("\n  %-46s %s", "Beta4 against the AIC choice by AIC",
                  *c.beta4_beats_aic ? "Beta4 has the smaller AIC" : "Beta4 does not have the smaller AIC");
    } else {
        out.print("\n  %-46s %s", "Beta4 against the AIC choice by AIC", "no Beta4 statistics");
    }
}

void AdviceTable(ReportWriter& out, const SelectionResults& sel) {
    out.print("\n\nPostsmoothing advice");
    if (sel.advice_status != SelectionStatus::kOk) {
        out.print("\n  none: %s", Describe(sel.advice_status));
        return;
    }
    out.print(" over the Form X scores %ld to %ld inside the percentile-rank limits (%ld scores)\n",
              sel.inside.first, sel.inside.last, sel.inside.size());
    out.print("%8s%12s%6s%9s%8s%5s%11s%11s%11s%11s%9s", "S", "max ratio", "at x", "in band", "share", "all",
              "d mean", "d sd", "d skew", "d kurt", "rounded");
    // The index is kept because `recommended` is a position in `checks`, not a value of S.
    for (std::size_t k = 0; k < sel.advice.checks.size(); ++k) {
        const SmoothingCheck& c = sel.advice.checks[k];
        out.print("\n%8.4g", c.s);
        out.write(Value(c.max_ratio, 12));
        out.print("%6ld%9ld", c.max_ratio_score, c.inside_band);
        out.write(Value(c.share_inside, 8));
        out.print("%5s", c.all_inside ? "yes" : "no");
        // The heads name four moments, mean, sd, skewness and kurtosis, so `moment_difference`
        // must hold four values in that order for the last column to line up.
        for (double d : c.moment_difference) out.write(Value(d));
        out.print("%9ld", c.rounded_changes);
        if (k == sel.advice.recommended) out.write("  recommended");
    }
    out.write("\n\nmax ratio: the largest |e_S(x) - e(x)| / SE(x) over the scores inside; in band: the\n"
              "scores with |e_S(x) - e(x)| <= SE(x); d: the moment of the equated scores minus\n"
              "Form Y's; rounded: the Form X scores whose rounded scale score differs from\n"
              "the unsmoothed one.");
}

void ConversionTable(ReportWriter& out, const RunData& run, const SelectionResults& sel) {
    // Either conversion may be absent; with neither, the section is left out, title included.
    if (!sel.through_s && !sel.through_aic) return;
    out.print("\n\nRecommended conversions\n%10s", "");
    // Each title is 30 wide to span the three columns of 10 below it, and the blank field of 10
    // before it covers the score column.
    if (sel.through_s) out.print("%30s", Format("Cubic spline, S=%g", sel.recommended_s).c_str());
    if (sel.through_aic) {
        out.print("%30s", Format("Log-linear, C=(%d,%d)", sel.aic_degree_x, sel.aic_degree_y).c_str());
    }
    out.print("\n%10s", "X Score");
    // One set of three heads for each conversion present, so the loop runs once or twice here.
    for (int k = 0; k < (sel.through_s ? 1 : 0) + (sel.through_aic ? 1 : 0); ++k) {
        out.print("%10s%10s%10s", "Raw", "Scale", "Rounded");
    }
    for (int i = 0; i < run.ncat1; ++i) {
        const auto u = static_cast<std::size_t>(i);
        out.print("\n%10d", i);
        // The spline comes before the log-linear conversion, as in the heads; an absent one
        // becomes a null pointer and is skipped. The score is the index itself, so each conversion
        // needs `ncat1` entries: 41 categories give scores 0 to 40.
        for (const auto* c : {sel.through_s ? &*sel.through_s : nullptr, sel.through_aic ? &*sel.through_aic : nullptr}) {
            if (c == nullptr) continue;
            out.write(Value(c->raw[u], 10) + Value(c->scale[u], 10) + Value(c->rscale[u], 10, sel.rounded_decimals));
        }
    }
}

// Every return ends in a full stop and a space, so that Paragraph can append the next sentence
// directly.
std::string FormChoices(const FormSelection& form, bool x) {
    const std::string name = FormName(x);
    if (form.choice_status != SelectionStatus::kOk) {
        return "For " + name + " no degree can be chosen (" + Describe(form.choice_status) + "). ";
    }
    const DegreeChoices& c = form.choices;
    std::string s = Format(
        "For %s, AIC (G2 plus twice the number of parameters) is smallest at degree %d, BIC (G2 plus ln N "
        "times the parameters, N = %ld) at degree %d and CAIC (G2 plus ln N + 1 times the parameters) at "
        "degree %d. Stepping up from degree 1 while the likelihood-ratio test of a degree against the next "
        "one rejects it at the %.2f level stops at degree %d",
        name.c_str(), c.aic, form.sample_size, c.bic, c.caic, kNestedTestAlpha, c.stepwise);
    if (c.stepwise_adjusted) {
        // Each test compares two neighbouring degrees, so there is one fewer than the degrees
        // fitted: six degrees give five tests.
        s += Format("; at the adjusted level %.6f, which keeps the chance of any false rejection among the %d "
                    "tests at %.2f, it stops at degree %d",
                    c.adjusted_alpha, static_cast<int>(form.loglin.size()) - 1, kNestedTestAlpha,
                    *c.stepwise_adjusted);
    }
    s += ". ";
    if (c.beta4_beats_aic) {
        // Both format strings take the same single %d; a change to one's arguments must be made to
        // the other.
        s += Format(*c.beta4_beats_aic ? "The Beta4 fit has a smaller AIC than degree %d. "
                                       : "The Beta4 fit does not have a smaller AIC than degree %d. ",
                    c.aic);
    }
    return s;
}

// Builds one long line for Wrap, so the sentences hold no line feeds: Wrap breaks only at spaces
// and would count a line feed as part of a word.
std::string Paragraph(const SelectionResults& sel) {
    std::string s;
    if (!sel.has_degrees) {
        s += "The control file has no New and Old lines, so no log-linear degree is fitted: only the "
             "postsmoothing advice is given. ";
    } else {
        s += FormChoices(sel.x, true);
        s += FormChoices(sel.y, false);
        if (sel.through_aic) {
            s += Format("The conversion through the AIC choices equates Form X through its degree %d fit and "
                        "Form Y through its degree %d fit, with the equipercentile equating and the scale "
                        "conversion of the report",
                        sel.aic_degree_x, sel.aic_degree_y);
            // A positive number is a column of the report; zero or less means the pair has none
            // there.
            s += sel.aic_pair_column > 0
                     ? Format("; it is the report's paired-degree column %d. ", sel.aic_pair_column)
                     : std::string("; the control file does not name this pair. ");
        }
    }
    if (sel.advice_status != SelectionStatus::kOk) {
        s += std::string("No postsmoothing advice can be given: ") + Describe(sel.advice_status) + ".";
    } else if (!sel.advice.none_inside) {
        s += Format("The recommended S is %g, the largest S whose smoothed equivalents stay within one "
                    "standard error of the unsmoothed equivalents at every Form X score from %ld to %ld, the "
                    "scores inside the percentile-rank limits; compare also its moment differences from "
                    "Form Y in the table.",
                    sel.recommended_s, sel.inside.first, sel.inside.last);
    } else {
        // Reached only when the advice status is kOk and no S stays inside the band; `recommended`
        // must then be a valid position in `checks`.
        const SmoothingCheck& c = sel.advice.checks[sel.advice.recommended];
        s += Format("No S keeps its smoothed equivalents within one standard error of the unsmoothed "
                    "equivalents at every Form X score from %ld to %ld, the scores inside the percentile-rank "
                    "limits; the recommended S is %g, the one whose largest ratio |e_S(x) - e(x)| / SE(x) is "
                    "smallest (%s at score %ld).",
                    sel.inside.first, sel.inside.last, sel.recommended_s, Value(c.max_ratio, 0).c_str(),
                    c.max_ratio_score);
    }
    return s;
}

}  // namespace

// Each section opens with its own line feeds instead of closing with them, so sections can be
// skipped without leaving gaps. Without degrees, both forms' fits and choices are passed over,
// while the advice, the conversions and the paragraph still follow.
void WriteSelectionText(const RunData& run, const AnalysisResults& res, const std::string& inputFile,
                        ReportWriter& out) {
    const SelectionResults& sel = res.selection;
    out.write(kProgramLine);
    out.write("Model selection: the presmoothing fits, the postsmoothing S and the conversions through them.\n");
    out.print("Input file: %s", inputFile.c_str());
    if (sel.has_degrees) {
        FitTable(out, sel.x, true);
        FitTable(out, sel.y, false);
        out.write("\n\np: parameters counted with the total; df: score points - p; G2: likelihood-ratio\n"
                  "chi-square; X2: Pearson; FT: Freeman-Tukey; CR: Cressie-Read (lambda = 2/3); AIC,\n"
                  "BIC, CAIC on the deviance scale; dG2 and p(dG2): the test of degree C-1 against C;\n"
                  "max|r|: the largest absolute Freeman-Tukey residual.");
        ChoiceTable(out, sel.x, true);
        ChoiceTable(out, sel.y, false);
    } else {
        out.write("\n\nNo New and Old lines: no log-linear degree is fitted, and only the postsmoothing\n"
                  "advice is given.");
    }
    AdviceTable(out, sel);
    ConversionTable(out, run, sel);
    // Ends the last open table line and leaves a blank line, since the wrapped paragraph brings no
    // line feed of its own in front.
    out.write("\n\n");
    out.write(Wrap(Paragraph(sel)));
}

// The eight cells of a row must follow the order of the eight heads. Spline rows come before
// log-linear ones, and with neither conversion the table has heads and no rows. The standard error
// is left blank in each row.
CsvTable SelectionTable(const RunData& run, const AnalysisResults& res) {
    const SelectionResults& sel = res.selection;
    CsvTable t({TextHead("phase"), TextHead("method"), TextHead("parameter"), NumberHead("x_score"),
             NumberHead("raw_equivalent"), NumberHead("scale_unrounded"), NumberHead("scale_rounded"),
             NumberHead("se")});
    using C = CsvCell;
    auto rows = [&](const char* method, const std::string& parameter, const ConversionRows& c) {
        for (int i = 0; i < run.ncat1; ++i) {
            const auto u = static_cast<std::size_t>(i);
            t.AddRow({C::Text("selection"), C::Text(method), C::Text(parameter), C::Whole(i), C::Number(c.raw[u]),
                      C::Number(c.scale[u]), C::Number(c.rscale[u]), C::Blank()});
        }
    };
    if (sel.through_s) rows(MethodName(Method::kCubicSpline), Format("%g", sel.recommended_s), *sel.through_s);
    // The parameter names the pair of degrees, Form X first: degrees 4 and 3 give "4,3".
    if (sel.through_aic) {
        rows(MethodName(Method::kLogLinear), Format("%d,%d", sel.aic_degree_x, sel.aic_degree_y), *sel.through_aic);
    }
    return t;
}

// The order here must match SelectionFitCells, which fills the cells by position.
std::vector<CsvHead> SelectionFitHeads() {
    return {NumberHead("parameters"), NumberHead("pearson"), NumberHead("freeman_tukey"),
            NumberHead("cressie_read"), NumberHead("aic"), NumberHead("bic"), NumberHead("caic"),
            NumberHead("lr_delta"), NumberHead("lr_p"), NumberHead("max_ft_residual")};
}

std::vector<CsvCell> SelectionFitCells(const FitSelection& fit) {
    using C = CsvCell;
    // The 10 is the number of heads in SelectionFitHeads; a new column must be added there, here
    // and in the list below, or rows without statistics come out short.
    if (!fit.available) return std::vector<CsvCell>(10, C::Blank());
    const FitStatistics& s = fit.stats;
    std::vector<CsvCell> f = {C::Whole(s.parameters)};
    for (double v : {s.pearson, s.freeman_tukey, s.cressie_read, s.criteria.aic, s.criteria.bic, s.criteria.caic}) {
        f.push_back(C::Number(v));
    }
    // One parameter count, six statistics, these two and the residual make the ten cells, so a
    // missing test must still give two blanks.
    f.push_back(fit.test ? C::Number(fit.test->delta) : C::Blank());
    f.push_back(fit.test ? C::Number(fit.test->p_value) : C::Blank());
    f.push_back(C::Number(s.max_ft_residual));
    return f;
}

std::vector<CsvHead> SelectionResidualHeads() { return {NumberHead("ft_residual")}; }

std::vector<CsvCell> SelectionResidualCells(const FitSelection* fit, std::size_t i) {
    // The order of the tests matters: the null check guards the other two, and the range check
    // guards the index below. A score past the end of the residuals gives a blank cell.
    if (fit == nullptr || !fit->available || i >= fit->stats.ft_residual.size()) return {CsvCell::Blank()};
    return {CsvCell::Number(fit->stats.ft_residual[i])};
}

}  // namespace moldanix
