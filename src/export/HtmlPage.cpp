// The HTML page of a run. Each section is one function that appends its
// body; HtmlSections() lists them in page order, and the table of contents
// is made from the same list.
#include "export/HtmlPage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "control/CommandLineOptions.h"
#include "export/HtmlParts.h"
#include "export/KernelFiles.h"
#include "export/SvgPlots.h"
#include "report/Format.h"
#include "report/ProgramLine.h"
#include "equating/kernel/KernelStatus.h"
#include "equating/scale.h"
#include "run/Columns.h"

namespace moldanix {

namespace {

using namespace html;
using Vec = std::vector<double>;

// Builds the HTML page of a run as text from results already computed and passes it to the report
// writer. The entry point writes the document head, then hands over a list of sections, each with
// an anchor, a heading, a test for whether the run has it and a function that appends its body.
// Conversion, moment and bootstrap tables share helpers that take a phase and look up its columns,
// so a column's row number is valid only with its own phase's table. Optional results may be
// dereferenced only where a test has checked them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- text -------------------------------------------------------------------

const char* const kReplacement = "\xef\xbf\xbd";  // U+FFFD

// The length of the valid UTF-8 sequence at s[i] and its code point; 0 when
// the bytes there are not one.
std::size_t Utf8Sequence(std::string_view s, std::size_t i, std::uint32_t* cp) {
    // Reads through unsigned char, since a plain char may be signed and bytes from 0x80 up would
    // then compare as negative numbers.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    std::size_t n = 0;
    // lo and hi bound the second byte only. Some lead bytes narrow them below, where the general
    // range 0x80 to 0xBF would let in an overlong form, a surrogate or a value that is too large.
    std::uint32_t lo = 0x80, hi = 0xBF, v = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of code points below
    // 0x80. The mask keeps the payload bits of the lead byte.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        v = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        v = c & 0x0Fu;
        // A second byte under 0xA0 would encode a value below U+0800, which has a two-byte form.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        v = c & 0x07u;
        // A second byte under 0x90 would encode a value below U+10000, which has a three-byte
        // form.
        if (c == 0xF0) lo = 0x90;
        // A second byte over 0x8F would go past U+10FFFF, the last code point.
        if (c == 0xF4) hi = 0x8F;
    } else {
        // A continuation byte without a lead byte, or a byte that cannot begin a valid sequence.
        return 0;
    }
    // Checked before a continuation byte is read, so a sequence cut off by the end of the text is
    // refused without reading past that end.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char t = b(k);
        if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) return 0;
        // Each continuation byte adds six bits. For the bytes E2 82 AC, v goes from 0x2 to 0x82
        // and then to 0x20AC, the euro sign.
        v = (v << 6) | (t & 0x3Fu);
    }
    *cp = v;
    // The code point is stored only on success; after a return of 0 the caller's variable keeps
    // its old value.
    return n;
}

// Code points an HTML document may not hold as text: controls other than
// tab, line feed, form feed and carriage return, and the noncharacters.
bool Unwelcome(std::uint32_t cp) {
    if (cp < 0x20) return cp != '\t' && cp != '\n' && cp != '\f' && cp != '\r';
    if (cp >= 0x7F && cp <= 0x9F) return true;
    if (cp >= 0xFDD0 && cp <= 0xFDEF) return true;
    // Catches the last two code points of every plane: 0x1FFFF masked gives 0xFFFE. U+FFFD gives
    // 0xFFFC and passes, so a replacement character already in the text is kept.
    return (cp & 0xFFFEu) == 0xFFFEu;
}

// ---- numbers ----------------------------------------------------------------

// A rounded scale score as the report prints it, with the scale's decimals.
std::string RoundedText(const RunData& run, double v) {
    // The number of decimals is worked out from the scale's minimum, maximum and increment on each
    // call, so callers need only the score.
    return RoundedScaleText(v, ScaleDecimals(run.scaleprop[0], run.scaleprop[1], run.scaleprop[2]));
}

// A bootstrap statistic as the bootstrap text file prints it, a number of
// the model-selection file as that file prints it.
std::string BootValue(double v) { return Fixed(4, v); }
std::string SelValue(double v) { return Fixed(4, v); }

// A p-value in the form the selection decided, as the model-selection file
// prints it.
std::string PValueText(double p, bool in_exponent) { return in_exponent ? Format("%.3e", p) : SelValue(p); }

// Gives row k, or a row of NaN when there are fewer rows, so that a table keeps its shape when a
// moment row is absent. The fallback is static because a reference to it is returned.
const MomentRow& MomentsAt(const std::vector<MomentRow>& rows, std::size_t k) {
    static const MomentRow kMissing = {kNaN, kNaN, kNaN, kNaN, kNaN};
    return k < rows.size() ? rows[k] : kMissing;
}

// ---- column names -------------------------------------------------------------

std::string CHead(int d) { return "C=" + std::to_string(d); }

// The columns of a phase (run/Columns.h), the unsmoothed one only in
// postsmoothing.
std::vector<ColumnLabel> ColumnsOf(const HtmlPageInput& in, Phase phase) {
    // Builds the full column list anew and filters it on each call; the caller gets a list of its
    // own and should keep it rather than call again inside a loop.
    return PhaseColumns(DescribeColumns(*in.run, *in.results), phase);
}

// The unsmoothed column, listed first.
ColumnLabel Unsmoothed(const HtmlPageInput& in) { return DescribeColumns(*in.run, *in.results).front(); }

// A negative count is raised to 0 before the cast, which would otherwise turn it into a huge loop
// bound.
std::size_t FormXPoints(const RunData& run) { return static_cast<std::size_t>(std::max(run.ncat1, 0)); }

const char* PhaseWords(Phase phase) { return LabelsOf(phase).words; }
const char* PhaseTitle(Phase phase) { return LabelsOf(phase).title; }
const char* PhaseId(Phase phase) { return LabelsOf(phase).id; }

// ---- the run ----------------------------------------------------------------

std::string CommandLineOptions(const SimOptions& o) {
    const std::string line = OptionLine(o);
    return line.empty() ? "none" : "<code>" + Esc(line) + "</code>";
}

// Lists the facts of the run in one table of name and value. The lists within it, such as the S
// values, the degree pairs and the files, are built by putting a comma before each item except the
// first.
void RunBody(const HtmlPageInput& in, std::string* html) {
    const RunData& run = *in.run;
    *html += "<table id=\"run-facts\" class=\"facts\">\n<caption>Files, options and sample sizes</caption>\n<tbody>\n";
    FactRow(html, "Program", Esc(ProgramLineText()));
    // no_control_file is tested first, so a run set up from the command line says so whatever
    // control_file holds; only after that does an empty name count as not known.
    FactRow(html, "Control file",
            in.no_control_file ? "command line" : in.control_file.empty() ? "not known" : FileName(in.control_file));
    FactRow(html, "Data file", FileName(in.data_file));
    FactRow(html, "Report file",
            in.paths->report.empty() ? "standard output" : FileName(in.paths->report));
    FactRow(html, "Columns read (new, old, scale)",
            Format("%d, %d, %d", run.cols[0], run.cols[1], run.cols[2]));
    FactRow(html, "Postsmoothing limit", Fixed(3, run.smoothlimit));
    std::string svals;
    // Each S is printed to two decimals, so the values 0.05 and 0.1 give "0.05, 0.10".
    for (double s : run.smooth_para) svals += (svals.empty() ? "" : ", ") + Fixed(2, s);
    FactRow(html, "Postsmoothing parameters S", svals.empty() ? "none" : svals);
    FactRow(html, "Log-linear degrees fitted",
            run.degreenum > 0 ? "C=1 to C=" + std::to_string(run.degreenum) : "none");
    std::string pairs;
    // The two degree lists run in parallel: entry p of newpara and entry p of oldpara form one
    // pair, and both need npairs() entries.
    for (std::size_t p = 0; p < static_cast<std::size_t>(run.npairs()); ++p) {
        pairs += (pairs.empty() ? "" : ", ") + Format("(%d,%d)", run.newpara[p], run.oldpara[p]);
    }
    FactRow(html, "Presmoothing degree pairs (new, old)", pairs.empty() ? "none" : pairs);
    // The row appears only when the run names small-sample methods. The names are the heads of
    // that phase's columns, so they agree with its conversion tables.
    if (!in.results->small_sample.methods.empty()) {
        std::string names;
        for (const ColumnLabel& c : ColumnsOf(in, Phase::kSmallSample)) names += (names.empty() ? "" : ", ") + c.head;
        FactRow(html, "Small-sample methods", names);
    }
    FactRow(html, "Scale (minimum, maximum, increment)",
            Format("%.2f, %.2f, %.2f", run.scaleprop[0], run.scaleprop[1], run.scaleprop[2]));
    FactRow(html, "Sample sizes (Form X new, Form Y old)",
            Format("%ld, %ld", run.ssamp1, run.ssamp2));
    FactRow(html, "Score points (Form X, Form Y)", Format("%d, %d", run.ncat1, run.ncat2));
    FactRow(html, "Command-line options", CommandLineOptions(*in.options));
    std::string files;
    for (const std::string& name : in.paths->Outputs()) files += (files.empty() ? "" : ", ") + FileName(name);
    FactRow(html, "Files written", files);
    *html += "</tbody>\n</table>\n";
}

