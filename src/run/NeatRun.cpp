/*
 * Equates Form X to Form Y through common anchor items, from reading the two score tables to
 * finished columns, warnings and moments. SetupNeatRun turns the options into a NeatRunData and
 * reads the files; ComputeNeatRun then equates the observed tables, fits and equates each
 * log-linear model, and collects the results as columns in one vector of NeatRunResults.
 * Postsmoothed columns come later, since they need standard errors as weights:
 * AddNeatSplineColumns inserts them, after which NeatSplineMoments fills in their moments. A
 * method that cannot be given keeps its place with a status and NaN numbers, while refused
 * arguments and lack of memory are thrown.
 */
#include "run/NeatRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "equating/equate.h"
#include "equating/scale.h"
#include "postsmoothing/EquateSpline2.h"
#include "postsmoothing/eqsmooth.h"
#include "scoredata/RawScaleTable.h"

namespace moldanix {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The smallest standard error a spline weight takes: an equivalent that no
// replication moved is fitted (almost) exactly rather than divided by 0.
constexpr double kMinSplineSE = 1e-6;

struct MethodNames {
    NeatMethod method;
    const char* name;   // machine-readable
    const char* line;   // the Methods line
    const char* title;  // the report
};

// Indexed by the enumerator's value in NeatMethodName and NeatMethodTitle, so the rows must follow
// the order of NeatMethod, and a new enumerator needs its row at the matching place.
constexpr MethodNames kNames[] = {
    {NeatMethod::kTucker, "tucker", "tucker", "Tucker"},
    {NeatMethod::kLevineObserved, "levine_observed", "levine-observed", "Levine observed score"},
    {NeatMethod::kLevineTrue, "levine_true", "levine-true", "Levine true score"},
    {NeatMethod::kBraunHolland, "braun_holland", "braun-holland", "Braun-Holland"},
    {NeatMethod::kChainedLinear, "chained_linear", "chained-linear", "Chained linear"},
    {NeatMethod::kFrequencyEstimation, "frequency_estimation", "frequency-estimation", "Frequency estimation"},
    {NeatMethod::kChainedEquipercentile, "chained_equipercentile", "chained-equipercentile",
     "Chained equipercentile"},
};

// The moments of `values` weighted by `weights` (NaN when a value with a
// positive weight is not finite, or the weights add up to 0).
ScoreMoments WeightedMoments(std::span<const double> values, std::span<const double> weights) {
    ScoreMoments m{kNaN, kNaN, kNaN, kNaN};
    double total = 0.0, sum = 0.0;
    const std::size_t n = std::min(values.size(), weights.size());
    for (std::size_t i = 0; i < n; ++i) {
        // A score nobody reached has no say, so a NaN equivalent there does not spoil the moments
        // of the others.
        if (weights[i] <= 0.0) continue;
        if (!std::isfinite(values[i])) return m;
        total += weights[i];
        sum += weights[i] * values[i];
    }
    // Written as a negation so that a NaN total is refused as well.
    if (!(total > 0.0)) return m;
    const double mean = sum / total;
    double m2 = 0.0, m3 = 0.0, m4 = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (weights[i] <= 0.0) continue;
        const double d = values[i] - mean;
        const double d2 = d * d;
        m2 += weights[i] * d2;
        m3 += weights[i] * d2 * d;
        m4 += weights[i] * d2 * d2;
    }
    // Dividing by the total weight gives the moments of the distribution itself, with no n - 1
    // correction. Values 0, 1, 2 with weights 1, 2, 1 have mean 1, m2 = 0.5, sd 0.7071 and
    // kurtosis 0.5 / 0.25 = 2.
    m2 /= total;
    m3 /= total;
    m4 /= total;
    m.mean = mean;
    m.sd = std::sqrt(m2);
    // All weight on one score makes m2 zero; skewness and kurtosis are then NaN instead of a
    // division by zero, while the mean and an sd of 0 stand.
    m.skewness = m2 > 0.0 ? m3 / (m2 * m.sd) : kNaN;
    m.kurtosis = m2 > 0.0 ? m4 / (m2 * m2) : kNaN;
    return m;
}

// The form marginal of a table (counts by form score).
std::vector<double> FormMarginal(int k_form, int k_anchor, std::span<const double> counts) {
    std::vector<double> f(static_cast<std::size_t>(k_form) + 1, 0.0);
    const std::size_t w = static_cast<std::size_t>(k_anchor) + 1;
    for (std::size_t s = 0; s < f.size(); ++s) {
        // Counts lie row by row, one row per form score: with an anchor maximum of 10 the width is
        // 11, and form score 3 with anchor score 2 is entry 35. The length is not checked, so
        // counts must hold (k_form + 1) * (k_anchor + 1) entries.
        for (std::size_t v = 0; v < w; ++v) f[s] += counts[s * w + v];
    }
    return f;
}

