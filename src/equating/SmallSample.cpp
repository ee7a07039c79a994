#include "equating/SmallSample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "numeric/GetMoments.h"

namespace moldanix {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Sign(double v) { return v < 0.0 ? -1.0 : 1.0; }

// The arc through (0, 0), the middle point (a, b) and the upper end point
// (k1, k2), k1 > 0, whose middle point lies `offset` = b - (k2/k1) a above
// the end points' line; within `tolerance` of it the arc is the line.
//
// The circle through the origin is x^2 + y^2 - 2 h x - 2 k y = 0 with centre
// (h, k). Times delta = a k2 - b k1 (twice the signed area of the triangle,
// -k1 offset) it is delta (x^2 + y^2) - A x - B y = 0 with A = 2 h delta and
// B = 2 k delta finite for any points, and the line itself when delta = 0.
// Its roots in y are evaluated as the stable pair q / delta and c / q, so a
// nearly straight arc loses nothing to the far-off centre.
CircleArc FitArc(double a, double b, double offset, double k1, double k2, double tolerance) {
    CircleArc arc;
    arc.end_x = k1;
    arc.end_y = k2;
    if (!(std::fabs(offset) > tolerance)) {
        arc.is_line = true;
        arc.centre_x = arc.centre_y = arc.radius = kNaN;
        arc.through_end_points = true;
        return arc;
    }
    const double chord2 = k1 * k1 + k2 * k2;
    const double mid2 = a * a + b * b;
    arc.is_line = false;
    arc.delta = -k1 * offset;
    arc.coef_a = mid2 * k2 - chord2 * b;
    arc.coef_b = a * chord2 - k1 * mid2;
    arc.centre_x = arc.coef_a / (2.0 * arc.delta);
    arc.centre_y = arc.coef_b / (2.0 * arc.delta);
    arc.radius = std::hypot(arc.centre_x, arc.centre_y);
    // y - k = (2 delta y - B) / (2 delta): two points of the circle lie on
    // the same half (above or below the centre) when 2 delta y - B has the
    // same sign at both.
    const double mid_side = Sign(2.0 * arc.delta * b - arc.coef_b);
    // With R the square root, the root q / delta is k + sign(B) sign(delta) R
    // and c / q is k - sign(B) sign(delta) R; the middle point's half is
    // k + sign(2 delta b - B) sign(delta) R.
    arc.far_root = mid_side == Sign(arc.coef_b);
    // At x = 0 the roots are 2k (q / delta) and 0 (c / q).
    const bool lower_on = arc.coef_b == 0.0 || !arc.far_root;
    const double upper = 2.0 * arc.delta * k2 - arc.coef_b;
    const bool upper_on = upper == 0.0 || Sign(upper) == mid_side;
    arc.through_end_points = lower_on && upper_on;
    return arc;
}

bool ValidForm(std::span<const double> freq, SmallSampleStatus& status, double& total) {
    if (freq.size() < 2) {
        status = SmallSampleStatus::kTooFewScorePoints;
        return false;
    }
    total = 0.0;
    for (const double f : freq) {
        if (!(f >= 0.0) || !std::isfinite(f)) {
            status = SmallSampleStatus::kBadFrequency;
            return false;
        }
        total += f;
    }
    if (!std::isfinite(total)) {
        status = SmallSampleStatus::kBadFrequency;
        return false;
    }
    if (!(total > 0.0)) {
        status = SmallSampleStatus::kNoExaminees;
        return false;
    }
    return true;
}

// The mean of the scores 0..K weighted by freq / total.
double ObservedMean(std::span<const double> freq, double total) {
    std::vector<double> score(freq.size());
    std::vector<double> prop(freq.size());
    for (std::size_t i = 0; i < freq.size(); ++i) {
        score[i] = static_cast<double>(i);
        prop[i] = freq[i] / total;
    }
    double moment[3] = {0.0, 0.0, 0.0};
    GetMoments(static_cast<double>(freq.size()), score, prop, 2, moment);
    return moment[1];
}

// The ordinate of `arc` at x in its own plane (for the simplified method
// e - l, for the symmetric one e).
double CircleArcAt(const CircleArc& arc, double x) {
    if (arc.is_line) return arc.end_y * x / arc.end_x;
    const double c = x * (arc.delta * x - arc.coef_a);
    double disc = arc.coef_b * arc.coef_b - 4.0 * arc.delta * c;
    if (disc < 0.0) {
        // Every x of 0..end_x meets the circle; below 0 there is rounding.
        if (!(x >= 0.0 && x <= arc.end_x)) return kNaN;
        disc = 0.0;
    }
    const double root = std::sqrt(disc);
    const double q = 0.5 * (arc.coef_b + (arc.coef_b < 0.0 ? -root : root));
    if (arc.far_root) return q / arc.delta;
    // q = 0 only where both roots meet at the centre's height B / (2 delta).
    if (q == 0.0) return arc.coef_b / (2.0 * arc.delta);
    return c / q;
}

}  // namespace