// ---- the summary --------------------------------------------------------------

// One conversion in the summary box: why it is shown, and per Form X score
// the raw equivalent and the rounded scale score.
struct SummaryConversion {
    std::string id;      // table id
    std::string name;    // HTML-safe
    std::string reason;  // HTML-safe
    // raw and rscale point into the results and are not owned. They start out null, and both must
    // be set before AppendSummaryConversion, which dereferences them without a test.
    const Vec* raw = nullptr;
    int raw_digits = 3;
    const Vec* rscale = nullptr;
};

// Writes one conversion with its heading, reason and table. The name and the reason go in as they
// are, so whoever fills the struct has to escape them.
void AppendSummaryConversion(const HtmlPageInput& in, const SummaryConversion& c, std::string* html) {
    *html += "<div class=\"conversion\">\n" + Heading(3, "", c.name) + "<p class=\"reason\">" + c.reason + "</p>\n";
    Table t(c.id, "Form X raw scores and their Form Y equivalents");
    t.Heads({"X score", "Equated raw score", "Rounded scale score"});
    for (std::size_t i = 0; i < FormXPoints(*in.run); ++i) {
        // Raw scores count from 0 in steps of one, so the row index is itself the Form X score.
        t.Row(std::to_string(i), {Plain(Fixed(c.raw_digits, At(*c.raw, i))), Plain(RoundedText(*in.run, At(*c.rscale, i)))});
    }
    t.AppendTo(html);
    *html += "</div>\n";
}

// The recommended conversions of the model selection, with their reasons;
// none when the selection did not run or recommends nothing.
std::vector<SummaryConversion> SelectedConversions(const HtmlPageInput& in) {
    std::vector<SummaryConversion> out;
    // Bound by reference because the returned items keep pointers to rows inside it; pointers into
    // a local copy would dangle after the return.
    const SelectionResults& sel = in.results->selection;
    if (!sel.computed) return out;
    // The two recommendations are independent of each other: the list can hold either one, both or
    // neither, with the one for S first.
    if (sel.through_s) {
        SummaryConversion c;
        c.id = "summary-select-s";
        c.name = "Cubic-spline postsmoothing, S=" + Esc(Format("%g", sel.recommended_s));
        // The reason depends on whether an S kept within the band at all the inside scores. If
        // none did, the recommended one is the S that strays least, and its largest ratio is
        // quoted with the score where it occurs.
        if (!sel.advice.none_inside) {
            c.reason = "The largest S whose smoothed equivalents stay within one standard error of the unsmoothed "
                       "equivalents at every Form X score from " +
                       std::to_string(sel.inside.first) + " to " + std::to_string(sel.inside.last) +
                       ", the scores inside the percentile-rank limits.";
        } else {
            // recommended is an index into checks, not a value of S.
            const SmoothingCheck& k = sel.advice.checks[sel.advice.recommended];
            c.reason = "No S stays within one standard error of the unsmoothed equivalents at every Form X score "
                       "from " + std::to_string(sel.inside.first) + " to " + std::to_string(sel.inside.last) +
                       "; this S strays least: its largest ratio |e<sub>S</sub>(x) &minus; e(x)| / SE(x) is " +
                       SelValue(k.max_ratio) + " at score " + std::to_string(k.max_ratio_score) + ".";
        }
        c.raw = &sel.through_s->raw;
        // Four decimals in place of the default three, to agree with the conversion table of the
        // model-selection section, which prints its raw scores with SelValue.
        c.raw_digits = 4;
        c.rscale = &sel.through_s->rscale;
        out.push_back(c);
    }
    if (sel.through_aic) {
        SummaryConversion c;
        c.id = "summary-select-c";
        c.name = Format("Log-linear presmoothing, C=(%d,%d)", sel.aic_degree_x, sel.aic_degree_y);
        c.reason = Format("The degrees with the smallest AIC: %d for Form X and %d for Form Y", sel.aic_degree_x,
                          sel.aic_degree_y);
        // A column number above 0 means that the control file names this pair. With 2 the sentence
        // ends in "paired-degree column 2."; with 0 it says that the pair is not named.
        c.reason += sel.aic_pair_column > 0
                        ? Format("; the report's paired-degree column %d.", sel.aic_pair_column)
                        : std::string("; the control file does not name this pair.");
        c.raw = &sel.through_aic->raw;
        c.raw_digits = 4;
        c.rscale = &sel.through_aic->rscale;
        out.push_back(c);
    }
    return out;
}

// Shows the recommended conversions when there are some and falls back to the unsmoothed one
// otherwise, so the section has at least one conversion in it.
void SummaryBody(const HtmlPageInput& in, std::string* html) {
    const AnalysisResults& res = *in.results;
    *html += "<div class=\"summary-box\">\n";
    const std::vector<SummaryConversion> selected = SelectedConversions(in);
    if (!selected.empty()) {
        for (const SummaryConversion& c : selected) AppendSummaryConversion(in, c, html);
        *html += "</div>\n<p class=\"legend\">The conversions the model selection recommends (section "
                 "<a href=\"#selection\">Model selection</a>); the equated raw scores as in the selection "
                 "file.</p>\n";
        // The box is already closed at this point; the fallback path below closes it for itself.
        return;
    }
    SummaryConversion unsmoothed;
    unsmoothed.id = "summary-unsmoothed";
    unsmoothed.name = "Unsmoothed equipercentile conversion";
    unsmoothed.reason =
        res.selection.computed
            ? "The model selection recommends no conversion for this run, so the unsmoothed equipercentile "
              "conversion is shown."
            : "No smoothing was chosen for this run (--select recommends one), so the unsmoothed "
              "equipercentile conversion is shown. The smoothed conversions are in the sections below.";
    // Row 0 of the postsmoothing table is the unsmoothed conversion. Its decimals are taken from
    // the column's label, so the figures read the same as in the postsmoothing section.
    unsmoothed.raw = &res.post.raw[0];
    unsmoothed.raw_digits = Unsmoothed(in).raw_decimals;
    unsmoothed.rscale = &res.post.rscale[0];
    AppendSummaryConversion(in, unsmoothed, html);
    *html += "</div>\n";
}

// ---- score distributions ----------------------------------------------------------

