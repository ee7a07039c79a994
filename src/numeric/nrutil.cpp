#include "numeric/nrutil.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace moldanix {

DVector::DVector(int nl, int nh) : nl_(nl) {
    const long long count = static_cast<long long>(nh) - nl + 1;
    if (count < 0) throw std::bad_alloc();
    data_.assign(static_cast<std::size_t>(count), 0.0);
}

void DVector::out_of_range() { nrerror("index out of range in dvector"); }

void nrerror(const char* error_text) {
    std::fprintf(stderr, "Numerical Recipes run-time error...\n");
    std::fprintf(stderr, "%s\n", error_text);
    std::fprintf(stderr, "...now exiting to system...\n");
    std::exit(1);
}

DVector dvector(int nl, int nh) {
    try {
        return DVector(nl, nh);
    } catch (const std::bad_alloc&) {
        nrerror("allocation failure in dvector()");
    }
}

void free_dvector(DVector& v, int /*nl*/, int /*nh*/) { v.release(); }

}  // namespace moldanix
