/*
 * Builds the offset-indexed vectors and raises the numerics' faults as exceptions.
 */
#include "numeric/nrutil.h"

#include <new>

namespace moldanix {

DVector::DVector(int nl, int nh) : nl_(nl) {
    // Widened first, so extreme bounds cannot overflow an int; nh = nl - 1 gives an empty vector.
    const long long count = static_cast<long long>(nh) - nl + 1;
    if (count < 0) nrerror("invalid range in dvector()");
    try {
        data_.assign(static_cast<std::size_t>(count), 0.0);
    } catch (const std::length_error&) {
        throw std::bad_alloc();
    }
}

void DVector::out_of_range() { nrerror("index out of range in dvector"); }

void nrerror(const char* error_text) { throw NumericError(error_text); }

DVector dvector(int nl, int nh) { return DVector(nl, nh); }

void free_dvector(DVector& v, int /*nl*/, int /*nh*/) { v.release(); }

}  // namespace moldanix