NeatInput InputOf(const NeatRunData& run, std::span<const double> x, std::span<const double> y) {
    NeatInput in;
    in.x_group = NeatTable{run.kx, run.kv, x};
    in.y_group = NeatTable{run.ky, run.kv, y};
    in.internal_anchor = run.internal_anchor;
    // The weight belongs to the group in the X place, which is why the inverse equatings, with the
    // groups exchanged, pass 1 minus it.
    in.w1 = run.weight;
    return in;
}

void Equate(const NeatInput& in, NeatResults* out) {
    // This status concerns the whole call. A single method that cannot be computed does not throw:
    // it carries its own status in the results and is reported from there.
    const NeatStatus st = NeatEquate(in, out);
    if (st == NeatStatus::kNoMemory) throw std::bad_alloc();
    if (st != NeatStatus::kOk) throw std::logic_error(std::string("common-item equating refused the run's tables: ") + Describe(st));
}

// The scale scores of a column's raw equivalents.
void ScaleColumn(const NeatRunData& run, NeatColumn* c) {
    const std::size_t n = c->raw.size();
    c->scale.assign(n, kNaN);
    c->rscale.assign(n, kNaN);
    // Both vectors keep their NaN when the method is not given or an equivalent is not finite; one
    // bad entry withholds the scale scores of the whole column, so the conversion gets finite
    // equivalents only.
    if (!c->given()) return;
    for (double r : c->raw) {
        if (!std::isfinite(r)) return;
    }
    if (EquatedScale(static_cast<int>(n), run.ky + 1, run.scaleprop, 0, c->raw, run.yscale, c->scale, c->rscale) !=
        EquateStatus::kOk) {
        throw std::logic_error("the scale conversion refused a common-item column");
    }
}

NeatColumn MethodColumn(const NeatRunData& run, const NeatMethodResult& r, int fit, const std::string& parameter) {
    NeatColumn c;
    c.method = r.method;
    c.fit = fit;
    c.name = NeatMethodName(r.method);
    c.parameter = parameter;
    c.status = r.status;
    c.raw = r.equivalents;
    if (!c.given()) std::fill(c.raw.begin(), c.raw.end(), kNaN);
    ScaleColumn(run, &c);
    return c;
}

// Percentile-rank limits of a distribution as the postsmoothing takes them:
// the first score whose percentile rank exceeds slim (n if none), and the
// number of top scores whose percentile rank is at least 1 - slim.
void Limits(std::span<const double> f, double slim, int* low, int* high) {
    double total = 0.0;
    for (double v : f) total += v;
    const int n = static_cast<int>(f.size());
    *low = n;
    *high = 0;
    double cum = 0.0;
    for (int i = 0; i < n; ++i) {
        // The rank of a score is the share below it plus half its own, so the input may be counts
        // or proportions. For 0.1, 0.2, 0.4, 0.2, 0.1 the ranks are 0.05, 0.2, 0.5, 0.8, 0.95; a
        // slim of 0.1 gives low = 1 and high = 1, the top score alone.
        const double p = (cum + f[static_cast<std::size_t>(i)] / 2.0) / total;
        cum += f[static_cast<std::size_t>(i)];
        if (*low == n && p > slim) *low = i;
        if (p >= 1.0 - slim) ++*high;
    }
}