void FormDistribution(const HtmlPageInput& in, char form, const std::string& lead, std::string* html) {
    const RunData& run = *in.run;
    const AnalysisResults& res = *in.results;
    // Form X takes ncat1, sprop1 and presmooth_x; any letter other than X is treated as Form Y.
    const bool x = form == 'X';
    const std::string f(1, form);
    const std::string lower = x ? "x" : "y";
    const std::size_t n = static_cast<std::size_t>(std::max(x ? run.ncat1 : run.ncat2, 0));
    const Vec& observed = x ? run.sprop1 : run.sprop2;
    const std::vector<Vec>& smoothed = x ? res.presmooth_x : res.presmooth_y;

    Figure(html, DistributionPlot(run, res, form),
           "Bar chart of the observed proportions of Form " + f + " at each raw score, with the fitted "
           "distributions drawn as lines.",
           lead + Heading(3, "dist-" + lower + "-h", "Form " + f + (x ? " (new form)" : " (old form)")));

    Table t("dist-" + lower, "Form " + f + ": observed and smoothed proportions");
    std::vector<std::string> heads = {"Score", "Observed"};
    // These heads must match the rows of smoothed, which hold the log-linear fits by rising degree
    // and then Beta4. With degreenum 3 the heads after Observed are C=1, C=2, C=3 and Beta4, over
    // four rows of smoothed.
    for (int d = 1; d <= run.degreenum; ++d) heads.push_back(CHead(d));
    heads.push_back("Beta4");
    t.Heads(heads);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<Cell> cells = {Plain(Fixed(7, At(observed, i)))};
        // Writes a cell for each row that smoothed has, without looking at degreenum, so a vector
        // of another length would put the cells out of step with the heads.
        for (const Vec& row : smoothed) cells.push_back(Plain(Fixed(7, At(row, i))));
        t.Row(std::to_string(i), std::move(cells));
    }
    t.AppendTo(html);
}

// A form's frequencies, cumulative proportions and percentile ranks.
void FormData(const HtmlPageInput& in, char form, std::string* html) {
    const RunData& run = *in.run;
    const bool x = form == 'X';
    const std::string f(1, form);
    const std::string lower = x ? "x" : "y";
    const std::size_t n = static_cast<std::size_t>(std::max(x ? run.ncat1 : run.ncat2, 0));
    const Vec& observed = x ? run.sprop1 : run.sprop2;
    const FormSummary& sum = x ? in.results->summary.x : in.results->summary.y;
    Table d("data-" + lower, "Form " + f + ": frequencies, cumulative proportions and percentile ranks");
    const std::string v = x ? "x" : "y";
    // The letters change with the form: f, F and P over x for Form X, and g, G and Q over y for
    // Form Y.
    d.Heads({"Score", "N" + v + "&middot;" + (x ? "f" : "g") + "(" + v + ")",
             "N" + v + "&middot;" + (x ? "F" : "G") + "(" + v + ")", std::string(x ? "f" : "g") + "(" + v + ")",
             std::string(x ? "F" : "G") + "(" + v + ")", std::string(x ? "P" : "Q") + "(" + v + ")"});
    // Ends at the shorter of the score range and the frequency list. cum_freq is indexed directly
    // under the same bound, so it has to be at least as long as freq.
    for (std::size_t i = 0; i < n && i < sum.freq.size(); ++i) {
        const int fd = in.results->summary.freq_decimals;
        // With freq_decimals at 0 a count goes through long and prints as a whole number, 12.0 as
        // 12; otherwise it keeps that many decimals, so with 1 decimal 12.5 prints as 12.5.
        auto count = [fd](double c) { return fd == 0 ? Format("%ld", static_cast<long>(c)) : Fixed(fd, c); };
        d.Row(std::to_string(i), {Plain(count(sum.freq[i])), Plain(count(sum.cum_freq[i])),
                                  Plain(Fixed(4, At(observed, i))), Plain(Fixed(4, At(sum.cum_prop, i))),
                                  Plain(Fixed(2, At(sum.percentile, i)))});
    }
    d.AppendTo(html);
}

void DistributionsBody(const HtmlPageInput& in, std::string* html) {
    FormDistribution(in, 'X',
                     "<p class=\"lead\">Observed proportions of each form with the log-linear fits of degree C "
                     "and the Beta4 fit, then the frequencies, cumulative proportions and percentile ranks.</p>\n",
                     html);
    // Only the call for Form X passes a lead paragraph, so the text introducing both forms appears
    // once.
    FormDistribution(in, 'Y', "", html);
    *html += "<div class=\"keep\">\n" + Heading(3, "data-h", "Frequencies and percentile ranks") +
             "<div class=\"side-by-side\">\n";
    FormData(in, 'X', html);
    FormData(in, 'Y', html);
    *html += "</div>\n</div>\n";
}

// ---- conversions ----------------------------------------------------------------

const char* const kChangedNote =
    "A score marked <span class=\"changed sample\">***</span> differs from the one in the next column of its "
    "group.";

// Writes the figure and the raw, unrounded and rounded tables of one phase. The column list gives
// the order and the heads, and each column's row picks its numbers out of the phase's ColumnSet.
void PhaseConversions(const HtmlPageInput& in, Phase phase, const char* intro, std::string* html) {
    const RunData& run = *in.run;
    const AnalysisResults& res = *in.results;
    const ColumnSet& set = TableOf(res, phase);
    const std::vector<ColumnLabel> cols = ColumnsOf(in, phase);
    const std::string id = PhaseId(phase);
    const std::string words = PhaseWords(phase);
    const std::size_t n = FormXPoints(run);
    const bool post = phase == Phase::kPostsmoothing;
    // Without columns there is nothing to plot or tabulate, so the section holds its lead and one
    // sentence. That sentence speaks of degree pairs, so it suits the paired-degree phase alone.
    if (cols.empty()) {
        *html += std::string("<p class=\"lead\">") + intro + "</p>\n<p>This run has no such conversion: the "
                 "control file names no degree pairs.</p>\n";
        return;
    }

    Figure(html, EquatingPlot(run, res, phase),
           "Line plot over the Form X raw scores of each conversion's equated raw score minus the raw score.",
           std::string("<p class=\"lead\">") + intro + "</p>\n");

    Table raw(id + "-raw", "Raw-to-raw score conversion for " + words);
    std::vector<std::string> heads = {"X score"};
    // The SE head and the SE cell in the loop below hang on the same condition and both come ahead
    // of the conversions. Changing one without the other would shift the numbers against their
    // heads.
    if (post) heads.push_back("SE");
    for (const ColumnLabel& c : cols) heads.push_back(c.head);
    raw.Heads(heads);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<Cell> cells;
        if (post) cells.push_back(Plain(Fixed(4, At(res.seX, i))));
        // c.row is the column's place in the phase's table, which need not be its place in cols.
        // at() throws if the table has no such row.
        for (const ColumnLabel& c : cols) cells.push_back(Plain(Fixed(c.raw_decimals, At(set.raw.at(c.row), i))));
        raw.Row(std::to_string(i), std::move(cells));
    }
    raw.AppendTo(html);

    // Built again without SE, because the standard errors belong to the raw equivalents; both
    // scale tables below use these heads.
    heads = {"X score"};
    for (const ColumnLabel& c : cols) heads.push_back(c.head);
    Table scale(id + "-scale", "Unrounded raw-to-scale score conversion for " + words);
    scale.Heads(heads);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<Cell> cells;
        for (const ColumnLabel& c : cols) cells.push_back(Plain(Fixed(2, At(set.scale.at(c.row), i))));
        scale.Row(std::to_string(i), std::move(cells));
    }
    scale.AppendTo(html);

    Table rounded(id + "-rounded", "Rounded raw-to-scale score conversion for " + words);
    rounded.Heads(heads);
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<Cell> cells;
        for (const ColumnLabel& c : cols) {
            // The text and the mark are decided separately: the score is always printed, and
            // Changed, asked with the column's row and the score, only adds the mark that the
            // table's note explains.
            cells.push_back(Cell{RoundedText(run, At(set.rscale.at(c.row), i)),
                                 set.Changed(c.row, i) ? Mark::kChanged : Mark::kNone});
        }
        rounded.Row(std::to_string(i), std::move(cells));
    }
    rounded.Note(kChangedNote);
    rounded.AppendTo(html);
}

