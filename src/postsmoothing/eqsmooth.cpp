#include "postsmoothing/eqsmooth.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>

namespace moldanix {

namespace {

// 1/3 as the double the multiplications use (not a division by 3).
constexpr double kOneThird = 0.3333333333333333;

// Added to every frequency so that no score point has a zero-width interval.
constexpr double kFreqFloor = 1e-09;

// True when indices n1..n2 are valid for v; n2 + 1 must also fit in an int,
// since the spline's work vectors run one beyond each end.
bool covers(std::size_t size, int n1, int n2) {
    return n1 >= 0 && n2 >= n1 && n2 < std::numeric_limits<int>::max() &&
           size > static_cast<std::size_t>(n2);
}

// A DVector's elements indexed by the vector's own indices without the check
// of each access, for loops whose bounds keep every index in range (checked
// in debug builds).
class Window {
public:
    explicit Window(DVector& v) : base_(v.base()), lo_(v.lo()), hi_(v.hi()) {}
    double& operator[](int i) const {
        assert(i >= lo_ && i <= hi_);
        return base_[i - lo_];
    }

private:
    double* base_;
    int lo_;
    [[maybe_unused]] int hi_;
};

// A span indexed by the int score indices of the routines below, which
// check their index ranges against the spans (covers) before any access.
template <class T>
class ByScore {
public:
    explicit ByScore(std::span<T> s) : s_(s) {}
    T& operator[](int i) const {
        assert(i >= 0 && static_cast<std::size_t>(i) < s_.size());
        return s_[static_cast<std::size_t>(i)];
    }
    std::span<T> span() const { return s_; }
    std::size_t size() const { return s_.size(); }

private:
    std::span<T> s_;
};

// The whole of a vector whose range starts at 0, indexed absolutely.
std::span<double> whole(DVector& v) { return {v.base(), v.size()}; }

}  // namespace

int spline(int n1, int n2, std::span<const double> x, std::span<const double> y,
           std::span<const double> dy, double s, std::span<double> a, std::span<double> b,
           std::span<double> c, std::span<double> d) {
    return spline(n1, n2, x, y, dy, s, a, b, c, d, nullptr);
}

int spline(int n1, int n2, std::span<const double> xSpan, std::span<const double> ySpan,
           std::span<const double> dySpan, double s, std::span<double> aSpan,
           std::span<double> bSpan, std::span<double> cSpan, std::span<double> dSpan,
           SplineTrace* trace) {
    const ByScore<const double> x{xSpan};
    const ByScore<const double> y{ySpan};
    const ByScore<const double> dy{dySpan};
    const ByScore<double> a{aSpan};
    const ByScore<double> b{bSpan};
    const ByScore<double> c{cSpan};
    const ByScore<double> d{dSpan};
    SplineTrace local;
    SplineTrace& tr = trace != nullptr ? *trace : local;
    tr = SplineTrace{};
    if (!covers(x.size(), n1, n2) || !covers(y.size(), n1, n2) || !covers(dy.size(), n1, n2) ||
        !covers(a.size(), n1, n2) || !covers(b.size(), n1, n2) || !covers(c.size(), n1, n2) ||
        !covers(d.size(), n1, n2)) {
        return 0;
    }

    // The caller's bound is per interval.
    const double S = s * (n2 - n1);
    tr.bound = S;
    if (n2 == n1) {
        a[n1] = y[n1];
        c[n1] = 0.0;
        return 0;
    }

    const int m1 = n1 + 1;
    const int m2 = n2 - 1;
    DVector rv = dvector(n1 - 1, n2 + 1);
    DVector r1v = dvector(n1 - 1, n2 + 1);
    DVector r2v = dvector(n1 - 1, n2 + 1);
    DVector tv = dvector(n1 - 1, n2 + 1);
    DVector t1v = dvector(n1 - 1, n2 + 1);
    DVector uv = dvector(n1 - 1, n2 + 1);
    DVector vv = dvector(n1 - 1, n2 + 1);
    // The passes below index these only within n1 - 1 .. n2 + 1 (their loops
    // run over m1 .. m2 and reach two places beyond), so they are read
    // without a check on each access: the checks cost a tenth of a short run.
    const Window r{rv}, r1{r1v}, r2{r2v}, t{tv}, t1{t1v}, u{uv}, v{vv};

    r[n1 - 1] = 0.0;
    r[n1] = 0.0;
    r1[n2] = 0.0;
    r2[n2] = 0.0;
    r2[n2 + 1] = 0.0;
    u[n1 - 1] = 0.0;
    u[n1] = 0.0;
    u[n2] = 0.0;
    u[n2 + 1] = 0.0;
    double p = 0.0;

    // Second differences of the data (into a), the tridiagonal T (t, t1) and
    // the columns of the weighted second-difference matrix (r, r1, r2).
    double h = x[m1] - x[n1];
    double f = (y[m1] - y[n1]) / h;
    double g = 0.0;
    double e = 0.0;
    for (int i = m1; i <= m2; ++i) {
        g = h;
        h = x[i + 1] - x[i];
        e = f;
        f = (y[i + 1] - y[i]) / h;
        a[i] = f - e;
        t[i] = (g + h) * 2.0 * kOneThird;
        t1[i] = h * kOneThird;
        r2[i] = dy[i - 1] / g;
        r[i] = dy[i + 1] / h;
        r1[i] = -dy[i] / g - dy[i] / h;
    }
    // The three diagonals of Q'D^2Q.
    for (int i = m1; i <= m2; ++i) {
        b[i] = r[i] * r[i] + r1[i] * r1[i] + r2[i] * r2[i];
        c[i] = r[i] * r1[i + 1] + r1[i] * r2[i + 1];
        d[i] = r[i] * r2[i + 2];
    }

    double f2 = -S;
    int passes = 0;
    for (;;) {
        ++passes;
        // Factorise p*Q'D^2Q + T and solve for u (forward pass).
        for (int i = m1; i <= m2; ++i) {
            r1[i - 1] = f * r[i - 1];
            r2[i - 2] = g * r[i - 2];
            r[i] = 1.0 / (p * b[i] + t[i] - f * r1[i - 1] - g * r2[i - 2]);
            u[i] = a[i] - r1[i - 1] * u[i - 1] - r2[i - 2] * u[i - 2];
            f = p * c[i] + t1[i] - h * r1[i - 1];
            g = h;
            h = d[i] * p;
        }
        // Back substitution.
        for (int i = m2; i >= m1; --i) {
            u[i] = r[i] * u[i] - r1[i] * u[i + 1] - r2[i] * u[i + 2];
        }
        // v = D^2 Q u and e = u'Q'D^2Qu.
        e = 0.0;
        h = 0.0;
        for (int i = n1; i <= m2; ++i) {
            g = h;
            h = (u[i + 1] - u[i]) / (x[i + 1] - x[i]);
            v[i] = (h - g) * dy[i] * dy[i];
            e = e + v[i] * (h - g);
        }
        v[n2] = -h * dy[n2] * dy[n2];
        g = v[n2];
        e = e - g * h;
        g = f2;
        f2 = e * p * p;
        tr.residual.push_back(f2);

        if (!std::isfinite(f2)) {
            tr.stop = SplineStop::kNonFinite;
            break;
        }
        if (f2 >= S) {
            tr.stop = SplineStop::kBound;
            break;
        }
        if (f2 <= g) {
            tr.stop = SplineStop::kNoIncrease;
            break;
        }
        if (passes >= kSplineMaxPasses) {
            tr.stop = SplineStop::kPassCap;
            break;
        }

        // Newton step on p toward f2 = S.
        f = 0.0;
        h = (v[m1] - v[n1]) / (x[m1] - x[n1]);
        for (int i = m1; i <= m2; ++i) {
            g = h;
            h = (v[i + 1] - v[i]) / (x[i + 1] - x[i]);
            g = h - g - r1[i - 1] * r[i - 1] - r2[i - 2] * r[i - 2];
            f = f + g * r[i] * g;
            r[i] = g;
        }
        h = e - p * f;
        if (h <= 0.0) {
            tr.stop = SplineStop::kNewtonDenominator;
            break;
        }
        const double next = p + (S - f2) / ((std::sqrt(S / e) + p) * h);
        if (!std::isfinite(next)) {
            // u and v still belong to the current p: keep that fit.
            tr.stop = SplineStop::kNonFinite;
            break;
        }
        p = next;
    }
    tr.multiplier = p;

    for (int i = n1; i <= n2; ++i) {
        a[i] = y[i] - p * v[i];
        c[i] = u[i];
    }
    for (int i = n1; i <= m2; ++i) {
        h = x[i + 1] - x[i];
        d[i] = (c[i + 1] - c[i]) / (3.0 * h);
        b[i] = (a[i + 1] - a[i]) / h - (h * d[i] + c[i]) * h;
    }

    free_dvector(vv, n1 - 1, n2 + 1);
    free_dvector(uv, n1 - 1, n2 + 1);
    free_dvector(t1v, n1 - 1, n2 + 1);
    free_dvector(tv, n1 - 1, n2 + 1);
    free_dvector(r2v, n1 - 1, n2 + 1);
    free_dvector(r1v, n1 - 1, n2 + 1);
    free_dvector(rv, n1 - 1, n2 + 1);
    return passes;
}

void freq(std::span<double> fSpan, std::span<double> rfSpan, std::span<double> rcfSpan,
          std::span<double> prSpan, double* tn, int n1, int n2) {
    const ByScore<double> f{fSpan};
    const ByScore<double> rf{rfSpan};
    const ByScore<double> rcf{rcfSpan};
    const ByScore<double> pr{prSpan};
    if (tn == nullptr || !covers(f.size(), n1, n2) || !covers(rf.size(), n1, n2) ||
        !covers(rcf.size(), n1, n2) || !covers(pr.size(), n1, n2)) {
        return;
    }
    double total = 0.0;
    for (int i = n1; i <= n2; ++i) {
        f[i] = f[i] + kFreqFloor;
        total = total + f[i];
    }
    rf[n1] = f[n1] / total;
    rcf[n1] = rf[n1];
    pr[n1] = rf[n1] * 0.5;
    *tn = total;
    for (int i = n1 + 1; i <= n2; ++i) {
        rf[i] = f[i] / total;
        rcf[i] = rcf[i - 1] + rf[i];
        pr[i] = rcf[i - 1] + rf[i] * 0.5;
    }
}

void equiv(std::span<const double> prXSpan, std::span<const double> YSpan,
           std::span<const double> rfYSpan, std::span<const double> rcfYSpan, double tnx,
           double tny, int nx1, int ny1, int nx, int ny, std::span<double> XprimeSpan,
           std::span<double> SESpan, double slim, int* low, int* high) {
    const ByScore<const double> prX{prXSpan};
    const ByScore<const double> Y{YSpan};
    const ByScore<const double> rfY{rfYSpan};
    const ByScore<const double> rcfY{rcfYSpan};
    const ByScore<double> Xprime{XprimeSpan};
    const ByScore<double> SE{SESpan};
    if (low == nullptr || high == nullptr || !covers(prX.size(), nx1, nx) ||
        !covers(Xprime.size(), nx1, nx) || !covers(SE.size(), nx1, nx) ||
        !covers(Y.size(), ny1, ny) || !covers(rfY.size(), ny1, ny) ||
        !covers(rcfY.size(), ny1, ny)) {
        return;
    }
    int lo = nx + 1;
    for (int i = nx1; i <= nx; ++i) {
        if (prX[i] > slim) {
            lo = i;
            break;
        }
    }
    int hiCount = 0;
    for (int i = nx; i >= nx1 && prX[i] >= 1.0 - slim; --i) ++hiCount;

    // Every index below the last one found had rcfY < the previous rank (or
    // rcfY not a number), so for a rank at least as large the search resumes
    // there; a smaller rank starts again at ny1.
    int start = ny1;
    for (int i = nx1; i <= nx; ++i) {
        int j = ny;
        const int from = (i > nx1 && prX[i] >= prX[i - 1]) ? start : ny1;
        for (int k = from; k <= ny; ++k) {
            if (rcfY[k] >= prX[i]) {
                j = k;
                break;
            }
        }
        start = j;
        const double G = j > ny1 ? rcfY[j - 1] : 0.0;
        Xprime[i] = Y[j] - 0.5 + (prX[i] - G) / rfY[j];
        stdErr(prX[i], rfY[j], rcfY[j], tnx, tny, &SE[i]);
    }
    *low = lo;
    *high = hiCount;
}

void stdErr(double prX, double rfY, double rcfY, double tnX, double tnY, double* se) {
    if (se == nullptr) return;
    const double prxp = prX < 1e-09 ? 1.0 / (2.0 * tnX) : prX;
    const double rfyp = rfY < 1e-09 ? 1.0 / (2.0 * tnY) : rfY;
    double var = prxp * (1.0 - prxp) * (1.0 / tnY + 1.0 / tnX) / (rfyp * rfyp);
    if (prX > 1e-09 && rcfY > 1e-09 && rfY > 1e-09) {
        var = var - (rcfY - rfY - prX) * (prX - rcfY) / (tnY * rfyp * rfyp * rfyp);
    } else if (var < 1e-09) {
        var = 0.0;
    }
    // The variance is non-negative whenever P lies in the target score's
    // interval; a negative value only comes from rounding or from arguments
    // outside it, and has no standard error to give.
    if (var < 0.0) var = 0.0;
    *se = std::sqrt(var);
}

void splineWithEnds(int n2, double topOther, std::span<const double> xSpan,
                    std::span<const double> primeSpan, std::span<const double> seSpan, double s,
                    int jlow, int jhigh, std::span<double> aSpan, std::span<double> bSpan,
                    std::span<double> cSpan, std::span<double> dSpan) {
    const ByScore<const double> x{xSpan};
    const ByScore<const double> prime{primeSpan};
    const ByScore<const double> se{seSpan};
    const ByScore<double> a{aSpan};
    const ByScore<double> b{bSpan};
    const ByScore<double> c{cSpan};
    const ByScore<double> d{dSpan};
    if (!covers(x.size(), 0, n2) || !covers(prime.size(), 0, n2) || !covers(se.size(), 0, n2) ||
        !covers(a.size(), 0, n2) || !covers(b.size(), 0, n2) || !covers(c.size(), 0, n2) ||
        !covers(d.size(), 0, n2)) {
        return;
    }
    // equiv gives jlow in 0..n2+1 and jhigh in 0..n2+1.
    if (jlow < 0) jlow = 0;
    if (jlow > n2 + 1) jlow = n2 + 1;
    if (jhigh < 0) jhigh = 0;
    if (jhigh > n2 + 1) jhigh = n2 + 1;
    const int jend = n2 - jhigh;
    const int inside = jend - jlow + 1;

    if (inside <= 0) {
        // No score inside the limits: the line from (-0.5, -0.5) to the top point.
        const double slope = (topOther + 0.5 + 0.5) / (n2 + 0.5 + 0.5);
        for (int i = 0; i <= n2; ++i) a[i] = (x[i] + 0.5) * slope - 0.5;
        return;
    }
    if (inside >= 2) {
        spline(jlow, jend, x.span(), prime.span(), se.span(), s, a.span(), b.span(), c.span(),
               d.span());
    } else {
        a[jlow] = prime[jlow];
        c[jlow] = 0.0;
    }
    const double slopeL = (a[jlow] + 0.5) / (jlow + 0.5);
    const double slopeH = (topOther + 0.5 - a[jend]) / (jhigh + 0.5);
    for (int i = jlow - 1; i >= 0; --i) a[i] = a[i + 1] - slopeL;
    for (int i = jend + 1; i <= n2; ++i) a[i] = a[i - 1] + slopeH;
}

void smooth(int n1x, int n1y, int n2x, int n2y, std::span<const double> xSpan,
            std::span<const double> Xprime, std::span<const double> seX,
            std::span<const double> ySpan, std::span<const double> Yprime,
            std::span<const double> seY, std::span<double> eqvYSpan, double s, int jlowX,
            int jhighX, int jlowY, int jhighY) {
    const ByScore<const double> x{xSpan};
    const ByScore<const double> y{ySpan};
    const ByScore<double> eqvY{eqvYSpan};
    // The inverse lookup needs two Form Y scores.
    if (n1x != 0 || n1y != 0 || n2y < 1 || !covers(x.size(), 0, n2x) ||
        !covers(eqvY.size(), 0, n2x) || !covers(y.size(), 0, n2y)) {
        return;
    }
    DVector a = dvector(n1x, n2x);
    DVector b = dvector(n1x, n2x);
    DVector c = dvector(n1x, n2x);
    DVector d = dvector(n1x, n2x);
    DVector ap = dvector(n1y, n2y);
    DVector bp = dvector(n1y, n2y);
    DVector cp = dvector(n1y, n2y);
    DVector dp = dvector(n1y, n2y);

    splineWithEnds(n2x, y[n2y], x.span(), Xprime, seX, s, jlowX, jhighX, whole(a), whole(b),
                   whole(c), whole(d));
    splineWithEnds(n2y, x[n2x], y.span(), Yprime, seY, s, jlowY, jhighY, whole(ap), whole(bp),
                   whole(cp), whole(dp));
    // The last Form Y score inside the limits, with the count held to the
    // range splineWithEnds uses (equiv gives 0..n2y+1), so no count overflows.
    const int jendY = n2y - (jhighY < 0 ? 0 : (jhighY > n2y + 1 ? n2y + 1 : jhighY));

    // The search for the inner case resumes where the last one ended while
    // the scores ascend: every index passed had ap < the earlier score (or ap
    // not a number).
    int start = n1y + 1;
    double prevV = 0.0;
    bool searched = false;
    for (int i = n1x; i <= n2x; ++i) {
        const double v = x[i];
        int j = n2y;
        if (v <= ap[n1y]) {
            j = n1y + 1;
        } else if (v >= ap[n2y]) {
            j = n2y;
        } else {
            const int from = (searched && v >= prevV) ? start : n1y + 1;
            for (int k = from; k <= n2y; ++k) {
                if (ap[k] >= v) {
                    j = k;
                    break;
                }
            }
            start = j;
            prevV = v;
            searched = true;
        }
        // Only the two end pieces can be flat; then the inverse stays at
        // their outer knot instead of dividing by zero.
        const double rise = ap[j] - ap[j - 1];
        double t0 = 0.0;
        if (rise != 0.0) {
            t0 = (v - ap[j - 1]) / rise;
        } else {
            t0 = v <= ap[n1y] ? 0.0 : 1.0;
        }
        double zz = t0;
        if (j - 1 >= jlowY && j <= jendY && ap[j - 1] < v && v < ap[j]) {
            zz = solver(ap[j - 1], bp[j - 1], cp[j - 1], dp[j - 1], v, t0);
            if (!std::isfinite(zz)) zz = t0;
        }
        eqvY[i] = 0.5 * (zz + y[j - 1] + a[i]);
    }

    free_dvector(dp, n1y, n2y);
    free_dvector(cp, n1y, n2y);
    free_dvector(bp, n1y, n2y);
    free_dvector(ap, n1y, n2y);
    free_dvector(d, n1x, n2x);
    free_dvector(c, n1x, n2x);
    free_dvector(b, n1x, n2x);
    free_dvector(a, n1x, n2x);
}

void driver(int n1x, int n1y, int n2x, int n2y, std::span<double> fX, std::span<double> fY,
            std::span<const std::span<double>> eqvY, std::span<double> seX,
            std::span<const double> s, int kn, double slim) {
    if (n1x != 0 || n1y != 0 || kn < 0 || !covers(fX.size(), 0, n2x) ||
        !covers(seX.size(), 0, n2x) || !covers(fY.size(), 0, n2y) ||
        static_cast<std::size_t>(kn) > s.size() || static_cast<std::size_t>(kn) > eqvY.size()) {
        return;
    }
    DVector x = dvector(n1x, n2x);
    DVector rfX = dvector(n1x, n2x);
    DVector rcfX = dvector(n1x, n2x);
    DVector prX = dvector(n1x, n2x);
    DVector Xprime = dvector(n1x, n2x);
    DVector y = dvector(n1y, n2y);
    DVector rfY = dvector(n1y, n2y);
    DVector rcfY = dvector(n1y, n2y);
    DVector prY = dvector(n1y, n2y);
    DVector Yprime = dvector(n1y, n2y);
    DVector seY = dvector(n1y, n2y);

    for (int i = n1x; i <= n2x; ++i) x[i] = i - n1x;
    for (int j = n1y; j <= n2y; ++j) y[j] = j - n1y;

    double tnx = 0.0;
    double tny = 0.0;
    freq(fX, whole(rfX), whole(rcfX), whole(prX), &tnx, n1x, n2x);
    freq(fY, whole(rfY), whole(rcfY), whole(prY), &tny, n1y, n2y);

    int jlowX = 0;
    int jhighX = 0;
    int jlowY = 0;
    int jhighY = 0;
    equiv(whole(prX), whole(y), whole(rfY), whole(rcfY), tnx, tny, n1x, n1y, n2x, n2y,
          whole(Xprime), seX, slim, &jlowX, &jhighX);
    equiv(whole(prY), whole(x), whole(rfX), whole(rcfX), tny, tnx, n1y, n1x, n2y, n2x,
          whole(Yprime), whole(seY), slim, &jlowY, &jhighY);

    for (int k = 0; k < kn; ++k) {
        const auto ks = static_cast<std::size_t>(k);
        smooth(n1x, n1y, n2x, n2y, whole(x), whole(Xprime), seX, whole(y), whole(Yprime),
               whole(seY), eqvY[ks], s[ks], jlowX, jhighX, jlowY, jhighY);
    }

    free_dvector(seY, n1y, n2y);
    free_dvector(Yprime, n1y, n2y);
    free_dvector(prY, n1y, n2y);
    free_dvector(rcfY, n1y, n2y);
    free_dvector(rfY, n1y, n2y);
    free_dvector(y, n1y, n2y);
    free_dvector(Xprime, n1x, n2x);
    free_dvector(prX, n1x, n2x);
    free_dvector(rcfX, n1x, n2x);
    free_dvector(rfX, n1x, n2x);
    free_dvector(x, n1x, n2x);
}

double fx(double a, double b, double c, double d, double y, double x) {
    return a + b * x + c * x * x + d * x * x * x - y;
}

double dfx(double /*a*/, double b, double c, double d, double /*y*/, double x) {
    return b + 2.0 * c * x + 3.0 * d * x * x;
}

double solver(double a, double b, double c, double d, double y, double x) {
    // Newton's step count: after 21 completed steps the 22nd is the last.
    constexpr int kMaxSteps = 22;
    constexpr double kTolerance = 0.00001;
    double t = x;
    double newx = t;
    for (int step = 1;; ++step) {
        const double df = dfx(a, b, c, d, y, t);
        if (df == 0.0) {
            newx = t;
            break;
        }
        newx = t - fx(a, b, c, d, y, t) / df;
        if (std::fabs(newx - t) < kTolerance || step >= kMaxSteps) break;
        t = newx;
    }
    return newx;
}

const char* Describe(SplineStop status) {
    switch (status) {
        case SplineStop::kTrivial: return "fewer than two points, or index bounds the arrays cannot serve";
        case SplineStop::kBound: return "the residual sum reached the bound";
        case SplineStop::kNoIncrease: return "the residual sum did not increase over the previous pass";
        case SplineStop::kNewtonDenominator: return "the denominator of the Newton step was not positive";
        case SplineStop::kNonFinite: return "the residual sum or the next multiplier was not finite";
        case SplineStop::kPassCap: return "the largest number of passes was made";
    }
    return "unknown status";
}

}  // namespace moldanix