// One postsmoothed column: the unsmoothed equivalents of method `m` both
// ways, smoothed with S = s.
NeatColumn SplineColumn(const NeatRunData& run, const NeatResults& obs, const NeatResults& inv, NeatMethod m,
                        std::size_t which, double s, const NeatSplineWeights& w) {
    NeatColumn c;
    c.method = m;
    c.spline = true;
    c.s = s;
    c.fit = -1;
    c.name = std::string(NeatMethodName(m)) + "_spline";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    c.parameter = buf;
    const NeatMethodResult& forward = obs.Of(m);
    const NeatMethodResult& back = inv.Of(m);
    c.status = forward.status != NeatMethodStatus::kOk ? forward.status : back.status;
    const std::size_t nx = static_cast<std::size_t>(run.kx) + 1, ny = static_cast<std::size_t>(run.ky) + 1;
    c.raw.assign(nx, kNaN);
    if (c.given()) {
        std::vector<double> sex(nx), sey(ny);
        // Position `which` is 0 for frequency estimation and 1 for chained equipercentile, the
        // order AddNeatSplineColumns uses and NeatInverseEquivalents returns. Sizes are tested
        // first, because the loops below index the weights up to nx and ny.
        bool usable = w.x_to_y[which].size() == nx && w.y_to_x[which].size() == ny;
        for (std::size_t i = 0; usable && i < nx; ++i) {
            // The loop ends at the first non-finite entry, so a standard error that could not be
            // had makes the column degenerate rather than passing NaN to the smoothing.
            usable = std::isfinite(w.x_to_y[which][i]) && std::isfinite(forward.equivalents[i]);
            sex[i] = std::max(w.x_to_y[which][i], kMinSplineSE);
        }
        for (std::size_t i = 0; usable && i < ny; ++i) {
            usable = std::isfinite(w.y_to_x[which][i]) && std::isfinite(back.equivalents[i]);
            sey[i] = std::max(w.y_to_x[which][i], kMinSplineSE);
        }
        if (!usable) {
            c.status = NeatMethodStatus::kDegenerate;
        } else {
            // The distributions the method equates from: the synthetic ones
            // for frequency estimation, each group's own for chained.
            const bool fe = m == NeatMethod::kFrequencyEstimation;
            const std::vector<double>& fx = fe ? obs.synthetic.f_s : obs.x_group.form;
            const std::vector<double>& gy = fe ? obs.synthetic.g_s : obs.y_group.form;
            int lowx = 0, highx = 0, lowy = 0, highy = 0;
            Limits(fx, run.smoothlimit, &lowx, &highx);
            Limits(gy, run.smoothlimit, &lowy, &highy);
            std::vector<double> xs(nx), ys(ny);
            for (std::size_t i = 0; i < nx; ++i) xs[i] = static_cast<double>(i);
            for (std::size_t i = 0; i < ny; ++i) ys[i] = static_cast<double>(i);
            // Takes the forward equivalents over X scores and the inverse ones over Y scores, each
            // with its standard errors and limits, and writes the smoothed equivalents into c.raw,
            // which already has nx entries.
            smooth(0, 0, run.kx, run.ky, xs, forward.equivalents, sex, ys, back.equivalents, sey, c.raw, s, lowx,
                   highx, lowy, highy);
        }
    }
    if (!c.given()) std::fill(c.raw.begin(), c.raw.end(), kNaN);
    ScaleColumn(run, &c);
    return c;
}

std::string ModelParameter(const BivariateLogLinTerms& t) {
    return "C=" + std::to_string(t.cx) + "," + std::to_string(t.cv) + "," + std::to_string(t.cxv);
}

// The fit statistics over the possible cells.
NeatFitSelection SelectionOf(const NeatRunData& run, const BivariateTable& table, const BivariateLogLinFit& fit) {
    NeatFitSelection sel;
    // A fit that merely did not converge passes this test and gets its statistics from the last
    // fitted counts; these three statuses do not.
    if (fit.status == BivariateFitStatus::kFailed || fit.status == BivariateFitStatus::kInvalidArguments ||
        fit.status == BivariateFitStatus::kNoMemory) {
        sel.fit_failed = true;
        return sel;
    }
    std::vector<double> obs, fitted;
    for (int s = 0; s <= table.k_form; ++s) {
        for (int v = 0; v <= table.k_anchor; ++v) {
            // With an internal anchor the anchor score is part of the form score, so some cells
            // cannot occur and must not count as observations. For a 36-point form with a 12-point
            // anchor, s = 30 and v = 5 would need 25 points from the other 24 and is skipped; v =
            // 6 stays.
            if (run.internal_anchor && (v > s || s - v > table.k_form - table.k_anchor)) continue;
            obs.push_back(table.At(s, v));
            fitted.push_back(fit.fitted[table.Index(s, v)]);
        }
    }
    const long n = std::max(1L, std::lround(table.Total()));
    sel.status = ComputeFitStatistics(obs, fitted, n, fit.parameters, sel.stats);
    if (sel.status == SelectionStatus::kNoMemory) throw std::bad_alloc();
    sel.available = sel.status == SelectionStatus::kOk;
    return sel;
}

std::string AnchorList(const std::vector<int>& v) {
    std::string s;
    // The separator depends on the place in the list: {3} gives "3", {3, 4} gives "3 and 4", {3,
    // 4, 7} gives "3, 4 and 7".
    for (std::size_t i = 0; i < v.size(); ++i) s += (i == 0 ? "" : i + 1 == v.size() ? " and " : ", ") + std::to_string(v[i]);
    return s;
}

