// Parameters of the four-parameter beta true-score distribution.
//
// Moment vectors: tmoment/moment = mean, sd, skewness, kurtosis of the true
// score n * tau (0.0 for sd, skewness or kurtosis means "not available");
// nctmoment = E[tau], E[tau^2], E[tau^3], E[tau^4]; para = alpha, beta,
// lower limit, upper limit (as proportions correct).
//
// Every admissibility test below holds only for clearly finite values, so a
// NaN or infinite intermediate is always a failure, never parameters.
#pragma once

#include <cstdint>
#include <span>

namespace moldanix {

// The search of CalcBetaParaLS over the lower limit: a coarse grid from
// kBetaGridFirst in steps of kBetaGridStep while below kBetaGridEnd (the
// points are accumulated sums: 0.05, 0.1, ..., 0.5 and, by rounding,
// 0.5499999999999999, 11 points), then a refinement
// around the best grid point in steps kBetaRefineFirst, divided by
// kBetaRefineFactor while at least kBetaRefineLast (0.01, then 0.001). The
// grid keeps the search to the lower half of [0, 1], where the lower limit
// of a real test lies; the refinement gives it three decimals.
inline constexpr double kBetaGridFirst = 0.05;
inline constexpr double kBetaGridStep = 0.05;
inline constexpr double kBetaGridEnd = 0.55;
inline constexpr double kBetaRefineFirst = 0.01;
inline constexpr double kBetaRefineLast = 0.001;
inline constexpr double kBetaRefineFactor = 10.0;

// Fits para and returns the number of true-score moments reproduced:
// 4 method of moments, 3 least-squares search over the limits, 2 two-parameter
// beta on [0,1], 1 alpha = 1 with beta from the mean, 0 uniform. para is
// always finite on return.
int16_t CalcBetaPara(long nitems, std::span<const double, 4> moment,
                     std::span<const double, 4> nctmoment, std::span<double, 4> para);

// Method of moments on mean, sd, skewness and kurtosis. Returns 1 when para
// holds finite positive shapes with 0 <= lower < upper <= 1, else 0 (what was
// computed is left in para).
int16_t CalcBetaParaMM(long nitems, std::span<const double, 4> moment, std::span<double, 4> para);

// Least-squares search over the lower limit for the limits that, with mean,
// sd and skewness reproduced exactly, come closest to the target kurtosis.
// Returns 1 with admissible parameters in para, else 0.
int16_t CalcBetaParaLS(long nitems, std::span<const double, 4> tmoment,
                       std::span<const double, 4> nctmoment, std::span<double, 4> para);

// With lower limit x (Kurtfuncd) or upper limit x (KurtfuncUpper): the other
// limit from the first three raw moments, then alpha and beta from mean and
// sd. Returns 1 with the squared kurtosis error in kurt when the parameters
// are admissible (the given limit inside [0,1] as well), else 0 and kurt = -1.
int16_t Kurtfuncd(double x, long nitems, std::span<double, 4> para,
                  std::span<const double, 4> tmoment, std::span<const double, 4> nctmoment,
                  double& kurt);
int16_t KurtfuncUpper(double x, long nitems, std::span<double, 4> para,
                      std::span<const double, 4> tmoment, std::span<const double, 4> nctmoment,
                      double& kurt);

// The upper limit (FindUpper, from para[2]) or lower limit (FindLower, from
// para[3]) that reproduces the raw moments E[tau^1..3] in tmoment (true raw
// moments, despite the name). The result is stored in para either way;
// returns 1 when it is finite and lower < upper <= 1 (FindUpper) or
// 0 <= lower < upper (FindLower), else 0.
int16_t FindUpper(std::span<double, 4> para, std::span<const double, 4> tmoment);
int16_t FindLower(std::span<double, 4> para, std::span<const double, 4> tmoment);

// alpha and beta from the true mean and sd for the limits in para[2], para[3];
// both are written. Returns 1 when both are finite and positive, else 0.
int16_t EstNegHypGeo(long n, std::span<const double, 4> moment, std::span<double, 4> para);

// Kurtosis (not reduced by 3) of a beta(para[0], para[1]) distribution.
double CalcKurt(std::span<const double, 4> para);

}  // namespace moldanix