double SmallSampleEquivalent(const SmallSampleResults& fit, SmallSampleMethod method, double x) {
    switch (method) {
        case SmallSampleMethod::kIdentity:
            return x;
        case SmallSampleMethod::kMean:
            return x - fit.mean_x + fit.mean_y;
        case SmallSampleMethod::kCircleArc:
            return static_cast<double>(fit.max_y) * x / static_cast<double>(fit.max_x) +
                   CircleArcAt(fit.circle_arc, x);
        case SmallSampleMethod::kCircleArcSymmetric:
            return CircleArcAt(fit.circle_arc_symmetric, x);
    }
    return kNaN;
}

SmallSampleStatus SmallSampleEquate(std::span<const double> freq_x,
                                    std::span<const double> freq_y, SmallSampleResults& out) {
    SmallSampleStatus status = SmallSampleStatus::kOk;
    double total_x = 0.0;
    double total_y = 0.0;
    if (!ValidForm(freq_x, status, total_x) || !ValidForm(freq_y, status, total_y)) return status;

    SmallSampleResults fit;
    fit.max_x = static_cast<int>(freq_x.size() - 1);
    fit.max_y = static_cast<int>(freq_y.size() - 1);
    fit.mean_x = ObservedMean(freq_x, total_x);
    fit.mean_y = ObservedMean(freq_y, total_y);
    const double kx = static_cast<double>(fit.max_x);
    const double ky = static_cast<double>(fit.max_y);
    const double tolerance = kCollinearUlps * (kx + ky + 2.0) *
                             std::numeric_limits<double>::epsilon() * std::max(kx, ky);
    // One offset for both methods, so that they call the same points a line.
    const double offset = fit.mean_y - ky * fit.mean_x / kx;
    fit.circle_arc = FitArc(fit.mean_x, offset, offset, kx, 0.0, tolerance);
    fit.circle_arc_symmetric = FitArc(fit.mean_x, fit.mean_y, offset, kx, ky, tolerance);

    const std::size_t n = freq_x.size();
    fit.identity.resize(n);
    fit.mean.resize(n);
    fit.circle_arc_equivalents.resize(n);
    fit.circle_arc_symmetric_equivalents.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i);
        fit.identity[i] = SmallSampleEquivalent(fit, SmallSampleMethod::kIdentity, x);
        fit.mean[i] = SmallSampleEquivalent(fit, SmallSampleMethod::kMean, x);
        fit.circle_arc_equivalents[i] = SmallSampleEquivalent(fit, SmallSampleMethod::kCircleArc, x);
        fit.circle_arc_symmetric_equivalents[i] =
            SmallSampleEquivalent(fit, SmallSampleMethod::kCircleArcSymmetric, x);
    }
    out = std::move(fit);
    return SmallSampleStatus::kOk;
}

const char* Describe(SmallSampleStatus status) {
    switch (status) {
        case SmallSampleStatus::kOk: return "ok";
        case SmallSampleStatus::kTooFewScorePoints: return "a form has fewer than two score points";
        case SmallSampleStatus::kBadFrequency:
            return "a frequency is negative, infinite or not a number, or the total is infinite";
        case SmallSampleStatus::kNoExaminees: return "the frequencies of a form add up to 0";
    }
    return "unknown status";
}

}  // namespace moldanix
