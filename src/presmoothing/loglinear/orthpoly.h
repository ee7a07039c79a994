// Orthonormal polynomial design over a set of score points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace moldanix {

// Polynomials of degrees 0 to npoly evaluated at ncat score points, held as
// one contiguous block with the rows back to back (row p starts at p * ncat),
// so that every row can be walked with unit stride.
struct OrthPolyTable {
    long npoly = 0;
    long ncat = 0;
    std::vector<double> block;

    bool empty() const { return block.empty(); }
    std::span<double> row(long p) {
        return std::span<double>(block).subspan(offset(p), static_cast<std::size_t>(ncat));
    }
    std::span<const double> row(long p) const {
        return std::span<const double>(block).subspan(offset(p), static_cast<std::size_t>(ncat));
    }

private:
    std::size_t offset(long p) const {
        return static_cast<std::size_t>(p) * static_cast<std::size_t>(ncat);
    }
};

// Builds the polynomials of degrees 0 to npoly at the scores hwt[0..ncat-1],
// orthonormal under equal weights (row 0 is the constant 1/sqrt(ncat)), by the
// three-term recurrence and a final normalisation of every row.
// Returns 0 on success; 1 when the memory cannot be obtained; 2 when the
// arguments are unusable (npoly < 1, ncat < 1, or fewer than ncat scores).
// On any failure horpoly is left empty.
// Rows whose degree reaches the number of distinct scores vanish before
// normalisation and come out as not-a-number.
int16_t InitOrthPoly(long npoly, long ncat, std::span<const double> hwt, OrthPolyTable& horpoly);

// Gives the table's memory back and leaves it empty. npoly is not used.
void ReleaseOrthPoly(long npoly, OrthPolyTable& orpoly);

}  // namespace moldanix
