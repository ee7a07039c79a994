// Four-parameter beta compound binomial presmoothing ("Beta4").
#pragma once

#include <cstdint>
#include <span>

namespace moldanix {

// The Beta4 fit record; moment vectors are mean, sd, skewness, kurtosis.
struct BetaCBinoDist {
    long num_items = 0;        // in: number of items n (scores 0..n)
    double num_persons = 0.0;  // out: total of the observed frequencies
    double beta[4] = {0, 0, 0, 0};  // out: alpha, beta, lower, upper limit
    double lordk = 0.0;        // in/out: Lord's k (negative: minus KR-20)
    double betafunc = 0.0;     // unused
    double rmoments[4] = {0, 0, 0, 0};  // observed moments
    double fmoments[4] = {0, 0, 0, 0};  // fitted moments
    double tmoments[4] = {0, 0, 0, 0};  // true-score moments
    double lrchisq = 0.0;      // likelihood-ratio chi-square
    double pchisq = 0.0;       // Pearson chi-square
    int16_t momentsfit = 0;    // fit code 0..4
    std::span<double> density; // caller-owned, n + 1 entries: fitted proportions
};

// Fits the record's model to rfreq[0..num_items] (empty span: no frequencies,
// the caller's rmoments are used). Returns 0, or -1 (nothing written) when
// betafit is null, num_items < 1, density or a non-empty rfreq holds fewer
// than num_items + 1 entries, or memory cannot be had. Frequencies whose
// total is not positive and finite (e.g. all zero) give the uniform model,
// fit code 0, rmoments 0.0 and both chi-squares -1.0. The parameters and the
// fitted proportions are always finite.
int16_t BetaSmooth(std::span<const double> rfreq, BetaCBinoDist* betafit, int twoParameter);
int16_t Beta4Smooth(std::span<const double> rfreq, BetaCBinoDist* betafit);

}  // namespace moldanix
