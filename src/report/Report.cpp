#include "report/Report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

#include "numeric/GetMoments.h"

namespace moldanix {

namespace {

using Vec = std::vector<double>;
using Moments = std::array<double, 5>;  // entries 1..4 used

Moments MomentsOf(int length, std::span<const double> score, std::span<const double> prop) {
    Moments m{};
    GetMoments(length, score, prop, 4, m);
    return m;
}

const char* Mark(const MomentMarks& marks, int j, int column) {
    return marks.winner[j] == column ? "*" : " ";
}

// "%7d" with the change marker: "***" when the rounded score differs from
// that of the next column of the group, else three blanks.
void RoundedCell(ReportWriter& out, const Vec& row, const Vec* next, std::size_t i) {
    out.int_field(7, row[i]);
    out.print("%s", (next && row[i] != (*next)[i]) ? "***" : "   ");
}

// "\n%-10s" label then "%9.4f " for moments 1..4.
void PlainMomentsRow(ReportWriter& out, const char* label, const Moments& m) {
    out.print("\n%-10s", label);
    for (int j = 1; j <= 4; ++j) out.print("%9.4f ", m[j]);
}

void MomentsHead(ReportWriter& out, const char* title) {
    out.print("%s", title);
    out.print("\n%-10s%10s%10s%10s%10s", "Test Form", "Mean", "SE", "sk", "ku");
}

// The head of a raw score moments section: Form Y, Form X and the unsmoothed
// equivalents; returns Form Y's moments (the target of the markers).
Moments RawMomentsHead(const RunData& run, ReportWriter& out, const char* title,
                       const Vec& unsmoothed) {
    MomentsHead(out, title);
    const Moments y = MomentsOf(run.ncat2, run.scores, run.sprop2);
    PlainMomentsRow(out, "Form Y:", y);
    PlainMomentsRow(out, "Form X:", MomentsOf(run.ncat1, run.scores, run.sprop1));
    out.print("\nForm X Equated to Form Y Scale");
    PlainMomentsRow(out, "Unsmth:", MomentsOf(run.ncat1, unsmoothed, run.sprop1));
    return y;
}

// The Form Y part of a scale score moments section; returns the unrounded
// Form Y moments (the target of the markers).
Moments ScaleMomentsFormY(const RunData& run, ReportWriter& out, const char* title) {
    out.print("%s", title);
    out.print("\n%-12s%10s%10s%10s%10s", "Test Form", "Mean", "SE", "sk", "ku");
    out.print("\n%s", "Form Y:");
    out.print("\n%12s", "unrounded");
    const Moments y = MomentsOf(run.ncat2, run.oldscale, run.sprop2);
    for (int j = 1; j <= 4; ++j) out.print("%10.4f", y[j]);
    out.print("\n%12s", "rounded");
    Vec roldscale(run.oldscale.size(), 0.0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(run.ncat2); ++i) {
        roldscale[i] = std::trunc(run.oldscale[i] + 0.5);
    }
    const Moments yr = MomentsOf(run.ncat2, roldscale, run.sprop2);
    for (int j = 1; j <= 4; ++j) out.print("%10.4f", yr[j]);
    out.print("\nForm x Equated to Form Y Scale for");
    return y;
}

// Scale score moments of columns 0..n-1 of `cols` under the observed Form X
// distribution, with markers over candidates [first, last) (as column
// indices); labels come from `label(k)`.
template <class Label>
void ScaleMomentsColumns(const RunData& run, ReportWriter& out, const ColumnSet& cols,
                         std::size_t ncols, std::size_t first, std::size_t last,
                         const Moments& target, Label label) {
    std::vector<Moments> un(ncols), ro(ncols);
    for (std::size_t k = 0; k < ncols; ++k) {
        un[k] = MomentsOf(run.ncat1, cols.scale[k], run.sprop1);
        ro[k] = MomentsOf(run.ncat1, cols.rscale[k], run.sprop1);
    }
    // The initial marked rows are those of column `first`, even when the
    // candidate range is empty; with no such column nothing is marked.
    const std::size_t stop = std::min(std::max(last, first + 1), ncols);
    std::vector<Moments> cu, cr;
    for (std::size_t k = first; k < stop; ++k) {
        cu.push_back(un[k]);
        cr.push_back(ro[k]);
    }
    const MomentMarks mu = MarkClosest(target.data(), cu);
    const MomentMarks mr = MarkClosest(target.data(), cr);
    for (std::size_t k = 0; k < ncols; ++k) {
        label(k);
        const int col = static_cast<int>(k) - static_cast<int>(first);
        out.print("\n%12s", "unrounded");
        for (int j = 1; j <= 4; ++j) out.print("%9.4f%s", un[k][j], Mark(mu, j, col));
        out.print("\n%12s", "rounded");
        for (int j = 1; j <= 4; ++j) out.print("%9.4f%s", ro[k][j], Mark(mr, j, col));
    }
}

// Rounded raw-to-scale rows: columns [first, end) of `cols`; the change
// marker compares within [first, group_end), the others get blanks.
void RoundedRows(const RunData& run, ReportWriter& out, const ColumnSet& cols,
                 std::size_t first, std::size_t group_end, std::size_t end, bool left_score) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(run.mtot); ++i) {
        if (left_score) {
            out.print("\n%-7d", static_cast<int>(i));
        } else {
            out.print("\n%10d", static_cast<int>(i));
        }
        for (std::size_t k = first; k < end; ++k) {
            const Vec* next = (k + 1 < group_end) ? &cols.rscale[k + 1] : nullptr;
            RoundedCell(out, cols.rscale[k], next, i);
        }
    }
}

}  // namespace

