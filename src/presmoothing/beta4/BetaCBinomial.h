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

enum class BetaStatus {
    kFitted,  // the density of the fitted parameters
    // The density of the fitted parameters cannot be formed (its series is
    // not finite): the uniform distribution stands in for it, and the fit
    // statistics are computed against it. momentsfit keeps the code of the
    // parameter step.
    kUniformStandIn,
    // Frequencies whose total is not positive and finite carry no
    // distribution: the uniform model, fit code 0, rmoments 0.0 and both
    // chi-squares -1.0.
    kNoTotal,
    kNoMemory,          // working memory cannot be had; the record is incomplete
    kInvalidArguments,  // nothing written
};

// A short English description of the status, for messages.
const char* Describe(BetaStatus status);

struct [[nodiscard]] BetaResult {
    BetaStatus status = BetaStatus::kInvalidArguments;
    int16_t momentsfit = 0;  // the fit code (the record's momentsfit), 0 unless fitted or stood in

    bool ok() const { return status == BetaStatus::kFitted; }
};

// Fits the record's model to rfreq[0..num_items] (empty span: no frequencies,
// the caller's rmoments are used). kInvalidArguments (nothing written) when
// betafit is null, num_items < 1, or density or a non-empty rfreq holds fewer
// than num_items + 1 entries. The parameters and the fitted proportions are
// always finite when the status is kFitted, kUniformStandIn or kNoTotal.
[[nodiscard]] BetaResult BetaSmooth(std::span<const double> rfreq, BetaCBinoDist* betafit,
                                    int twoParameter);
[[nodiscard]] BetaResult Beta4Smooth(std::span<const double> rfreq, BetaCBinoDist* betafit);

}  // namespace moldanix
