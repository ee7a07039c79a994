// Offset-indexed vectors of doubles and the run-time error of the numerics.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace moldanix {

// A fault inside a numerical routine that no caller can repair on the spot
// (an index outside a vector, a range that cannot exist). Routines throw it
// instead of ending the process; the program's error boundary reports it.
class NumericError : public std::runtime_error {
public:
    explicit NumericError(const std::string& what) : std::runtime_error(what) {}
};

// A vector of doubles whose valid indices run from nl to nh (nl may be
// negative). It owns its storage; the elements start at 0.0. The lower bound
// is kept beside the elements, so no pointer ever points outside the block.
class DVector {
public:
    DVector() = default;
    // Throws std::bad_alloc when the storage cannot be had and NumericError
    // when nh < nl - 1.
    DVector(int nl, int nh);

    double& operator[](int i) { return data_[index(i)]; }
    const double& operator[](int i) const { return data_[index(i)]; }

    int lo() const { return nl_; }
    // Formed in 64 bits: nl + size - 1 is nh, which fits in an int even when
    // nl + size does not (nh = INT_MAX).
    int hi() const {
        return static_cast<int>(static_cast<long long>(nl_) +
                                static_cast<long long>(data_.size()) - 1);
    }
    std::size_t size() const { return data_.size(); }
    // The element at index nl; consecutive indices follow it in memory.
    double* base() { return data_.data(); }
    const double* base() const { return data_.data(); }
    void release() { std::vector<double>().swap(data_); }

private:
    // Checked on every access: an index outside the range throws NumericError
    // rather than touching memory nothing owns.
    std::size_t index(int i) const {
        const long long k = static_cast<long long>(i) - nl_;
        if (k < 0 || static_cast<unsigned long long>(k) >= data_.size()) out_of_range();
        return static_cast<std::size_t>(k);
    }
    [[noreturn]] static void out_of_range();
    std::vector<double> data_;
    int nl_ = 0;
};

// Throws NumericError with error_text. Never returns.
[[noreturn]] void nrerror(const char* error_text);

// A new vector over [nl, nh]. Throws std::bad_alloc when its storage cannot
// be had, and NumericError("invalid range in dvector()") when nh < nl - 1.
DVector dvector(int nl, int nh);

// Releases the vector's storage early; nl and nh are kept for the familiar
// call shape and are not used. Destruction releases it as well.
void free_dvector(DVector& v, int nl, int nh);

}  // namespace moldanix