void WriteHeader(const RunData& run, const std::string& inputFile,
                 const std::string& outputFile, ReportWriter& out) {
    out.print("MOLDANIX 3.22 (September 20, 2005)\n\n");
    out.print("Input file:\t%s\n", inputFile.c_str());
    out.print("Output file:\t%s\n", outputFile.c_str());
    out.print("Columns read (new, old, scale):\t%hd\t%hd\t%hd\n", run.cols[0], run.cols[1],
              run.cols[2]);
    out.print("PostSmoothing limit: %5.3f\n", run.smoothlimit);
    out.print("PostSmoothing parameter:");
    for (double s : run.smooth_para) out.print("\t%5.2f", s);
    out.print("\nPreSmoothing parameter Pairs (new, old):");
    for (int p = 0; p < run.npairs(); ++p) {
        out.print("\n\t\t\t\t%d,%d", run.newpara[static_cast<std::size_t>(p)],
                  run.oldpara[static_cast<std::size_t>(p)]);
    }
    out.print("\n\nScale: min=%-.2lf, max=%-.2lf, inc=%-.2lf\n", run.scaleprop[0],
              run.scaleprop[1], run.scaleprop[2]);
    out.print("Sample sizes: new=%ld, old=%ld\n", static_cast<long>(std::trunc(run.psamp1)),
              static_cast<long>(std::trunc(run.psamp2)));
}

