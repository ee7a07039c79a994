/*
 * Turns finished kernel equating results into two tables for CSV files, a fixed-width text report
 * and the data of a plot. Nothing is equated here: the functions read RunData and KernelResults,
 * share no state and can be called in any order. The outputs that go score by score take their
 * number of rows from one helper and read the result vectors through a bounds-checked accessor, so
 * a vector shorter than the score range shows missing values instead of being read past its end.
 */
#include "export/KernelFiles.h"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <tuple>

#include "export/Csv.h"
#include "report/Format.h"

namespace moldanix {

namespace {

// The value at score i, NaN past the end.
double At(const std::vector<double>& v, std::size_t i) { return i < v.size() ? v[i] : std::nan(""); }

// A count of zero or less means no scores. Cast directly, -1 would become a huge unsigned bound
// for the loops below. With ncat1 = 41 the scores are 0 to 40.
std::size_t FormXScores(const RunData& run) { return run.ncat1 > 0 ? static_cast<std::size_t>(run.ncat1) : 0; }

}  // namespace

// Records run through the scores of one presmoothing before the next begins, so 2 equatings with
// 41 scores give 82 records.
CsvTable KernelTable(const RunData& run, const KernelResults& kernel) {
    CsvTable t({TextHead("kernel"), TextHead("presmoothing"), NumberHead("x_score"), NumberHead("equivalent"),
             NumberHead("see"), NumberHead("linear_equivalent"), NumberHead("see_linear"), NumberHead("seed"),
             NumberHead("scale_unrounded"), NumberHead("scale_rounded")});
    using C = CsvCell;
    const std::string name = KernelMethodName(kernel.choice.method);
    const std::size_t n = FormXScores(run);
    // The index is needed because the scale scores are kept apart from the equatings, in
    // kernel.columns, at the same position k.
    for (std::size_t k = 0; k < kernel.equatings.size(); ++k) {
        const KernelEquating& e = kernel.equatings[k];
        const KernelResult& r = e.result;
        for (std::size_t i = 0; i < n; ++i) {
            // The cells follow the order of the heads above. A score past the end of a vector
            // gives NaN, but at(k) throws if the scale columns have no entry for this equating.
            t.AddRow({C::Text(name), C::Text(e.presmoothing), C::Whole(static_cast<long long>(i)),
                      C::Number(At(r.equivalent, i)), C::Number(At(r.see, i)), C::Number(At(r.linear_equivalent, i)),
                      C::Number(At(r.see_linear, i)), C::Number(At(r.seed, i)),
                      C::Number(At(kernel.columns.scale.at(k), i)), C::Number(At(kernel.columns.rscale.at(k), i))});
        }
    }
    return t;
}

CsvTable KernelSummaryTable(const KernelResults& kernel) {
    static const char* const kPre[] = {"pre_1", "pre_2", "pre_3", "pre_4", "pre_5",
                                       "pre_6", "pre_7", "pre_8", "pre_9", "pre_10"};
    // A record takes its cells from KernelResult::pre and its heads from kPre. Unequal lengths
    // would put records out of step with the header, so they stop the build.
    static_assert(std::size(kPre) == std::tuple_size_v<decltype(KernelResult::pre)>);
    CsvTable t({TextHead("kernel"), TextHead("presmoothing"), NumberHead("h_x"), NumberHead("h_y"),
             NumberHead("h_x_linear"), NumberHead("h_y_linear")});
    std::vector<CsvHead> pre;
    for (const char* p : kPre) pre.push_back(NumberHead(p));
    t.AddColumns(pre);
    using C = CsvCell;
    const std::string name = KernelMethodName(kernel.choice.method);
    for (const KernelEquating& e : kernel.equatings) {
        const KernelResult& r = e.result;
        std::vector<CsvCell> cells = {C::Text(name), C::Text(e.presmoothing)};
        for (double v : {r.h_x, r.h_y, r.h_x_linear, r.h_y_linear}) cells.push_back(C::Number(v));
        for (double v : r.pre) cells.push_back(C::Number(v));
        t.AddRow(cells);
    }
    return t;
}

// The heads are literal text padded to the widths of the numbers below them, so a width has to be
// changed in both places.
void WriteKernelText(const RunData& run, const KernelResults& kernel, ReportWriter& out) {
    const std::vector<KernelEquating>& eq = kernel.equatings;
    out.print("Kernel Equating of Form X to Form Y.\n");
    out.print("Kernel: %s\n", KernelMethodName(kernel.choice.method));
    out.print("Bandwidth penalty: %g\n", kernel.choice.penalty);
    out.print("Sample sizes: new=%ld, old=%ld\n\n", run.ssamp1, run.ssamp2);

    out.print("Bandwidths (linear kernel equating: Gaussian kernel, h = 1000 sd).\n");
    out.print("%12s%12s%12s%14s%14s\n", "Presmoothing", "h_X", "h_Y", "h_X linear", "h_Y linear");
    for (const KernelEquating& e : eq) {
        const KernelResult& r = e.result;
        out.print("%12s", e.presmoothing.c_str());
        // The widths 12, 12, 14 and 14 repeat those of the head line after its first column.
        out.write(FixedOrMissing(12, 6, r.h_x) + FixedOrMissing(12, 6, r.h_y) + FixedOrMissing(14, 6, r.h_x_linear) +
                  FixedOrMissing(14, 6, r.h_y_linear) + "\n");
    }

    out.print("\nKernel Equivalents with their Standard Errors (SEE) and the Standard Errors\n"
              "of their Differences from the Linear Kernel Equivalents (SEED).\n"
              "A * after an equivalent: it differs from the linear kernel equivalent by more than 2 SEED.\n");
    // Ten blanks cover the score column. Each presmoothing then takes 31 characters: 10 for the
    // equivalent, 1 for the marker and 10 each for SEE and SEED.
    out.print("          ");
    for (const KernelEquating& e : eq) {
        out.print("%31s", Format("Presmoothing %s", e.presmoothing.c_str()).c_str());
    }
    out.print("\n   X Score");
    for (std::size_t k = 0; k < eq.size(); ++k) out.print("%10s %10s%10s", "Equated", "SEE", "SEED");
    out.print("\n");
    const std::size_t n = FormXScores(run);
    for (std::size_t i = 0; i < n; ++i) {
        out.print("%10d", static_cast<int>(i));
        for (const KernelEquating& e : eq) {
            const KernelResult& r = e.result;
            // A score beyond the end of differs counts as not different. The blank printed in
            // place of the star keeps the columns aligned.
            const bool differs = i < e.differs.size() && e.differs[i];
            out.write(FixedOrMissing(10, 4, At(r.equivalent, i)));
            out.print("%c", differs ? '*' : ' ');
            out.write(FixedOrMissing(10, 4, At(r.see, i)) + FixedOrMissing(10, 4, At(r.seed, i)));
        }
        out.print("\n");
    }

    out.print("\nPercent Relative Errors (PRE) of the Moments of the Equated Form X Scores.\n");
    out.print("%10s", "Moment");
    for (const KernelEquating& e : eq) out.print("%12s", e.presmoothing.c_str());
    out.print("\n");
    // The bound is the length that the static_assert in KernelSummaryTable ties to pre. Index 0 is
    // printed as moment 1.
    for (std::size_t p = 0; p < 10; ++p) {
        out.print("%10d", static_cast<int>(p + 1));
        for (const KernelEquating& e : eq) out.write(FixedOrMissing(12, 6, e.result.pre[p]));
        out.print("\n");
    }
}

SvgPlot KernelPlot(const RunData& run, const KernelResults& kernel) {
    SvgPlot plot;
    const std::string name = KernelMethodName(kernel.choice.method);
    plot.title = Format("Kernel equating (%s kernel): equated score minus Form X raw score", name.c_str());
    plot.subtitle = "Band: equivalents without presmoothing plus and minus one SEE";
    plot.x_label = "Form X raw score";
    plot.y_label = "Equated score minus raw score";
    plot.zero_line = true;
    const std::size_t n = FormXScores(run);
    for (std::size_t i = 0; i < n; ++i) plot.x.push_back(static_cast<double>(i));
    for (std::size_t k = 0; k < kernel.equatings.size(); ++k) {
        const KernelEquating& e = kernel.equatings[k];
        const KernelResult& r = e.result;
        SvgSeries ser;
        ser.method = name;
        ser.parameter = e.presmoothing;
        ser.label = e.plot_label;
        // Only the first equating gets the band, and the subtitle calls it the one without
        // presmoothing, so the order of kernel.equatings matters here.
        if (k == 0) {
            ser.colour = "#000000";
            ser.width = 2.4;
            plot.band_label = e.plot_label + " \xc2\xb1 1 SEE";
            for (std::size_t i = 0; i < n; ++i) {
                // An equivalent of 21.3 at raw score 20 with an SEE of 0.4 gives d = 1.3 and a
                // band from 0.9 to 1.7.
                const double d = At(r.equivalent, i) - plot.x[i];
                plot.band_lo.push_back(d - At(r.see, i));
                plot.band_hi.push_back(d + At(r.see, i));
            }
        } else {
            ser.width = 1.6;
            // Styles are counted from the second equating, which gets style 0, because the first
            // has its fixed black line.
            ChooseSeriesStyle(static_cast<int>(k - 1), &ser.colour, &ser.dash);
        }
        for (std::size_t i = 0; i < n; ++i) ser.y.push_back(At(r.equivalent, i) - plot.x[i]);
        plot.series.push_back(std::move(ser));
    }
    return plot;
}

}  // namespace moldanix
