// The searches of equiv and of the inverse in smooth resume where the
// previous score's search ended; they must land where a search from the
// lowest index lands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "postsmoothing/eqsmooth.h"

namespace moldanix {
namespace {

// A vector indexed by the int score indices of the routines under test.
class Vec {
public:
    // Leaves the vector empty so that Form can declare its members first and Prepare can size them
    // later.
    Vec() = default;
    explicit Vec(int n, double fill = 0.0) : v_(static_cast<std::size_t>(n), fill) {}
    double& operator[](int i) { return v_[static_cast<std::size_t>(i)]; }
    const double& operator[](int i) const { return v_[static_cast<std::size_t>(i)]; }
    // The spans view v_ without owning it, so a resize or the end of the Vec leaves them dangling.
    operator std::span<double>() { return v_; }
    operator std::span<const double>() const { return v_; }
    std::size_t size() const { return v_.size(); }
    const double* data() const { return v_.data(); }
    void resize(std::size_t n) { v_.resize(n); }
    auto begin() { return v_.begin(); }
    auto end() { return v_.end(); }

private:
    std::vector<double> v_;
};

// Bitwise comparison is stricter than ==: 0.0 and -0.0 differ, while NaNs with the same bits
// match.
bool SameBits(const Vec& a, const Vec& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// equiv with the target search started again at ny1 for every score.
void EquivFromZero(const Vec& prX, const Vec& Y, const Vec& rfY, const Vec& rcfY, double tnx, double tny,
                   int nx, int ny, Vec& Xprime, Vec& SE) {
    for (int i = 0; i <= nx; ++i) {
        // Stays at ny when no cumulative value reaches prX[i].
        int j = ny;
        for (int k = 0; k <= ny; ++k) {
            // Zero frequencies give runs of equal rcfY, and the lowest index of a run wins: with
            // rcfY 0.2, 0.5, 0.5, 0.9 and prX[i] 0.5, j is 1.
            if (rcfY[k] >= prX[i]) {
                j = k;
                break;
            }
        }
        const double G = j > 0 ? rcfY[j - 1] : 0.0;
        // Interpolates linearly across the unit interval centred on Y[j]. With prX[i] 0.35, G 0.2,
        // rfY[j] 0.3 and Y[j] 1, the result is 0.5 + 0.15 / 0.3 = 1.
        Xprime[i] = Y[j] - 0.5 + (prX[i] - G) / rfY[j];
        stdErr(prX[i], rfY[j], rcfY[j], tnx, tny, &SE[i]);
    }
}

// smooth with the inverse search started again at index 1 for every score.
Vec SmoothFromZero(int n2x, int n2y, const Vec& x, const Vec& Xprime, const Vec& seX, const Vec& y,
                   const Vec& Yprime, const Vec& seY, double s, int jlowX, int jhighX, int jlowY,
                   int jhighY) {
    Vec a(n2x + 1), b(n2x + 1), c(n2x + 1), d(n2x + 1);
    Vec ap(n2y + 1), bp(n2y + 1), cp(n2y + 1), dp(n2y + 1);
    splineWithEnds(n2x, y[n2y], x, Xprime, seX, s, jlowX, jhighX, a, b, c, d);
    // This fit runs the other way, from y to the x scale, so the loop below has to invert it.
    splineWithEnds(n2y, x[n2x], y, Yprime, seY, s, jlowY, jhighY, ap, bp, cp, dp);
    // Clamping jhighY to 0..n2y + 1 keeps jendY within -1..n2y; at -1 no interval qualifies for
    // the cubic solve.
    const int jendY = n2y - (jhighY < 0 ? 0 : (jhighY > n2y + 1 ? n2y + 1 : jhighY));
    Vec eqv(n2x + 1);
    for (int i = 0; i <= n2x; ++i) {
        const double v = x[i];
        int j = n2y;
        if (v <= ap[0]) {
            j = 1;
        } else if (v >= ap[n2y]) {
            j = n2y;
        } else {
            // Starting at 1 keeps ap[j - 1] in range. The first knot to reach v is taken, even if
            // ap is not monotone.
            for (int k = 1; k <= n2y; ++k) {
                if (ap[k] >= v) {
                    j = k;
                    break;
                }
            }
        }
        const double rise = ap[j] - ap[j - 1];
        double t0 = 0.0;
        // A flat interval would divide by zero, so one of its ends is chosen instead. Outside the
        // range of ap, a nonzero rise makes t0 extrapolate linearly.
        if (rise != 0.0) {
            t0 = (v - ap[j - 1]) / rise;
        } else {
            t0 = v <= ap[0] ? 0.0 : 1.0;
        }
        double zz = t0;
        // The cubic is solved only in an interval inside the spline's range whose ends strictly
        // bracket v; elsewhere the linear t0 stands.
        if (j - 1 >= jlowY && j <= jendY && ap[j - 1] < v && v < ap[j]) {
            zz = solver(ap[j - 1], bp[j - 1], cp[j - 1], dp[j - 1], v, t0);
            if (!std::isfinite(zz)) zz = t0;
        }
        // Averages the inverse, y[j - 1] + zz, with the direct fit a[i]: 3 + 0.4 and 3.6 give 3.5.
        eqv[i] = 0.5 * (zz + y[j - 1] + a[i]);
    }
    return eqv;
}

// Frequencies with many zeros and ties.
Vec Frequencies(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> pick(0, 9);
    Vec f(n);
    for (double& v : f) {
        const int k = pick(rng);
        // Draws 0 to 2 give zero, 3 to 5 the tied value 4, and 6 to 9 give 18, 21, 24 or 27.
        v = k < 3 ? 0.0 : (k < 6 ? 4.0 : static_cast<double>(3 * k));
    }
    return f;
}

struct Form {
    Vec score, rf, rcf, pr;
    double total = 0.0;
};

// The outputs are sized before freq is called because it fills them in place.
Form Prepare(Vec f) {
    const int n2 = static_cast<int>(f.size()) - 1;
    Form form;
    form.score.resize(f.size());
    form.rf.resize(f.size());
    form.rcf.resize(f.size());
    form.pr.resize(f.size());
    for (int i = 0; i <= n2; ++i) form.score[i] = i;
    freq(f, form.rf, form.rcf, form.pr, &form.total, 0, n2);
    return form;
}

TEST(ResumedSearch, EquivAndSmoothFindWhatSearchesFromZeroFind) {
    // The fixed seed repeats the same trials, so a reported trial number can be reproduced.
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> size(2, 50);
    const double slims[] = {0.0, 0.01, 0.05, 0.3};
    for (int trial = 0; trial < 800; ++trial) {
        // At least 1, so every form has two or more scores and an interval to search.
        const int nx = size(rng) - 1;
        const int ny = size(rng) - 1;
        const Form X = Prepare(Frequencies(rng, nx + 1));
        const Form Y = Prepare(Frequencies(rng, ny + 1));
        const double slim = slims[trial % 4];

        Vec xp(nx + 1), se(nx + 1), yp(ny + 1), seY(ny + 1);
        int lowX = -1, highX = -1, lowY = -1, highY = -1;
        equiv(X.pr, Y.score, Y.rf, Y.rcf, X.total, Y.total, 0, 0, nx, ny, xp, se, slim, &lowX, &highX);
        equiv(Y.pr, X.score, X.rf, X.rcf, Y.total, X.total, 0, 0, ny, nx, yp, seY, slim, &lowY, &highY);
        Vec xp0(nx + 1), se0(nx + 1);
        EquivFromZero(X.pr, Y.score, Y.rf, Y.rcf, X.total, Y.total, nx, ny, xp0, se0);
        ASSERT_TRUE(SameBits(xp, xp0)) << "trial " << trial;
        ASSERT_TRUE(SameBits(se, se0)) << "trial " << trial;

        for (double s : {0.05, 0.5}) {
            // The fill of -7 makes an entry that smooth leaves unwritten show up as a mismatch.
            Vec got(nx + 1, -7.0);
            smooth(0, 0, nx, ny, X.score, xp, se, Y.score, yp, seY, got, s, lowX, highX, lowY, highY);
            // Takes the same equiv results as smooth, so a mismatch here comes from the smoothing
            // step alone.
            const Vec want = SmoothFromZero(nx, ny, X.score, xp, se, Y.score, yp, seY, s, lowX, highX, lowY, highY);
            ASSERT_TRUE(SameBits(got, want)) << "trial " << trial << " s " << s;
        }
    }
}

}  // namespace
}  // namespace moldanix
