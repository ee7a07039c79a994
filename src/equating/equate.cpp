#include "equating/equate.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace moldanix {

namespace {

// The count a routine may use with an array: n itself, or the array's length
// when n claims more points than the array holds. Keeps every index in range.
int Limit(int n, std::size_t size) {
    if (n > 0 && static_cast<std::size_t>(n) > size) return static_cast<int>(size);
    return n;
}

std::size_t At(int k) { return static_cast<std::size_t>(k); }

}  // namespace

void EPEquateMixed(int ncat1, int ncat2, double min, double inc, std::span<double> dist1,
                   std::span<double> dist2, double mix, std::span<double> conv) {
    MixedCumulative(ncat1, dist1, mix);
    MixedCumulative(ncat2, dist2, mix);
    EPEquate(ncat1, ncat2, min, inc, dist1, dist2, conv);
}

void MixedCumulative(int n, std::span<double> dist, double mix) {
    n = Limit(n, dist.size());
    if (n <= 0) return;

    double sum = 0.0;
    for (int k = 0; k < n; ++k) sum += dist[At(k)];
    if (sum != 1.0) {
        const double recip = 1.0 / sum;
        for (int k = 0; k < n; ++k) dist[At(k)] *= recip;
    }

    if (mix > 0.0) {
        // Mix only when the cumulative distribution fails to rise at some score
        // above the lowest one; the percentile-rank inverse needs it strictly
        // increasing.
        bool flat = false;
        double cum = dist[0];
        for (int k = 1; k < n; ++k) {
            const double before = cum;
            cum += dist[At(k)];
            if (cum == before) {
                flat = true;
                break;
            }
        }
        if (!flat) mix = 0.0;
    } else if (mix < 0.0) {
        mix = -mix;
    }

    MixWithUniform(n, mix, dist);
}

void MixWithUniform(int n, double mix, std::span<double> dist) {
    n = Limit(n, dist.size());
    if (n <= 0) return;

    const double umix = mix / n;
    const double omix = 1.0 - mix;
    dist[0] = omix * dist[0] + umix;
    for (int k = 1; k < n; ++k) dist[At(k)] = omix * dist[At(k)] + umix + dist[At(k - 1)];
    dist[At(n - 1)] = 1.0;
}

void EPEquate(int ncat1, int ncat2, double min, double inc, std::span<const double> dist1,
              std::span<const double> dist2, std::span<double> conv) {
    ncat1 = Limit(Limit(ncat1, dist1.size()), conv.size());
    ncat2 = Limit(ncat2, dist2.size());
    if (ncat1 <= 0) return;
    if (ncat2 <= 0) {
        // No Form Y score to map onto.
        for (int i = 0; i < ncat1; ++i) conv[At(i)] = std::numeric_limits<double>::quiet_NaN();
        return;
    }

    const std::span<const double> F = dist1;
    const std::span<const double> G = dist2;
    // Every score below the last one found had G <= the previous p (or G not
    // a number), so for a p at least as large the search resumes there; a
    // smaller p (weights that are not all non-negative) starts again at 0.
    int start = 0;
    double prevP = 0.0;
    for (int i = 0; i < ncat1; ++i) {
        const double p = (i == 0) ? F[0] / 2.0 : F[At(i - 1)] + (F[At(i)] - F[At(i - 1)]) / 2.0;

        // Upper real limit rule: the smallest Form Y score whose cumulative
        // proportion exceeds p, or the top score.
        int il = (i > 0 && p >= prevP) ? start : 0;
        while (il < ncat2 - 1 && !(G[At(il)] > p)) ++il;
        start = il;
        prevP = p;

        const double gl = (il == 0) ? 0.0 : G[At(il - 1)];
        const double d = G[At(il)] - gl;
        const double t = (d == 0.0) ? 0.0 : (p - gl) / d;
        conv[At(i)] = t * inc + (min + il * inc - inc / 2.0);
    }
}

void RawToScaleConversion(int nNew, int nOld, std::span<const double> rawConv,
                          std::span<const double> oldRtoS, double minRawOld, double maxRawOld,
                          double incRawOld, std::span<double> scaleConv) {
    nNew = Limit(Limit(nNew, rawConv.size()), scaleConv.size());
    nOld = Limit(nOld, oldRtoS.size());
    if (nNew <= 0) return;

    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const std::span<const double> S = oldRtoS;
    const double inc = incRawOld;
    for (int i = 0; i < nNew; ++i) {
        const double r = rawConv[At(i)];
        // A line needs two table points; a NaN raw score has no segment.
        if (nOld < 2 || std::isnan(r)) {
            scaleConv[At(i)] = kNaN;
            continue;
        }

        double slope = 0.0;
        double intercept = 0.0;
        if (r >= maxRawOld) {
            slope = (S[At(nOld - 1)] - S[At(nOld - 2)]) / inc;
            intercept = S[At(nOld - 2)] - slope * (maxRawOld - inc);
        } else if (r <= minRawOld) {
            slope = (S[1] - S[0]) / inc;
            intercept = S[0] - slope * minRawOld;
        } else {
            // The segment index, kept on the table even when rounding (or an
            // inconsistent min/max/inc) puts the floor outside it.
            double kd = std::floor((r - minRawOld) / inc);
            if (!(kd >= 0.0)) kd = 0.0;
            if (kd > nOld - 2) kd = nOld - 2;
            const int k = static_cast<int>(kd);
            slope = (S[At(k + 1)] - S[At(k)]) / inc;
            intercept = S[At(k)] - slope * (minRawOld + k * inc);
        }
        scaleConv[At(i)] = intercept + slope * r;
    }
}

// Adding 0.0 turns a truncated -0.0 into 0.0, as an integer part would be.
namespace {

// A multiple of the increment held to the scale's range: a minimum or maximum
// that is not itself a multiple would otherwise let the nearest multiple fall
// outside it (100 to 160 by 7: 100.5 is nearest to 98). NaN stays NaN.
double HoldToScale(double v, double scaleMin, double scaleMax) {
    if (v > scaleMax) return scaleMax;
    if (v < scaleMin) return scaleMin;
    return v;
}

}  // namespace

double RoundToScale(double x, double scaleMin, double scaleMax, double scaleInc) {
    if (x >= scaleMax) return scaleMax;
    if (x <= scaleMin) return scaleMin;
    const double q = std::floor(x / scaleInc + 0.5) + 0.0;
    return HoldToScale(scaleInc * q, scaleMin, scaleMax);
}

double TruncateToScale(double x, double scaleMin, double scaleMax, double scaleInc) {
    if (x >= scaleMax) return scaleMax;
    if (x <= scaleMin) return scaleMin;
    const double q = std::trunc(x / scaleInc) + 0.0;
    return HoldToScale(scaleInc * q, scaleMin, scaleMax);
}

}  // namespace moldanix
