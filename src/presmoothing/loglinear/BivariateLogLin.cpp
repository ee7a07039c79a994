// Maximum-likelihood bivariate log-linear fit by Newton steps over an
// orthonormal design.
#include "presmoothing/loglinear/BivariateLogLin.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>

#include "presmoothing/loglinear/MLLogLin.h"

namespace moldanix {

namespace {

// Fit puts this in the deviance, the correlation and both sets of moments before it checks
// anything, so an early return carries no number that could pass for a result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A column whose part outside the span of the earlier ones is below this
// fraction of its length counts as linearly dependent on them.
constexpr double kDependentColumn = 1e-9;
// Exponents above this are taken as overflowing (the step is then halved).
constexpr double kExpCeiling = 700.0;
// Halvings of one step before the fit counts as broken down.
constexpr int kMaxHalvings = 60;

// An overflowing exponent gives infinity on purpose: it makes Objective non-finite, which the
// halving loop in Fit rejects. At the low end the result is exactly 0, and so it is for a
// not-a-number exponent, which fails both comparisons.
double GuardedExp(double eta) {
    if (eta > kExpCeiling) return std::numeric_limits<double>::infinity();
    return eta > kLogLinExpFloor ? std::exp(eta) : 0.0;
}

// An internal anchor's score is part of the form score, so the k_form - k_anchor other items must
// supply s - v. With k_form = 10 and k_anchor = 4, s = 8 and v = 1 would need 7 points from 6
// items and is impossible; v = 2 is possible.
bool Possible(int s, int v, int k_form, int k_anchor, bool internal) {
    return !internal || (v <= s && s - v <= k_form - k_anchor);
}

// The design's columns over the possible cells, orthonormalised in place by
// modified Gram-Schmidt carried out twice. False when a column depends on
// the earlier ones.
bool Orthonormalise(std::vector<std::vector<double>>& cols) {
    // Columns before k already have unit length, so a plain dot product is the projection
    // coefficient. The columns must therefore be handled in order.
    for (std::size_t k = 0; k < cols.size(); ++k) {
        std::vector<double>& c = cols[k];
        double before = 0.0;
        for (double x : c) before += x * x;
        before = std::sqrt(before);
        // Powers of a score are nearly collinear, so the first pass leaves rounding residue along
        // the earlier columns; the second removes it.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t j = 0; j < k; ++j) {
                double dot = 0.0;
                for (std::size_t i = 0; i < c.size(); ++i) dot += cols[j][i] * c[i];
                for (std::size_t i = 0; i < c.size(); ++i) c[i] -= dot * cols[j][i];
            }
        }
        double after = 0.0;
        for (double x : c) after += x * x;
        after = std::sqrt(after);
        // Written as a negated test so that a not-a-number length is refused too. A column of
        // zeros also fails (0 > 0 is false), so the division below never has a zero divisor.
        if (!(after > kDependentColumn * before)) return false;
        for (double& x : c) x /= after;
    }
    return true;
}

// sum (m - n eta): the negative Poisson log-likelihood up to a constant.
double Objective(std::span<const double> n, std::span<const double> eta, std::span<const double> m) {
    double sum = 0.0;
    // An empty cell contributes only m. At n = 3 and eta = ln 3 the term is 3 - 3.296 = -0.296,
    // the lowest that cell can reach.
    for (std::size_t i = 0; i < n.size(); ++i) sum += m[i] - (n[i] != 0.0 ? n[i] * eta[i] : 0.0);
    return sum;
}

// Holds the counts and the orthonormal columns by reference, so both must outlive it and keep
// their sizes. It has no state of its own that changes: beta, eta, m and delta belong to the
// caller, who passes the m from Predict on to Step.
class Fitter {
public:
    Fitter(std::span<const double> n, const std::vector<std::vector<double>>& q)
        : n_(n), q_(q), m_(n.size()), p_(q.size()) {}

    // Linear predictor and fitted counts of beta.
    void Predict(std::span<const double> beta, std::vector<double>& eta, std::vector<double>& m) const {
        eta.assign(m_, 0.0);
        for (std::size_t k = 0; k < p_; ++k) {
            for (std::size_t i = 0; i < m_; ++i) eta[i] += beta[k] * q_[k][i];
        }
        m.resize(m_);
        for (std::size_t i = 0; i < m_; ++i) m[i] = GuardedExp(eta[i]);
    }

