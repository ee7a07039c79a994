// Equating methods for small samples: identity, mean and circle-arc equating.
//
// Form X has the raw scores 0..KX and Form Y 0..KY (KX, KY the highest raw
// scores); mu_X and mu_Y are the means of the observed distributions.
//
//   identity              e(x) = x
//   mean                  e(x) = x - mu_X + mu_Y
//   circle_arc            simplified circle-arc: e(x) = l(x) + f(x), where
//                         l(x) = (KY/KX) x is the line through the end points
//                         (0, 0) and (KX, KY), and f is the arc through
//                         (0, 0), (mu_X, mu_Y - l(mu_X)) and (KX, 0) in the
//                         plane of x and e - l
//   circle_arc_symmetric  the arc of the circle through (0, 0), (mu_X, mu_Y)
//                         and (KX, KY) themselves
//
// None of them is held inside 0..KY.
//
// Straight line. When the middle point lies on the end points' line, the arc
// is that line: e = l for both circle-arc methods. "On the line" means that
// its vertical offset d = mu_Y - (KY/KX) mu_X is at most
// kCollinearUlps * (KX + KY + 2) * epsilon * max(KX, KY): each mean is a sum
// of K + 1 rounded products bounded by K, so its rounding error is below
// (K + 1) epsilon K and d's below about (KX + KY + 2) epsilon max(KX, KY). An
// offset within a few times that has no significant digit: which side of the
// line the arc bulges to is noise, and the circle's centre, about
// mu_X (KX - mu_X) / (2 |d|) away, means nothing. Just above the threshold the
// arc is still evaluated without cancellation and differs from the line by
// about d x (KX - x) / (mu_X (KX - mu_X)), so the two agree there to far
// below any printed digit.
//
// The branch. Both end points lie on the circle, so every x in 0..KX meets it
// twice (or once, at a vertical tangent). The equivalent is the point on the
// half of the circle above or below its centre that holds the middle point.
// While the arc through the three points is a function of x (whenever the
// means are not extreme) that half holds all three points and the
// equivalents are the arc. When a mean lies so near an end of its scale that
// the arc turns back beyond an end point (for example mu_X = 1 and
// mu_Y = 20 on 40-point forms, the arc leaving (0, 0) towards negative x),
// the arc has two points over some x; the equivalent is then still the one
// on the middle point's half, a continuous function through the middle point
// that misses the end point beyond which the arc turned back (at x = 0 it is
// 2 centre_y instead of 0). CircleArc::through_end_points is false then.
#pragma once

#include <span>
#include <vector>

namespace moldanix {

enum class [[nodiscard]] SmallSampleStatus {
    kOk,
    kTooFewScorePoints,  // a form with fewer than two score points
    kBadFrequency,       // a negative, infinite or NaN frequency, or an infinite total
    kNoExaminees,        // a form whose frequencies add up to 0
};

// A short English description of the status, for messages.
const char* Describe(SmallSampleStatus status);

enum class SmallSampleMethod { kIdentity, kMean, kCircleArc, kCircleArcSymmetric };

// Multiple of the rounding bound of the end points' offset d within which
// the middle point counts as lying on the line (see above).
inline constexpr double kCollinearUlps = 4.0;

// The arc of one circle-arc method in its own plane: for the simplified
// method the plane of x and e - l, for the symmetric one that of x and e.
struct CircleArc {
    // True when the middle point lies on the end points' line: the arc is
    // that line and centre_x, centre_y and radius are NaN.
    bool is_line = true;
    double centre_x = 0.0;
    double centre_y = 0.0;
    double radius = 0.0;
    // False when the middle point's half of the circle misses an end point
    // (the arc turns back beyond it; see above).
    bool through_end_points = true;

    // For evaluation: the upper end point (the line is end_y x / end_x), and
    // the circle delta (x^2 + y^2) - coef_a x - coef_b y = 0 with which root
    // of it in y is the middle point's half.
    double end_x = 1.0;
    double end_y = 0.0;
    double delta = 0.0;
    double coef_a = 0.0;
    double coef_b = 0.0;
    bool far_root = false;
};

struct SmallSampleResults {
    int max_x = 0;  // KX
    int max_y = 0;  // KY
    double mean_x = 0.0;
    double mean_y = 0.0;
    CircleArc circle_arc;            // simplified, in the plane of x and e - l
    CircleArc circle_arc_symmetric;  // in the plane of x and e
    // The equivalents of the Form X scores 0..KX.
    std::vector<double> identity;
    std::vector<double> mean;
    std::vector<double> circle_arc_equivalents;
    std::vector<double> circle_arc_symmetric_equivalents;
};

// Identity, mean and both circle-arc equatings of Form X (frequencies
// freq_x of the scores 0..KX) to Form Y (freq_y of 0..KY), into `out`. The
// frequencies may be any non-negative weights (counts or proportions). On a
// status other than kOk, `out` is left as it was. Prints nothing.
SmallSampleStatus SmallSampleEquate(std::span<const double> freq_x,
                                    std::span<const double> freq_y, SmallSampleResults& out);

// The equivalent of any x in 0..KX by `method` from a result of
// SmallSampleEquate (the vectors hold its values at 0..KX). Outside 0..KX a
// circle-arc is continued along the same half of its circle and is NaN
// beyond the circle.
double SmallSampleEquivalent(const SmallSampleResults& fit, SmallSampleMethod method, double x);

}  // namespace moldanix
