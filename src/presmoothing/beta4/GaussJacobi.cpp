#include "presmoothing/beta4/GaussJacobi.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace moldanix {

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

// Points are evaluated this many at a time: independent recurrences side by
// side keep the processor busy. Unused lanes repeat the first point.
constexpr std::size_t kLanes = 8;

// The recurrence scales its values down by 2^-kScaleExp once they pass
// 2^kScaleExp, so that their squares and the sum of squares stay finite.
constexpr int kScaleExp = 400;
const double kBig = std::ldexp(1.0, kScaleExp);
const double kSmall = std::ldexp(1.0, -kScaleExp);

// Square roots of the continued-fraction coefficients zeta_i of beta(a, b),
// all positive: zo[k] = sqrt(zeta_{2k+1}) for k = 0..m-1 and ze[k] =
// sqrt(zeta_{2k}) for k = 1..m-1 (ze[0] = 0), with their reciprocals. The
// monic orthogonal polynomials P_k and the kernel polynomials Q_k (orthogonal
// under t dmu) obey P_{k+1} = t Q_k - zeta_{2k+1} P_k and
// Q_k = P_k - zeta_{2k} Q_{k-1}.
struct Chain {
    std::vector<double> zo, ze, izo, ize;
    // Per step k, the products the recurrence below multiplies by:
    // izo[k], ze[k] izo[k], zo[k] ize[k+1], ize[k+1] (1 for the last step).
    std::vector<double> step;
    // P_m solves the hypergeometric equation
    // t (1 - t) y'' + (a - (a + b) t) y' + m (m + a + b - 1) y = 0.
    double a = 0.0, c = 0.0, eigen = 0.0;
    // zeta_{2m}: the square of the factor the last step leaves out.
    double zetaM = 0.0;
};

Chain MakeChain(std::size_t m, double a, double b) {
    const double c = a + b;
    Chain ch;
    ch.a = a;
    ch.c = c;
    const double dm = static_cast<double>(m);
    ch.eigen = dm * (dm + c - 1.0);
    ch.zetaM = dm * (dm + b - 1.0) / ((2.0 * dm + c - 2.0) * (2.0 * dm + c - 1.0));
    ch.zo.assign(m, 0.0);
    ch.ze.assign(m, 0.0);
    ch.izo.assign(m, 0.0);
    ch.ize.assign(m, 0.0);
    ch.zo[0] = std::sqrt(a / c);
    for (std::size_t k = 1; k < m; ++k) {
        const double dk = static_cast<double>(k);
        ch.ze[k] = std::sqrt(dk * (dk + b - 1.0) / ((2.0 * dk + c - 2.0) * (2.0 * dk + c - 1.0)));
        ch.zo[k] = std::sqrt((dk + a) * (dk + c - 1.0) / ((2.0 * dk + c - 1.0) * (2.0 * dk + c)));
    }
    for (std::size_t k = 0; k < m; ++k) {
        ch.izo[k] = 1.0 / ch.zo[k];
        if (k > 0) ch.ize[k] = 1.0 / ch.ze[k];
    }
    ch.step.assign(4 * m, 0.0);
    for (std::size_t k = 0; k < m; ++k) {
        const double ize = k + 1 < m ? ch.ize[k + 1] : 1.0;
        ch.step[4 * k] = ch.izo[k];
        ch.step[4 * k + 1] = ch.ze[k] * ch.izo[k];
        ch.step[4 * k + 2] = ch.zo[k] * ize;
        ch.step[4 * k + 3] = ize;
    }
    return ch;
}

bool Usable(const Chain& ch) {
    auto ok = [](double z, double iz) { return std::isfinite(z) && std::isfinite(iz) && z > 0.0 && iz > 0.0; };
    for (std::size_t k = 0; k < ch.zo.size(); ++k) {
        if (!ok(ch.zo[k], ch.izo[k])) return false;
        if (k > 0 && !ok(ch.ze[k], ch.ize[k])) return false;
    }
    return true;
}