    // The Newton step for the fitted counts m: (Q' M Q)^-1 Q'(n - m).
    bool Step(const std::vector<double>& m, std::vector<double>& delta) const {
        // Only the lower triangle is filled, which is all that dpofa and dposl read. The matrix is
        // the Hessian of Objective in beta, and delta starts as the negative gradient.
        LowerTriMatrix h(static_cast<int>(p_));
        delta.assign(p_, 0.0);
        for (std::size_t j = 0; j < p_; ++j) {
            double g = 0.0;
            for (std::size_t i = 0; i < m_; ++i) g += q_[j][i] * (n_[i] - m[i]);
            delta[j] = g;
            std::span<double> row = h.row(static_cast<int>(j));
            for (std::size_t k = 0; k <= j; ++k) {
                double s = 0.0;
                for (std::size_t i = 0; i < m_; ++i) s += q_[j][i] * m[i] * q_[k][i];
                row[k] = s;
            }
        }
        if (dpofa(h, static_cast<int>(p_)) != 0) return false;
        // Overwrites delta, the right-hand side until here, with the step.
        dposl(h, static_cast<int>(p_), delta);
        // dpofa stops at a pivot that is <= 0, a test that not-a-number does not meet, so the
        // solution itself is checked.
        for (double d : delta)
            if (!std::isfinite(d)) return false;
        return true;
    }

private:
    std::span<const double> n_;
    const std::vector<std::vector<double>>& q_;
    std::size_t m_;
    std::size_t p_;
};

// Needs k_form and k_anchor already known to be positive, since they are converted to unsigned
// sizes. The length is checked first, so every index maps to a valid (s, v).
bool CountsUsable(int k_form, int k_anchor, bool internal, std::span<const double> counts) {
    const std::size_t nv = static_cast<std::size_t>(k_anchor) + 1;
    if (counts.size() != (static_cast<std::size_t>(k_form) + 1) * nv) return false;
    double total = 0.0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const double c = counts[i];
        if (!(c >= 0.0) || !std::isfinite(c)) return false;
        const int s = static_cast<int>(i / nv);
        const int v = static_cast<int>(i % nv);
        if (c != 0.0 && !Possible(s, v, k_form, k_anchor, internal)) return false;
        total += c;
    }
    // Finite counts can still add up to infinity, hence the second test.
    return total > 0.0 && std::isfinite(total);
}

// Turns the last accepted counts m, which cover possible cells only, into the full table and its
// summaries. It also runs for fits that stopped without converging.
void Describe(BivariateLogLinFit& fit, std::span<const double> counts,
              std::span<const std::size_t> cell, std::span<const double> n,
              std::span<const double> m) {
    const std::size_t nv = static_cast<std::size_t>(fit.k_anchor) + 1;
    fit.fitted.assign(counts.size(), 0.0);
    double dev = 0.0;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        fit.fitted[cell[i]] = m[i];
        // n ln(n / m) tends to 0 with n, so an empty cell adds just m through the next line. For n
        // = 4 and m = 2 the cell gives 2.773 - 2 = 0.773, doubled at the end.
        if (n[i] > 0.0) dev += n[i] * std::log(n[i] / m[i]);
        dev -= n[i] - m[i];
    }
    fit.deviance = 2.0 * dev;
    std::vector<double> form(static_cast<std::size_t>(fit.k_form) + 1, 0.0);
    std::vector<double> anchor(nv, 0.0);
    for (std::size_t i = 0; i < fit.fitted.size(); ++i) {
        // Undoes the row-major layout: with nv = 5, index 13 is s = 2, v = 3.
        form[i / nv] += fit.fitted[i];
        anchor[i % nv] += fit.fitted[i];
    }
    fit.form_moments = MomentsOfScores(form);
    fit.anchor_moments = MomentsOfScores(anchor);
    double total = 0.0;
    double cov = 0.0;
    for (std::size_t i = 0; i < fit.fitted.size(); ++i) {
        // Needs the marginal means, so this pass has to follow the two moment calls.
        const double ds = static_cast<double>(i / nv) - fit.form_moments.mean;
        const double dv = static_cast<double>(i % nv) - fit.anchor_moments.mean;
        cov += ds * dv * fit.fitted[i];
        total += fit.fitted[i];
    }
    fit.correlation = cov / total / (fit.form_moments.sd * fit.anchor_moments.sd);
}