void PostBody(const HtmlPageInput& in, std::string* html) {
    PhaseConversions(in, Phase::kPostsmoothing,
                     "The unsmoothed equipercentile conversion with the standard errors of its equivalents, the "
                     "cubic-spline postsmoothed conversions for each S, and the linear conversion.",
                     html);
}

void PreBody(const HtmlPageInput& in, std::string* html) {
    PhaseConversions(in, Phase::kPresmoothing,
                     "Equipercentile conversions through the log-linear fits of degree C (both forms) and through "
                     "the Beta4 fits.",
                     html);
}

void PairsBody(const HtmlPageInput& in, std::string* html) {
    PhaseConversions(in, Phase::kPairs,
                     "Equipercentile conversions through the log-linear fits of the degree pairs: C=(new,old) is "
                     "the degree of Form X, then of Form Y.",
                     html);
}

// ---- moments and fit statistics ----------------------------------------------------

const char* const kMomentHeads[] = {"Mean", "SD", "Skewness", "Kurtosis"};

// The moments of row `row`, marked where the results mark it closest.
std::vector<Cell> MomentCells(const MomentRow& m, int digits = 4, const std::array<int, 5>* closest = nullptr,
                              std::size_t row = 0) {
    std::vector<Cell> cells;
    // Counting starts at 1 because entry 0 of a MomentRow is not among the four moments shown.
    // Entries 1 to 4 follow the order of the heads: mean, SD, skewness, kurtosis.
    for (std::size_t j = 1; j <= 4; ++j) {
        // closest holds, for each moment, the number of the table row that is marked. If its entry
        // 2 is 3, the SD cell is marked when row is 3. With a null closest no cell is marked.
        const bool marked = closest != nullptr && (*closest)[j] == static_cast<int>(row);
        cells.push_back(Cell{Fixed(digits, m[j]), marked ? Mark::kClosest : Mark::kNone});
    }
    return cells;
}

// first is the head above the row names; the four moment heads follow in the order in which
// MomentCells writes its cells.
std::vector<std::string> MomentHeads(const char* first) {
    std::vector<std::string> h = {first};
    for (const char* m : kMomentHeads) h.push_back(m);
    return h;
}

// The raw score moments of a phase: Form Y, Form X, the unsmoothed
// equivalents, then the phase's columns with the closest-to-Form-Y marks
// over the smoothed candidates.
void RawMomentsTable(const HtmlPageInput& in, Phase phase, std::string* html) {
    const AnalysisResults& res = *in.results;
    const ColumnMoments& cm = MomentsOf(res.summary, phase);
    const MomentRow& y = res.summary.y.raw;
    Table t(std::string(PhaseId(phase)) + "-raw-moments", std::string("Raw score moments for ") + PhaseWords(phase));
    t.NamedRows();
    t.Heads(MomentHeads("Scores"));
    t.Row("Form Y", MomentCells(y));
    t.Row("Form X", MomentCells(res.summary.x.raw));
    const bool unsmoothed = HoldsUnsmoothed(phase);
    // Passed without the closest rows, so the unsmoothed conversion carries no mark in this table.
    if (unsmoothed) t.Row("Form X equated, unsmoothed", MomentCells(MomentsAt(cm.raw, 0)));
    // The phase's columns after the unsmoothed one.
    for (const ColumnLabel& c : ColumnsOf(in, phase)) {
        // Row 0 was written just above under its longer name. It is skipped only where the phase's
        // table holds the unsmoothed conversion; elsewhere row 0 is a conversion of its own and
        // has to be listed.
        if (unsmoothed && c.row == 0) continue;
        t.Row(c.head, MomentCells(MomentsAt(cm.raw, c.row), 4, &cm.closest_raw, c.row));
    }
    t.AppendTo(html);
}

// The scale score moments of a phase: Form Y unrounded and rounded, then
// every column of the phase (the unsmoothed one first) unrounded and rounded,
// marked over the candidates as the report marks them.
void ScaleMomentsTable(const HtmlPageInput& in, Phase phase, std::string* html) {
    const AnalysisResults& res = *in.results;
    const ColumnMoments& cm = MomentsOf(res.summary, phase);
    // All columns of the phase's table: the unsmoothed one (where the table
    // holds it), then the phase's.
    const bool unsmoothed = HoldsUnsmoothed(phase);
    std::vector<ColumnLabel> cols;
    // Put in front by hand because a phase's own list names the unsmoothed column only in
    // postsmoothing. The loop then leaves out row 0, so that postsmoothing does not list it twice.
    if (unsmoothed) cols.push_back(Unsmoothed(in));
    for (const ColumnLabel& c : ColumnsOf(in, phase)) {
        if (!unsmoothed || c.row != 0) cols.push_back(c);
    }

    Table t(std::string(PhaseId(phase)) + "-scale-moments",
            std::string("Scale score moments for ") + PhaseWords(phase));
    t.NamedRows();
    t.Heads(MomentHeads("Scores"));
    t.Row("Form Y, unrounded", MomentCells(res.summary.y_scale));
    t.Row("Form Y, rounded", MomentCells(res.summary.y_rscale));
    for (const ColumnLabel& c : cols) {
        // The unrounded and the rounded moments each have their own closest rows, so the two lines
        // of one conversion can be marked in different places.
        t.Row(c.head + ", unrounded", MomentCells(MomentsAt(cm.scale, c.row), 4, &cm.closest_scale, c.row));
        t.Row(c.head + ", rounded", MomentCells(MomentsAt(cm.rscale, c.row), 4, &cm.closest_rscale, c.row));
    }
    t.AppendTo(html);
}

// Writes the Beta4 row first and then the log-linear fits from the highest degree down, with the
// moments to six decimals. Each row needs seven cells after its name to fill the eight heads: four
// moments, chi-squared, df and the difference.
void FitTable(const HtmlPageInput& in, char form, std::string* html) {
    const RunData& run = *in.run;
    const AnalysisResults& res = *in.results;
    const bool x = form == 'X';
    const FormFits& fits = x ? res.fitsX : res.fitsY;
    const FormSummary& sum = x ? res.summary.x : res.summary.y;
    Table t(std::string("fit-") + (x ? "x" : "y"), std::string("Moments and fit statistics of the Form ") + form +
                                                       " presmoothing fits");
    t.NamedRows();
    t.Heads({"Fit", "Mean", "SD", "Skewness", "Kurtosis", "Chi-squared", "df", "Difference"});
    std::vector<Cell> beta;
    // Writes every entry, so beta_fmoments must hold just the four moments, starting with the
    // mean.
    for (double m : fits.beta_fmoments) beta.push_back(Plain(Fixed(6, m)));
    beta.push_back(Plain(Fixed(3, fits.beta_lrchisq)));
    beta.push_back(Plain(std::to_string(sum.beta_df)));
    beta.push_back(Plain(""));
    t.Row("Beta4", std::move(beta));
    for (int d = run.degreenum; d >= 1; --d) {
        // Degree d is stored at index d - 1; with degreenum 3 the rows read indexes 2, 1 and 0.
        const auto di = static_cast<std::size_t>(d - 1);
        std::vector<Cell> cells = MomentCells(MomentsAt(sum.loglin, di), 6);
        cells.push_back(Plain(Fixed(3, At(fits.deviance, di))));
        cells.push_back(Plain(di < sum.loglin_df.size() ? std::to_string(sum.loglin_df[di]) : "0"));
        // The highest degree has no next one to compare with, so its cell stays blank. With
        // degreenum 3, the C=2 row shows deviance_step[1], the drop from C=2 to C=3.
        cells.push_back(Plain(d == run.degreenum ? "" : Fixed(3, At(sum.deviance_step, di))));
        t.Row("Log-linear " + CHead(d), std::move(cells));
    }
    t.AppendTo(html);
}

