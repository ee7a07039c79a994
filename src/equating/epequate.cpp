/*
 * Validates the two counts, copies both distributions into one work buffer and passes the copies
 * to EPEquateMixed, which cumulates them in place and writes the equivalents into fequate. Each
 * error return comes before that call, so a failure leaves fequate unchanged.
 */
#include "equating/epequate.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <vector>

#include "equating/equate.h"

namespace moldanix {

EquateStatus RawEquate(int ntot1, int ntot2, std::span<const double> prop1,
                       std::span<const double> prop2, std::span<double> fequate) {
    const std::size_t size1 = std::min(prop1.size(), fequate.size());
    // The sign is tested before the cast because a negative int would become a huge size_t and be
    // rejected instead of counting as an empty form.
    const bool fits = !(ntot1 > 0 && static_cast<std::size_t>(ntot1) > size1) &&
                      !(ntot2 > 0 && static_cast<std::size_t>(ntot2) > prop2.size());
    assert(fits && "RawEquate: a count larger than its array");
    if (!fits) return EquateStatus::kInvalidArguments;

    const std::size_t n1 = ntot1 > 0 ? static_cast<std::size_t>(ntot1) : 0;
    const std::size_t n2 = ntot2 > 0 ? static_cast<std::size_t>(ntot2) : 0;
    if (n1 == 0) return EquateStatus::kOk;  // no Form X score: fequate stays as it is
    const std::size_t mtot = std::max(n1, n2);

    // Working copies, so that the caller's distributions stay as they were.
    std::vector<double> buffer;
    try {
        // One allocation serves both forms: counts 3 and 5 give 10 zeros, Form X in 0..2 and Form
        // Y in 5..9.
        buffer.assign(2 * mtot, 0.0);
    } catch (const std::bad_alloc&) {
        return EquateStatus::kNoMemory;
    } catch (const std::length_error&) {
        return EquateStatus::kNoMemory;
    }
    const std::span<double> totfit1(buffer.data(), mtot);
    const std::span<double> totfit2(buffer.data() + mtot, mtot);
    std::copy_n(prop1.begin(), n1, totfit1.begin());
    std::copy_n(prop2.begin(), n2, totfit2.begin());

    // With minimum 0 and increment 1, index k is raw score k: il = 2 and t = 0.5 give 2.0.
    EPEquateMixed(ntot1, ntot2, 0.0, 1.0, totfit1, totfit2, kUniformMix, fequate);
    return EquateStatus::kOk;
}

const char* Describe(EquateStatus status) {
    switch (status) {
        case EquateStatus::kOk: return "ok";
        case EquateStatus::kInvalidArguments: return "a count larger than the arrays it indexes";
        case EquateStatus::kNoMemory: return "the work buffer of the equating could not be obtained";
    }
    return "unknown status";
}

}  // namespace moldanix