void Warn(NeatRunResults* out, Diagnostics* diag, const std::string& file, std::string text) {
    // The copy for the results has to come first, as the text is moved into the diagnostics
    // afterwards. The results keep the warning even without diagnostics.
    out->warnings.push_back(text);
    if (diag != nullptr) diag->Warning(file, 0, std::move(text));
}

std::string Number(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// Form Y's raw-to-scale table against the scale: a Rawscale file without a
// Scale line (the scale 1 to 36 by 1), a table that decreases, and scale
// scores outside the scale's range (their rounded scores are held to it).
void CheckScaleTable(const NeatRunData& run, NeatRunResults* out, Diagnostics* diag) {
    const std::string& file = run.rawscale_given ? run.rawscale_file : std::string();
    const char* const table = run.rawscale_given ? "the Rawscale table's scale score " : "the raw score ";
    if (run.rawscale_given && !run.scale_given) {
        Warn(out, diag, "",
             "the control file has no Scale line: the scale from 1 to 36 by 1 is used for the Rawscale table "
             "(a line such as \"Scale 100 130 1\" sets it)");
    }
    const std::vector<double>& t = run.yscale;
    for (std::size_t y = 1; y < t.size(); ++y) {
        if (t[y] < t[y - 1]) {
            Warn(out, diag, file,
                 "the scale score " + Number(t[y]) + " of raw score " + std::to_string(y) + " is below the " +
                     Number(t[y - 1]) + " of raw score " + std::to_string(y - 1) +
                     ": a raw-to-scale table should not decrease as the raw score rises");
            break;
        }
    }
    for (std::size_t y = 0; y < t.size(); ++y) {
        if (t[y] < run.scaleprop[0] || t[y] > run.scaleprop[1]) {
            Warn(out, diag, file,
                 table + Number(t[y]) + (run.rawscale_given ? " of raw score " + std::to_string(y) : std::string()) +
                     " lies outside " + (run.scale_given ? "the Scale line's " : "the default scale's ") +
                     Number(run.scaleprop[0]) + " to " + Number(run.scaleprop[1]) +
                     ": the rounded scale scores are held to that range");
            break;
        }
    }
}

// The columns of the observed tables and of every fit, in report order
// (without the postsmoothed ones).
void BuildColumns(const NeatRunData& run, NeatRunResults* out) {
    // Cleared so that a repeated call does not append to the earlier columns. Splines already
    // inserted would be lost with it, so they go in after this.
    out->columns.clear();
    for (NeatMethod m : run.methods) out->columns.push_back(MethodColumn(run, out->observed.Of(m), -1, ""));
    for (std::size_t f = 0; f < out->fits.size(); ++f) {
        for (NeatMethod m : run.methods) {
            // Column order is model by model with the methods inside: two methods and three models
            // give 2 + 6 columns, and those of model f start at 2 + 2f.
            out->columns.push_back(MethodColumn(run, out->fits[f].results.Of(m), static_cast<int>(f), out->fits[f].parameter));
        }
    }
}

void FitAndEquate(const NeatRunData& run, std::span<const double> x, std::span<const double> y, NeatFitPair* p) {
    p->x_fit = FitBivariateLogLin(run.kx, run.kv, run.internal_anchor, x, p->terms);
    p->y_fit = FitBivariateLogLin(run.ky, run.kv, run.internal_anchor, y, p->terms);
    if (p->x_fit.status == BivariateFitStatus::kNoMemory || p->y_fit.status == BivariateFitStatus::kNoMemory) {
        throw std::bad_alloc();
    }
    p->converged = p->x_fit.fitted_ok() && p->y_fit.fitted_ok();
    // A fit that was refused, or broke down before its first counts, has
    // no fitted table to equate.
    const bool usable = p->x_fit.status != BivariateFitStatus::kInvalidArguments &&
                        p->y_fit.status != BivariateFitStatus::kInvalidArguments &&
                        p->x_fit.fitted.size() == x.size() && p->y_fit.fitted.size() == y.size();
    // A fit without convergence still counts as usable as long as it left a full table;
    // ComputeNeatRun warns about it, and p->converged records the stricter test.
    if (usable) {
        Equate(InputOf(run, p->x_fit.fitted, p->y_fit.fitted), &p->results);
    } else {
        // Nothing was fitted: every method is reported as not given.
        Equate(InputOf(run, x, y), &p->results);
        // The equating on the observed counts just above serves to give the results one entry per
        // method with vectors of the right length. Its numbers are then wiped, so that an observed
        // result cannot pass for a fitted one.
        for (NeatMethodResult& r : p->results.methods) {
            r.status = NeatMethodStatus::kDegenerate;
            std::fill(r.equivalents.begin(), r.equivalents.end(), kNaN);
        }
    }
}

}  // namespace

