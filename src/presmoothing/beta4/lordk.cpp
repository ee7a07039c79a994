#include "presmoothing/beta4/lordk.h"

namespace moldanix {

void CalcLordk(double kr20, long n, std::span<const double, 4> rmoment, double& k) {
    const double dn = static_cast<double>(n);
    const double mu = rmoment[0];
    const double sd = rmoment[1];
    const double mnm = mu * (dn - mu);
    const double varr = sd * sd;
    // Variance of the item difficulties implied by the KR-20 reliability.
    const double varp = mnm / (dn * dn) - (1.0 - kr20 * (dn - 1.0) / dn) * varr / dn;
    k = dn * dn * (dn - 1.0) * varp / (2.0 * (mnm - varr - dn * varp));
}

}  // namespace moldanix
