// Equating under the common-item nonequivalent groups design: group 1 took
// Form X, group 2 took Form Y, and both took the anchor V. Linear methods
// (Tucker, Levine observed score, Levine true score, Braun-Holland, chained
// linear) and equipercentile methods (frequency estimation, chained
// equipercentile) on the two groups' bivariate tables, observed or fitted.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "numeric/ScoreMoments.h"

namespace moldanix {

// One group's counts (or fitted counts) by form score 0..k_form and anchor
// score 0..k_anchor, the cell (s, v) at counts[s * (k_anchor + 1) + v]. The
// counts are borrowed.
struct NeatTable {
    int k_form = 0;
    int k_anchor = 0;
    std::span<const double> counts;
};

struct NeatInput {
    NeatTable x_group;  // group 1, Form X scores
    NeatTable y_group;  // group 2, Form Y scores; the same k_anchor
    // The anchor items count in the form score (the Levine gammas differ).
    bool internal_anchor = true;
    // The synthetic population's weight of group 1, 0 <= w1 <= 1 (group 2
    // has 1 - w1).
    double w1 = 1.0;
};

enum class [[nodiscard]] NeatStatus {
    kOk,
    // Unusable input: k_form or k_anchor below 1, counts of the wrong length,
    // different anchor lengths, a negative or non-finite count, a group whose
    // counts add up to 0, a weight outside [0, 1]. Nothing is written.
    kInvalidArguments,
    kNoMemory,  // nothing usable is written
};

// A short English description of the status, for messages.
const char* Describe(NeatStatus status);

// The synthetic weight by sample sizes, n1 / (n1 + n2).
double NeatDefaultWeight(double n1, double n2);

// One group: its marginal distributions, their moments (dividing by N), and
// the covariance and correlation of form and anchor scores.
struct NeatGroupSummary {
    double n = 0.0;               // the total count
    std::vector<double> form;     // proportions of form scores 0..k_form
    std::vector<double> anchor;   // proportions of anchor scores 0..k_anchor
    ScoreMoments form_moments;
    ScoreMoments anchor_moments;
    double covariance = 0.0;      // sigma(S, V), dividing by N
    double correlation = 0.0;
};

// The synthetic population weighted by proportions:
//   f_s(x) = w1 f1(x) + w2 sum_v f1(x|v) h2(v),
//   g_s(y) = w1 sum_v g2(y|v) h1(v) + w2 g2(y).
// f_s needs f1(x|v) at every v with h2(v) > 0 (when w2 > 0); where h1(v) = 0
// there it is undefined, and that v is listed in undefined_x (likewise
// undefined_y for g_s, when w1 > 0). An undefined distribution is left as
// NaN.
struct NeatSynthetic {
    double w1 = 0.0;
    double w2 = 0.0;
    std::vector<double> f_s;  // proportions of Form X scores 0..KX
    std::vector<double> g_s;  // proportions of Form Y scores 0..KY
    std::vector<int> undefined_x;
    std::vector<int> undefined_y;
    bool defined() const { return undefined_x.empty() && undefined_y.empty(); }
};

NeatStatus ComputeSyntheticPopulation(const NeatInput& in, NeatSynthetic* out);

enum class NeatMethod {
    kTucker,
    kLevineObserved,
    kLevineTrue,
    kBraunHolland,
    kChainedLinear,
    kFrequencyEstimation,
    kChainedEquipercentile,
};
inline constexpr std::size_t kNeatMethods = 7;

// The methods in the order of NeatMethod.
inline constexpr std::array<NeatMethod, kNeatMethods> kAllNeatMethods = {
    NeatMethod::kTucker,        NeatMethod::kLevineObserved,      NeatMethod::kLevineTrue,
    NeatMethod::kBraunHolland,  NeatMethod::kChainedLinear,       NeatMethod::kFrequencyEstimation,
    NeatMethod::kChainedEquipercentile};

enum class NeatMethodStatus {
    kOk,
    // Braun-Holland and frequency estimation on a synthetic population that
    // is undefined (NeatSynthetic::undefined_x/_y name the anchor scores):
    // not given, the equivalents are NaN.
    kConditionalUndefined,
    // An anchor-based linear method (Tucker, Levine observed and true
    // score, chained linear) with an anchor of variance 0 in either group,
    // or any linear method that divides by a variance or covariance of 0 or
    // meets a synthetic variance that is not positive; and every method
    // when a group's form scores do not vary (all at one score): the
    // equivalents are NaN, and so is any quantity that divided by 0.
    kDegenerate,
};

// A short English description of the status, for messages.
const char* Describe(NeatMethodStatus status);

struct NeatMethodResult {
    NeatMethod method = NeatMethod::kTucker;
    NeatMethodStatus status = NeatMethodStatus::kOk;
    // Form Y equivalents of the Form X scores 0..KX.
    std::vector<double> equivalents;
    // The linear methods: e(x) = intercept + slope * x. NaN for the
    // equipercentile methods.
    double slope;
    double intercept;
    // Tucker, Levine observed and Levine true score: gamma1 and gamma2 (the
    // Levine ones for Levine true score). NaN for the others.
    double gamma1;
    double gamma2;
    // Tucker and Levine observed: the synthetic mean and variance of X and
    // of Y by the method's formulas; Braun-Holland: the moments of f_s and
    // g_s. NaN for the others.
    double mean_x_s;
    double var_x_s;
    double mean_y_s;
    double var_y_s;

    NeatMethodResult();
};

// Everything one NEAT equating of a pair of tables gives.
struct NeatResults {
    NeatGroupSummary x_group;  // X and V in group 1
    NeatGroupSummary y_group;  // Y and V in group 2
    // (mu1(V) - mu2(V)) / sqrt((sigma1^2(V) + sigma2^2(V)) / 2); NaN when
    // both anchor variances are 0.
    double anchor_effect_size = 0.0;
    NeatSynthetic synthetic;
    std::array<NeatMethodResult, kNeatMethods> methods;  // in the order of NeatMethod

    const NeatMethodResult& Of(NeatMethod m) const { return methods[static_cast<std::size_t>(m)]; }
};

// Runs every method. kOk also when a method could not be given (its own
// status says why).
NeatStatus NeatEquate(const NeatInput& in, NeatResults* out);

// Percentile rank of a continuous score u on cumulative proportions
// cum[0..K] of the scores 0..K (cum[K] = 1): P(u) = F(u* - 1) + (u - u* +
// 1/2) f(u*), u* the score nearest to u (a half rounds up), held to 0..1
// beyond -1/2 and K + 1/2. At a whole score it is F(u - 1) + f(u)/2.
double PercentileRankAt(std::span<const double> cum, double u);

// The inverse of the percentile-rank function by the upper real limit rule,
// as the random-groups equipercentile equating takes it: the smallest score
// y with G(y) > p (or the top score), then y - 1/2 + (p - G(y - 1))/g(y).
double PercentileRankInverse(std::span<const double> cum, double p);

}  // namespace moldanix