// Takes the phases in turn: postsmoothing, the presmoothing fits with the Beta4 parameters,
// presmoothing, and the paired degrees if there are some. The moments of the small-sample methods
// are left to their own section.
void MomentsBody(const HtmlPageInput& in, std::string* html) {
    const AnalysisResults& res = *in.results;
    *html += "<p class=\"legend\">A moment marked <span class=\"closest sample\">*</span> is, among the smoothed "
             "conversions of its table, the one closest to Form Y's. SD is the standard deviation.</p>\n";
    *html += Heading(3, "moments-post-h", "Postsmoothing");
    RawMomentsTable(in, Phase::kPostsmoothing, html);
    ScaleMomentsTable(in, Phase::kPostsmoothing, html);

    *html += Heading(3, "fits-h", "Presmoothing fits");
    *html += "<p class=\"lead\">Chi-squared is the likelihood-ratio statistic of the Beta4 fit and the deviance of each "
             "log-linear fit; Difference is the drop in deviance from degree C to degree C+1.</p>\n";
    FitTable(in, 'Y', html);
    FitTable(in, 'X', html);
    Table beta("beta4-parameters", "Beta4 parameters");
    beta.NamedRows();
    beta.Heads({"Form", "alpha", "beta", "lower", "upper"});
    // The list holds pointers, so the fits are not copied. Form Y comes first, as in the fit
    // tables above.
    for (const auto& [name, fits] : {std::pair<const char*, const FormFits*>{"Form Y", &res.fitsY},
                                     std::pair<const char*, const FormFits*>{"Form X", &res.fitsX}}) {
        std::vector<Cell> cells;
        for (double p : fits->beta_para) cells.push_back(Plain(Fixed(2, p)));
        beta.Row(name, std::move(cells));
    }
    beta.AppendTo(html);

    *html += Heading(3, "moments-pre-h", "Presmoothing");
    RawMomentsTable(in, Phase::kPresmoothing, html);
    ScaleMomentsTable(in, Phase::kPresmoothing, html);
    // Without pairs both the heading and its tables are left out.
    if (in.run->npairs() > 0) {
        *html += Heading(3, "moments-pairs-h", "Presmoothing with paired degrees");
        RawMomentsTable(in, Phase::kPairs, html);
        ScaleMomentsTable(in, Phase::kPairs, html);
    }
}

// ---- small-sample methods ------------------------------------------------------------

std::string ArcText(const CircleArc& arc, const char* plane) {
    // A line has no centre or radius to quote. For an arc, plane is put in as it stands, so it
    // must already be HTML; one caller passes an entity in it.
    if (arc.is_line) return "a straight line: the means lie on the end points&#39; line";
    return "centre (" + Fixed(5, arc.centre_x) + ", " + Fixed(5, arc.centre_y) + "), radius " + Fixed(5, arc.radius) +
           ", in the plane of x and " + plane;
}

// Uses the shared conversion tables for the small-sample phase and then adds what is particular to
// it: the means, the end points and the arcs, followed by its moment tables.
void SmallSampleBody(const HtmlPageInput& in, std::string* html) {
    const SmallSampleRun& small = in.results->small_sample;
    PhaseConversions(in, Phase::kSmallSample,
                     "Identity equating (the baseline), mean equating, and circle-arc equating through the lower "
                     "end point (0, 0), the means and the upper end point: simplified (the end points&#39; line "
                     "plus an arc) and symmetric (the circle through the three points). None is held inside "
                     "Form Y&#39;s score range.",
                     html);
    *html += "<table id=\"small-facts\" class=\"facts\">\n<caption>Means and arcs</caption>\n<tbody>\n";
    FactRow(html, "Means (Form X, Form Y)", Fixed(5, small.fit.mean_x) + ", " + Fixed(5, small.fit.mean_y));
    FactRow(html, "End points", Format("(0, 0) and (%d, %d)", small.fit.max_x, small.fit.max_y));
    // Follows the order in which the run holds its methods. A method without an arc matches
    // neither test and adds no row.
    for (const SmallSampleMethod m : small.methods) {
        if (m == SmallSampleMethod::kCircleArc) FactRow(html, "Circle-arc", ArcText(small.fit.circle_arc, "e &minus; l"));
        if (m == SmallSampleMethod::kCircleArcSymmetric) {
            FactRow(html, "Symmetric circle-arc", ArcText(small.fit.circle_arc_symmetric, "e"));
        }
    }
    *html += "</tbody>\n</table>\n";
    *html += Heading(3, "moments-small-h", "Moments") +
             "<p class=\"legend\">A moment marked <span class=\"closest sample\">*</span> is, among the "
             "small-sample methods, the one closest to Form Y&#39;s. Every method is weighted by the observed "
             "Form X distribution.</p>\n";
    RawMomentsTable(in, Phase::kSmallSample, html);
    ScaleMomentsTable(in, Phase::kSmallSample, html);
}

// ---- bootstrap --------------------------------------------------------------------

void BootstrapTable(const HtmlPageInput& in, Phase phase, const char* what, const char* suffix,
                    Vec BootstrapColumn::*values, std::string* html) {
    const RunData& run = *in.run;
    // Holds pointers into the bootstrap results instead of copies, in the order the results list
    // them. They are used only within this call.
    std::vector<const BootstrapColumn*> cols;
    for (const BootstrapColumn& c : in.bootstrap->columns) {
        if (c.label.phase == phase) cols.push_back(&c);
    }
    // A phase without bootstrap columns gets no table. The caller has written the phase's heading
    // by then, so it has to leave such phases out itself.
    if (cols.empty()) return;
    std::vector<std::string> heads = {"X score"};
    for (const BootstrapColumn* c : cols) heads.push_back(c->label.head);
    Table t(std::string("boot-") + PhaseId(phase) + "-" + suffix,
            std::string("Bootstrap standard errors of the ") + what + " for " + PhaseWords(phase));
    t.Heads(heads);
    for (std::size_t i = 0; i < FormXPoints(run); ++i) {
        std::vector<Cell> cells;
        // values is a pointer to a member, so this one loop prints se_raw or se_scale_rounded,
        // whichever the caller names.
        for (const BootstrapColumn* c : cols) cells.push_back(Plain(BootValue(At(c->*values, i))));
        t.Row(std::to_string(i), std::move(cells));
    }
    t.AppendTo(html);
}

// Dereferences in.bootstrap at once, so it may be called only when that pointer is set;
// HasBootstrap is the test listed for this section.
void BootstrapBody(const HtmlPageInput& in, std::string* html) {
    const BootstrapResults& boot = *in.bootstrap;
    *html += "<p class=\"lead\">Standard deviations over " + std::to_string(boot.nrep) +
             " bootstrap replications (seed " + std::to_string(boot.seed) +
             ") of each conversion's raw equivalents and rounded scale scores.</p>\n";
    for (Phase phase : kPhases) {
        // This test and the two after it leave out phases the run did not ask for. They must come
        // before the heading is written, because BootstrapTable adds nothing for an empty phase
        // and the heading would stand alone.
        if (phase == Phase::kPairs && in.run->npairs() == 0) continue;
        if (phase == Phase::kKernel && !in.run->kernel.on()) continue;
        if (phase == Phase::kSmallSample && in.results->small_sample.methods.empty()) continue;
        *html += Heading(3, std::string("boot-") + PhaseId(phase) + "-h", PhaseTitle(phase));
        BootstrapTable(in, phase, "raw-to-raw conversion", "raw", &BootstrapColumn::se_raw, html);
        BootstrapTable(in, phase, "rounded raw-to-scale conversion", "rounded", &BootstrapColumn::se_scale_rounded,
                       html);
    }
}

// ---- kernel equating ---------------------------------------------------------------

// The presmoothings side by side in one table of kernel equivalents.
constexpr std::size_t kKernelGroups = 3;


