/*
 * Fits a beta true-score model to the score frequencies of a test with num_items items and leaves
 * the fitted score distribution, its moments and its fit statistics in the caller's BetaCBinoDist.
 * BetaSmooth passes data through that struct in a fixed order: observed moments, Lord's k,
 * true-score moments, beta parameters, then a density in counts that is corrected, compared with
 * the data and only then scaled to sum to 1. When the model gives no usable density, a uniform one
 * takes its place and the status reports it.
 */
#include "presmoothing/beta4/BetaCBinomial.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include "presmoothing/beta4/ObsDist.h"
#include "presmoothing/beta4/betapara.h"
#include "presmoothing/beta4/chisq.h"
#include "presmoothing/beta4/lordk.h"
#include "presmoothing/beta4/moment.h"

namespace moldanix {

namespace {

void Uniform(std::span<double> density, std::size_t ncat, double total) {
    const double each = total / static_cast<double>(ncat);
    for (std::size_t i = 0; i < ncat; ++i) density[i] = each;
}

bool AllFinite(std::span<const double> v) {
    for (double x : v) {
        if (!std::isfinite(x)) return false;
    }
    return true;
}

// Two-parameter beta on [0, 1] from the true mean and sd, else the mean-only
// and uniform models.
int16_t TwoParameter(long n, const BetaCBinoDist& fit, std::span<double, 4> para) {
    para[2] = 0.0;
    para[3] = 1.0;
    if (EstNegHypGeo(n, fit.tmoments, para) == 1) return 2;
    para[0] = 1.0;
    // A beta with first parameter 1 has mean 1 / (1 + b), so matching mean / n gives b = n / mean
    // - 1: 40 items with mean 10 give b = 3, and 1 / 4 = 10 / 40. A mean of 0 or of n gives an
    // infinite or zero b and falls through to the uniform model.
    para[1] = static_cast<double>(n) / fit.rmoments[0] - 1.0;
    para[2] = 0.0;
    para[3] = 1.0;
    if (std::isfinite(para[1]) && para[1] > 0.0) return 1;
    para[1] = 1.0;
    return 0;
}

// Frequencies with no positive finite total carry no distribution: the
// uniform model is reported, with the observed moments not available and no
// fit statistics.
void NoTotal(long n, std::size_t ncat, BetaCBinoDist* fit) {
    for (double& m : fit->rmoments) m = 0.0;
    // A negative lordk is a reliability still to be converted, which needs observed moments;
    // without them k becomes 0, while a usable k is kept.
    if (!(std::isfinite(fit->lordk) && fit->lordk >= 0.0)) fit->lordk = 0.0;
    fit->beta[0] = 1.0;
    fit->beta[1] = 1.0;
    fit->beta[2] = 0.0;
    fit->beta[3] = 1.0;
    Uniform(fit->density, ncat, 1.0);
    fit->lrchisq = -1.0;
    fit->pchisq = -1.0;
    CalcMoments(n, fit->density, fit->fmoments);
    std::array<double, 4> nct{};
    BetaMoments(n, fit->lordk, fit->fmoments, fit->tmoments, nct);
    fit->momentsfit = 0;
}

}  // namespace

BetaResult BetaSmooth(std::span<const double> rfreq, BetaCBinoDist* betafit, int twoParameter) {
    constexpr BetaResult kInvalid{BetaStatus::kInvalidArguments, 0};
    if (betafit == nullptr) return kInvalid;
    const long n = betafit->num_items;
    // The largest long is refused because the n + 1 score categories are later passed as a long.
    if (n < 1 || n == std::numeric_limits<long>::max()) return kInvalid;
    const std::size_t ncat = static_cast<std::size_t>(n) + 1;
    if (betafit->density.size() < ncat) return kInvalid;
    const bool haveFreq = !rfreq.empty();
    if (haveFreq && rfreq.size() < ncat) return kInvalid;

    std::vector<double> prop;
    // With no frequencies the density is formed for a total of 1, and the caller must already have
    // filled rmoments.
    double nsamp = 1.0;
    if (haveFreq) {
        try {
            prop.assign(ncat, 0.0);
        } catch (const std::bad_alloc&) {
            return {BetaStatus::kNoMemory, 0};
        }
        nsamp = 0.0;
        for (std::size_t i = 0; i < ncat; ++i) nsamp += rfreq[i];
        betafit->num_persons = nsamp;
        if (!(std::isfinite(nsamp) && nsamp > 0.0)) {
            NoTotal(n, ncat, betafit);
            return {BetaStatus::kNoTotal, 0};
        }
        for (std::size_t i = 0; i < ncat; ++i) prop[i] = rfreq[i] / nsamp;
        CalcMoments(n, prop, betafit->rmoments);
    }

    // Lord's k: from the reliability when negative; a k that cannot be used
    // (negative result, or not finite) means the binomial error model.
    if (betafit->lordk < 0.0) {
        double k = 0.0;
        // The minus sign is only a flag: a stored -0.85 hands 0.85 to CalcLordk. The result
        // replaces it, so a second call with the same struct uses k directly.
        CalcLordk(-betafit->lordk, n, betafit->rmoments, k);
        betafit->lordk = (std::isfinite(k) && k >= 0.0) ? k : 0.0;
    } else if (!std::isfinite(betafit->lordk)) {
        betafit->lordk = 0.0;
    }
    const double k = betafit->lordk;

    std::array<double, 4> nct{};
    BetaMoments(n, k, betafit->rmoments, betafit->tmoments, nct);

    const int16_t code = twoParameter != 0
                             ? TwoParameter(n, *betafit, betafit->beta)
                             : CalcBetaPara(n, betafit->tmoments, nct, betafit->beta);

    const std::span<double> density = betafit->density.first(ncat);
    bool standIn = false;
    const int16_t formed = ObsDensity(static_cast<long>(ncat), nsamp, betafit->beta, density);
    if (formed == -1) return {BetaStatus::kNoMemory, 0};
    if (formed != 0) {
        // The uniform density gets the total nsamp, not 1, because the chi-square statistics below
        // compare it with raw counts.
        Uniform(density, ncat, nsamp);
        standIn = true;
    } else if (k > 0.0) {
        ObsDenK(n, k, density);
        if (!AllFinite(density)) {
            Uniform(density, ncat, nsamp);
            standIn = true;
        }
    }

    if (haveFreq) {
        long cats = 0;
        // Both statistics must come before the division by sum, while the density is still on the
        // scale of rfreq.
        betafit->lrchisq = LRChiSqr(static_cast<long>(ncat), rfreq, density, cats);
        // Without Lord's correction the fitted counts are the model's
        // probabilities times the observed total, and the statistic cannot be
        // negative: a value below 0 is rounding in an exact fit.
        if (k == 0.0 && betafit->lrchisq < 0.0) betafit->lrchisq = 0.0;
        betafit->pchisq = PChiSqr(static_cast<long>(ncat), 0.0, rfreq, density, cats);
    } else {
        betafit->lrchisq = -1.0;
        betafit->pchisq = -1.0;
    }

    double sum = 0.0;
    for (double v : density) sum += v;
    if (std::isfinite(sum) && sum > 0.0) {
        // Turns counts into proportions; a fitted count of 50 in a sum of 200 becomes 0.25.
        for (double& v : density) v /= sum;
    } else {
        Uniform(density, ncat, 1.0);
        standIn = true;
    }
    CalcMoments(n, density, betafit->fmoments);

    // An exact zero in either of these true-score moments causes all of them to be derived again,
    // this time from the fitted distribution.
    if (betafit->tmoments[1] == 0.0 || betafit->tmoments[3] == 0.0) {
        BetaMoments(n, k, betafit->fmoments, betafit->tmoments, nct);
    }
    // The code names the parameter model chosen even when a uniform density replaced its result,
    // so callers must read the status as well.
    betafit->momentsfit = code;
    return {standIn ? BetaStatus::kUniformStandIn : BetaStatus::kFitted, code};
}

BetaResult Beta4Smooth(std::span<const double> rfreq, BetaCBinoDist* betafit) {
    return BetaSmooth(rfreq, betafit, 0);
}

const char* Describe(BetaStatus status) {
    switch (status) {
        case BetaStatus::kFitted: return "fitted";
        case BetaStatus::kUniformStandIn:
            return "the fitted density cannot be formed: the uniform distribution stands in for it";
        case BetaStatus::kNoTotal: return "the frequencies have no positive finite total";
        case BetaStatus::kNoMemory: return "memory for the Beta4 fit could not be obtained";
        case BetaStatus::kInvalidArguments: return "unusable input for the Beta4 fit";
    }
    return "unknown status";
}

}  // namespace moldanix