// The m-th orthonormal polynomial at each point, with its derivative, the
// number of nodes below the point and the sum of the squared orthonormal
// polynomials 0..m-1 (as sum * 2^(2 kScaleExp e)).
struct Values {
    double p[kLanes], dp[kLanes], sum[kLanes];
    int e[kLanes], count[kLanes];
};

// Orthonormal P_k and Q_k with alternating signs by the coupled recurrence:
// at t >= 0 every coefficient enters without cancellation (the three-term
// form loses digits as m^2 near t = 0). With the signs alternated, the
// sign changes along P_0..P_m count the nodes below the point (Sturm), and
// the sign of P_m is (-1)^count. The m-th value leaves out a positive factor.
template <bool kCount>
void Evaluate(const Chain& ch, const double* v, Values& out) {
    const std::size_t m = ch.zo.size();
    double p[kLanes], dp[kLanes], r[kLanes], dr[kLanes], s[kLanes], cnt[kLanes];
    double sign[kLanes];  // of the last nonzero P_k: a zero one counts no change
    int ex[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l) {
        p[l] = 1.0;
        dp[l] = 0.0;
        r[l] = 0.0;
        dr[l] = 0.0;
        s[l] = 1.0;
        cnt[l] = 0.0;
        sign[l] = 1.0;
        ex[l] = 0;
    }
    const double* c = ch.step.data();
    for (std::size_t k = 0; k + 1 < m; ++k, c += 4) {
        const double c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
        // Plain arithmetic on every lane, so that the lanes run side by side.
        for (std::size_t l = 0; l < kLanes; ++l) {
            r[l] = c0 * p[l] + c1 * r[l];
            dr[l] = c0 * dp[l] + c1 * dr[l];
            const double w = v[l] * c3;
            const double pn = c2 * p[l] - w * r[l];
            dp[l] = c2 * dp[l] - c3 * r[l] - w * dr[l];
            if constexpr (kCount) {
                cnt[l] += (pn * sign[l] < 0.0) ? 1.0 : 0.0;
                sign[l] = (pn != 0.0) ? std::copysign(1.0, pn) : sign[l];
            }
            p[l] = pn;
            s[l] += pn * pn;
        }
        // The sum bounds every square: scale a lane once it passes 2^(2 kScaleExp).
        bool big = false;
        for (std::size_t l = 0; l < kLanes; ++l) big = big || s[l] > kBig * kBig;
        if (big) {
            for (std::size_t l = 0; l < kLanes; ++l) {
                if (s[l] > kBig * kBig) {
                    p[l] *= kSmall;
                    dp[l] *= kSmall;
                    r[l] *= kSmall;
                    dr[l] *= kSmall;
                    s[l] *= kSmall * kSmall;
                    ++ex[l];
                }
            }
        }
    }
    // The m-th polynomial, without its positive factor 1 / sqrt(zeta_{2m}).
    for (std::size_t l = 0; l < kLanes; ++l) {
        const double rr = c[0] * p[l] + c[1] * r[l];
        const double drr = c[0] * dp[l] + c[1] * dr[l];
        const double pm = c[2] * p[l] - v[l] * c[3] * rr;
        out.dp[l] = c[2] * dp[l] - c[3] * rr - v[l] * c[3] * drr;
        if constexpr (kCount) cnt[l] += (pm * sign[l] < 0.0) ? 1.0 : 0.0;
        out.p[l] = pm;
        out.sum[l] = s[l];
        out.e[l] = ex[l];
        out.count[l] = static_cast<int>(cnt[l]);
    }
}

// A point of one side's variable, t in (0, 1/2] on the left, 1 - t on the
// right, where the grid is finest near the end: v = sin^2(theta / 2).
double FromAngle(double theta) {
    const double s = std::sin(0.5 * theta);
    return s * s;
}

struct Cell {
    double lo, hi;    // in the side's variable
    int clo, chi;     // nodes below lo and below hi
    double plo, dplo; // the polynomial and its derivative at lo and hi
    double phi, dphi;
};