// The numbers of the kernel text file: bandwidths "%.6f", equivalents and
// their standard errors "%.4f" with its '*' where |equivalent - linear
// equivalent| > 2 SEED, PRE "%.6f"; scale scores as the report prints them.
void KernelBody(const HtmlPageInput& in, std::string* html) {
    const RunData& run = *in.run;
    const KernelResults& kernel = in.results->kernel;
    const std::vector<KernelEquating>& eq = kernel.equatings;
    const std::size_t n = FormXPoints(run);
    *html += "<p class=\"lead\">Kernel equating of Form X to Form Y without presmoothing and through the "
             "log-linear fits of each degree pair C=(new,old), with the analytic standard errors of the "
             "equivalents (SEE) and of their differences from the linear kernel equivalents (SEED); the numbers "
             "are those of the kernel files.</p>\n";
    *html += "<table id=\"kernel-facts\" class=\"facts\">\n<caption>Kernel</caption>\n<tbody>\n";
    FactRow(html, "Kernel", KernelMethodName(kernel.choice.method));
    FactRow(html, "Bandwidth penalty", Esc(Format("%g", kernel.choice.penalty)));
    FactRow(html, "Linear kernel equating", "Gaussian kernel, h = 1000 SD");
    FactRow(html, "Sample sizes (Form X new, Form Y old)", Format("%ld, %ld", run.ssamp1, run.ssamp2));
    *html += "</tbody>\n</table>\n";
    // Gathers the equatings that did not succeed into one sentence, parted by semicolons. They
    // keep their columns in the tables below, so the heads stay in line with the cells.
    std::string failed;
    for (const KernelEquating& e : eq) {
        if (e.status == KernelStatus::kOk) continue;
        failed += (failed.empty() ? "" : "; ") + Esc(e.head) + ": " + Esc(Describe(e.status));
    }
    if (!failed.empty()) *html += "<p>No kernel equating for " + failed + "; its numbers are nan.</p>\n";

    Table bw("kernel-bandwidths", "Bandwidths");
    bw.NamedRows();
    bw.Heads({"Presmoothing", "h<sub>X</sub>", "h<sub>Y</sub>", "h<sub>X</sub> linear", "h<sub>Y</sub> linear"});
    for (const KernelEquating& e : eq) {
        const KernelResult& r = e.result;
        bw.Row(Esc(e.head), {Plain(Fixed(6, r.h_x)), Plain(Fixed(6, r.h_y)), Plain(Fixed(6, r.h_x_linear)),
                               Plain(Fixed(6, r.h_y_linear))});
    }
    bw.AppendTo(html);

    std::vector<std::string> names;
    // Escaped here once, in the order of eq, and used by the tables below as group heads and
    // column heads; index k of names must go on meaning eq[k].
    for (const KernelEquating& e : eq) names.push_back(Esc(e.head));
    Figure(html, KernelPlot(run, kernel),
           "Line plot over the Form X raw scores of each presmoothing's kernel equivalent minus the raw score, "
           "with a band of plus and minus one SEE around the equivalents without presmoothing.",
           "");

    // At most kKernelGroups presmoothings a table, so that a table fits the
    // screen and the printed page; the tables share the presmoothings evenly.
    *html += Heading(3, "kernel-equivalents-h", "Equivalents") + "<p class=\"legend\">SEE: the standard error of the equivalent; SEED: the standard error of its "
             "difference from the linear kernel equivalent. An equivalent marked <span class=\"differs "
             "sample\">*</span> differs from the linear kernel equivalent by more than 2 SEED.</p>\n";
    // Rounds up, so a remainder gets a table of its own: four presmoothings give (4 + 2) / 3 = 2
    // tables, seven give (7 + 2) / 3 = 3.
    const std::size_t tables = (eq.size() + kKernelGroups - 1) / kKernelGroups;
    // Also rounded up. Four presmoothings in two tables give (4 + 1) / 2 = 2 each, not three and
    // one. With no equatings tables is 0, and the test avoids a division by zero.
    const std::size_t per = tables == 0 ? 0 : (eq.size() + tables - 1) / tables;
    for (std::size_t part = 0; part < tables; ++part) {
        // The last table can be shorter, so its end is held to the number of equatings: with seven
        // at three a table, the third covers index 6 alone.
        const std::size_t from = part * per, to = std::min(eq.size(), from + per);
        std::string caption = "Kernel equivalents with their standard errors";
        if (tables > 1) caption += Format(" (%zu of %zu)", part + 1, tables);
        Table t("kernel-equivalents-" + std::to_string(part + 1), caption);
        std::vector<std::string> heads = {"X score"};
        for (std::size_t k = from; k < to; ++k) {
            for (const char* h : {"Equated", "SEE", "SEED"}) heads.push_back(h);
        }
        t.Heads(heads);
        // Each name spans the three columns pushed for it above, so the 3 passed here must equal
        // the number of heads in that inner list.
        t.Groups(std::vector<std::string>(names.begin() + static_cast<std::ptrdiff_t>(from),
                                          names.begin() + static_cast<std::ptrdiff_t>(to)),
                 3);
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<Cell> cells;
            for (std::size_t k = from; k < to; ++k) {
                const KernelResult& r = eq[k].result;
                // The length is tested first, so a score for which differs has no entry is printed
                // without a mark.
                const bool differs = i < eq[k].differs.size() && eq[k].differs[i];
                cells.push_back(Cell{Fixed(4, At(r.equivalent, i)), differs ? Mark::kDiffers : Mark::kNone});
                cells.push_back(Plain(Fixed(4, At(r.see, i))));
                cells.push_back(Plain(Fixed(4, At(r.seed, i))));
            }
            t.Row(std::to_string(i), std::move(cells));
        }
        t.AppendTo(html);
    }

    std::vector<std::string> heads = {"X score"};
    heads = {"X score"};
    heads.insert(heads.end(), names.begin(), names.end());
    Table scale("kernel-scale", "Unrounded raw-to-scale score conversion for kernel equating");
    scale.Heads(heads);
    Table rounded("kernel-rounded", "Rounded raw-to-scale score conversion for kernel equating");
    rounded.Heads(heads);
    // One pass over the scores fills both tables, which share their heads and are placed side by
    // side.
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<Cell> u, r;
        for (std::size_t k = 0; k < eq.size(); ++k) {
            // An equating without a row in the results is given NaN, so that every head still has
            // a cell under it.
            u.push_back(Plain(Fixed(2, k < kernel.columns.scale.size() ? At(kernel.columns.scale[k], i) : kNaN)));
            r.push_back(Plain(RoundedText(run, k < kernel.columns.rscale.size() ? At(kernel.columns.rscale[k], i) : kNaN)));
        }
        scale.Row(std::to_string(i), std::move(u));
        rounded.Row(std::to_string(i), std::move(r));
    }
    *html += Heading(3, "kernel-scale-h", "Scale score conversions") + "<div class=\"side-by-side\">\n";
    scale.AppendTo(html);
    rounded.AppendTo(html);
    *html += "</div>\n";

    *html += Heading(3, "kernel-pre-h", "Moments");
    Table pre("kernel-pre", "Percent relative errors (PRE) of the moments of the equated Form X scores");
    heads = {"Moment"};
    heads.insert(heads.end(), names.begin(), names.end());
    pre.Heads(heads);
    // Index p stands for moment p + 1, so pre[0] is printed in the row named 1. Each result needs
    // ten entries in pre.
    for (std::size_t p = 0; p < 10; ++p) {
        std::vector<Cell> cells;
        for (const KernelEquating& e : eq) cells.push_back(Plain(Fixed(6, e.result.pre[p])));
        pre.Row(std::to_string(p + 1), std::move(cells));
    }
    pre.AppendTo(html);
}

// ---- model selection ----------------------------------------------------------------

