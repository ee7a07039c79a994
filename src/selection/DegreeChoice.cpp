/*
 * Chooses a log-linear degree from a series of G^2 values by three criteria and by successive
 * nested tests. ChooseDegrees validates its input, scans the degrees once for the smallest
 * criteria, then walks the same series with StepUp at one or two levels. Results gather in a local
 * and replace `out` only on success.
 */
#include "selection/DegreeChoice.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "selection/FitStatistics.h"

namespace moldanix {

namespace {

// The stepwise choice at level alpha.
int StepUp(std::span<const double> g2, double alpha) {
    // d counts from 1, so g2[d - 1] belongs to degree d and g2[d] to the next. A NaN p-value
    // compares false and ends the walk.
    std::size_t d = 1;
    while (d < g2.size() && TestNested(g2[d - 1], g2[d]).p_value < alpha) ++d;
    return static_cast<int>(d);
}

}  // namespace

double AdjustedAlpha(int degrees) {
    if (degrees < 2) return std::numeric_limits<double>::quiet_NaN();
    // For 3 degrees this is 1 - sqrt(0.95), about 0.0253; expm1 avoids subtracting two nearly
    // equal numbers.
    return -std::expm1(std::log(1.0 - kNestedTestAlpha) / static_cast<double>(degrees - 1));
}

SelectionStatus ChooseDegrees(std::span<const double> g2, long score_points, long sample_size,
                              std::optional<double> beta4_aic, DegreeChoices& out) {
    out = DegreeChoices{};
    if (g2.empty()) return SelectionStatus::kEmpty;
    // Degrees are stored as int, so the count must fit before the cast below.
    if (g2.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return SelectionStatus::kSizeMismatch;
    for (double v : g2)
        if (std::isnan(v) || v == -std::numeric_limits<double>::infinity())
            return SelectionStatus::kNotFinite;
    if (beta4_aic && std::isnan(*beta4_aic)) return SelectionStatus::kNotFinite;
    if (score_points < 1) return SelectionStatus::kInvalidParameters;
    if (sample_size < 1) return SelectionStatus::kInvalidSampleSize;

    const int m = static_cast<int>(g2.size());
    DegreeChoices c;
    // Degree 1 seeds all three minima, so a series of infinities still yields degree 1.
    InformationCriteria best{};
    for (int d = 1; d <= m; ++d) {
        const InformationCriteria ic = ComputeInformationCriteria(
            g2[static_cast<std::size_t>(d - 1)], LogLinearParameters(d, score_points), sample_size);
        // Strictly smaller replaces, so a tie keeps the smaller degree;
        // +infinity never replaces a finite value.
        if (d == 1 || ic.aic < best.aic) { c.aic = d; best.aic = ic.aic; }
        if (d == 1 || ic.bic < best.bic) { c.bic = d; best.bic = ic.bic; }
        if (d == 1 || ic.caic < best.caic) { c.caic = d; best.caic = ic.caic; }
    }
    c.stepwise = StepUp(g2, kNestedTestAlpha);
    c.adjusted_alpha = AdjustedAlpha(m);
    if (m >= 2) c.stepwise_adjusted = StepUp(g2, c.adjusted_alpha);
    if (beta4_aic) c.beta4_beats_aic = *beta4_aic < best.aic;
    out = c;
    return SelectionStatus::kOk;
}

}  // namespace moldanix
