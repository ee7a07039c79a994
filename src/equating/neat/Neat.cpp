// The common-item nonequivalent groups methods.
#include "equating/neat/Neat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "equating/epequate.h"
#include "equating/equate.h"

namespace moldanix {

namespace {

// Marks a value that is not given, as opposed to a computed 0 or infinity.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Scores run from 0 to k, so a form with top score 40 has 41 entries.
std::size_t Size(int k) { return static_cast<std::size_t>(k) + 1; }

// A table is row-major, form score by anchor score, so its length must be the product of both
// sizes. The negated comparison refuses NaN counts as well as negative ones. A positive, finite
// total is what lets later code divide by the group size without a check.
bool TableFits(const NeatTable& t) {
    if (t.k_form < 1 || t.k_anchor < 1) return false;
    if (t.counts.size() != Size(t.k_form) * Size(t.k_anchor)) return false;
    double total = 0.0;
    for (double c : t.counts) {
        if (!(c >= 0.0) || !std::isfinite(c)) return false;
        total += c;
    }
    return total > 0.0 && std::isfinite(total);
}

// The moments both groups need, with the names of the definitions.
struct Moments {
    double mu_s, var_s;    // the form score (X in group 1, Y in group 2)
    double mu_v, var_v;    // the anchor
    double cov;            // sigma(S, V)
};

// The initialiser is positional, so its order has to follow the order of the fields in Moments.
Moments Of(const NeatGroupSummary& g) {
    return {g.form_moments.mean, g.form_moments.variance(), g.anchor_moments.mean,
            g.anchor_moments.variance(), g.covariance};
}

// Not given: no equivalents and no line, and a quantity that divided by 0
// is missing rather than infinite.
void Degenerate(NeatMethodResult& r, int kx) {
    r.status = NeatMethodStatus::kDegenerate;
    r.equivalents.assign(Size(kx), kNaN);
    r.slope = kNaN;
    r.intercept = kNaN;
    // Only non-finite quantities are blanked. Gammas and synthetic moments that could be computed
    // stay readable beside the kDegenerate status.
    for (double* q : {&r.gamma1, &r.gamma2, &r.mean_x_s, &r.var_x_s, &r.mean_y_s, &r.var_y_s}) {
        if (!std::isfinite(*q)) *q = kNaN;
    }
}

// Common last step of the linear methods: it stores the line and tabulates it at x = 0..kx. The
// values are not clipped, so they may fall outside the Form Y score range. A slope or intercept
// that is not finite turns the result into Degenerate, which is how callers may divide by a zero
// standard deviation without testing first.
void Linear(NeatMethodResult& r, int kx, double slope, double intercept) {
    r.slope = slope;
    r.intercept = intercept;
    r.equivalents.assign(Size(kx), kNaN);
    if (!std::isfinite(slope) || !std::isfinite(intercept)) {
        Degenerate(r, kx);
        return;
    }
    for (int x = 0; x <= kx; ++x) r.equivalents[static_cast<std::size_t>(x)] = intercept + slope * x;
}

// The anchor-based linear methods need an anchor that varies in both groups
// (else they divide by 0, or, for Levine true score and chained linear, give
// a flat line that equates nothing).
bool AnchorVaries(const Moments& g1, const Moments& g2) { return g1.var_v > 0.0 && g2.var_v > 0.0; }

// Tucker and Levine observed score: the synthetic moments from the gammas,
// then the linear equating of the synthetic X onto the synthetic Y.
void SyntheticLinear(NeatMethodResult& r, const Moments& g1, const Moments& g2, double w1,
                     double gamma1, double gamma2, int kx) {
    const double w2 = 1.0 - w1;
    const double dmu = g1.mu_v - g2.mu_v;
    const double dvar = g1.var_v - g2.var_v;
    r.gamma1 = gamma1;
    r.gamma2 = gamma2;
    // Each group's moments are shifted by the anchor difference times the other group's weight.
    // With w1 = 0.5, gamma1 = 2, dmu = 1, dvar = 0, a mean of 20 and a variance of 25, the
    // synthetic mean is 20 - 0.5 * 2 * 1 = 19 and the variance is 25 + 0.25 * 4 * 1 = 26. For Y
    // the signs of the dmu and dvar terms are reversed, because group 2 is moved towards group 1.
    r.mean_x_s = g1.mu_s - w2 * gamma1 * dmu;
    r.var_x_s = g1.var_s - w2 * gamma1 * gamma1 * dvar + w1 * w2 * gamma1 * gamma1 * dmu * dmu;
    r.mean_y_s = g2.mu_s + w1 * gamma2 * dmu;
    r.var_y_s = g2.var_s + w1 * gamma2 * gamma2 * dvar + w1 * w2 * gamma2 * gamma2 * dmu * dmu;
    // The moments are stored before this test so that Degenerate can keep the finite ones. The X
    // variance must be positive because the slope divides by its root, while a Y variance of 0 is
    // let through. The negated comparisons also catch NaN from a gamma that divided by 0.
    if (!AnchorVaries(g1, g2) || !(r.var_x_s > 0.0) || !(r.var_y_s >= 0.0)) {
        Degenerate(r, kx);
        return;
    }
    const double slope = std::sqrt(r.var_y_s) / std::sqrt(r.var_x_s);
    Linear(r, kx, slope, r.mean_y_s - slope * r.mean_x_s);
}

// An internal anchor is part of the form score, so its covariance with the form already contains
// its own variance, and the formula differs. With var_s = 25, var_v = 4 and cov = 8, gamma is 25 /
// 8 = 3.125 for an internal anchor and 33 / 12 = 2.75 for an external one.
double LevineGamma(const Moments& g, bool internal) {
    return internal ? g.var_s / g.cov : (g.var_s + g.cov) / (g.var_v + g.cov);
}

// Y equivalents of X by the percentile-rank function of V in group 2, for
// the V equivalents ev of X in group 1.
void ChainVToY(std::span<const double> anchor2, std::span<const double> form2,
               std::span<const double> ev, std::span<double> out) {
    // Works on copies because MixedCumulative replaces the proportions in place, and the caller's
    // group summaries must keep theirs.
    std::vector<double> h2(anchor2.begin(), anchor2.end());
    std::vector<double> g2(form2.begin(), form2.end());
    MixedCumulative(static_cast<int>(h2.size()), h2, kUniformMix);
    MixedCumulative(static_cast<int>(g2.size()), g2, kUniformMix);
    for (std::size_t i = 0; i < ev.size(); ++i) {
        // ev holds continuous anchor values, not whole scores, so the percentile rank is
        // interpolated. A NaN equivalent passes through both calls as NaN. out needs at least as
        // many entries as ev.
        out[i] = PercentileRankInverse(g2, PercentileRankAt(h2, ev[i]));
    }
}

}  // namespace

// Not every method sets every quantity: frequency estimation has no line, for instance, and
// chained linear no gammas. Starting from NaN keeps those from being read as real zeros.
NeatMethodResult::NeatMethodResult()
    : slope(kNaN), intercept(kNaN), gamma1(kNaN), gamma2(kNaN), mean_x_s(kNaN), var_x_s(kNaN),
      mean_y_s(kNaN), var_y_s(kNaN) {}

// Weights the groups by size: 300 and 100 examinees give w1 = 0.75. Two empty groups give NaN,
// which the range check on w1 in NeatEquate refuses.
double NeatDefaultWeight(double n1, double n2) { return n1 / (n1 + n2); }

namespace {

// One group's summary (NeatGroupSummary) from its table.
NeatStatus SummarizeNeatGroup(const NeatTable& t, NeatGroupSummary* out) {
    if (!TableFits(t)) return NeatStatus::kInvalidArguments;
    try {
        // The summary is built in a local and moved out at the end, so a failed allocation leaves
        // *out as it was.
        NeatGroupSummary g;
        const std::size_t nv = Size(t.k_anchor);
        g.form.assign(Size(t.k_form), 0.0);
        g.anchor.assign(nv, 0.0);
        for (std::size_t s = 0; s < g.form.size(); ++s) {
            for (std::size_t v = 0; v < nv; ++v) {
                const double c = t.counts[s * nv + v];
                // One pass over the cells gives both margins and the group size, so the three
                // agree with one another.
                g.form[s] += c;
                g.anchor[v] += c;
                g.n += c;
            }
        }
        // The margins must be proportions before MomentsOfScores sees them; the covariance loop
        // below still uses the raw counts and divides by n once at its end.
        for (double& p : g.form) p /= g.n;
        for (double& p : g.anchor) p /= g.n;
        g.form_moments = MomentsOfScores(g.form);
        g.anchor_moments = MomentsOfScores(g.anchor);
        double cov = 0.0;
        for (std::size_t s = 0; s < g.form.size(); ++s) {
            const double ds = static_cast<double>(s) - g.form_moments.mean;
            for (std::size_t v = 0; v < nv; ++v) {
                cov += ds * (static_cast<double>(v) - g.anchor_moments.mean) * t.counts[s * nv + v];
            }
        }
        // Divides by n and not n - 1, which makes this a population covariance.
        g.covariance = cov / g.n;
        g.correlation = g.covariance / (g.form_moments.sd * g.anchor_moments.sd);
        *out = std::move(g);
    } catch (const std::bad_alloc&) {
        return NeatStatus::kNoMemory;
    } catch (const std::length_error&) {
        return NeatStatus::kNoMemory;
    }
    return NeatStatus::kOk;
}

}  // namespace

// Mixes the two groups into one synthetic population. For the form a group did not take, it
// assumes that the form score given the anchor score is distributed as in the group that took it.
// So f_s is w1 f1(x) + w2 sum_v f1(x|v) h2(v), and g_s is the mirror image with the groups
// exchanged.
NeatStatus ComputeSyntheticPopulation(const NeatInput& in, NeatSynthetic* out) {
    if (!TableFits(in.x_group) || !TableFits(in.y_group) ||
        in.x_group.k_anchor != in.y_group.k_anchor || !(in.w1 >= 0.0 && in.w1 <= 1.0)) {
        return NeatStatus::kInvalidArguments;
    }
    try {
        NeatSynthetic syn;
        syn.w1 = in.w1;
        syn.w2 = 1.0 - in.w1;
        const std::size_t nv = Size(in.x_group.k_anchor);
        const std::size_t nx = Size(in.x_group.k_form);
        const std::size_t ny = Size(in.y_group.k_form);
        const std::span<const double> c1 = in.x_group.counts;
        const std::span<const double> c2 = in.y_group.counts;
        std::vector<double> v1(nv, 0.0), v2(nv, 0.0);  // anchor counts
        double n1 = 0.0, n2 = 0.0;
        for (std::size_t v = 0; v < nv; ++v) {
            for (std::size_t x = 0; x < nx; ++x) v1[v] += c1[x * nv + v];
            for (std::size_t y = 0; y < ny; ++y) v2[v] += c2[y * nv + v];
            n1 += v1[v];
            n2 += v2[v];
        }
        for (std::size_t v = 0; v < nv; ++v) {
            // An anchor score reached in group 2 but by no one in group 1 leaves f1(x|v) without
            // data. It matters only if group 2 has weight: with w1 = 1 no X conditional is needed
            // and undefined_x stays empty. The next line is the same rule for Y.
            if (syn.w2 > 0.0 && v1[v] == 0.0 && v2[v] > 0.0) syn.undefined_x.push_back(static_cast<int>(v));
            if (syn.w1 > 0.0 && v2[v] == 0.0 && v1[v] > 0.0) syn.undefined_y.push_back(static_cast<int>(v));
        }
        // A distribution whose conditionals are undefined stays NaN throughout; the other one is
        // still computed.
        syn.f_s.assign(nx, kNaN);
        syn.g_s.assign(ny, kNaN);
        if (syn.undefined_x.empty()) {
            for (std::size_t x = 0; x < nx; ++x) {
                double mix = 0.0;  // sum_v f1(x|v) h2(v)
                if (syn.w2 > 0.0) {
                    for (std::size_t v = 0; v < nv; ++v) {
                        // With undefined_x empty and w2 > 0, v2[v] > 0 implies v1[v] > 0, so the
                        // division cannot be by 0. Levels empty in both groups are skipped, which
                        // avoids 0 / 0. A cell of 6 out of 20 at a level holding 50 of the 200 in
                        // group 2 adds 0.3 * 0.25 = 0.075.
                        if (v2[v] > 0.0) mix += c1[x * nv + v] / v1[v] * (v2[v] / n2);
                    }
                }
                double own = 0.0;  // f1(x)
                for (std::size_t v = 0; v < nv; ++v) own += c1[x * nv + v];
                syn.f_s[x] = syn.w1 * (own / n1) + syn.w2 * mix;
            }
        }
        if (syn.undefined_y.empty()) {
            for (std::size_t y = 0; y < ny; ++y) {
                double mix = 0.0;  // sum_v g2(y|v) h1(v)
                if (syn.w1 > 0.0) {
                    for (std::size_t v = 0; v < nv; ++v) {
                        if (v1[v] > 0.0) mix += c2[y * nv + v] / v2[v] * (v1[v] / n1);
                    }
                }
                double own = 0.0;  // g2(y)
                for (std::size_t v = 0; v < nv; ++v) own += c2[y * nv + v];
                // The weights change places compared with f_s: group 2 took Form Y, so its own
                // margin gets w2 and the mixture gets w1.
                syn.g_s[y] = syn.w1 * mix + syn.w2 * (own / n2);
            }
        }
        *out = std::move(syn);
    } catch (const std::bad_alloc&) {
        return NeatStatus::kNoMemory;
    } catch (const std::length_error&) {
        return NeatStatus::kNoMemory;
    }
    return NeatStatus::kOk;
}

// Treats each whole score k as spread evenly over k - 0.5 to k + 0.5 and returns a proportion from
// 0 to 1, not a percentage. cum must be cumulative proportions. With cum = (0.2, 0.7, 1.0) and u =
// 1.25 the nearest score is 1 and the result is 0.2 + 0.75 * 0.5 = 0.575.
double PercentileRankAt(std::span<const double> cum, double u) {
    if (cum.empty() || std::isnan(u)) return kNaN;
    const auto top = static_cast<double>(cum.size() - 1);
    if (u <= -0.5) return 0.0;
    if (u >= top + 0.5) return 1.0;
    // Just below top + 0.5 the addition can round up to the next whole number, and the min keeps
    // the index inside cum.
    const double nearest = std::min(std::floor(u + 0.5), top);
    const auto k = static_cast<std::size_t>(nearest);
    const double below = k == 0 ? 0.0 : cum[k - 1];
    const double p = below + (u - (nearest - 0.5)) * (cum[k] - below);
    // Rounding in the cumulative sums can carry p slightly past 0 or 1.
    return std::clamp(p, 0.0, 1.0);
}

double PercentileRankInverse(std::span<const double> cum, double p) {
    if (cum.empty() || std::isnan(p)) return kNaN;
    std::size_t il = 0;
    while (il + 1 < cum.size() && !(cum[il] > p)) ++il;
    const double gl = il == 0 ? 0.0 : cum[il - 1];
    const double d = cum[il] - gl;
    // For p of 0 or more, d is 0 only if the search ran to the last score and that score is empty;
    // the lower end of its interval is then returned.
    const double t = d == 0.0 ? 0.0 : (p - gl) / d;
    return t + (static_cast<double>(il) - 0.5);
}

// Summarises both groups, builds the synthetic population, then fills one result per method. A
// method that cannot be computed is marked in its own status while the others are still given; the
// returned status covers only unusable input and failed steps. *out is written only on success.
NeatStatus NeatEquate(const NeatInput& in, NeatResults* out) {
    if (!TableFits(in.x_group) || !TableFits(in.y_group) ||
        in.x_group.k_anchor != in.y_group.k_anchor || !(in.w1 >= 0.0 && in.w1 <= 1.0)) {
        return NeatStatus::kInvalidArguments;
    }
    try {
        NeatResults res;
        NeatStatus st = SummarizeNeatGroup(in.x_group, &res.x_group);
        if (st == NeatStatus::kOk) st = SummarizeNeatGroup(in.y_group, &res.y_group);
        if (st == NeatStatus::kOk) st = ComputeSyntheticPopulation(in, &res.synthetic);
        if (st != NeatStatus::kOk) return st;

        const Moments g1 = Of(res.x_group);
        const Moments g2 = Of(res.y_group);
        const double w1 = in.w1;
        const int kx = in.x_group.k_form;
        const int ky = in.y_group.k_form;
        const double dmu = g1.mu_v - g2.mu_v;
        // The anchor mean difference in units of the root of the average variance: a difference of
        // 0.6 with variances 3 and 5 gives 0.6 / 2 = 0.3.
        res.anchor_effect_size = dmu / std::sqrt((g1.var_v + g2.var_v) / 2.0);
        // The results are looked up below by enum value, so kAllNeatMethods must list the methods
        // in enum order or a result would carry the wrong label.
        for (std::size_t m = 0; m < kNeatMethods; ++m) res.methods[m].method = kAllNeatMethods[m];

        auto& tucker = res.methods[static_cast<std::size_t>(NeatMethod::kTucker)];
        // Tucker's gammas are the regression slopes of form score on anchor score in each group.
        // They may divide by 0 here, because SyntheticLinear checks the anchor variances before
        // using them for a line.
        SyntheticLinear(tucker, g1, g2, w1, g1.cov / g1.var_v, g2.cov / g2.var_v, kx);

        const double lg1 = LevineGamma(g1, in.internal_anchor);
        const double lg2 = LevineGamma(g2, in.internal_anchor);
        auto& levine = res.methods[static_cast<std::size_t>(NeatMethod::kLevineObserved)];
        SyntheticLinear(levine, g1, g2, w1, lg1, lg2, kx);

        // Levine true score: l(x) = (g2/g1)(x - mu1(X)) + mu2(Y) + g2 [mu1(V) - mu2(V)].
        auto& ltrue = res.methods[static_cast<std::size_t>(NeatMethod::kLevineTrue)];
        // The gammas are recorded ahead of the check so that finite ones are reported even for a
        // degenerate result. w1 does not enter this method.
        ltrue.gamma1 = lg1;
        ltrue.gamma2 = lg2;
        if (!AnchorVaries(g1, g2)) {
            Degenerate(ltrue, kx);
        } else {
            const double slope = lg2 / lg1;
            Linear(ltrue, kx, slope, g2.mu_s + lg2 * dmu - slope * g1.mu_s);
        }

        // Braun-Holland: the linear equating of f_s onto g_s.
        auto& bh = res.methods[static_cast<std::size_t>(NeatMethod::kBraunHolland)];
        auto& fe = res.methods[static_cast<std::size_t>(NeatMethod::kFrequencyEstimation)];
        // Both methods rest on the synthetic distributions, so they are given or withheld
        // together. The other methods need only the group summaries and are not affected.
        if (!res.synthetic.defined()) {
            for (NeatMethodResult* r : {&bh, &fe}) {
                r->status = NeatMethodStatus::kConditionalUndefined;
                r->equivalents.assign(Size(kx), kNaN);
            }
        } else {
            const ScoreMoments fx = MomentsOfScores(res.synthetic.f_s);
            const ScoreMoments gy = MomentsOfScores(res.synthetic.g_s);
            bh.mean_x_s = fx.mean;
            bh.var_x_s = fx.variance();
            bh.mean_y_s = gy.mean;
            bh.var_y_s = gy.variance();
            // If f_s has no spread the slope is infinite or NaN, and Linear turns that into
            // kDegenerate.
            const double slope = gy.sd / fx.sd;
            Linear(bh, kx, slope, gy.mean - slope * fx.mean);

            fe.equivalents.assign(Size(kx), kNaN);
            // RawEquate takes numbers of scores, hence top score plus 1. A failure here ends the
            // whole call instead of marking one method.
            if (RawEquate(kx + 1, ky + 1, res.synthetic.f_s, res.synthetic.g_s, fe.equivalents) !=
                EquateStatus::kOk) {
                return NeatStatus::kNoMemory;
            }
        }

        // Chained linear: X to V in group 1, then V to Y in group 2.
        auto& cl = res.methods[static_cast<std::size_t>(NeatMethod::kChainedLinear)];
        if (!AnchorVaries(g1, g2)) {
            Degenerate(cl, kx);
        } else {
            // a1 is the slope from X to V in group 1 and a2 the slope from V to Y in group 2.
            // Standard deviations of 5 for X, 2 for V in group 1, 2.5 for V in group 2 and 5 for Y
            // give 0.4 * 2 = 0.8. The intercept comes from putting the first line into the second,
            // which leaves the anchor mean difference scaled by a2.
            const double a1 = std::sqrt(g1.var_v) / std::sqrt(g1.var_s);
            const double a2 = std::sqrt(g2.var_s) / std::sqrt(g2.var_v);
            const double slope = a1 * a2;
            Linear(cl, kx, slope, g2.mu_s + a2 * (g1.mu_v - g2.mu_v) - slope * g1.mu_s);
        }

        // Chained equipercentile: X to V by equipercentile equating in group 1,
        // then the V equivalents, continuous, to Y in group 2.
        auto& ce = res.methods[static_cast<std::size_t>(NeatMethod::kChainedEquipercentile)];
        {
            // Holds the V equivalent of each X score, from group 1 alone; group 2 enters only in
            // ChainVToY.
            std::vector<double> ev(Size(kx), kNaN);
            if (RawEquate(kx + 1, in.x_group.k_anchor + 1, res.x_group.form, res.x_group.anchor,
                          ev) != EquateStatus::kOk) {
                return NeatStatus::kNoMemory;
            }
            ce.equivalents.assign(Size(kx), kNaN);
            ChainVToY(res.y_group.anchor, res.y_group.form, ev, ce.equivalents);
        }
        // A form on which every examinee of its group has the same score
        // cannot be equated: any line or curve through one point is a
        // convention, not an equating.
        if (!(g1.var_s > 0.0) || !(g2.var_s > 0.0)) {
            // Has to come after the methods are filled in, because it overrides what they found,
            // including a kConditionalUndefined status.
            for (NeatMethodResult& r : res.methods) Degenerate(r, kx);
        }
        *out = std::move(res);
    } catch (const std::bad_alloc&) {
        return NeatStatus::kNoMemory;
    } catch (const std::length_error&) {
        return NeatStatus::kNoMemory;
    }
    return NeatStatus::kOk;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new one. The return after it covers values outside the enumeration.
const char* Describe(NeatStatus status) {
    switch (status) {
        case NeatStatus::kOk: return "ok";
        case NeatStatus::kInvalidArguments: return "unusable input for the common-item methods";
        case NeatStatus::kNoMemory: return "memory for the common-item methods could not be obtained";
    }
    return "unknown status";
}

const char* Describe(NeatMethodStatus status) {
    switch (status) {
        case NeatMethodStatus::kOk: return "ok";
        case NeatMethodStatus::kConditionalUndefined:
            return "the synthetic population needs a conditional distribution at an anchor score that no one in the group had";
        case NeatMethodStatus::kDegenerate:
            return "a variance or covariance the method divides by is 0, or a synthetic variance is not positive";
    }
    return "unknown status";
}

}  // namespace moldanix