BivariateLogLinFit Fit(int k_form, int k_anchor, bool internal, std::span<const double> counts,
                       const BivariateLogLinTerms& terms) {
    BivariateLogLinFit fit;
    fit.terms = terms;
    fit.k_form = k_form;
    fit.k_anchor = k_anchor;
    fit.deviance = kNaN;
    fit.correlation = kNaN;
    fit.form_moments = fit.anchor_moments = ScoreMoments{kNaN, kNaN, kNaN, kNaN};
    // The order matters: the ranges are tested before CountsUsable converts them. The status is
    // still the default kInvalidArguments, which every return up to the starting fit relies on.
    const bool usable = k_form >= 1 && k_anchor >= 1 && (!internal || k_anchor <= k_form) &&
                        terms.cx >= 1 && terms.cv >= 1 && terms.cxv >= 0 && terms.cx <= k_form &&
                        terms.cv <= k_anchor && terms.cxv <= std::min(k_form, k_anchor) &&
                        CountsUsable(k_form, k_anchor, internal, counts);
    if (!usable) return fit;

    // The possible cells and their counts.
    const std::size_t nv = static_cast<std::size_t>(k_anchor) + 1;
    std::vector<std::size_t> cell;
    std::vector<double> n;
    std::vector<double> sx, sv;  // the scaled scores of each cell
    for (int s = 0; s <= k_form; ++s) {
        for (int v = 0; v <= k_anchor; ++v) {
            if (!Possible(s, v, k_form, k_anchor, internal)) continue;
            const std::size_t at = static_cast<std::size_t>(s) * nv + static_cast<std::size_t>(v);
            cell.push_back(at);
            n.push_back(counts[at]);
            sx.push_back(static_cast<double>(s) / k_form);
            sv.push_back(static_cast<double>(v) / k_anchor);
        }
    }
    // Example: an internal anchor with k_form = 10 and k_anchor = 4 has 7 form scores for each of
    // 5 anchor scores, 35 cells. With cx = 3, cv = 2, cxv = 1 there are 7 parameters and df = 28.
    fit.cells = static_cast<int>(cell.size());
    fit.parameters = 1 + terms.cx + terms.cv + terms.cxv * terms.cxv;
    fit.df = fit.cells - fit.parameters;
    if (fit.df < 1) return fit;

    const std::size_t mc = cell.size();
    std::vector<std::vector<double>> q;
    // The constant column makes the fitted total equal the observed total at the maximum.
    q.emplace_back(mc, 1.0);
    for (int i = 1; i <= terms.cx; ++i) {
        q.emplace_back(mc);
        for (std::size_t c = 0; c < mc; ++c) q.back()[c] = std::pow(sx[c], i);
    }
    for (int j = 1; j <= terms.cv; ++j) {
        q.emplace_back(mc);
        for (std::size_t c = 0; c < mc; ++c) q.back()[c] = std::pow(sv[c], j);
    }
    for (int i = 1; i <= terms.cxv; ++i) {
        for (int j = 1; j <= terms.cxv; ++j) {
            q.emplace_back(mc);
            for (std::size_t c = 0; c < mc; ++c) q.back()[c] = std::pow(sx[c], i) * std::pow(sv[c], j);
        }
    }
    // From here beta refers to the orthonormal columns, not to the a, c and d of the model, so it
    // is not reported.
    if (!Orthonormalise(q)) return fit;

    // Start: weighted least squares on ln(n + 1/2) with the weights n + 1/2.
    const std::size_t p = q.size();
    std::vector<double> beta(p, 0.0);
    {
        std::vector<double> y(mc), w(mc);
        for (std::size_t c = 0; c < mc; ++c) {
            // The added half keeps the logarithm finite for empty cells.
            w[c] = n[c] + 0.5;
            y[c] = std::log(w[c]);
        }
        std::vector<std::span<const double>> cols(q.begin(), q.end());
        // No prediction exists yet, so this return leaves fitted empty and the summaries
        // not-a-number.
        if (WLSEstim(static_cast<int>(mc), static_cast<int>(p), cols, y, w, beta) == 0) {
            fit.status = BivariateFitStatus::kFailed;
            return fit;
        }
    }

    const Fitter fitter(n, q);
    std::vector<double> eta, m, delta, trial(p), eta_t, m_t;
    fitter.Predict(beta, eta, m);
    double objective = Objective(n, eta, m);
    // Stands if the loop runs out of steps without a break.
    fit.status = BivariateFitStatus::kNotConverged;
    for (int step = 1; step <= kBivariateMaxSteps; ++step) {
        fit.iterations = step;
        if (!fitter.Step(m, delta)) {
            fit.status = BivariateFitStatus::kFailed;
            break;
        }
        // Measured on log counts for the full step, before halving, so it does not depend on the
        // basis chosen for the columns.
        double largest = 0.0;  // the largest change of a fitted log count
        for (std::size_t c = 0; c < mc; ++c) {
            double d = 0.0;
            for (std::size_t k = 0; k < p; ++k) d += delta[k] * q[k][c];
            largest = std::max(largest, std::fabs(d));
        }
        double t = 1.0;
        bool accepted = false;
        // Tries t = 1, 1/2, 1/4 and so on, keeping the first trial that passes. beta, eta and m
        // stay untouched until then, so a failed search leaves the last fit intact.
        for (int halving = 0; halving <= kMaxHalvings; ++halving, t /= 2.0) {
            for (std::size_t k = 0; k < p; ++k) trial[k] = beta[k] + t * delta[k];
            fitter.Predict(trial, eta_t, m_t);
            const double obj = Objective(n, eta_t, m_t);
            // Rounding may raise the objective by a few units in its last
            // place at the maximum.
            if (std::isfinite(obj) && obj <= objective + 1e-13 * std::fabs(objective)) {
                accepted = true;
                objective = obj;
                break;
            }
        }
        if (!accepted) {
            // When no trial passes but the full step was already negligible, the fit sits at the
            // maximum to within rounding and counts as converged.
            fit.status = largest < kBivariateLogStep ? BivariateFitStatus::kConverged
                                                     : BivariateFitStatus::kFailed;
            break;
        }
        // Swapping keeps beta, eta and m in step with each other without copying; the old vectors
        // are overwritten by the next trial.
        beta.swap(trial);
        eta.swap(eta_t);
        m.swap(m_t);
        // A halved step does not count as convergence even when it is tiny.
        if (t == 1.0 && largest < kBivariateLogStep) {
            fit.status = BivariateFitStatus::kConverged;
            break;
        }
    }
    Describe(fit, counts, cell, n, m);
    return fit;
}

}  // namespace

// Turns the memory exceptions thrown by the vectors and by WLSEstim into a status. The partial
// result is lost, and the new one holds defaults apart from status and terms, so callers must read
// the status first.
BivariateLogLinFit FitBivariateLogLin(int k_form, int k_anchor, bool internal_anchor,
                                      std::span<const double> counts,
                                      const BivariateLogLinTerms& terms) {
    try {
        return Fit(k_form, k_anchor, internal_anchor, counts, terms);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    BivariateLogLinFit fit;
    fit.status = BivariateFitStatus::kNoMemory;
    fit.terms = terms;
    return fit;
}

const char* Describe(BivariateFitStatus status) {
    switch (status) {
        case BivariateFitStatus::kConverged: return "converged";
        case BivariateFitStatus::kNotConverged: return "not converged within the steps";
        case BivariateFitStatus::kFailed: return "the fit broke down";
        case BivariateFitStatus::kInvalidArguments: return "unusable input for the bivariate log-linear fit";
        case BivariateFitStatus::kNoMemory:
            return "memory for the bivariate log-linear fit could not be obtained";
    }
    // Reached only by a value outside the enumerators.
    return "unknown status";
}

}  // namespace moldanix
