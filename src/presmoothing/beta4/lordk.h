// Lord's k for the two-term approximation to the compound binomial.
#pragma once

#include <span>

namespace moldanix {

// Lord's k from the KR-20 reliability kr20, the number of items n and the
// observed moments rmoment (mean and sd are used). The result is the plain
// formula: it is non-finite when its denominator vanishes.
void CalcLordk(double kr20, long n, std::span<const double, 4> rmoment, double& k);

}  // namespace moldanix