const char* NeatMethodName(NeatMethod method) { return kNames[static_cast<std::size_t>(method)].name; }
const char* NeatMethodTitle(NeatMethod method) { return kNames[static_cast<std::size_t>(method)].title; }

// Compares with the spelling of the Methods line, so "levine-true" is found and "levine_true" is
// not. On false *method is left as it was.
bool NeatMethodOfName(const std::string& name, NeatMethod* method) {
    for (const MethodNames& n : kNames) {
        if (name == n.line) {
            *method = n.method;
            return true;
        }
    }
    return false;
}

// The steps depend on one another: the two refusals come before *run is touched, the default
// weight needs the totals of both tables, and the scale table needs ky. A file error returns at
// once and leaves *run partly filled, so it is usable only after the empty Outcome of the last
// line.
Outcome SetupNeatRun(const SimOptions& options, const std::string& control_file, NeatRunData* run,
                     Diagnostics* diag, InputSource& source) {
    const NeatOptions& n = options.neat;
    if (options.kernel.on()) {
        if (diag != nullptr) {
            diag->Error("", 0, "--kernel is not available in a common-item run (the Xgroup line of " + n.xgroup.file +
                                   ":" + std::to_string(n.xgroup.line) +
                                   "): kernel equating is for random groups only; run without --kernel");
        }
        return Outcome::Of(OutcomeId::kKernelNotCommonItem);
    }
    if (options.lines.postsmoothing != 0 && options.nrep == 0) {
        if (diag != nullptr) {
            diag->Error(options.lines.Where(options.lines.postsmoothing_file), options.lines.postsmoothing,
                        "postsmoothing in a common-item run weights its splines by the bootstrap standard errors of "
                        "the unsmoothed equivalents, so it needs --bootstrap N (such as --bootstrap 500); or remove "
                        "the Postsmoothing line");
        }
        return Outcome::Of(OutcomeId::kPostsmoothingNeedsBootstrap);
    }
    *run = NeatRunData{};
    run->control_file = control_file;
    run->x_file = n.x_file;
    run->y_file = n.y_file;
    run->kx = n.kx;
    run->ky = n.ky;
    run->kv = n.kv_x;
    run->x_line = {n.xgroup.file, n.xgroup.line};
    run->y_line = {n.ygroup.file, n.ygroup.line};
    run->internal_anchor = n.internal_anchor;
    run->anchor_line = {n.anchor.file, n.anchor.line};
    for (const auto& [file, k, table] : {std::tuple{&run->x_file, run->kx, &run->x_table},
                                         std::tuple{&run->y_file, run->ky, &run->y_table}}) {
        switch (ReadBivariateTable(*file, k, run->kv, run->internal_anchor, table, diag, source)) {
            case BivariateReadStatus::kOk: break;
            case BivariateReadStatus::kCannotOpen: return Outcome::Of(OutcomeId::kCannotOpenGroupFile, {*file});
            case BivariateReadStatus::kNoMemory: throw std::bad_alloc();
            case BivariateReadStatus::kInvalid:
            case BivariateReadStatus::kInvalidArguments: return Outcome::Of(OutcomeId::kInvalidGroupFile, {*file});
        }
    }
    run->weight_given = n.weight_line.given();
    run->weight = run->weight_given ? n.weight : NeatDefaultWeight(run->x_table.Total(), run->y_table.Total());
    run->weight_line = {n.weight_line.file, n.weight_line.line};
    if (options.methods.empty()) {
        run->methods.assign(kAllNeatMethods.begin(), kAllNeatMethods.end());
    } else {
        // Walking the full list on the outside puts the methods in the order of kAllNeatMethods,
        // whatever the order in the Methods line. A name that matches nothing is passed over here.
        for (NeatMethod m : kAllNeatMethods) {
            for (const std::string& name : options.methods) {
                NeatMethod got{};
                if (NeatMethodOfName(name, &got) && got == m) run->methods.push_back(m);
            }
        }
    }
    for (const std::array<int, 3>& m : n.models) run->models.push_back({m[0], m[1], m[2]});
    run->bivariate_line = {n.bivariate.file, n.bivariate.line};
    if (options.lines.postsmoothing != 0) run->smooth_para = options.smoothpara;
    run->smoothlimit = options.smoothlimit + kLimitOffset;
    run->rawscale_given = !n.rawscale_file.empty();
    run->rawscale_file = n.rawscale_file;
    run->rawscale_line = {n.rawscale.file, n.rawscale.line};
    if (run->rawscale_given) {
        switch (ReadRawScaleTable(n.rawscale_file, run->ky, &run->yscale, diag, source)) {
            case RawScaleReadStatus::kOk: break;
            case RawScaleReadStatus::kCannotOpen: return Outcome::Of(OutcomeId::kCannotOpenRawscale, {n.rawscale_file});
            case RawScaleReadStatus::kInvalid: return Outcome::Of(OutcomeId::kInvalidRawscale, {n.rawscale_file});
        }
    } else {
        // Without a Rawscale file each raw score is its own scale score, so the later steps need
        // no special case.
        run->yscale.resize(static_cast<std::size_t>(run->ky) + 1);
        for (std::size_t y = 0; y < run->yscale.size(); ++y) run->yscale[y] = static_cast<double>(y);
    }
    run->scale_given = options.scalegiven;
    if (options.scalegiven || run->rawscale_given) {
        run->scaleprop = options.scaleprop;
    } else {
        // For a Form Y of 40 points this is the range 0 to 40 by 1, matching the identity table
        // above. A Rawscale table takes the scale of the options instead, given or default.
        run->scaleprop = {0.0, static_cast<double>(run->ky), 1.0};
    }
    run->nrep = options.nrep;
    run->seed = options.seed;
    run->threads = options.threads;
    run->outputs = options.outputs;
    return {};
}