// Evaluates points[0..n-1] in blocks.
template <class Sink>
void EvaluateAll(const Chain& ch, const std::vector<double>& points, Sink sink) {
    Values vals;
    double v[kLanes];
    for (std::size_t i0 = 0; i0 < points.size(); i0 += kLanes) {
        const std::size_t lanes = std::min(kLanes, points.size() - i0);
        for (std::size_t l = 0; l < kLanes; ++l) v[l] = points[i0 + (l < lanes ? l : 0)];
        Evaluate<true>(ch, v, vals);
        for (std::size_t l = 0; l < lanes; ++l) sink(i0 + l, vals, l);
    }
}

// The nodes of one side below `limit` (their number is `want`) in ascending
// order with their weights, each found inside its own bracket: the Sturm
// count locates the node, Newton's method with bisection as the fallback
// settles it.
bool Side(const Chain& ch, double limit, int want, std::vector<double>& nodes,
          std::vector<double>& weight, std::vector<int>& wexp) {
    nodes.clear();
    weight.clear();
    wexp.clear();
    if (want == 0) return true;
    // Three grid cells for two nodes on average, uniform in the angle.
    const double thetaMax = 2.0 * std::asin(std::sqrt(limit));
    const std::size_t grid = 3 * static_cast<std::size_t>(want) / 2 + 2;
    std::vector<double> pts(grid);
    for (std::size_t i = 0; i < grid; ++i) {
        pts[i] = i + 1 == grid ? limit : FromAngle(thetaMax * static_cast<double>(i + 1) / static_cast<double>(grid));
    }
    std::vector<int> cnt(grid);
    std::vector<double> pv(grid), dpv(grid);
    EvaluateAll(ch, pts, [&](std::size_t i, const Values& vals, std::size_t l) {
        cnt[i] = vals.count[l];
        pv[i] = vals.p[l];
        dpv[i] = vals.dp[l];
    });
    if (cnt[grid - 1] != want) return false;

    std::vector<Cell> brackets;
    std::vector<Cell> crowded;
    for (std::size_t i = 0; i < grid; ++i) {
        // At 0 no node lies below and P_m is positive.
        Cell c{i == 0 ? 0.0 : pts[i - 1], pts[i], i == 0 ? 0 : cnt[i - 1], cnt[i],
               i == 0 ? 1.0 : pv[i - 1], i == 0 ? 0.0 : dpv[i - 1], pv[i], dpv[i]};
        if (c.chi < c.clo) return false;
        if (c.chi - c.clo == 1) brackets.push_back(c);
        if (c.chi - c.clo > 1) crowded.push_back(c);
    }
    // Split crowded cells until every cell holds at most one node.
    while (!crowded.empty()) {
        std::vector<double> mids(crowded.size());
        for (std::size_t i = 0; i < crowded.size(); ++i) {
            const Cell& c = crowded[i];
            mids[i] = c.lo > 0.0 && c.hi > 4.0 * c.lo ? std::sqrt(c.lo * c.hi) : 0.5 * (c.lo + c.hi);
            if (!(mids[i] > c.lo && mids[i] < c.hi)) return false;  // no room left
        }
        std::vector<Cell> next;
        std::vector<int> mc(mids.size());
        std::vector<double> mp(mids.size()), mdp(mids.size());
        EvaluateAll(ch, mids, [&](std::size_t i, const Values& vals, std::size_t l) {
            mc[i] = vals.count[l];
            mp[i] = vals.p[l];
            mdp[i] = vals.dp[l];
        });
        for (std::size_t i = 0; i < crowded.size(); ++i) {
            const Cell& c = crowded[i];
            if (mc[i] < c.clo || mc[i] > c.chi) return false;
            const Cell halves[2] = {{c.lo, mids[i], c.clo, mc[i], c.plo, c.dplo, mp[i], mdp[i]},
                                    {mids[i], c.hi, mc[i], c.chi, mp[i], mdp[i], c.phi, c.dphi}};
            for (const Cell& h : halves) {
                if (h.chi - h.clo == 1) brackets.push_back(h);
                if (h.chi - h.clo > 1) next.push_back(h);
            }
        }
        crowded.swap(next);
    }
    std::sort(brackets.begin(), brackets.end(), [](const Cell& x, const Cell& y) { return x.lo < y.lo; });
    if (brackets.size() != static_cast<std::size_t>(want)) return false;

    nodes.assign(brackets.size(), 0.0);
    weight.assign(brackets.size(), 0.0);
    wexp.assign(brackets.size(), 0);
    constexpr int kMaxPasses = 200;
    constexpr std::size_t kIdle = static_cast<std::size_t>(-1);
    // Each lane works on one bracket; a lane whose node has settled takes the
    // next bracket, so no lane idles while others still iterate.
    double lo[kLanes], hi[kLanes], x[kLanes], width[kLanes];
    bool loPositive[kLanes];
    int passes[kLanes];
    std::size_t job[kLanes];
    std::size_t nextJob = 0;
    auto load = [&](std::size_t l) {
        if (nextJob == brackets.size()) {
            job[l] = kIdle;
            return;
        }
        const Cell& c = brackets[nextJob];
        job[l] = nextJob++;
        lo[l] = c.lo;
        hi[l] = c.hi;
        width[l] = c.hi - c.lo;
        loPositive[l] = c.clo % 2 == 0;  // sign of P_m at lo
        passes[l] = 0;
        // Start with a Newton step from the end whose step stays inside.
        const double fromLo = c.dplo != 0.0 ? c.lo - c.plo / c.dplo : c.lo;
        const double fromHi = c.dphi != 0.0 ? c.hi - c.phi / c.dphi : c.hi;
        const double mid = 0.5 * (c.lo + c.hi);
        x[l] = (fromHi > c.lo && fromHi < c.hi) ? fromHi : ((fromLo > c.lo && fromLo < c.hi) ? fromLo : mid);
    };
    for (std::size_t l = 0; l < kLanes; ++l) load(l);
    Values vals;
    for (;;) {
        std::size_t anyBusy = 0;
        while (anyBusy < kLanes && job[anyBusy] == kIdle) ++anyBusy;
        if (anyBusy == kLanes) break;
        // Idle lanes repeat a busy lane's point; their values are not read.
        double lane_points[kLanes];
        for (std::size_t l = 0; l < kLanes; ++l) lane_points[l] = job[l] != kIdle ? x[l] : x[anyBusy];
        Evaluate<false>(ch, lane_points, vals);
        for (std::size_t l = 0; l < kLanes; ++l) {
            if (job[l] == kIdle) continue;
            if (++passes[l] > kMaxPasses) return false;
            const double p = vals.p[l];
            const double dp = vals.dp[l];
            const double xl = x[l];
            const double xc = 1.0 - xl;
            // Halley's step, with the second derivative from the equation.
            const double d2p = -((ch.a - ch.c * xl) * dp + ch.eigen * p) / (xl * xc);
            const double den = 2.0 * dp * dp - p * d2p;
            const double newton = dp != 0.0 ? p / dp : 0.0;
            const double step = den != 0.0 ? 2.0 * p * dp / den : newton;
            if (!std::isfinite(p) || !std::isfinite(dp) || !std::isfinite(step) || !std::isfinite(d2p)) {
                return false;
            }
            // A step this far below the bracket's width leaves the node and
            // its derivative (to second order) exact to rounding. Should
            // rounding keep the step larger, the test widens slowly.
            const double tol = std::ldexp(1e-8 * width[l], std::max(0, passes[l] - 12));
            if (std::fabs(step) <= tol || hi[l] - lo[l] <= 4.0 * kEps * xl) {
                const std::size_t j = job[l];
                // The step is far inside the bracket's rounding of the cell,
                // even where the node lies next to an end of it.
                const double node = xl - step;
                if (!(node > 0.0)) return false;
                const double slope = dp + d2p * (node - xl);
                if (!(slope != 0.0)) return false;
                nodes[j] = node;
                // Gauss weight 1 / (t (1 - t) P_m'(t)^2) for the orthonormal
                // P_m, up to a factor common to all nodes of both sides; the
                // slope lacks 1 / sqrt(zeta_{2m}) and carries the lane's
                // scaling 2^(-kScaleExp e).
                int fx = 0;
                const double mant = std::frexp(ch.zetaM / (node * (1.0 - node) * slope * slope), &fx);
                weight[j] = mant;
                wexp[j] = fx - 2 * kScaleExp * vals.e[l];
                load(l);
                continue;
            }
            if ((p > 0.0) == loPositive[l]) {
                lo[l] = xl;
            } else {
                hi[l] = xl;
            }
            const double next = xl - step;
            x[l] = (next > lo[l] && next < hi[l]) ? next : 0.5 * (lo[l] + hi[l]);
        }
    }
    return true;
}

