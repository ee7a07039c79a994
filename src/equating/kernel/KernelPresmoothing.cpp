// Converged log-linear fits and the C-matrices of kernel equating.
#include "equating/kernel/KernelPresmoothing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "presmoothing/loglinear/MLLogLin.h"
#include "presmoothing/loglinear/orthpoly.h"

namespace moldanix {

namespace {

// Reaching this many Newton steps without the deviance settling makes FitImpl return
// kLogLinearFailed; the last, unconverged fit is not accepted.
constexpr int kMaxSteps = 200;
constexpr double kRelativeDevianceTol = 1e-10;
// Rounding floor of the deviance, per unit of the total count: sums of
// N-sized terms cannot be trusted below a few hundred ulps of N.
constexpr double kRoundingFloor = 1e-14;

// An empty span passes, so callers check the length themselves. isfinite is tested first, which
// turns NaN away before the sign test, where NaN < 0 would be false.
bool AllFiniteNonNegative(std::span<const double> v) {
    for (double x : v)
        if (!std::isfinite(x) || x < 0.0) return false;
    return true;
}

// The orthonormal polynomials of degrees 1..degree over the scores 0..J-1,
// as a table whose rows 1..degree are the design columns.
bool BuildDesign(std::size_t j, int degree, OrthPolyTable& table) {
    std::vector<double> scores(j);
    for (std::size_t i = 0; i < j; ++i) scores[i] = static_cast<double>(i);
    // Status 1 is thrown rather than returned, so it passes through FitImpl and PresmoothImpl to
    // the public wrappers and becomes kNoMemory. Other nonzero codes return false, which the
    // callers report as kLogLinearFailed.
    const int16_t status = InitOrthPoly(degree, static_cast<long>(j), scores, table);
    if (status == 1) throw std::bad_alloc();  // memory, not the data: the callers make it NoMemory
    if (status != 0) return false;
    for (double v : table.block)
        if (!std::isfinite(v)) return false;
    return true;
}

// Runs iteratively reweighted least squares. A weighted fit to the log counts gives the start;
// each step then builds a working response and weights from the current fit, solves the weighted
// least squares problem and recomputes fitted counts and deviance. It may throw bad_alloc, which
// FitLogLinearConverged and PresmoothForKernel catch.
KernelStatus FitImpl(std::span<const double> counts, int degree, std::vector<double>& fitted,
                     int* iterations) {
    const std::size_t j = counts.size();
    // For J = 5 the accepted degrees are 1 to 3. The limit on j protects the narrowing to int for
    // model.ncat.
    if (degree < 1 || j < 3 || static_cast<std::size_t>(degree) >= j - 1 ||
        j > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !AllFiniteNonNegative(counts))
        return KernelStatus::kInvalidInput;
    double total = 0.0;
    for (double c : counts) total += c;
    // The negated comparison also refuses NaN. Counts that are each finite can still overflow to
    // an infinite sum, hence the second test.
    if (!(total > 0.0) || !std::isfinite(total)) return KernelStatus::kInvalidInput;

    OrthPolyTable table;
    if (!BuildDesign(j, degree, table)) return KernelStatus::kLogLinearFailed;
    // One more than the degree, for the intercept. The solver gets columns with the intercept as
    // column 0, while model.design leaves it out and npara still counts it.
    const auto p = static_cast<std::size_t>(degree) + 1;
    std::vector<double> ones(j, 1.0);
    std::vector<std::span<const double>> columns(p);
    columns[0] = ones;
    // These spans borrow from table and ones, so both must stay alive and unresized until the last
    // step.
    for (std::size_t k = 1; k < p; ++k) columns[k] = table.row(static_cast<long>(k));
    std::vector<std::span<const double>> design(columns.begin() + 1, columns.end());

    std::vector<double> para(p, 0.0);
    std::vector<double> logcount(j, 0.0);
    std::vector<double> wt(j, 0.0);
    fitted.assign(j, 0.0);

    LogLinModel model;
    model.ncat = static_cast<int>(j);
    model.npara = static_cast<int>(p);
    model.para = para;
    model.design = design;
    model.rawcounts = counts;
    model.fitcounts = fitted;

    // Start from a weighted fit to the log counts, as the report's fit does.
    RemoveZero(model, logcount);
    // The variance of the log of a Poisson count is about 1 / count, so the count itself is the
    // weight.
    for (std::size_t i = 0; i < j; ++i) wt[i] = std::exp(logcount[i]);
    const int n = model.ncat;
    const int np = model.npara;
    if (WLSEstim(n, np, columns, logcount, wt, para) == 0) return KernelStatus::kLogLinearFailed;
    LLPred(model, columns, logcount);

    double previous = model.deviance;
    for (int step = 1; step <= kMaxSteps; ++step) {
        for (std::size_t i = 0; i < j; ++i) {
            const double fit = fitted[i];
            // Working response of the Poisson model: the log of the fit plus (count - fit) / fit.
            // With a count of 12 and a fit of 10 it adds 0.2, at weight 10. A fit that underflowed
            // to 0 would divide by 0, so its log is left alone and its weight is 0.
            if (fit != 0.0) logcount[i] += (counts[i] - fit) / fit;
            wt[i] = fit;
        }
        if (WLSEstim(n, np, columns, logcount, wt, para) == 0)
            return KernelStatus::kLogLinearFailed;
        LLPred(model, columns, logcount);
        const double dev = model.deviance;
        if (!std::isfinite(dev)) return KernelStatus::kLogLinearFailed;
        // With a deviance of 50 and a total count of 1000 the tolerance is 5e-9 + 1e-11. The max
        // with 1 keeps it from shrinking to nothing when the fit is nearly perfect and the
        // deviance is close to 0.
        const double tol =
            kRelativeDevianceTol * std::max(std::fabs(dev), 1.0) + kRoundingFloor * total;
        if (std::fabs(dev - previous) < tol) {
            if (iterations != nullptr) *iterations = step;
            // A settled deviance is not enough. Each fitted count must also be finite and
            // positive, since PresmoothImpl turns them into probabilities and scales the rows of
            // its matrix by their square roots.
            for (double f : fitted)
                if (!std::isfinite(f) || !(f > 0.0)) return KernelStatus::kLogLinearFailed;
            return KernelStatus::kOk;
        }
        previous = dev;
    }
    return KernelStatus::kLogLinearFailed;
}

// Thin Householder QR of the column-major J x d matrix a; q receives the
// J x d orthonormal factor, column-major. False when a column is (numerically)
// dependent on the earlier ones.
bool ThinQ(std::size_t rows, std::size_t cols, std::vector<double>& a, std::vector<double>& q) {
    auto at = [rows](std::vector<double>& m, std::size_t i, std::size_t k) -> double& {
        return m[k * rows + i];
    };
    // The reflections are kept apart from a, because the second half applies them again to build q
    // while a is overwritten.
    std::vector<double> v(rows * cols, 0.0);  // Householder vectors, unit length
    double scale = 0.0;
    for (double x : a) scale = std::max(scale, std::fabs(x));
    if (!(scale > 0.0)) return false;
    for (std::size_t k = 0; k < cols; ++k) {
        double norm = 0.0;
        // hypot accumulates the length without squaring large or tiny entries out of range.
        for (std::size_t i = k; i < rows; ++i) norm = std::hypot(norm, at(a, i, k));
        // The test is relative to the largest entry of the input: with a scale of 0.5, a remaining
        // length of 5e-13 or less counts as dependent.
        if (!(norm > 1e-12 * scale)) return false;
        // alpha takes the sign opposite to the pivot, so the subtraction below adds magnitudes and
        // cannot cancel. For the column (3, 4), alpha is -5, v is (8, 4) before scaling, and the
        // reflection gives (-5, 0). It also keeps vnorm above 0 for the division.
        const double alpha = at(a, k, k) > 0.0 ? -norm : norm;
        double vnorm = 0.0;
        for (std::size_t i = k; i < rows; ++i) {
            const double vi = at(a, i, k) - (i == k ? alpha : 0.0);
            at(v, i, k) = vi;
            vnorm = std::hypot(vnorm, vi);
        }
        for (std::size_t i = k; i < rows; ++i) at(v, i, k) /= vnorm;
        // Applies I - 2 v v' to column k and those after it, so the next pass measures only what
        // is independent of the columns already done.
        for (std::size_t c = k; c < cols; ++c) {
            double dot = 0.0;
            for (std::size_t i = k; i < rows; ++i) dot += at(v, i, k) * at(a, i, c);
            for (std::size_t i = k; i < rows; ++i) at(a, i, c) -= 2.0 * dot * at(v, i, k);
        }
    }
    q.assign(rows * cols, 0.0);
    for (std::size_t k = 0; k < cols; ++k) at(q, k, k) = 1.0;
    // Q is H_0 H_1 ... H_(d-1) times the first d columns of the identity, so the last reflection
    // must be applied first. The decrement inside the condition lets the unsigned index reach 0
    // and stop.
    for (std::size_t kk = cols; kk-- > 0;) {
        for (std::size_t c = 0; c < cols; ++c) {
            double dot = 0.0;
            for (std::size_t i = kk; i < rows; ++i) dot += at(v, i, kk) * at(q, i, c);
            for (std::size_t i = kk; i < rows; ++i) at(q, i, c) -= 2.0 * dot * at(v, i, kk);
        }
    }
    return true;
}

// Normalises the probabilities, returns early when there is nothing to smooth, and otherwise
// replaces them by the fitted ones and builds C from those. On failure out may already be partly
// written.
KernelStatus PresmoothImpl(std::span<const double> prob, double n, int degree,
                           KernelPresmoothed& out) {
    const std::size_t j = prob.size();
    if (j < 2 || !std::isfinite(n) || !(n > 1.0) || degree < 0 || !AllFiniteNonNegative(prob))
        return KernelStatus::kInvalidInput;
    double sum = 0.0;
    for (double x : prob) sum += x;
    if (!(sum > 0.0) || !std::isfinite(sum)) return KernelStatus::kInvalidInput;

    // A form whose scores do not vary cannot be continuized or fitted.
    double mean = 0.0, ss = 0.0;
    for (std::size_t i = 0; i < j; ++i) mean += static_cast<double>(i) * prob[i] / sum;
    for (std::size_t i = 0; i < j; ++i) {
        const double d = static_cast<double>(i) - mean;
        ss += d * d * prob[i] / sum;
    }
    // ss is 0 when all the probability sits on one score. The sums divide by sum because prob is
    // not normalised yet.
    if (!(ss > 0.0)) return KernelStatus::kInvalidInput;

    // Clearing columns and c first keeps a reused record from showing an old matrix. columns stays
    // 0 until ThinQ has succeeded, so smoothed() is true only once the factor exists.
    out.n = n;
    out.columns = 0;
    out.c.clear();
    out.prob.assign(prob.begin(), prob.end());
    for (double& x : out.prob) x /= sum;
    // Leaving here also keeps saturated degrees away from FitImpl, which would refuse them as
    // invalid input. With J = 5, degree 4 and above end here.
    if (degree == 0 || static_cast<std::size_t>(degree) >= j - 1) return KernelStatus::kOk;

    std::vector<double> counts(j);
    for (std::size_t i = 0; i < j; ++i) counts[i] = n * out.prob[i];
    std::vector<double> fitted;
    const KernelStatus fit = FitImpl(counts, degree, fitted, nullptr);
    if (fit != KernelStatus::kOk) return fit;
    // The fitted total matches n only to within convergence, so it is divided out to make the
    // probabilities sum to 1.
    double fsum = 0.0;
    for (double f : fitted) fsum += f;
    for (std::size_t i = 0; i < j; ++i) out.prob[i] = fitted[i] / fsum;

    OrthPolyTable table;
    if (!BuildDesign(j, degree, table)) return KernelStatus::kLogLinearFailed;
    const auto d = static_cast<std::size_t>(degree);
    // (D_r^1/2 - sqrt(r) r') B: row i is sqrt(r_i) (B_i - r'B).
    std::vector<double> a(j * d);
    for (std::size_t k = 0; k < d; ++k) {
        std::span<const double> b = table.row(static_cast<long>(k) + 1);
        double row_mean = 0.0;
        // Subtracting r'B makes each column orthogonal to sqrt(r). The columns of C then sum to 0,
        // as they must when the probabilities always add to 1: a constant gradient has no sampling
        // variance.
        for (std::size_t i = 0; i < j; ++i) row_mean += out.prob[i] * b[i];
        for (std::size_t i = 0; i < j; ++i) a[k * j + i] = std::sqrt(out.prob[i]) * (b[i] - row_mean);
    }
    std::vector<double> q;
    // ThinQ destroys a. The sign of a column of q is arbitrary, but it cancels in C C' and in the
    // length of g'C.
    if (!ThinQ(j, d, a, q)) return KernelStatus::kLogLinearFailed;
    out.columns = degree;
    out.c.assign(j * d, 0.0);
    const double inv_root_n = 1.0 / std::sqrt(n);
    // q is column-major and c row-major, so the indices swap here. ProjectGradient depends on the
    // row-major layout.
    for (std::size_t i = 0; i < j; ++i)
        for (std::size_t k = 0; k < d; ++k)
            out.c[i * d + k] = inv_root_n * std::sqrt(out.prob[i]) * q[k * j + i];
    return KernelStatus::kOk;
}

}  // namespace

KernelStatus FitLogLinearConverged(std::span<const double> counts, int degree,
                                   std::vector<double>& fitted, int* iterations) {
    try {
        return FitImpl(counts, degree, fitted, iterations);
    } catch (const std::bad_alloc&) {
        // length_error gets the same status as bad_alloc: a vector throws it when asked for more
        // elements than it can ever hold.
        return KernelStatus::kNoMemory;
    } catch (const std::length_error&) {
        return KernelStatus::kNoMemory;
    }
}

KernelStatus PresmoothForKernel(std::span<const double> prob, double n, int degree,
                                KernelPresmoothed& out) {
    try {
        return PresmoothImpl(prob, n, degree, out);
    } catch (const std::bad_alloc&) {
        return KernelStatus::kNoMemory;
    } catch (const std::length_error&) {
        return KernelStatus::kNoMemory;
    }
}

// The squared length of the result is the delta-method variance of the quantity whose gradient is
// given. When the sizes do not fit, out keeps its old contents, so the caller has to size it from
// projected_size().
void ProjectGradient(const KernelPresmoothed& form, std::span<const double> grad,
                     std::span<double> out) {
    const std::size_t j = form.prob.size();
    if (grad.size() != j || out.size() < form.projected_size()) return;
    if (form.smoothed()) {
        const auto d = static_cast<std::size_t>(form.columns);
        if (form.c.size() != j * d) return;
        // The products are accumulated straight into the caller's buffer, which may hold values
        // from an earlier call.
        for (std::size_t k = 0; k < d; ++k) out[k] = 0.0;
        for (std::size_t i = 0; i < j; ++i)
            for (std::size_t k = 0; k < d; ++k) out[k] += grad[i] * form.c[i * d + k];
        return;
    }
    // N^-1/2 (g o sqrt(r) - (g'r) sqrt(r)).
    double gr = 0.0;
    // gr is the mean gradient under r; removing it does the centring without forming the J x J
    // matrix. For r = (0.25, 0.5, 0.25), n = 100 and gradient (0, 1, 2), gr is 1 and out is
    // (-0.05, 0, 0.05). Its squared length 0.005 is the score variance 0.5 over 100.
    for (std::size_t i = 0; i < j; ++i) gr += grad[i] * form.prob[i];
    const double inv_root_n = 1.0 / std::sqrt(form.n);
    for (std::size_t i = 0; i < j; ++i)
        out[i] = inv_root_n * (grad[i] - gr) * std::sqrt(form.prob[i]);
}

}  // namespace moldanix
