// Iteratively reweighted least squares for the Poisson log-linear model.
#include "presmoothing/loglinear/MLLogLin.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace moldanix {

namespace {

constexpr double kExpFloor = kLogLinExpFloor;
constexpr int kMaxIter = kLogLinMaxIterations;
constexpr double kDevianceTol = kLogLinDevianceStep;
constexpr double kParaTol = kLogLinParameterStep;

// Predictors at or below the floor give exactly 0, the value that LLPred and the fitting loop test
// for before they divide by a fit.
double GuardedExp(double v) { return v > kExpFloor ? std::exp(v) : 0.0; }

std::size_t Size(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// The design holds one column fewer than para needs, because para[0] is the intercept, whose
// column of ones is built in MLLogLin.
bool ModelFits(const LogLinModel& m) {
    if (m.ncat < 1 || m.npara < 1) return false;
    const std::size_t n = Size(m.ncat);
    const std::size_t p = Size(m.npara);
    if (m.para.size() < p || m.design.size() < p - 1) return false;
    if (m.rawcounts.size() < n || m.fitcounts.size() < n) return false;
    for (std::size_t j = 0; j + 1 < p; ++j)
        if (m.design[j].size() < n) return false;
    return true;
}

}  // namespace

// Lengths are cut to the shortest input, and n <= 0 gives 0; dposl relies on that for its first
// row, where k is 0.
double ddot(int n, std::span<const double> x, std::span<const double> y) {
    const std::size_t m = std::min({Size(n), x.size(), y.size()});
    double s = 0.0;
    for (std::size_t i = 0; i < m; ++i) s += x[i] * y[i];
    return s;
}

void daxpy(int n, double sa, std::span<const double> sx, std::span<double> sy) {
    const std::size_t m = std::min({Size(n), sx.size(), sy.size()});
    for (std::size_t i = 0; i < m; ++i) sy[i] += sa * sx[i];
}

// Cholesky factor, written over the lower triangle row by row, since each entry needs the finished
// rows above it. The rows {4} and {2, 5} become {2} and {1, 2}. Returns 0, or j + 1 for the first
// row whose pivot is not positive, as exact arithmetic gives for a column that depends linearly on
// earlier ones; -1 means n exceeds the matrix.
int dpofa(LowerTriMatrix& a, int n) {
    if (n > a.n) return -1;
    for (int j = 0; j < n; ++j) {
        std::span<double> aj = a.row(j);
        double s = 0.0;
        for (int k = 0; k < j; ++k) {
            std::span<const double> ak = a.row(k);
            const auto uk = static_cast<std::size_t>(k);
            const double t = (aj[uk] - ddot(k, ak, aj)) / ak[uk];
            aj[uk] = t;
            s += t * t;
        }
        const auto uj = static_cast<std::size_t>(j);
        s = aj[uj] - s;
        if (s <= 0.0) return j + 1;
        aj[uj] = std::sqrt(s);
    }
    return 0;
}

// Solves in b itself, using the factor from dpofa. For factor rows {2} and {1, 2} and b = {8, 12},
// the forward pass gives {4, 4} and the backward pass {1, 2}. If the sizes do not fit, b is left
// as it was.
void dposl(const LowerTriMatrix& a, int n, std::span<double> b) {
    if (n > a.n || Size(n) > b.size()) return;
    // Solve R'y = b.
    for (int k = 0; k < n; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        std::span<const double> ak = a.row(k);
        const double t = ddot(k, ak, b);
        b[uk] = (b[uk] - t) / ak[uk];
    }
    // Solve R x = y.
    for (int k = n - 1; k >= 0; --k) {
        const auto uk = static_cast<std::size_t>(k);
        std::span<const double> ak = a.row(k);
        b[uk] = b[uk] / ak[uk];
        // The factor is stored by rows, so its transpose is solved by columns: each solved value
        // is taken out of all earlier entries at once.
        const double t = -b[uk];
        daxpy(k, t, ak, b);
    }
}

int WLSEstim(int n, int p, std::span<const std::span<const double>> x, std::span<const double> y,
             std::span<const double> w, std::span<double> para) {
    if (n < 1 || p < 1) return 0;
    const std::size_t un = Size(n);
    const std::size_t up = Size(p);
    if (x.size() < up || y.size() < un || w.size() < un || para.size() < up) return 0;
    for (std::size_t i = 0; i < up; ++i)
        if (x[i].size() < un) return 0;

    // Memory that cannot be had is thrown on: it is no property of the data.
    LowerTriMatrix a(p);
    std::vector<double> tv(un, 0.0);

    // X'Wy and the lower triangle of X'WX.
    for (std::size_t i = 0; i < up; ++i) {
        std::span<const double> xi = x[i];
        for (std::size_t m = 0; m < un; ++m) tv[m] = w[m] * xi[m];
        double s = 0.0;
        for (std::size_t m = 0; m < un; ++m) s += tv[m] * y[m];
        para[i] = s;
        std::span<double> ai = a.row(static_cast<int>(i));
        for (std::size_t k = 0; k <= i; ++k) {
            std::span<const double> xk = x[k];
            double c = 0.0;
            for (std::size_t m = 0; m < un; ++m) c += tv[m] * xk[m];
            ai[k] = c;
        }
    }

    if (dpofa(a, p) != 0) return 0;
    dposl(a, p, para);
    return 1;
}

void LLPred(LogLinModel& model, std::span<const std::span<const double>> design,
            std::span<double> logcount) {
    if (model.ncat < 1 || model.npara < 1) return;
    const std::size_t n = Size(model.ncat);
    const std::size_t p = Size(model.npara);
    if (design.size() < p || logcount.size() < n || model.para.size() < p ||
        model.rawcounts.size() < n || model.fitcounts.size() < n)
        return;
    for (std::size_t j = 1; j < p; ++j)
        if (design[j].size() < n) return;

    for (std::size_t i = 0; i < n; ++i) {
        double eta = model.para[0];
        for (std::size_t j = 1; j < p; ++j) eta += model.para[j] * design[j][i];
        logcount[i] = eta;
        model.fitcounts[i] = GuardedExp(eta);
    }

    // Every term is non-negative in exact arithmetic, so a negative sum is
    // round-off or a fit that broke down. Each term is formed from numbers
    // of the size of raw, fit and raw ln(raw / fit), with a few roundings of
    // at most one unit in the last place each; summed over n terms the
    // errors grow like sqrt(n) for any realistic table (181 for the largest,
    // 32767 points). A negative sum within kLogLinDevianceRoundoff units in the
    // last place of the magnitudes summed is therefore an exact fit, 0.
    double sum = 0.0;
    double magnitude = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double raw = model.rawcounts[i];
        const double fit = model.fitcounts[i];
        if (raw != 0.0 && fit != 0.0) {
            const double t = raw * std::log(raw / fit);
            sum += t - (raw - fit);
            magnitude += std::fabs(t) + std::fabs(raw) + std::fabs(fit);
        } else {
            sum -= raw - fit;
            magnitude += std::fabs(raw) + std::fabs(fit);
        }
    }
    if (sum < 0.0 && -sum <= kLogLinDevianceRoundoff * std::numeric_limits<double>::epsilon() * magnitude) sum = 0.0;
    model.deviance = 2.0 * sum;
}

