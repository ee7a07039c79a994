// Gauss quadrature for the beta distribution on [0, 1].
#pragma once

#include <cstddef>
#include <vector>

namespace moldanix {

// The m-point Gauss rule of the beta(a, b) probability measure
// t^(a-1) (1-t)^(b-1) / B(a, b) on [0, 1]: exact for every polynomial of
// degree up to 2m - 1. Node j is held twice, as t[j] and as its complement
// tc[j] = 1 - t[j], each to full relative accuracy (nodes crowd both ends).
// Weight j is weight[j] * 2^wexp[j]: the weights of long rules at large
// shapes fall far below the smallest double. Nodes ascend; the weights add
// to 1.
struct BetaGaussRule {
    std::vector<double> t;
    std::vector<double> tc;
    std::vector<double> weight;
    std::vector<int> wexp;
};

// Builds the rule for m >= 1 nodes and finite shapes a, b > 0. Returns false
// (rule unspecified) when the arguments are outside that range or the
// iterations do not settle. Throws std::bad_alloc when the O(m) work space
// cannot be had. Time O(m^2).
bool MakeBetaGaussRule(std::size_t m, double a, double b, BetaGaussRule& rule);

}  // namespace moldanix