// The number of nodes below the point v of the chain's variable.
int CountBelow(const Chain& ch, double v) {
    double pts[kLanes];
    for (double& p : pts) p = v;
    Values vals;
    Evaluate<true>(ch, pts, vals);
    return vals.count[0];
}

}  // namespace

bool MakeBetaGaussRule(std::size_t m, double a, double b, BetaGaussRule& rule) {
    if (m < 1 || m > static_cast<std::size_t>(std::numeric_limits<int>::max() / 4) ||
        !(std::isfinite(a) && std::isfinite(b) && a > 0.0 && b > 0.0)) {
        return false;
    }
    // Left side in t with beta(a, b), right side in 1 - t with beta(b, a).
    const Chain left = MakeChain(m, a, b);
    const Chain right = MakeChain(m, b, a);
    if (!Usable(left) || !Usable(right)) return false;

    // The sides meet at t = 1/2 (moved a little should a node sit on it).
    double split = 0.5;
    int nLeft = 0;
    int nRight = 0;
    for (int tries = 0;; ++tries) {
        if (tries == 8) return false;
        nLeft = CountBelow(left, split);
        nRight = CountBelow(right, 1.0 - split);
        if (nLeft + nRight == static_cast<int>(m)) break;
        split += 0x1p-20;
    }
    std::vector<double> nl, nr, wl, wr;
    std::vector<int> el, er;
    if (!Side(left, split, nLeft, nl, wl, el)) return false;
    if (!Side(right, 1.0 - split, nRight, nr, wr, er)) return false;

    rule.t.assign(m, 0.0);
    rule.tc.assign(m, 0.0);
    rule.weight.assign(m, 0.0);
    rule.wexp.assign(m, 0);
    const auto L = static_cast<std::size_t>(nLeft);
    for (std::size_t j = 0; j < L; ++j) {
        rule.t[j] = nl[j];
        rule.tc[j] = 1.0 - nl[j];
        rule.weight[j] = wl[j];
        rule.wexp[j] = el[j];
    }
    // The right side's nodes ascend in 1 - t.
    for (std::size_t i = 0; i < nr.size(); ++i) {
        const std::size_t j = m - 1 - i;
        rule.t[j] = 1.0 - nr[i];
        rule.tc[j] = nr[i];
        rule.weight[j] = wr[i];
        rule.wexp[j] = er[i];
    }

    // The weights of a probability measure add to 1, which fixes the common
    // factor; the sum is taken relative to the largest weight.
    const int top = *std::max_element(rule.wexp.begin(), rule.wexp.end());
    double total = 0.0;
    for (std::size_t j = 0; j < m; ++j) total += std::ldexp(rule.weight[j], rule.wexp[j] - top);
    if (!(std::isfinite(total) && total > 0.0)) return false;
    int totalExp = 0;
    const double totalMant = std::frexp(total, &totalExp);
    for (std::size_t j = 0; j < m; ++j) {
        int ex = 0;
        rule.weight[j] = std::frexp(rule.weight[j] / totalMant, &ex);
        rule.wexp[j] += ex - top - totalExp;
    }
    return true;
}

}  // namespace moldanix
