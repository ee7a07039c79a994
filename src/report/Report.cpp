/*
 * Lays the finished results of a run out as a fixed-width text report. WriteReport calls the
 * header and the section writers in page order; each reads the run settings and the results and
 * only appends text to the ReportWriter it is given. Column numbers tie the parts together: the
 * index that selects a conversion column also selects its row of moments and is compared with the
 * index stored for the marker. Tables start their lines with a line feed instead of ending them
 * with one, so the text between two sections comes from the title of the later one. Column widths
 * are kept by hand in the format strings, so a heading and its rows have to be changed together.
 */
#include "report/Report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "equating/scale.h"
#include "report/Format.h"
#include "report/ProgramLine.h"
#include "run/Columns.h"

namespace moldanix {

namespace {

using Vec = std::vector<double>;

// A row of moments that is not in the results: NaN throughout.
const MomentRow& At(const std::vector<MomentRow>& rows, std::size_t k) {
    // The fallback row is static because a reference to it is returned. The other result refers
    // into `rows`, so the caller must keep that vector alive while it uses the row. Five entries
    // are needed because the printers read indices 1 to 4.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    static const MomentRow kMissing = {kNaN, kNaN, kNaN, kNaN, kNaN};
    return k < rows.size() ? rows[k] : kMissing;
}

// The moment marker of row `row` at moment j, as the results decide it.
const char* Mark(const std::array<int, 5>& closest, std::size_t j, std::size_t row) {
    // An entry of `closest` that equals no row number, such as -1, leaves the marker blank on
    // every row. Both results are one character wide, so a marked value does not shift the values
    // after it.
    return closest[j] == static_cast<int>(row) ? "*" : " ";
}

// "\n%-10s" label then "%9.4f " for moments 1..4.
void PlainMomentsRow(ReportWriter& out, const char* label, const MomentRow& m) {
    out.print("\n%-10s", label);
    // Nine characters and a blank make ten, the width of a heading. The blank stands where marked
    // rows print their marker.
    for (std::size_t j = 1; j <= 4; ++j) out.print("%9.4f ", m[j]);
}

// The title brings its own leading line feeds. It goes through "%s" so that a percent sign in it
// would not be read as a conversion.
void MomentsHead(ReportWriter& out, const char* title) {
    out.print("%s", title);
    out.print("\n%-10s%10s%10s%10s%10s", "Test Form", "Mean", "SE", "sk", "ku");
}

// The head of a raw score moments section: Form Y, Form X and the unsmoothed
// equivalents (column 0 of the phase).
void RawMomentsHead(const AnalysisResults& res, ReportWriter& out, const char* title,
                                const ColumnMoments& phase) {
    MomentsHead(out, title);
    PlainMomentsRow(out, "Form Y:", res.summary.y.raw);
    PlainMomentsRow(out, "Form X:", res.summary.x.raw);
    out.print("\nForm X Equated to Form Y Scale");
    // Row 0 goes through the plain printer, so it shows no marker here whatever closest_raw holds.
    PlainMomentsRow(out, "Unsmth:", At(phase.raw, 0));
}

// The Form Y part of a scale score moments section.
void ScaleMomentsFormY(const AnalysisResults& res, ReportWriter& out, const char* title) {
    out.print("%s", title);
    out.print("\n%-12s%10s%10s%10s%10s", "Test Form", "Mean", "SE", "sk", "ku");
    out.print("\n%s", "Form Y:");
    out.print("\n%12s", "unrounded");
    // Form Y is the reference for the equated columns below, so its values take the full ten
    // characters and have no marker place.
    for (std::size_t j = 1; j <= 4; ++j) out.print("%10.4f", res.summary.y_scale[j]);
    out.print("\n%12s", "rounded");
    for (std::size_t j = 1; j <= 4; ++j) out.print("%10.4f", res.summary.y_rscale[j]);
    out.print("\nForm x Equated to Form Y Scale for");
}

// Scale score moments of columns 0..n-1 of a phase with their markers;
// labels come from `label(k)`.
template <class Label>
void ScaleMomentsColumns(ReportWriter& out, const ColumnMoments& cm, std::size_t ncols, Label label) {
    for (std::size_t k = 0; k < ncols; ++k) {
        // The callback prints the whole label line, including its leading line feed. It must run
        // before the two rows, which carry only "unrounded" and "rounded".
        label(k);
        out.print("\n%12s", "unrounded");
        // The same k picks the row of moments and is matched against the marker index, so columns
        // have to be passed by their position in the phase. A phase with too few moment rows
        // prints NaN here through At() instead of reading past the end.
        for (std::size_t j = 1; j <= 4; ++j) out.print("%9.4f%s", At(cm.scale, k)[j], Mark(cm.closest_scale, j, k));
        out.print("\n%12s", "rounded");
        for (std::size_t j = 1; j <= 4; ++j) out.print("%9.4f%s", At(cm.rscale, k)[j], Mark(cm.closest_rscale, j, k));
    }
}

// Rounded raw-to-scale rows: columns [first, end) of `cols`, each score
// followed by its change marker "***" (ColumnSet::changed) or blanks. Each
// score is printed with the scale's decimals in a field of 7, or of one more
// than the table's longest score where that is longer.
void RoundedRows(const RunData& run, ReportWriter& out, const ColumnSet& cols, std::size_t first, std::size_t end,
                 bool left_score) {
    // The conversion columns are indexed without a check, unlike the moments: each column in
    // [first, end) must exist and hold at least m scores.
    const std::size_t m = run.formx_points();
    const int decimals = ScaleDecimals(run.scaleprop[0], run.scaleprop[1], run.scaleprop[2]);
    // Whole numbers below 100000 in magnitude fit the field of 7 as they
    // always have and are written by the fast path.
    bool plain = decimals == 0;
    // One large value anywhere turns the fast path off for the whole table, so all columns keep
    // one width. The longest text the fast path expects is like "-99999", six characters, which
    // leaves a blank in a field of seven. NaN passes because int_field writes the missing text for
    // it; an infinity fails the comparison and takes the slower path.
    for (std::size_t k = first; plain && k < end; ++k) {
        for (std::size_t i = 0; plain && i < m; ++i) {
            const double v = cols.rscale[k][i];
            plain = std::isnan(v) || std::fabs(v) < 99999.5;
        }
    }
    // Measured only when the fast path is off; otherwise it stays 0 and the width below comes out
    // as 7.
    std::size_t longest = 0;
    for (std::size_t k = first; !plain && k < end; ++k) {
        for (std::size_t i = 0; i < m; ++i) {
            longest = std::max(longest, RoundedScaleText(cols.rscale[k][i], decimals).size());
        }
    }
    // The extra character keeps a blank in front of the longest score. A longest text of six
    // characters gives max(7, 7) = 7, and one of nine characters gives max(7, 10) = 10, for every
    // column alike.
    const int width = std::max(7, static_cast<int>(longest) + 1);
    for (std::size_t i = 0; i < m; ++i) {
        // The choice has to agree with the caller's heading: a left-aligned score goes with "X
        // Score" printed in seven characters, a right-aligned one with ten.
        if (left_score) {
            out.field("\n%-7d", static_cast<int>(i));
        } else {
            out.field("\n%10d", static_cast<int>(i));
        }
        for (std::size_t k = first; k < end; ++k) {
            const double v = cols.rscale[k][i];
            if (plain) {
                out.int_field(7, v);
            } else {
                out.text_field(width, RoundedScaleText(v, decimals));
            }
            // Both strings are three characters long. With a score field of seven they make the
            // ten characters that the column headings take.
            out.write(cols.Changed(k, i) ? "***" : "   ");
        }
    }
}

}  // namespace

// Written first, since the sections that follow assume they start after a completed line.
void WriteHeader(const RunData& run, const std::string& inputFile,
                 const std::string& outputFile, ReportWriter& out) {
    // The program line already ends in a line feed, so the one in the format leaves a blank line
    // after it.
    out.print("%s\n", kProgramLine);
    out.print("Input file:\t%s\n", inputFile.c_str());
    out.print("Output file:\t%s\n", outputFile.c_str());
    out.print("Columns read (new, old, scale):\t%hd\t%hd\t%hd\n", run.cols[0], run.cols[1],
              run.cols[2]);
    out.print("PostSmoothing limit: %5.3f\n", run.smoothlimit);
    out.print("PostSmoothing parameter:");
    for (double s : run.smooth_para) out.print("\t%5.2f", s);
    out.print("\nPreSmoothing parameter Pairs (new, old):");
    // Each pair gets a line of its own, indented by tabs. Without pairs the heading stands alone,
    // and the line feeds of the scale line end it.
    for (int p = 0; p < run.npairs(); ++p) {
        out.print("\n\t\t\t\t%d,%d", run.newpara[static_cast<std::size_t>(p)],
                  run.oldpara[static_cast<std::size_t>(p)]);
    }
    out.print("\n\nScale: min=%-.2lf, max=%-.2lf, inc=%-.2lf\n", run.scaleprop[0],
              run.scaleprop[1], run.scaleprop[2]);
    out.print("Sample sizes: new=%ld, old=%ld\n", run.ssamp1, run.ssamp2);
}

// Builds the row as a string so that each user of it gets the same characters. `i` must be a valid
// index into seX and into every postsmoothing column; none of them is checked here.
std::string PostsmoothingRawRow(const AnalysisResults& res, std::size_t i) {
    std::string line;
    // One line feed, ten characters for the score and ten for the standard error make 21, and each
    // column adds ten. Five columns reserve 71 bytes; a wider value only makes the string grow.
    line.reserve(21 + 10 * res.post.raw.size());
    AppendField(&line, "\n%10d", static_cast<int>(i));
    AppendField(&line, "%10.4f", res.seX[i]);
    for (const Vec& col : res.post.raw) AppendField(&line, "%10.3f", col[i]);
    return line;
}

void WritePostsmoothingSections(const RunData& run, const AnalysisResults& res, ReportWriter& out) {
    // Two row counts are in use: nx for the conversion tables and m, the lines of the data file,
    // for the frequency table of section 6. Exchanging them would cut a table short or read past
    // its columns.
    const std::size_t m = static_cast<std::size_t>(run.mtot);
    const std::size_t nx = run.formx_points();  // rows of the conversions
    const int smoothnum = run.smoothnum();
    // Column 0 is unsmoothed, columns 1 to smoothnum follow smooth_para, and the last is linear.
    // Three parameters give five columns: 0 unsmoothed, 1 to 3 smoothed, 4 linear. Parameter k - 1
    // therefore belongs to column k.
    const std::size_t ncols = static_cast<std::size_t>(smoothnum) + 2;
    const ColumnSet& post = res.post;

    // Section 1: raw-to-raw conversion (also the rows of "graph_post.sas").
    out.print("\nRaw-to-Raw Score Conversion for Postsmoothing.\n");
    out.print("%10s%10s%10s", "X Score", "SE", "NoSmooth");
    for (double s : run.smooth_para) out.print("    S=%4.2f", s);
    out.print("%10s", "linear");
    for (std::size_t i = 0; i < nx; ++i) out.write(PostsmoothingRawRow(res, i));

    // Section 2: raw score moments.
    const ColumnMoments& moments = res.summary.post;
    RawMomentsHead(res, out, "\n\nRaw Score Moments for Postsmoothing:", moments);
    for (std::size_t k = 1; k <= static_cast<std::size_t>(smoothnum); ++k) {
        // The label is ten characters wide for a parameter below 10, as in "S=0.25:   ", so its
        // values line up with the Form Y and Form X rows above.
        out.print("\nS=%-4.2f:   ", run.smooth_para[k - 1]);
        for (std::size_t j = 1; j <= 4; ++j) out.print("%9.4f%s", At(moments.raw, k)[j], Mark(moments.closest_raw, j, k));
    }
    // The linear row is printed without a marker here, while section 5 passes its linear column
    // through Mark().
    PlainMomentsRow(out, "Linear:", At(moments.raw, ncols - 1));

    // Section 3: unrounded raw-to-scale conversion.
    out.print("\n\nUnrounded Raw-to-Scale Score Conversion for Postsmoothing.\n");
    out.print("%10s%10s", "X Score", "NoSmooth");
    for (double s : run.smooth_para) out.print("    S=%4.2f", s);
    out.print("%10s", "Linear");
    for (std::size_t i = 0; i < nx; ++i) {
        out.field("\n%8d  ", static_cast<int>(i));
        // Needs all ncols columns with nx rows each; only the moments tables tolerate missing
        // entries.
        for (std::size_t k = 0; k < ncols; ++k) out.field("%10.2f", post.scale[k][i]);
    }

    // Section 4: rounded raw-to-scale conversion.
    out.print("\n\nRounded Raw-to-Scale Score Conversion for Postsmoothing.\n");
    out.print("%10s%10s", "X Score", "NoSmooth");
    for (double s : run.smooth_para) out.print("    S=%4.2f", s);
    out.print("%10s", "Linear");
    // The range starts at 0 because the heading above has a NoSmooth column.
    RoundedRows(run, out, post, 0, ncols, false);

    // Section 5: scale score moments.
    ScaleMomentsFormY(res, out, "\n\nScale Score Moments for Postsmoothing:");
    // Translates column numbers into labels in the order set by ncols: first, last, and the
    // parameters between them.
    ScaleMomentsColumns(out, moments, ncols, [&](std::size_t k) {
        if (k == 0) {
            out.print("\nUnsmoothed");
        } else if (k == ncols - 1) {
            out.print("\nLinear");
        } else {
            out.print("\nS=%4.2f", run.smooth_para[k - 1]);
        }
    });

    // Section 6: data of both forms.
    out.print("\n\nData for Form Y and Form X:");
    out.print("\n%10s%10s%10s%10s%10s%10s%10s%10s%10s%10s%10s", "Score", "Ny*g(y)", "Ny*G(y)",
              "g(y)", "G(y)", "Q(y)", "Nx*f(x)", "Nx*F(x)", "f(x)", "F(x)", "P(x)");
    const FormSummary& fy = res.summary.y;
    const FormSummary& fx = res.summary.x;
    // Whole-number frequencies as whole numbers; fractional ones with the
    // decimals that write them.
    const int fd = res.summary.freq_decimals;
    // The cast drops any fraction, so it is used only when no decimals are needed. With fd = 1 a
    // frequency of 12.5 prints as "12.5"; either way the field is ten wide.
    auto count = [&](double v) {
        if (fd == 0) {
            out.print("%10ld", static_cast<long>(v));
        } else {
            out.print("%10.*f", fd, v);
        }
    };
    // Stops at the shortest of the data lines and the two frequency vectors. The cumulative,
    // proportion and percentile vectors are not tested, so they must be at least as long. Form Y
    // takes its proportions from sprop2 and Form X from sprop1, although Form Y is printed first.
    for (std::size_t i = 0; i < m && i < fy.freq.size() && i < fx.freq.size(); ++i) {
        out.field("\n%10d", static_cast<int>(i));
        count(fy.freq[i]);
        count(fy.cum_freq[i]);
        out.print("%10.4lf%10.4lf%10.2f", run.sprop2[i], fy.cum_prop[i], fy.percentile[i]);
        count(fx.freq[i]);
        count(fx.cum_freq[i]);
        out.print("%10.4lf%10.4lf%10.2f", run.sprop1[i], fx.cum_prop[i], fx.percentile[i]);
    }
}

namespace {

// Prints the fit table of one form. `fits` and `form` must describe the same form, since the beta
// moments and deviances come from one and the degrees of freedom and log-linear moments from the
// other.
void FitTable(const RunData& run, const FormFits& fits, const FormSummary& form, ReportWriter& out) {
    out.print("\n%10s%10s%10s%10s%10s%12s%4s%12s", "Method  ", "Mean  ", "SE  ", "sk  ", "ku  ",
              "Chi-Squared", "df", "Difference");
    out.print("\n   Beta4  ");
    // These moments are indexed 0 to 3, unlike a MomentRow, whose printed entries are 1 to 4.
    for (int j = 0; j < 4; ++j) out.print("%10.6f", fits.beta_fmoments[static_cast<std::size_t>(j)]);
    out.print("%12.3f%4d", fits.beta_lrchisq, static_cast<int>(form.beta_df));
    // Fills the Difference column, which the beta fit leaves empty, so that the parameters start
    // to the right of the table.
    out.print("%12s", " ");
    out.print("(alpha=%5.2f;", fits.beta_para[0]);
    out.print("beta=%5.2f;", fits.beta_para[1]);
    out.print("lower=%5.2f;", fits.beta_para[2]);
    out.print("upper=%5.2f)", fits.beta_para[3]);
    out.print("\nLog-linear");
    const int degreenum = run.degreenum;
    // Runs from the highest degree down to 1, with degree d stored at index d - 1.
    for (int d = degreenum; d >= 1; --d) {
        out.print("\n");
        const auto di = static_cast<std::size_t>(d - 1);
        const MomentRow& mo = At(form.loglin, di);
        out.print("   C=%2d   ", d);
        for (std::size_t j = 1; j <= 4; ++j) out.print("%10.6f", mo[j]);
        // Missing degrees of freedom print as 0 and missing moments as NaN, but the deviance is
        // read without a check and must be present for each degree.
        const int df = di < form.loglin_df.size() ? form.loglin_df[di] : 0;
        // The highest degree has no Difference entry. With degreenum = 4, the row C= 4 ends after
        // its degrees of freedom and the row C= 3 adds deviance_step[2].
        if (d == degreenum) {
            out.print("%12.3f%4d", fits.deviance[di], df);
        } else {
            out.print("%12.3f%4d%12.3f", fits.deviance[di], df, form.deviance_step[di]);
        }
    }
}

// The heading names degreenum columns and then Beta4, while the rows print every vector in `rows`.
// The caller must pass degreenum + 1 vectors in that order, each with mtot entries.
void DistributionSection(const RunData& run, const char* title, const Vec& sprop,
                         const std::vector<Vec>& rows, ReportWriter& out) {
    out.print("%s", title);
    out.print("\n%-10s%10s", "Score", "Raw");
    for (int d = 1; d <= run.degreenum; ++d) out.print("    C=%-4d", d);
    out.print("    Beta4 ");
    for (std::size_t i = 0; i < static_cast<std::size_t>(run.mtot); ++i) out.write(DistributionRow(sprop, rows, i));
}

}  // namespace

// Widths add up as in PostsmoothingRawRow: 21 characters, then ten per distribution. Seven
// decimals of a proportion such as 0.1234567 take nine characters, which leaves one blank between
// columns.
std::string DistributionRow(const Vec& observed, const std::vector<Vec>& rows, std::size_t i) {
    std::string line;
    line.reserve(21 + 10 * rows.size());
    AppendField(&line, "\n%-10d", static_cast<int>(i));
    AppendField(&line, "%10.7f", observed[i]);
    for (const Vec& row : rows) AppendField(&line, "%10.7f", row[i]);
    return line;
}

void WritePresmoothingSections(const RunData& run, const AnalysisResults& res, ReportWriter& out) {
    const std::size_t m = run.formx_points();  // rows of the conversions
    const int degreenum = run.degreenum;
    // With degreenum = 4 there are six columns: 0 unsmoothed, 1 to 4 for the degrees, 5 for Beta4.
    // A degree is thus its own column number.
    const std::size_t ncols = static_cast<std::size_t>(degreenum) + 2;  // 0 unsmoothed .. Beta4
    const ColumnSet& pre = res.pre;

    // Section 7: moments and fit statistics of both forms.
    out.print("\n\n Moments and Fit Statistics for Presmoothing.\nForm Y:");
    FitTable(run, res.fitsY, res.summary.y, out);
    out.print("\n\n Form X:");
    FitTable(run, res.fitsX, res.summary.x, out);

    // Section 8: raw-to-raw conversion.
    out.print("\n\nRaw-to-Raw Score Conversion for Presmoothing.\n");
    out.print("%10s", "X Score");
    for (int d = 1; d <= degreenum; ++d) out.print("    C=%-4d", d);
    out.print("    Beta4 ");
    for (std::size_t i = 0; i < m; ++i) {
        out.field("\n%5d     ", static_cast<int>(i));
        // Starts at column 1 to match the heading, which has no unsmoothed column.
        for (std::size_t k = 1; k < ncols; ++k) out.field("%10.5f", pre.raw[k][i]);
    }

    // Section 9: raw score moments, equated scores weighted by the smoothed
    // Form X distribution of their own column.
    const ColumnMoments& moments = res.summary.pre;
    RawMomentsHead(res, out, "\n\nRaw Score Moments for Presmoothing:", moments);
    for (std::size_t k = 1; k < ncols; ++k) {
        // The last column is not a degree, so it is tested first; otherwise Beta4 would be
        // labelled as degree degreenum + 1.
        if (k == ncols - 1) {
            out.print("\nBeta4 :   ");
        } else {
            out.print("\nC=%-4d:   ", static_cast<int>(k));
        }
        for (std::size_t j = 1; j <= 4; ++j) out.print("%9.4f%s", At(moments.raw, k)[j], Mark(moments.closest_raw, j, k));
    }

    // Section 10: unrounded raw-to-scale conversion.
    out.print("\n\nUnrounded Raw-to-Scale Score Conversion for Presmoothing.\n");
    out.print("%10s", "X Score");
    for (int d = 1; d <= degreenum; ++d) out.print("      C=%-2d", d);
    out.print("     Beta4");
    for (std::size_t i = 0; i < m; ++i) {
        out.field("\n%8d  ", static_cast<int>(i));
        for (std::size_t k = 1; k < ncols; ++k) out.field("%10.2f", pre.scale[k][i]);
    }

    // Section 11: rounded raw-to-scale conversion.
    out.print("\n\nRounded Raw-to-Scale Score Conversion for Presmoothing.\n");
    out.print("%-7s", "X Score");
    for (int d = 1; d <= degreenum; ++d) out.print("      C=%-2d", d);
    out.print("     Beta4");
    // Leaves out column 0 as the heading does, and puts the score on the left to fit the
    // seven-character "X Score".
    RoundedRows(run, out, pre, 1, ncols, true);

    // Section 12: scale score moments; Beta4 is not a candidate.
    ScaleMomentsFormY(res, out, "\n\nScale Score Moments for Presmoothing:");
    // Unlike the conversion tables, this one starts at column 0, so the label callback needs a
    // case for the unsmoothed column.
    ScaleMomentsColumns(out, moments, ncols, [&](std::size_t k) {
        if (k == 0) {
            out.print("\nUnsmoothed");
        } else if (k == ncols - 1) {
            out.print("\nBeta4 ");
        } else {
            out.print("\nC=%-4d", static_cast<int>(k));
        }
    });

    // Sections 13 and 14: smoothed distributions.
    DistributionSection(run, "\n\nSmoothed distribution Data for Form X:", run.sprop1, res.presmooth_x, out);
    DistributionSection(run, "\n\nSmoothed distribution Data for Form Y:", run.sprop2, res.presmooth_y, out);
}

void WritePairedSections(const RunData& run, const AnalysisResults& res, ReportWriter& out) {
    const std::size_t m = run.formx_points();  // rows of the conversions
    const std::size_t npairs = static_cast<std::size_t>(run.npairs());
    const ColumnSet& pairs = res.pairs;
    // Each heading is ten characters for degrees of one or two digits, which matches the fields
    // below. Pair p of the parameter lists is column p + 1 of the conversions, because column 0 is
    // unsmoothed.
    auto pair_head = [&]() {
        for (std::size_t p = 0; p < npairs; ++p) {
            out.print(" C=(%2d,%2d)", run.newpara[p], run.oldpara[p]);
        }
    };

    // Section 15: raw-to-raw conversion.
    out.print("\n\nRaw-to-Raw Score Conversion for Presmoothing.\n");
    out.print("%10s", "X Score");
    pair_head();
    for (std::size_t i = 0; i < m; ++i) {
        out.field("\n%5d     ", static_cast<int>(i));
        for (std::size_t p = 1; p <= npairs; ++p) out.field("%10.5f", pairs.raw[p][i]);
    }

    // Section 16: raw score moments, each pair weighted by the Form X fit of
    // its new-form degree.
    const ColumnMoments& moments = res.summary.pairs;
    RawMomentsHead(res, out, "\n\nRaw Score Moments for Presmoothing:", moments);
    for (std::size_t p = 1; p <= npairs; ++p) {
        // This label is nine characters, one less than in the other raw moments tables, so the
        // first value stands clear of it only through the wider "%10.4f".
        out.print("\nC=(%2d,%2d)", run.newpara[p - 1], run.oldpara[p - 1]);
        for (std::size_t j = 1; j <= 4; ++j) out.print("%10.4f%s", At(moments.raw, p)[j], Mark(moments.closest_raw, j, p));
    }

    // Section 17: unrounded raw-to-scale conversion.
    out.print("\n\nUnrounded Raw-to-Scale Score Conversion for Presmoothing.\n");
    out.print("%10s", "X Score");
    pair_head();
    for (std::size_t i = 0; i < m; ++i) {
        out.field("\n%8d  ", static_cast<int>(i));
        for (std::size_t p = 1; p <= npairs; ++p) out.field("%10.2f", pairs.scale[p][i]);
    }

    // Section 18: rounded raw-to-scale conversion.
    out.print("\n\nRounded Raw-to-Scale Score Conversion for Presmoothing.\n");
    out.print("%-7s", "X Score");
    pair_head();
    // The end is exclusive, so the last pair is included. Without pairs the range is empty and the
    // rows hold scores only.
    RoundedRows(run, out, pairs, 1, npairs + 1, true);

    // Section 19: scale score moments.
    ScaleMomentsFormY(res, out, "\n\nScale Score Moments for Presmoothing:");
    // There is no closing column such as linear or Beta4 here: after column 0 every column is a
    // pair.
    ScaleMomentsColumns(out, moments, npairs + 1, [&](std::size_t k) {
        if (k == 0) {
            out.print("\nUnsmoothed");
        } else {
            out.print("\nC=(%2d,%2d) ", run.newpara[k - 1], run.oldpara[k - 1]);
        }
    });
}

void WriteSmallSampleSection(const RunData& run, const AnalysisResults& res, ReportWriter& out) {
    const SmallSampleRun& small = res.small_sample;
    // Returns before any text is written, so a run without these methods gets no heading either.
    if (small.methods.empty()) return;
    const std::size_t m = run.formx_points();  // rows of the conversions
    // Each label carries its heading and, in `row`, the index of its column in the small-sample
    // set.
    const std::vector<ColumnLabel> cols = PhaseColumns(DescribeColumns(run, res), Phase::kSmallSample);
    const ColumnSet& set = small.columns;
    const std::size_t ncols = cols.size();
    auto heads = [&]() {
        out.print("%10s", "X Score");
        for (const ColumnLabel& c : cols) out.print("%10s", c.text_head.c_str());
    };
    // Pads the heading and its colon to ten characters and never shortens them. A four-letter
    // heading gets five blanks after the colon; a twelve-letter one stays whole at 13 characters
    // and pushes its values to the right.
    auto label = [&](std::size_t k) {
        std::string text = cols[k].text_head + ":";
        text.resize(std::max<std::size_t>(text.size(), 10), ' ');
        return text;
    };

    out.print("\n\nRaw-to-Raw and Raw-to-Scale Conversions for Small-Sample Methods.\n");
    out.print("Means: Form X %.5f, Form Y %.5f; end points (0, 0) and (%d, %d)", small.fit.mean_x, small.fit.mean_y,
              small.fit.max_x, small.fit.max_y);
    for (const SmallSampleMethod method : small.methods) {
        const bool symmetric = method == SmallSampleMethod::kCircleArcSymmetric;
        // Only the two circle-arc methods have an arc to describe; the others appear just in the
        // tables.
        if (method != SmallSampleMethod::kCircleArc && !symmetric) continue;
        const CircleArc& arc = symmetric ? small.fit.circle_arc_symmetric : small.fit.circle_arc;
        out.print("\n%s", symmetric ? "CircleSym: " : "CircleArc: ");
        // A straight line has no finite centre or radius, so a sentence replaces the numbers.
        if (arc.is_line) {
            out.print("the means lie on the end points' line: the arc is that line");
        } else {
            out.print("centre (%.5f, %.5f), radius %.5f, in the plane of x and %s", arc.centre_x, arc.centre_y,
                      arc.radius, symmetric ? "e" : "e - l");
        }
    }

    // Raw-to-raw conversion.
    out.print("\n\nRaw-to-Raw Score Conversion for Small-Sample Methods.\n");
    heads();
    for (std::size_t i = 0; i < m; ++i) {
        out.field("\n%10d", static_cast<int>(i));
        for (const ColumnLabel& c : cols) out.field("%10.5f", set.raw[c.row][i]);
    }

    // Raw score moments, every method weighted by the observed Form X
    // distribution.
    const ColumnMoments& moments = res.summary.small_sample;
    // RawMomentsHead is not used because it would add an "Unsmth:" row from row 0, which in this
    // phase belongs to a method.
    MomentsHead(out, "\n\nRaw Score Moments for Small-Sample Methods:");
    PlainMomentsRow(out, "Form Y:", res.summary.y.raw);
    PlainMomentsRow(out, "Form X:", res.summary.x.raw);
    out.print("\nForm X Equated to Form Y Scale");
    for (std::size_t k = 0; k < ncols; ++k) {
        out.print("\n%s", label(k).c_str());
        for (std::size_t j = 1; j <= 4; ++j) {
            // The value and its marker are both looked up by the label's `row`, so they stay
            // together whatever the order of the labels.
            out.print("%9.4f%s", At(moments.raw, cols[k].row)[j], Mark(moments.closest_raw, j, cols[k].row));
        }
    }

    // Unrounded raw-to-scale conversion.
    out.print("\n\nUnrounded Raw-to-Scale Score Conversion for Small-Sample Methods.\n");
    heads();
    for (std::size_t i = 0; i < m; ++i) {
        out.field("\n%8d  ", static_cast<int>(i));
        for (const ColumnLabel& c : cols) out.field("%10.2f", set.scale[c.row][i]);
    }

    // Rounded raw-to-scale conversion.
    out.print("\n\nRounded Raw-to-Scale Score Conversion for Small-Sample Methods.\n");
    heads();
    // This call and the scale score moments below go by position 0 to ncols - 1, not by `row`.
    // Headings and values agree only while label k has row k.
    RoundedRows(run, out, set, 0, ncols, false);

    // Scale score moments.
    ScaleMomentsFormY(res, out, "\n\nScale Score Moments for Small-Sample Methods:");
    ScaleMomentsColumns(out, moments, ncols, [&](std::size_t k) { out.print("\n%s", cols[k].text_head.c_str()); });
}

}  // namespace moldanix

namespace moldanix {

// Returns no status: a failed write is remembered by `out`, so the caller learns of it from
// close() or failed(). Closing is left to the caller, as the text may still be in the writer's
// buffer on return.
void WriteReport(const RunData& run, const AnalysisResults& res, const std::string& inputFile,
                 const std::string& outputFile, ReportWriter& out) {
    WriteHeader(run, inputFile, outputFile, out);
    WritePostsmoothingSections(run, res, out);
    WritePresmoothingSections(run, res, out);
    WritePairedSections(run, res, out);
    WriteSmallSampleSection(run, res, out);
}

}  // namespace moldanix