std::string FitReason(const FitSelection& f) {
    // Tested before the status, so a fit that broke down is reported as such whatever its status
    // says.
    if (f.fit_failed) return "the fit broke down: no statistics";
    return std::string("no statistics: ") + Describe(f.status);
}

void SelectionFitTable(const FormSelection& form, bool x, std::string* html) {
    const std::string f = x ? "X" : "Y";
    Table t(std::string("sel-fit-") + (x ? "x" : "y"),
            "Fit statistics of the presmoothing fits to Form " + f + " (" + std::to_string(form.score_points) +
                " score points, N = " + std::to_string(form.sample_size) + ")");
    t.NamedRows();
    t.Heads({"Model", "p", "df", "G<sup>2</sup>", "X<sup>2</sup>", "FT", "CR", "AIC", "BIC", "CAIC",
             "&Delta;G<sup>2</sup>", "p(&Delta;G<sup>2</sup>)", "max|r|", "Note"});
    // Adds the row of one model. Either branch has to make thirteen cells for the heads after
    // Model: twelve blanks and the reason, or twelve statistics and the note. A new column needs a
    // cell in both.
    auto row = [&](const std::string& label, const FitSelection& fit, const std::string& note) {
        std::vector<Cell> cells;
        if (!fit.available) {
            for (int k = 0; k < 12; ++k) cells.push_back(Plain(""));
            // A note is added behind the reason, so the Beta4 fit code is still shown when there
            // are no statistics.
            cells.push_back(Plain(Esc(FitReason(fit) + (note.empty() ? "" : "; " + note))));
        } else {
            const FitStatistics& st = fit.stats;
            cells.push_back(Plain(std::to_string(st.parameters)));
            cells.push_back(Plain(std::to_string(st.df)));
            for (double v : {st.g2, st.pearson, st.freeman_tukey, st.cressie_read, st.criteria.aic, st.criteria.bic,
                             st.criteria.caic}) {
                cells.push_back(Plain(SelValue(v)));
            }
            // test is optional; without it this cell and the p-value cell after it stay blank,
            // which keeps the later columns in place.
            cells.push_back(Plain(fit.test ? SelValue(fit.test->delta) : ""));
            cells.push_back(Plain(fit.test ? PValueText(fit.test->p_value, fit.p_value_in_exponent) : ""));
            cells.push_back(Plain(SelValue(st.max_ft_residual)));
            cells.push_back(Plain(Esc(note)));
        }
        t.Row(label, std::move(cells));
    };
    for (std::size_t di = 0; di < form.loglin.size(); ++di) {
        // The list begins with degree 1, so index 0 is headed C=1 and index 4 is headed C=5.
        row(CHead(static_cast<int>(di) + 1), form.loglin[di], form.loglin[di].not_converged ? "not converged" : "");
    }
    // The note for Beta4 gives its fit code in both cases and adds a remark when the uniform
    // distribution was used instead.
    row("Beta4", form.beta4,
        form.beta4_uniform ? Format("fit code %d, the uniform distribution stands in", form.beta4_fit_code)
                           : Format("fit code %d", form.beta4_fit_code));
    t.AppendTo(html);
}

void SelectionChoiceTable(const FormSelection& form, bool x, std::string* html) {
    const std::string f = x ? "X" : "Y";
    // With a status other than kOk the reason is printed and form.choices is not read.
    if (form.choice_status != SelectionStatus::kOk) {
        *html += "<p>No degree can be chosen for Form " + f + ": " + Esc(Describe(form.choice_status)) + ".</p>\n";
        return;
    }
    const DegreeChoices& c = form.choices;
    Table t(std::string("sel-choice-") + (x ? "x" : "y"), "Degree choices for Form " + f);
    t.NamedRows();
    t.Heads({"Rule", "Choice"});
    t.Row("Smallest AIC", {Plain(CHead(c.aic))});
    t.Row("Smallest BIC", {Plain(CHead(c.bic))});
    t.Row("Smallest CAIC", {Plain(CHead(c.caic))});
    t.Row(Format("Stepwise tests at %.2f", kNestedTestAlpha), {Plain(CHead(c.stepwise))});
    // stepwise_adjusted is optional and is dereferenced only behind this test. The other branch
    // still writes a row, so the rule does not vanish from the table.
    if (c.stepwise_adjusted) {
        t.Row(Format("Stepwise tests at the adjusted level %.6f", c.adjusted_alpha),
              {Plain(CHead(*c.stepwise_adjusted))});
    } else {
        t.Row("Stepwise tests at the adjusted level", {Plain("none: one degree fitted")});
    }
    // Three outcomes from an optional bool: the first test asks whether there was a comparison,
    // the second reads its value. Testing the optional alone would take a stored false for a yes.
    t.Row("Beta4 against the AIC choice by AIC",
          {Plain(!c.beta4_beats_aic   ? "no Beta4 statistics"
                 : *c.beta4_beats_aic ? "Beta4 has the smaller AIC"
                                      : "Beta4 does not have the smaller AIC")});
    t.AppendTo(html);
}

// Writes the fit statistics and degree choices, then the advice on S, then the recommended
// conversions. Each part has its own condition, so a run without log-linear degrees still gets the
// advice.
void SelectionBody(const HtmlPageInput& in, std::string* html) {
    const RunData& run = *in.run;
    const SelectionResults& sel = in.results->selection;
    *html += "<p class=\"lead\">Fit statistics of the presmoothing fits, the log-linear degrees they choose, "
             "advice on the postsmoothing parameter S, and the conversions through the choices; the numbers are "
             "those of the model-selection file.</p>\n";
    if (sel.has_degrees) {
        *html += Heading(3, "sel-fit-h", "Fit statistics");
        SelectionFitTable(sel.x, true, html);
        SelectionFitTable(sel.y, false, html);
        *html += "<p class=\"legend\">p: parameters counted with the total; df: score points &minus; p; "
                 "G<sup>2</sup>: likelihood-ratio chi-square; X<sup>2</sup>: Pearson; FT: Freeman-Tukey; CR: "
                 "Cressie-Read (&lambda; = 2/3); AIC, BIC, CAIC on the deviance scale; &Delta;G<sup>2</sup> and "
                 "its p: the test of degree C&minus;1 against C; max|r|: the largest absolute Freeman-Tukey "
                 "residual.</p>\n";
        *html += Heading(3, "sel-choice-h", "Degree choices") + "<div class=\"side-by-side\">\n";
        SelectionChoiceTable(sel.x, true, html);
        SelectionChoiceTable(sel.y, false, html);
        *html += "</div>\n";
    } else {
        *html += "<p>The control file has no New and Old lines: no log-linear degree is fitted, and only the "
                 "postsmoothing advice is given.</p>\n";
    }

    *html += Heading(3, "sel-advice-h", "Postsmoothing advice");
    // The inside scores, the checks and the recommended index are read in this section's table
    // only when the status is kOk; otherwise the reason takes the table's place.
    if (sel.advice_status != SelectionStatus::kOk) {
        *html += "<p>No advice: " + Esc(Describe(sel.advice_status)) + ".</p>\n";
    } else {
        Table t("sel-advice", "Each S over the Form X scores " + std::to_string(sel.inside.first) + " to " +
                                  std::to_string(sel.inside.last) + " inside the percentile-rank limits (" +
                                  std::to_string(sel.inside.size()) + " scores)");
        t.Note("The recommended S is marked <span class=\"recommended sample\">*</span>. Max ratio: the largest "
               "|e<sub>S</sub>(x) &minus; e(x)| / SE(x); in band: the scores with |e<sub>S</sub>(x) &minus; e(x)| "
               "&le; SE(x); d: the moment of the equated scores minus Form Y&#39;s; rounded: the Form X scores "
               "whose rounded scale score differs from the unsmoothed one.");
        t.Heads({"S", "Max ratio", "At x", "In band", "Share", "All", "d mean", "d SD", "d skewness", "d kurtosis",
                 "Rounded"});
        for (std::size_t k = 0; k < sel.advice.checks.size(); ++k) {
            // Five cells, the moment differences and the count of rounded changes must fill the
            // ten heads after S. moment_difference therefore needs four entries, in the order
            // mean, SD, skewness, kurtosis.
            const SmoothingCheck& c = sel.advice.checks[k];
            std::vector<Cell> cells = {Plain(SelValue(c.max_ratio)), Plain(std::to_string(c.max_ratio_score)),
                                       Plain(std::to_string(c.inside_band)), Plain(SelValue(c.share_inside)),
                                       Plain(c.all_inside ? "yes" : "no")};
            for (double d : c.moment_difference) cells.push_back(Plain(SelValue(d)));
            cells.push_back(Plain(std::to_string(c.rounded_changes)));
            const bool chosen = k == sel.advice.recommended;
            // The name of a row is passed as text and cannot carry a mark, so the mark goes on the
            // first cell, the largest ratio.
            if (chosen) cells[0].mark = Mark::kRecommended;
            t.Row(Esc(Format("%g", c.s)), std::move(cells));
        }
        t.AppendTo(html);
    }

    if (sel.through_s || sel.through_aic) {
        *html += Heading(3, "sel-conv-h", "Recommended conversions");
        std::vector<std::string> heads = {"X score"};
        // convs and names are filled together, so that the three heads of a conversion stand over
        // its three cells. The pointers lead into the results, and nothing is copied.
        std::vector<const ConversionRows*> convs;
        std::vector<std::string> names;
        if (sel.through_s) {
            convs.push_back(&*sel.through_s);
            names.push_back(Esc(Format("S=%g", sel.recommended_s)));
        }
        if (sel.through_aic) {
            convs.push_back(&*sel.through_aic);
            names.push_back(Format("C=(%d,%d)", sel.aic_degree_x, sel.aic_degree_y));
        }
        // Gives three heads per conversion: for S = 0.05 they are "S=0.05 raw", "S=0.05 scale" and
        // "S=0.05 rounded". The cell loop below has to push its values in the same order.
        for (const std::string& n : names) {
            heads.push_back(n + " raw");
            heads.push_back(n + " scale");
            heads.push_back(n + " rounded");
        }
        Table t("sel-conversions", "Conversions through the recommended S and the AIC-chosen degrees");
        t.Heads(heads);
        for (std::size_t i = 0; i < FormXPoints(run); ++i) {
            std::vector<Cell> cells;
            for (const ConversionRows* c : convs) {
                cells.push_back(Plain(SelValue(At(c->raw, i))));
                cells.push_back(Plain(SelValue(At(c->scale, i))));
                // Rounded scores take the number of decimals stored with the selection instead of
                // going through RoundedText as in the other sections.
                cells.push_back(Plain(Fixed(sel.rounded_decimals, At(c->rscale, i))));
            }
            t.Row(std::to_string(i), std::move(cells));
        }
        t.AppendTo(html);
    }
}

