// The run options record: defaults here, the control file overwrites them.
#pragma once

#include <array>
#include <cstdint>

namespace moldanix {

struct SimOptions {
    int32_t nrep = 10;        // bootstrap replications (not read by the report run)
    int32_t seed = 0;         // bootstrap seed (not read by the report run)
    int16_t smoothnum = 1;    // entries of smoothpara in use
    int16_t degreenum = 0;    // entries of degreepara in use
    int16_t newnum = 0;       // entries of newpara in use
    int16_t oldnum = 0;       // entries of oldpara in use
    double smoothlimit = 0.005;
    std::array<double, 64> smoothpara{0.25};
    std::array<int16_t, 64> degreepara{};
    std::array<int16_t, 64> newpara{};
    std::array<int16_t, 64> oldpara{};
    int16_t smoothtype = 1;
    std::array<int16_t, 3> datacols{1, 2, 3};
    std::array<double, 3> scaleprop{1.0, 36.0, 1.0};
    bool scalegiven = false;  // a Scale line of the control file set scaleprop
};

}  // namespace moldanix
