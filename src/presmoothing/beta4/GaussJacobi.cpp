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
};

Chain MakeChain(std::size_t m, double a, double b) {
    const double c = a + b;
    Chain ch;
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
    for (std::size_t k = 0; k < m; ++k, c += 4) {
        const double c0 = c[0], c1 = c[1], c2 = c[2], c3 = c[3];
        int anyBig = 0;
        for (std::size_t l = 0; l < kLanes; ++l) {
            r[l] = c0 * p[l] + c1 * r[l];
            dr[l] = c0 * dp[l] + c1 * dr[l];
            const double w = v[l] * c3;
            const double pn = c2 * p[l] - w * r[l];
            dp[l] = c2 * dp[l] - c3 * r[l] - w * dr[l];
            cnt[l] += pn * sign[l] < 0.0 ? 1.0 : 0.0;
            sign[l] = pn > 0.0 ? 1.0 : (pn < 0.0 ? -1.0 : sign[l]);
            p[l] = pn;
            anyBig |= std::fabs(pn) > kBig ? 1 : 0;
        }
        if (k + 1 == m) break;
        for (std::size_t l = 0; l < kLanes; ++l) s[l] += p[l] * p[l];
        if (anyBig != 0) {
            for (std::size_t l = 0; l < kLanes; ++l) {
                if (std::fabs(p[l]) > kBig) {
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
    for (std::size_t l = 0; l < kLanes; ++l) {
        out.p[l] = p[l];
        out.dp[l] = dp[l];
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
        Evaluate(ch, v, vals);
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
    // Two grid cells per node on average, uniform in the angle.
    const double thetaMax = 2.0 * std::asin(std::sqrt(limit));
    const std::size_t grid = 2 * static_cast<std::size_t>(want) + 2;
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
    Values vals;
    for (std::size_t j0 = 0; j0 < brackets.size(); j0 += kLanes) {
        const std::size_t lanes = std::min(kLanes, brackets.size() - j0);
        double lo[kLanes], hi[kLanes], x[kLanes];
        bool loPositive[kLanes], done[kLanes];
        for (std::size_t l = 0; l < kLanes; ++l) {
            const Cell& c = brackets[j0 + (l < lanes ? l : 0)];
            lo[l] = c.lo;
            hi[l] = c.hi;
            loPositive[l] = c.clo % 2 == 0;  // sign of P_m at lo
            done[l] = l >= lanes;
            // Start with a Newton step from the end whose step stays inside.
            const double fromLo = c.dplo != 0.0 ? c.lo - c.plo / c.dplo : c.lo;
            const double fromHi = c.dphi != 0.0 ? c.hi - c.phi / c.dphi : c.hi;
            const double mid = 0.5 * (c.lo + c.hi);
            x[l] = (fromHi > c.lo && fromHi < c.hi) ? fromHi : ((fromLo > c.lo && fromLo < c.hi) ? fromLo : mid);
        }
        std::size_t open = lanes;
        for (int pass = 0; open > 0; ++pass) {
            if (pass == kMaxPasses) return false;
            Evaluate(ch, x, vals);
            for (std::size_t l = 0; l < lanes; ++l) {
                if (done[l]) continue;
                const double step = vals.dp[l] != 0.0 ? vals.p[l] / vals.dp[l] : 0.0;
                if (!std::isfinite(vals.p[l]) || !std::isfinite(step) || !(vals.sum[l] > 0.0) ||
                    !std::isfinite(vals.sum[l])) {
                    return false;
                }
                // Should rounding keep the step above a few units in the last
                // place, the tolerance widens slowly after the first passes.
                const double tol = std::ldexp(4.0 * kEps * x[l], std::max(0, pass - 8));
                const bool settled = std::fabs(step) <= tol || hi[l] - lo[l] <= tol;
                if (settled) {
                    int fx = 0;
                    weight[j0 + l] = std::frexp(1.0 / vals.sum[l], &fx);
                    wexp[j0 + l] = fx - 2 * kScaleExp * vals.e[l];
                    // The last step is below the node's rounding.
                    const double last = x[l] - step;
                    nodes[j0 + l] = (last > lo[l] && last < hi[l]) ? last : x[l];
                    done[l] = true;
                    --open;
                    continue;
                }
                if ((vals.p[l] > 0.0) == loPositive[l]) {
                    lo[l] = x[l];
                } else {
                    hi[l] = x[l];
                }
                const double next = x[l] - step;
                x[l] = (next > lo[l] && next < hi[l]) ? next : 0.5 * (lo[l] + hi[l]);
            }
            // Settled lanes keep being evaluated: their values are not read.
        }
    }
    return true;
}

// The number of nodes below the point v of the chain's variable.
int CountBelow(const Chain& ch, double v) {
    double pts[kLanes];
    for (double& p : pts) p = v;
    Values vals;
    Evaluate(ch, pts, vals);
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

    // The weights of a probability measure add to 1; remove the rounding.
    double total = 0.0;
    for (std::size_t j = 0; j < m; ++j) total += std::ldexp(rule.weight[j], rule.wexp[j]);
    if (!(std::isfinite(total) && total > 0.0)) return false;
    const double scale = 1.0 / total;
    for (std::size_t j = 0; j < m; ++j) {
        int ex = 0;
        rule.weight[j] = std::frexp(rule.weight[j] * scale, &ex);
        rule.wexp[j] += ex;
    }
    return true;
}

}  // namespace moldanix
