// Building blocks of equipercentile equating and of the scale conversion.
// Every routine reduces a count that exceeds the length of an array it indexes
// to that length, and does nothing for a count below 1.
#pragma once

#include <span>

namespace moldanix {

// Cumulates dist1 (ncat1) and dist2 (ncat2) in place with MixedCumulative and
// writes the equipercentile equivalents of Form X points into conv[0..ncat1-1].
void EPEquateMixed(int ncat1, int ncat2, double min, double inc, std::span<double> dist1,
                   std::span<double> dist2, double mix, std::span<double> conv);

// Normalises dist[0..n-1] to proportions and replaces it by the cumulative
// distribution of its mixture with the uniform distribution: mix > 0 mixes only
// when the distribution is flat above its lowest point, mix < 0 always (weight
// -mix), mix = 0 never. dist[n-1] ends as exactly 1.0.
void MixedCumulative(int n, std::span<double> dist, double mix);

// Replaces proportions dist[0..n-1] by the cumulative distribution of
// (1 - mix) * dist + mix * uniform; dist[n-1] is set to exactly 1.0.
void MixWithUniform(int n, double mix, std::span<double> dist);

// Percentile-rank inverse on cumulative distributions F (dist1) and G (dist2);
// point k of either form has the score value min + k * inc. With ncat2 <= 0
// every conv[i] is NaN.
void EPEquate(int ncat1, int ncat2, double min, double inc, std::span<const double> dist1,
              std::span<const double> dist2, std::span<double> conv);

// Linear interpolation of the table oldRtoS (nOld entries, at raw scores
// minRawOld, minRawOld + incRawOld, ..., maxRawOld) at each rawConv[i], with
// the end segments extended. A NaN raw score gives a NaN scale score, and so
// does every raw score when the table has fewer than two entries.
void RawToScaleConversion(int nNew, int nOld, std::span<const double> rawConv,
                          std::span<const double> oldRtoS, double minRawOld, double maxRawOld,
                          double incRawOld, std::span<double> scaleConv);

// x clamped to [scaleMin, scaleMax], else scaleInc * floor(x / scaleInc + 0.5)
// (RoundToScale: to the nearest multiple counted from 0, a half up, below zero
// as well) or scaleInc * trunc(x / scaleInc) (TruncateToScale: toward zero),
// that multiple then held to [scaleMin, scaleMax] too. NaN stays NaN.
double RoundToScale(double x, double scaleMin, double scaleMax, double scaleInc);
double TruncateToScale(double x, double scaleMin, double scaleMax, double scaleInc);

}  // namespace moldanix