std::array<std::vector<double>, 2> NeatInverseEquivalents(const NeatRunData& run, std::span<const double> x_counts,
                                                          std::span<const double> y_counts) {
    // Equates Form Y to Form X by exchanging the groups. The weight is complemented along with
    // them: a Form X group weight of 0.3 becomes 0.7 for the Y group now in the X place, and the
    // synthetic population stays the same.
    NeatInput in;
    in.x_group = NeatTable{run.ky, run.kv, y_counts};
    in.y_group = NeatTable{run.kx, run.kv, x_counts};
    in.internal_anchor = run.internal_anchor;
    in.w1 = 1.0 - run.weight;
    NeatResults r;
    Equate(in, &r);
    std::array<std::vector<double>, 2> out;
    for (std::size_t k = 0; k < 2; ++k) {
        // Entry 0 is frequency estimation and entry 1 chained equipercentile; a method that was
        // not given becomes NaN, which a caller can tell from a real equivalent.
        const NeatMethodResult& m = r.Of(k == 0 ? NeatMethod::kFrequencyEstimation : NeatMethod::kChainedEquipercentile);
        out[k] = m.equivalents;
        if (m.status != NeatMethodStatus::kOk) std::fill(out[k].begin(), out[k].end(), kNaN);
    }
    return out;
}

void ComputeNeatColumns(const NeatRunData& run, std::span<const double> x_counts, std::span<const double> y_counts,
                        const NeatSplineWeights* weights, NeatRunResults* out) {
    // The counts are kept with the results because AddNeatSplineColumns needs them later for the
    // inverse equating.
    out->observed_x_counts.assign(x_counts.begin(), x_counts.end());
    out->observed_y_counts.assign(y_counts.begin(), y_counts.end());
    Equate(InputOf(run, out->observed_x_counts, out->observed_y_counts), &out->observed);
    out->fits.resize(run.models.size());
    for (std::size_t f = 0; f < run.models.size(); ++f) {
        NeatFitPair& p = out->fits[f];
        p.terms = run.models[f];
        p.parameter = ModelParameter(p.terms);
        FitAndEquate(run, x_counts, y_counts, &p);
    }
    BuildColumns(run, out);
    if (weights != nullptr) AddNeatSplineColumns(run, *weights, out);
}