void WritePostsmoothingSections(const RunData& run, const AnalysisResults& res,
                                ReportWriter& out, GraphFiles& graphs) {
    const std::size_t m = static_cast<std::size_t>(run.mtot);
    const int smoothnum = run.smoothnum();
    const std::size_t ncols = static_cast<std::size_t>(smoothnum) + 2;
    const ColumnSet& post = res.post;

    // Section 1: raw-to-raw conversion, rows also to "graph_post.sas".
    out.print("\nRaw-to-Raw Score Conversion for Postsmoothing.\n");
    out.print("%10s%10s%10s", "X Score", "SE", "NoSmooth");
    for (double s : run.smooth_para) out.print("    S=%4.2f", s);
    out.print("%10s", "linear");
    for (std::size_t i = 0; i < m; ++i) {
        std::string line;
        AppendFormat(&line, "\n%10d", static_cast<int>(i));
        AppendFormat(&line, "%10.4f", res.seX[i]);
        for (std::size_t k = 0; k < ncols; ++k) AppendFormat(&line, "%10.3f", post.raw[k][i]);
        out.write(line);
        graphs.gpost.write(line);
    }
    graphs.post->CopyRest({&graphs.gpost});
    graphs.post->Close();
    graphs.Finish(graphs.gpost, "graph_post.sas");

    // Section 2: raw score moments.
    const Moments y = RawMomentsHead(run, out, "\n\nRaw Score Moments for Postsmoothing:", post.raw[0]);
    {
        std::vector<Moments> s_rows(static_cast<std::size_t>(smoothnum));
        for (int k = 1; k <= smoothnum; ++k) {
            s_rows[static_cast<std::size_t>(k - 1)] =
                MomentsOf(run.ncat1, post.raw[static_cast<std::size_t>(k)], run.sprop1);
        }
        const MomentMarks marks = MarkClosest(y.data(), s_rows);
        for (int k = 1; k <= smoothnum; ++k) {
            out.print("\nS=%-4.2f:   ", run.smooth_para[static_cast<std::size_t>(k - 1)]);
            for (int j = 1; j <= 4; ++j) {
                out.print("%9.4f%s", s_rows[static_cast<std::size_t>(k - 1)][j], Mark(marks, j, k - 1));
            }
        }
    }
    PlainMomentsRow(out, "Linear:", MomentsOf(run.ncat1, post.raw[ncols - 1], run.sprop1));

    // Section 3: unrounded raw-to-scale conversion.
    out.print("\n\nUnrounded Raw-to-Scale Score Conversion for Postsmoothing.\n");
    out.print("%10s%10s", "X Score", "NoSmooth");
    for (double s : run.smooth_para) out.print("    S=%4.2f", s);
    out.print("%10s", "Linear");
    for (std::size_t i = 0; i < m; ++i) {
        out.print("\n%8d  ", static_cast<int>(i));
        for (std::size_t k = 0; k < ncols; ++k) out.print("%10.2f", post.scale[k][i]);
    }

    // Section 4: rounded raw-to-scale conversion.
    out.print("\n\nRounded Raw-to-Scale Score Conversion for Postsmoothing.\n");
    out.print("%10s%10s", "X Score", "NoSmooth");
    for (double s : run.smooth_para) out.print("    S=%4.2f", s);
    out.print("%10s", "Linear");
    RoundedRows(run, out, post, 0, ncols - 1, ncols, false);

    // Section 5: scale score moments.
    const Moments ys = ScaleMomentsFormY(run, out, "\n\nScale Score Moments for Postsmoothing:");
    ScaleMomentsColumns(run, out, post, ncols, 1, ncols - 1, ys, [&](std::size_t k) {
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
    long cum_freq_y = 0, cum_freq_x = 0;
    double cum_dist_y = 0.0, cum_dist_x = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        const long freq_y = static_cast<long>(std::trunc(run.freq_pop2[i]));
        cum_freq_y += freq_y;
        cum_dist_y += run.sprop2[i];
        const long freq_x = static_cast<long>(std::trunc(run.freq_pop1[i]));
        cum_freq_x += freq_x;
        cum_dist_x += run.sprop1[i];
        out.print("\n%10d%10ld%10ld%10.4lf%10.4lf%10.2f", static_cast<int>(i), freq_y, cum_freq_y,
                  run.sprop2[i], cum_dist_y, 100 * (cum_dist_y - 0.5 * run.sprop2[i]));
        out.print("%10ld%10ld%10.4lf%10.4lf%10.2f", freq_x, cum_freq_x, run.sprop1[i], cum_dist_x,
                  100 * (cum_dist_x - 0.5 * run.sprop1[i]));
    }
}

namespace {

void FitTable(const RunData& run, const FormFits& fits, int ncat, ReportWriter& out) {
    out.print("\n%10s%10s%10s%10s%10s%12s%4s%12s", "Method  ", "Mean  ", "SE  ", "sk  ", "ku  ",
              "Chi-Squared", "df", "Difference");
    out.print("\n   Beta4  ");
    for (int j = 0; j < 4; ++j) out.print("%10.6f", fits.beta_fmoments[static_cast<std::size_t>(j)]);
    out.print("%12.3f%4d", fits.beta_lrchisq,
              static_cast<int>(fits.beta_num_items - fits.beta_momentsfit));
    out.print("%12s", " ");
    out.print("(alpha=%5.2f;", fits.beta_para[0]);
    out.print("beta=%5.2f;", fits.beta_para[1]);
    out.print("lower=%5.2f;", fits.beta_para[2]);
    out.print("upper=%5.2f)", fits.beta_para[3]);
    out.print("\nLog-linear");
    const int degreenum = run.degreenum;
    for (int d = degreenum; d >= 1; --d) {
        out.print("\n");
        const auto di = static_cast<std::size_t>(d - 1);
        const Moments mo = MomentsOf(ncat, run.scores, fits.loglin[di]);
        out.print("   C=%2d   ", d);
        for (int j = 1; j <= 4; ++j) out.print("%10.6f", mo[j]);
        const int df = static_cast<int>(run.mtot - 1 - d);
        if (d == degreenum) {
            out.print("%12.3f%4d", fits.deviance[di], df);
        } else {
            out.print("%12.3f%4d%12.3f", fits.deviance[di], df,
                      fits.deviance[di] - fits.deviance[di + 1]);
        }
    }
}

// Count line, list line of degrees, for the presmoothing graph programs.
void DegreeLines(const RunData& run, GraphTemplate& tpl, const std::vector<ReportWriter*>& outs) {
    tpl.CopyThroughPercentLine(outs);
    for (ReportWriter* w : outs) w->print("%d\n", run.degreenum);
    tpl.CopyThroughPercentLine(outs);
    for (ReportWriter* w : outs) {
        for (int d = 1; d <= run.degreenum; ++d) w->print("%d ", d);
        w->print("\n");
    }
    tpl.CopyThroughFifthL(outs);
}

void DistributionSection(const RunData& run, const char* title, std::span<const double> sprop,
                         const std::vector<Vec>& rows, ReportWriter& out, ReportWriter& graph) {
    out.print("%s", title);
    out.print("\n%-10s%10s", "Score", "Raw");
    for (int d = 1; d <= run.degreenum; ++d) out.print("    C=%-4d", d);
    out.print("    Beta4 ");
    for (std::size_t i = 0; i < static_cast<std::size_t>(run.mtot); ++i) {
        std::string line;
        AppendFormat(&line, "\n%-10d%10.7f", static_cast<int>(i), sprop[i]);
        for (const Vec& row : rows) AppendFormat(&line, "%10.7f", row[i]);
        out.write(line);
        graph.write(line);
    }
}

}  // namespace

void WritePresmoothingSections(const RunData& run, const AnalysisResults& res,
                               ReportWriter& out, GraphFiles& graphs) {
    const std::size_t m = static_cast<std::size_t>(run.mtot);
    const int degreenum = run.degreenum;
    const std::size_t ncols = static_cast<std::size_t>(degreenum) + 2;  // 0 unsmoothed .. Beta4
    const ColumnSet& pre = res.pre;

    // Section 7: moments and fit statistics of both forms.
    out.print("\n\n Moments and Fit Statistics for Presmoothing.\nForm Y:");
    FitTable(run, res.fitsY, run.ncat2, out);
    out.print("\n\n Form X:");
    FitTable(run, res.fitsX, run.ncat1, out);

    // Section 8: raw-to-raw conversion; "graph_pre_eq.sas" gets the
    // unsmoothed column and the standard errors as well.
    out.print("\n\nRaw-to-Raw Score Conversion for Presmoothing.\n");
    out.print("%10s", "X Score");
    for (int d = 1; d <= degreenum; ++d) out.print("    C=%-4d", d);
    out.print("    Beta4 ");
    DegreeLines(run, *graphs.pre_eq, {&graphs.pree});
    for (std::size_t i = 0; i < m; ++i) {
        out.print("\n%5d     ", static_cast<int>(i));
        for (std::size_t k = 1; k < ncols; ++k) out.print("%10.5f", pre.raw[k][i]);
        graphs.pree.print("\n%10d", static_cast<int>(i));
        graphs.pree.print("%10.4f", res.seX[i]);
        for (std::size_t k = 0; k < ncols; ++k) graphs.pree.print("%10.5f", pre.raw[k][i]);
    }
    graphs.pree.print("\n");
    graphs.pre_eq->CopyRest({&graphs.pree});
    graphs.pre_eq->Close();
    graphs.Finish(graphs.pree, "graph_pre_eq.sas");

    // Section 9: raw score moments, equated scores weighted by the smoothed
    // Form X distribution of their own column.
    const Moments y = RawMomentsHead(run, out, "\n\nRaw Score Moments for Presmoothing:", pre.raw[0]);
    {
        std::vector<Moments> rows(ncols - 1);
        for (std::size_t k = 1; k < ncols; ++k) {
            rows[k - 1] = MomentsOf(run.ncat1, pre.raw[k], res.presmooth_x[k - 1]);
        }
        const MomentMarks marks = MarkClosest(y.data(), rows);
        for (std::size_t k = 1; k < ncols; ++k) {
            if (k == ncols - 1) {
                out.print("\nBeta4 :   ");
            } else {
                out.print("\nC=%-4d:   ", static_cast<int>(k));
            }
            for (int j = 1; j <= 4; ++j) {
                out.print("%9.4f%s", rows[k - 1][j], Mark(marks, j, static_cast<int>(k - 1)));
            }
        }
    }

    // Section 10: unrounded raw-to-scale conversion.
    out.print("\n\nUnrounded Raw-to-Scale Score Conversion for Presmoothing.\n");
    out.print("%10s", "X Score");
    for (int d = 1; d <= degreenum; ++d) out.print("      C=%-2d", d);
    out.print("     Beta4");
    for (std::size_t i = 0; i < m; ++i) {
        out.print("\n%8d  ", static_cast<int>(i));
        for (std::size_t k = 1; k < ncols; ++k) out.print("%10.2f", pre.scale[k][i]);
    }

    // Section 11: rounded raw-to-scale conversion; the group is C=1..C=degreenum.
    out.print("\n\nRounded Raw-to-Scale Score Conversion for Presmoothing.\n");
    out.print("%-7s", "X Score");
    for (int d = 1; d <= degreenum; ++d) out.print("      C=%-2d", d);
    out.print("     Beta4");
    RoundedRows(run, out, pre, 1, ncols - 1, ncols, true);

    // Section 12: scale score moments; Beta4 is not a candidate.
    const Moments ys = ScaleMomentsFormY(run, out, "\n\nScale Score Moments for Presmoothing:");
    ScaleMomentsColumns(run, out, pre, ncols, 1, ncols - 1, ys, [&](std::size_t k) {
        if (k == 0) {
            out.print("\nUnsmoothed");
        } else if (k == ncols - 1) {
            out.print("\nBeta4 ");
        } else {
            out.print("\nC=%-4d", static_cast<int>(k));
        }
    });

    // Sections 13 and 14: smoothed distributions, rows also to the graph files.
    {
        std::vector<ReportWriter*> both = {&graphs.prex, &graphs.prey};
        DegreeLines(run, *graphs.pre, both);
    }
    DistributionSection(run, "\n\nSmoothed distribution Data for Form X:", run.sprop1,
                        res.presmooth_x, out, graphs.prex);
    DistributionSection(run, "\n\nSmoothed distribution Data for Form Y:", run.sprop2,
                        res.presmooth_y, out, graphs.prey);
    graphs.prex.print("\n");
    graphs.prey.print("\n");
    graphs.pre->CopyRest({&graphs.prex, &graphs.prey});
    graphs.pre->Close();
    graphs.Finish(graphs.prex, "graph_pre_x.sas");
    graphs.Finish(graphs.prey, "graph_pre_y.sas");
}

void WritePairedSections(const RunData& run, const AnalysisResults& res, ReportWriter& out) {
    const std::size_t m = static_cast<std::size_t>(run.mtot);
    const std::size_t npairs = static_cast<std::size_t>(run.npairs());
    const ColumnSet& pairs = res.pairs;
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
        out.print("\n%5d     ", static_cast<int>(i));
        for (std::size_t p = 1; p <= npairs; ++p) out.print("%10.5f", pairs.raw[p][i]);
    }

    // Section 16: raw score moments, each pair weighted by the Form X fit of
    // its new-form degree.
    const Moments y = RawMomentsHead(run, out, "\n\nRaw Score Moments for Presmoothing:", pairs.raw[0]);
    {
        std::vector<Moments> rows(npairs);
        for (std::size_t p = 1; p <= npairs; ++p) {
            const auto rx = static_cast<std::size_t>(run.newpara[p - 1] - 1);
            rows[p - 1] = MomentsOf(run.ncat1, pairs.raw[p], res.presmooth_x[rx]);
        }
        const MomentMarks marks = MarkClosest(y.data(), rows);
        for (std::size_t p = 1; p <= npairs; ++p) {
            out.print("\nC=(%2d,%2d)", run.newpara[p - 1], run.oldpara[p - 1]);
            for (int j = 1; j <= 4; ++j) {
                out.print("%10.4f%s", rows[p - 1][j], Mark(marks, j, static_cast<int>(p - 1)));
            }
        }
    }

    // Section 17: unrounded raw-to-scale conversion.
    out.print("\n\nUnrounded Raw-to-Scale Score Conversion for Presmoothing.\n");
    out.print("%10s", "X Score");
    pair_head();
    for (std::size_t i = 0; i < m; ++i) {
        out.print("\n%8d  ", static_cast<int>(i));
        for (std::size_t p = 1; p <= npairs; ++p) out.print("%10.2f", pairs.scale[p][i]);
    }

    // Section 18: rounded raw-to-scale conversion; the group is every pair.
    out.print("\n\nRounded Raw-to-Scale Score Conversion for Presmoothing.\n");
    out.print("%-7s", "X Score");
    pair_head();
    RoundedRows(run, out, pairs, 1, npairs + 1, npairs + 1, true);

    // Section 19: scale score moments.
    const Moments ys = ScaleMomentsFormY(run, out, "\n\nScale Score Moments for Presmoothing:");
    ScaleMomentsColumns(run, out, pairs, npairs + 1, 1, npairs + 1, ys, [&](std::size_t k) {
        if (k == 0) {
            out.print("\nUnsmoothed");
        } else {
            out.print("\nC=(%2d,%2d) ", run.newpara[k - 1], run.oldpara[k - 1]);
        }
    });
}

}  // namespace moldanix