int StopCrit(LogLinModel& model, double& pdeviance, std::span<double> ppara) {
    // A small enough change in deviance stops the fit by itself; otherwise the largest relative
    // parameter change decides.
    if (std::fabs(model.deviance - pdeviance) < kDevianceTol) return 1;
    pdeviance = model.deviance;

    const double eps = 2.220446049250313e-16 * 1000000.0 * 2.0;
    const std::size_t p = std::min({Size(model.npara), model.para.size(), ppara.size()});
    double crit = -1.0;
    for (std::size_t j = 0; j < p; ++j) {
        // Previous values near 0 are replaced by eps, about 4.4e-10, so that the relative change
        // never divides by 0.
        const double d = std::fabs(ppara[j]) < eps ? eps : ppara[j];
        const double change = std::fabs((model.para[j] - ppara[j]) / d);
        if (change > crit) crit = change;
        ppara[j] = model.para[j];
    }
    return crit < kParaTol ? 1 : 0;
}

void RemoveZero(LogLinModel& model, std::span<double> rzdist) {
    const std::size_t n = std::min({Size(model.ncat), model.rawcounts.size(), rzdist.size()});
    double total = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double raw = model.rawcounts[i];
        // The log of 0 is not finite, so an empty category enters the starting fit as 0.5, while
        // total still adds the raw counts.
        rzdist[i] = raw == 0.0 ? std::log(0.5) : std::log(raw);
        total += raw;
    }
    model.nsamp = total;
}

int MLLogLin(LogLinModel& model) { return MLLogLin(model, kMaxIter); }

int MLLogLin(LogLinModel& model, int maxiter) {
    // No number survives from an earlier fit: until the first prediction the
    // outputs are not-a-number.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    model.deviance = nan;
    {
        const std::size_t n = std::min(Size(model.ncat), model.fitcounts.size());
        std::fill_n(model.fitcounts.begin(), n, nan);
    }
    if (!ModelFits(model) || maxiter < 1) return -1;

    const int ncat = model.ncat;
    const int npara = model.npara;
    const std::size_t n = Size(ncat);
    const std::size_t p = Size(npara);

    std::vector<double> ones(n, 1.0);
    std::vector<std::span<const double>> columns(p);
    std::vector<double> ppara(p, 0.0);
    std::vector<double> wt(n, 0.0);
    std::vector<double> logcount(n, 0.0);
    columns[0] = ones;
    for (std::size_t j = 1; j < p; ++j) columns[j] = model.design[j - 1];

    // Starting values: a weighted fit to the log counts.
    RemoveZero(model, logcount);
    for (std::size_t i = 0; i < n; ++i) wt[i] = GuardedExp(logcount[i]);
    if (WLSEstim(ncat, npara, columns, logcount, wt, model.para) == 0) return -1;
    LLPred(model, columns, logcount);
    std::copy_n(model.para.begin(), p, ppara.begin());
    double pdeviance = model.deviance;

    int iter = 0;
    int stop = 0;
    while (stop == 0 && iter < maxiter) {
        ++iter;
        // Working response and weights from the current fit; logcount holds
        // the linear predictor left by LLPred.
        for (std::size_t i = 0; i < n; ++i) {
            const double fit = model.fitcounts[i];
            if (fit != 0.0) logcount[i] += (model.rawcounts[i] - fit) / fit;
            wt[i] = fit;
        }
        if (WLSEstim(ncat, npara, columns, logcount, wt, model.para) == 0) return -1;
        LLPred(model, columns, logcount);
        stop = StopCrit(model, pdeviance, ppara);
    }

    if (model.deviance < 0.0 || iter == maxiter) iter = -iter;
    return iter;
}

}  // namespace moldanix