void AddNeatSplineColumns(const NeatRunData& run, const NeatSplineWeights& weights, NeatRunResults* out) {
    // Needs out->observed, the observed counts and the columns in place, so ComputeNeatColumns
    // must have run.
    if (run.smooth_para.empty()) return;
    std::vector<NeatColumn> splines;
    NeatResults inv;
    bool have_inverse = false;
    for (std::size_t which = 0; which < 2; ++which) {
        const NeatMethod m = which == 0 ? NeatMethod::kFrequencyEstimation : NeatMethod::kChainedEquipercentile;
        if (std::find(run.methods.begin(), run.methods.end(), m) == run.methods.end()) continue;
        // The inverse equating covers both methods at once, so it is done at the first one that
        // needs it and reused.
        if (!have_inverse) {
            NeatInput in;
            in.x_group = NeatTable{run.ky, run.kv, out->observed_y_counts};
            in.y_group = NeatTable{run.kx, run.kv, out->observed_x_counts};
            in.internal_anchor = run.internal_anchor;
            in.w1 = 1.0 - run.weight;
            Equate(in, &inv);
            have_inverse = true;
        }
        for (double s : run.smooth_para) splines.push_back(SplineColumn(run, out->observed, inv, m, which, s, weights));
    }
    // After the observed tables' columns.
    std::size_t at = 0;
    while (at < out->columns.size() && out->columns[at].fit < 0 && !out->columns[at].spline) ++at;
    // `at` stops after the unsmoothed observed columns. With both equipercentile methods, one
    // model and two S values, the columns go from 2 + 2 to 2 + 4 + 2. The model columns shift, but
    // they refer to out->fits by index and not by place, so nothing has to be renumbered.
    out->columns.insert(out->columns.begin() + static_cast<std::ptrdiff_t>(at), splines.begin(), splines.end());
}

namespace {

// A correlation as the report prints it.
std::string Correlation(double r) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", r);
    return buf;
}

}  // namespace