// ---- the page -----------------------------------------------------------------------

bool Always(const HtmlPageInput&) { return true; }
// BootstrapBody relies on this test, since it dereferences the pointer without one of its own.
bool HasBootstrap(const HtmlPageInput& in) { return in.bootstrap != nullptr; }
bool HasSelection(const HtmlPageInput& in) { return in.results->selection.computed; }
bool HasKernel(const HtmlPageInput& in) { return in.results->kernel.choice.on(); }
bool HasSmallSample(const HtmlPageInput& in) { return !in.results->small_sample.methods.empty(); }

// Added to the style sheet when the page has the kernel section.
constexpr const char* kKernelStyle = R"css(td.differs, .sample.differs { background: #ffe08a; font-weight: bold; }
thead th[scope="colgroup"] { border-bottom-color: #8c96a0; }
)css";

// Writes the document from its doctype to the end of the page header and leaves the body element
// open, so the sections can follow directly. The kernel rules are added to the style sheet under
// the same test that admits the kernel section.
void AppendHead(const HtmlPageInput& in, std::string* html) {
    // A run without a control file, or with one whose name is not known, is titled by its data
    // file.
    const std::string name = in.control_file.empty() || in.no_control_file ? in.data_file : in.control_file;
    *html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<meta name=\"generator\" content=\"" + Esc(ProgramLineText()) + "\">\n<title>Equating results: " +
             Esc(name) + "</title>\n<style>" + kStyle +
             (HasKernel(in) ? kKernelStyle : "") + "</style>\n</head>\n<body>\n";
    *html += "<header>\n<h1>Equating results: " + FileName(name) + "</h1>\n<p>" + Esc(ProgramLineText()) +
             ". Random-groups design: Form X (new) equated to the scale of Form Y (old).</p>\n</header>\n";
}

}  // namespace

// Makes text fit for HTML in one pass. Bytes that are not valid UTF-8 and code points that
// Unwelcome rejects become U+FFFD, five markup characters become entities, and everything else is
// copied unchanged.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t cp = 0;
        const std::size_t n = Utf8Sequence(text, i, &cp);
        if (n == 0) {
            out += kReplacement;
            // Steps over one byte only, so that a valid character after a broken sequence is kept.
            // The bytes E2 82 41 give two replacement characters and then the letter A.
            ++i;
            continue;
        }
        if (Unwelcome(cp)) {
            out += kReplacement;
        } else if (n > 1) {
            // Copied whole and without a look at its bytes: they are all 0x80 or above, so none of
            // them can be a markup character.
            out.append(text.substr(i, n));
        } else {
            // Only sequences of one byte get here, so text[i] is a complete ASCII character.
            switch (text[i]) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                // Both kinds of quote are replaced, so the result can also stand in an attribute
                // value, whichever quote encloses it.
                case '"': out += "&quot;"; break;
                case '\'': out += "&#39;"; break;
                default: out.push_back(text[i]);
            }
        }
        // n spans the whole sequence even when it was replaced, so an unwelcome code point of
        // three bytes yields one replacement character and not three.
        i += n;
    }
    return out;
}

namespace {

// One section of the page: its anchor, its heading (also its entry in the
// table of contents), whether the run has it, and its body.
using HtmlSection = html::Section<HtmlPageInput>;

// The sections in page order: the run, the summary, the score distributions,
// the conversions of each phase (the small-sample methods with their moments
// when the run names them), the moments and fit statistics, and, when
// they ran, the bootstrap standard errors, the kernel equating and the model
// selection.
const std::vector<HtmlSection>& HtmlSections() {
    // Built on the first call and shared by later ones. Moving an entry moves the section and its
    // line in the table of contents together. The anchors are link targets: the summary links to
    // "#selection", so that name cannot be changed here alone.
    static const std::vector<HtmlSection> kSections = {
        {"run", "The run", Always, RunBody},
        {"summary", "Summary: the conversion to publish", Always, SummaryBody},
        {"distributions", "Score distributions", Always, DistributionsBody},
        {"postsmoothing", "Postsmoothing conversions", Always, PostBody},
        {"presmoothing", "Presmoothing conversions", Always, PreBody},
        {"pairs", "Presmoothing conversions with paired degrees", Always, PairsBody},
        {"small-sample", "Small-sample conversions", HasSmallSample, SmallSampleBody},
        {"moments", "Moments and fit statistics", Always, MomentsBody},
        {"bootstrap", "Bootstrap standard errors", HasBootstrap, BootstrapBody},
        {"kernel", "Kernel equating", HasKernel, KernelBody},
        {"selection", "Model selection", HasSelection, SelectionBody},
    };
    return kSections;
}

}  // namespace

void WriteHtmlPage(const HtmlPageInput& in, ReportWriter& out) {
    std::string html;
    AppendHead(in, &html);
    // The local string html does not hide the namespace of the same name, because a name in front
    // of :: is looked up only among namespaces and types. The string is moved from here and must
    // not be used afterwards.
    html::WriteSections(in, HtmlSections(), std::move(html), out);
}

}  // namespace moldanix
