// Reproducible random streams and exact binomial and multinomial samplers.
//
// Every number drawn here depends only on the 64-bit outputs of
// std::mt19937_64, whose sequence the C++ standard defines, so a given seed
// gives the same samples with any standard library.
#pragma once

#include <cstdint>
#include <random>
#include <span>

namespace moldanix {

// The SplitMix64 finaliser: a bijective 64-bit mix.
uint64_t SplitMix64Mix(uint64_t z);

// The seed of bootstrap replication `replication` under the run seed `seed`:
// the (replication + 1)-th output of a SplitMix64 generator whose state
// starts at the seed's 32-bit pattern, that is
// SplitMix64Mix(uint32(seed) + (replication + 1) * 0x9E3779B97F4A7C15)
// in 64-bit unsigned arithmetic.
uint64_t ReplicationSeed(int32_t seed, uint64_t replication);

// A uniform double in [0, 1): the top 53 bits of one generator output
// times 2^-53.
double UniformDouble(std::mt19937_64& gen);

// One exact binomial(n, p) variate. n <= 0 or p <= 0 (or NaN) gives 0,
// p >= 1 gives n. Inversion when n * min(p, 1 - p) < 10, otherwise
// transformed rejection with decomposition (BTRD); both take O(1)
// expected time in that regime, whatever n.
int64_t SampleBinomial(int64_t n, double p, std::mt19937_64& gen);

// Multinomial sample of n trials over the categories of `prob` (non-negative
// weights, any positive total; negative or NaN weights count as 0) into
// `counts` (same length), by sequential conditional binomials. The counts
// add up to n exactly and a category of weight 0 gets none. When every
// weight is 0 all counts are 0.
void SampleMultinomial(int64_t n, std::span<const double> prob, std::mt19937_64& gen,
                       std::span<int64_t> counts);

}  // namespace moldanix