void ComputeNeatRun(const NeatRunData& run, NeatRunResults* out, Diagnostics* diag) {
    *out = NeatRunResults{};
    ComputeNeatColumns(run, run.x_table.counts, run.y_table.counts, nullptr, out);
    CheckScaleTable(run, out, diag);

    // A group whose form or anchor scores are all one score: the methods
    // that need them to vary are not given, and the warning says why.
    for (const auto& [g, file, group, form] :
         {std::tuple{&out->observed.x_group, &run.x_file, "new-form", "Form X"},
          std::tuple{&out->observed.y_group, &run.y_file, "old-form", "Form Y"}}) {
        for (const auto& [p, anchor] : {std::pair{&g->form, false}, std::pair{&g->anchor, true}}) {
            const auto at = std::find_if(p->begin(), p->end(), [](double q) { return q > 0.0; });
            // Skips an empty distribution and one with a second score above 0. For proportions 0,
            // 0, 1, 0 the first hit is place 2 with nothing after it, and the warning names score
            // 2. The end test has to come first, or at + 1 would step past the end.
            if (at == p->end() || std::any_of(at + 1, p->end(), [](double q) { return q > 0.0; })) continue;
            Warn(out, diag, *file,
                 std::string("every examinee of the ") + group + " group has " + (anchor ? "anchor" : form) +
                     " score " + std::to_string(at - p->begin()) +
                     (anchor ? ": the anchor does not vary there, so the anchor-based linear methods are not given"
                             : ": the form's scores do not vary, so no method can equate it and none is given") +
                     " (is the table the right one, with the scores in the right columns?)");
        }
    }

    // An anchor that does not rise with the form score measures something
    // else (or the columns are swapped): the methods run, and say so.
    for (const auto& [g, file, group, form] :
         {std::tuple{&out->observed.x_group, &run.x_file, "new-form", "Form X"},
          std::tuple{&out->observed.y_group, &run.y_file, "old-form", "Form Y"}}) {
        // An undefined correlation is NaN, fails `<= 0.0` and is skipped; so is a group whose form
        // or anchor does not vary, which has had its own warning above.
        if (!(g->correlation <= 0.0) || !(g->form_moments.sd > 0.0) || !(g->anchor_moments.sd > 0.0)) continue;
        Warn(out, diag, *file,
             std::string("in the ") + group + " group the " + form + " and anchor scores do not correlate " +
                 "positively (r = " + Correlation(g->correlation) +
                 "): every method assumes the anchor measures what the forms do, and the Levine gammas are "
                 "then negative or undefined (is the table the right one, with the form score first and the "
                 "anchor score second?)");
    }

    const NeatSynthetic& syn = out->observed.synthetic;
    for (const auto& [undefined, file, group, other, form] :
         {std::tuple{&syn.undefined_x, &run.x_file, "new-form", "old-form", "Form X"},
          std::tuple{&syn.undefined_y, &run.y_file, "old-form", "new-form", "Form Y"}}) {
        if (undefined->empty()) continue;
        Warn(out, diag, *file,
             std::string("the ") + group + " group has no examinee at anchor score" +
                 (undefined->size() > 1 ? "s " : " ") + AnchorList(*undefined) + ", which the " + other +
                 " group has: the conditional distribution of " + form + " there is undefined, so "
                 "frequency estimation and Braun-Holland on the observed tables are not given (their presmoothed "
                 "results are)");
    }
    for (NeatFitPair& p : out->fits) {
        for (const auto& [fit, file, group] : {std::tuple{&p.x_fit, &run.x_file, "new-form"},
                                               std::tuple{&p.y_fit, &run.y_file, "old-form"}}) {
            if (fit->fitted_ok()) continue;
            // The same size test as in FitAndEquate, so that the warning matches what was equated:
            // a 40-point form with a 10-point anchor needs 41 * 11 = 451 fitted counts.
            const bool has_counts = fit->status != BivariateFitStatus::kInvalidArguments &&
                                    fit->fitted.size() == static_cast<std::size_t>(fit->k_form + 1) *
                                                              static_cast<std::size_t>(run.kv + 1);
            std::string why;
            if (fit->status == BivariateFitStatus::kNotConverged) {
                why = "did not converge in " + std::to_string(kBivariateMaxSteps) + " steps; its last fit is used";
            } else if (fit->status == BivariateFitStatus::kInvalidArguments) {
                why = "cannot be fitted: the model has more terms than the table's possible cells can tell apart "
                      "(lower CX, CV or CXV); no method is given on it";
            } else {
                why = std::string(Describe(fit->status)) +
                      (has_counts ? "; its methods are those of its last fit" : "; no method is given on it");
            }
            Warn(out, diag, *file, std::string("the bivariate fit ") + p.parameter + " of the " + group + " group " + why);
        }
        if (run.outputs.select) {
            p.x_selection = SelectionOf(run, run.x_table, p.x_fit);
            p.y_selection = SelectionOf(run, run.y_table, p.y_fit);
        }
    }
    for (const NeatMethodResult& r : out->observed.methods) {
        if (r.status != NeatMethodStatus::kDegenerate) continue;
        if (std::find(run.methods.begin(), run.methods.end(), r.method) == run.methods.end()) continue;
        Warn(out, diag, run.x_file,
             std::string(NeatMethodTitle(r.method)) + " could not be computed on the observed tables (" +
                 Describe(r.status) + "); its cells are printed as \".\"");
    }
    const std::vector<double> f1 = FormMarginal(run.kx, run.kv, run.x_table.counts);
    for (NeatColumn& c : out->columns) {
        const std::vector<double>* fitted =
            c.fit < 0 ? nullptr : &out->fits[static_cast<std::size_t>(c.fit)].x_fit.fitted;
        // Raw equivalents of a model's column are weighted by the marginal of that model's X fit,
        // since that is the distribution they were equated from. Without a full fitted table the
        // observed marginal stands in; the equivalents are NaN in that case, and so are the
        // moments.
        const std::vector<double> fx =
            fitted == nullptr || fitted->size() != run.x_table.counts.size() ? f1
                                                                              : FormMarginal(run.kx, run.kv, *fitted);
        c.moments.raw = WeightedMoments(c.raw, fx);
        // Scale scores take the observed marginal whatever the fit, so the columns stay comparable
        // with one another.
        c.moments.scale = WeightedMoments(c.scale, f1);
        c.moments.rscale = WeightedMoments(c.rscale, f1);
    }
    const std::vector<double> g2 = FormMarginal(run.ky, run.kv, run.y_table.counts);
    std::vector<double> rounded(run.yscale.size());
    for (std::size_t y = 0; y < rounded.size(); ++y) {
        rounded[y] = RoundToScale(run.yscale[y], run.scaleprop[0], run.scaleprop[1], run.scaleprop[2]);
    }
    out->y_scale = WeightedMoments(run.yscale, g2);
    out->y_rscale = WeightedMoments(rounded, g2);
    out->scale_decimals = ScaleDecimals(run.scaleprop[0], run.scaleprop[1], run.scaleprop[2]);
}

// The moments of the postsmoothed columns once they are put in.
void NeatSplineMoments(const NeatRunData& run, NeatRunResults* out) {
    const std::vector<double> f1 = FormMarginal(run.kx, run.kv, run.x_table.counts);
    for (NeatColumn& c : out->columns) {
        // The other columns keep the moments ComputeNeatRun gave them. Splines smooth the observed
        // equivalents, so the observed marginal weights their raw scores too.
        if (!c.spline) continue;
        c.moments.raw = WeightedMoments(c.raw, f1);
        c.moments.scale = WeightedMoments(c.scale, f1);
        c.moments.rscale = WeightedMoments(c.rscale, f1);
    }
}

}  // namespace moldanix
