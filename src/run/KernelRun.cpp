/*
 * Equates Form X to Form Y by a kernel, first on the unsmoothed proportions and then once per
 * degree pair, and turns the equivalents into columns for the writers. ComputeKernel walks a list
 * of degree pairs; each entry's KernelEquate result is NaN-filled on failure, compared with its
 * linear counterpart and copied into a raw column. The same index k therefore names an equating
 * and its raw, scale and rounded columns. The scale conversion runs last, because it needs the
 * finished raw columns.
 */
#include "run/KernelRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "equating/scale.h"

namespace moldanix {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every number of a result the method did not deliver, with the sizes of a
// delivered one.
void FillNaN(std::size_t n1, std::size_t n2, KernelResult* r) {
    r->h_x = r->h_y = r->h_x_linear = r->h_y_linear = kNaN;
    for (std::vector<double>* v : {&r->equivalent, &r->see, &r->linear_equivalent, &r->see_linear, &r->seed,
                                   &r->prob_x}) {
        v->assign(n1, kNaN);
    }
    r->prob_y.assign(n2, kNaN);
    r->pre.fill(kNaN);
}

// Reading past the end gives NaN, so a caller may ask for more score points than the result holds.
double ValueAt(const std::vector<double>& v, std::size_t i) { return i < v.size() ? v[i] : kNaN; }

}  // namespace

std::vector<bool> DiffersFromLinear(const KernelResult& r, std::size_t n) {
    std::vector<bool> differs(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        // With an equivalent of 20.5, a linear one of 20.1 and a SEED of 0.15 the gap 0.4 exceeds
        // 0.3 and the score is marked; a SEED of 0.25 leaves it unmarked. A comparison with NaN is
        // false, so missing numbers need no test of their own.
        differs[i] = std::fabs(ValueAt(r.equivalent, i) - ValueAt(r.linear_equivalent, i)) > 2.0 * ValueAt(r.seed, i);
    }
    return differs;
}

void ComputeKernel(const RunData& run, KernelResults* out, Diagnostics* diag, std::FILE* progress) {
    *out = KernelResults{};
    out->choice = run.kernel;
    if (!run.kernel.on()) return;

    const auto m = static_cast<std::size_t>(std::max<long>(run.mtot, 0));
    // Negative counts are clamped before the cast, which would otherwise turn them into huge
    // sizes. Capping by the proportions and by m keeps the spans inside their vectors and lets n1
    // equivalents fit a column of m entries.
    const std::size_t n1 = std::min({static_cast<std::size_t>(std::max(run.ncat1, 0)), run.sprop1.size(), m});
    const std::size_t n2 = std::min({static_cast<std::size_t>(std::max(run.ncat2, 0)), run.sprop2.size(), m});
    const std::span<const double> px(run.sprop1.data(), n1);
    const std::span<const double> py(run.sprop2.data(), n2);
    const KernelOptions options{run.kernel.method, run.kernel.penalty};

    // The {0, 0} entry comes first, so k == 0 means no presmoothing and pair p of the run lands at
    // k = p + 1.
    std::vector<std::pair<int, int>> degrees = {{0, 0}};
    for (int p = 0; p < run.npairs(); ++p) {
        degrees.emplace_back(run.newpara[static_cast<std::size_t>(p)], run.oldpara[static_cast<std::size_t>(p)]);
    }
    ColumnSet& cols = out->columns;
    for (std::size_t k = 0; k < degrees.size(); ++k) {
        KernelEquating e;
        e.degree_x = degrees[k].first;
        e.degree_y = degrees[k].second;
        e.presmoothing =
            k == 0 ? "none" : std::to_string(e.degree_x) + "," + std::to_string(e.degree_y);
        e.head = k == 0 ? "No presmoothing" : "C=(" + e.presmoothing + ")";
        e.plot_label = k == 0 ? "No presmoothing" : "C=" + e.presmoothing;
        // Forms of thousands of score points take seconds: a progress line
        // in the bootstrap's style, redrawn at each percent.
        constexpr std::size_t kShownFrom = 2000;
        // No percentage reaches 101 while done stays within total, so the first call draws a line.
        std::size_t shown = 101;
        bool open = false;  // a progress line without its newline yet
        KernelProgress show;
        if (progress != nullptr && std::max(n1, n2) >= kShownFrom) {
            show = [&](std::size_t done, std::size_t total) {
                const std::size_t percent = done * 100 / std::max<std::size_t>(total, 1);
                if (percent == shown) return;
                shown = percent;
                std::fprintf(progress, "\rkernel equating (%s kernel, presmoothing %s): %zu of %zu scores",
                             KernelMethodName(run.kernel.method), e.presmoothing.c_str(), done, total);
                open = done != total;
                if (!open) std::fputc('\n', progress);
                std::fflush(progress);
            };
        }
        const KernelForm x{px, static_cast<double>(run.ssamp1), e.degree_x};
        const KernelForm y{py, static_cast<double>(run.ssamp2), e.degree_y};
        e.status = KernelEquate(x, y, options, e.result, show);
        if (open) {
            // An equating that stopped early: its warning starts a line.
            std::fputc('\n', progress);
            std::fflush(progress);
        }
        if (e.status == KernelStatus::kNoMemory) throw std::bad_alloc();
        if (e.status == KernelStatus::kOk && e.result.equivalent.size() != n1) {
            throw std::logic_error("KernelEquate returned equivalents of the wrong length");
        }
        if (e.status != KernelStatus::kOk) {
            // The vectors get their delivered sizes here, so the comparison and the copy below run
            // unchanged for a failed equating.
            FillNaN(n1, n2, &e.result);
            if (diag != nullptr) {
                diag->Warning("", 0,
                              std::string("kernel equating (") + KernelMethodName(run.kernel.method) +
                                  " kernel, presmoothing " + e.presmoothing + ") failed: " +
                                  Describe(e.status) + "; its numbers in the kernel files are NaN");
            }
        }
        e.differs = DiffersFromLinear(e.result, run.formx_points());
        // Columns have mtot entries; those from n1 on stay 0.
        std::vector<double> raw(m, 0.0);
        std::copy(e.result.equivalent.begin(), e.result.equivalent.end(), raw.begin());
        cols.raw.push_back(std::move(raw));
        out->equatings.push_back(std::move(e));
    }
    cols.scale.assign(cols.raw.size(), std::vector<double>(m, 0.0));
    cols.rscale.assign(cols.raw.size(), std::vector<double>(m, 0.0));
    for (std::size_t k = 0; k < cols.raw.size(); ++k) {
        if (EquatedScale(run.ncat1, run.ncat2, run.scaleprop, 0, cols.raw[k], run.oldscale, cols.scale[k],
                         cols.rscale[k]) != EquateStatus::kOk) {
            throw std::logic_error("EquatedScale refused the arguments of the run");
        }
    }
}

}  // namespace moldanix
