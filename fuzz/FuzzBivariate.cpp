// Fuzzes the bivariate table reader with arbitrary bytes, then the
// common-item methods and the bivariate log-linear fit on what it accepts.
// The first byte picks the highest form and anchor scores and whether the
// anchor is internal.
#include <cmath>

#include "equating/neat/Neat.h"
#include "FuzzUtil.h"
#include "presmoothing/loglinear/BivariateLogLin.h"
#include "scoredata/BivariateTable.h"

using moldanix_fuzz::Errors;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int k_form = 4;
    int k_anchor = 2;
    bool internal = true;
    if (size > 0) {
        k_form = 1 + data[0] % 12;
        k_anchor = 1 + (data[0] / 12) % 6;
        internal = (data[0] & 0x80) == 0 && k_anchor <= k_form;
        ++data;
        --size;
    }
    const std::string path = moldanix_fuzz::WriteScratch("fuzz_bivariate.dat", data, size);
    moldanix::BivariateTable t;
    moldanix::Diagnostics diag;
    const moldanix::BivariateReadStatus st =
        moldanix::ReadBivariateTable(path, k_form, k_anchor, internal, &t, &diag);
    if (st != moldanix::BivariateReadStatus::kOk) {
        // Every refusal says once what is wrong, and leaves no table.
        if (Errors(diag) != 1 || !t.counts.empty()) __builtin_trap();
        return 0;
    }
    if (!diag.empty()) __builtin_trap();
    if (t.counts.size() != static_cast<std::size_t>((k_form + 1) * (k_anchor + 1))) __builtin_trap();
    for (int s = 0; s <= k_form; ++s) {
        for (int v = 0; v <= k_anchor; ++v) {
            const double c = t.At(s, v);
            if (!(c >= 0.0) || !std::isfinite(c)) __builtin_trap();
            if (internal && (v > s || s - v > k_form - k_anchor) && c != 0.0) __builtin_trap();
        }
    }
    if (!(t.Total() > 0.0)) __builtin_trap();

    // The methods on the table as both groups, and against a flat table.
    std::vector<double> flat(t.counts.size(), 1.0);
    for (int s = 0; s <= k_form; ++s) {
        for (int v = 0; v <= k_anchor; ++v) {
            if (internal && (v > s || s - v > k_form - k_anchor)) flat[t.Index(s, v)] = 0.0;
        }
    }
    const moldanix::NeatTable a{k_form, k_anchor, t.counts};
    const moldanix::NeatTable b{k_form, k_anchor, flat};
    moldanix::NeatResults r;
    if (moldanix::NeatEquate({a, b, internal, 0.5}, &r) != moldanix::NeatStatus::kOk) __builtin_trap();
    for (const moldanix::NeatMethodResult& m : r.methods) {
        if (m.equivalents.size() != static_cast<std::size_t>(k_form + 1)) __builtin_trap();
        if (m.status == moldanix::NeatMethodStatus::kOk) {
            for (double e : m.equivalents) {
                if (!std::isfinite(e)) __builtin_trap();
            }
        }
    }
    if (moldanix::NeatEquate({b, a, internal, 1.0}, &r) != moldanix::NeatStatus::kOk) __builtin_trap();

    const moldanix::BivariateLogLinFit fit =
        moldanix::FitBivariateLogLin(k_form, k_anchor, internal, t.counts, {1, 1, 1});
    if (fit.status == moldanix::BivariateFitStatus::kConverged) {
        for (double m : fit.fitted) {
            if (!(m >= 0.0) || !std::isfinite(m)) __builtin_trap();
        }
    }
    return 0;
}
