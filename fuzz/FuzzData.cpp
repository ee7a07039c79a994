// Fuzzes the score data reader and its checks with arbitrary bytes; the
// first byte picks the column numbers ('$' gives 1 2 3).
#include "FuzzUtil.h"
#include "scoredata/read_dist.h"

using moldanix_fuzz::Errors;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::array<int16_t, 3> cols{1, 2, 3};
    const uint8_t selector = size > 0 ? data[0] : 0;
    if (size > 0) {
        cols = {static_cast<int16_t>(1 + data[0] % 4), static_cast<int16_t>(1 + (data[0] / 4) % 4),
                static_cast<int16_t>(1 + (data[0] / 16) % 4)};
        ++data;
        --size;
    }
    const std::string path = moldanix_fuzz::WriteScratch("fuzz.dat", data, size);
    int16_t ncat1 = 0, ncat2 = 0;
    moldanix::ScoreData sd;
    moldanix::Diagnostics diag;
    const int32_t n = moldanix::read_dist(path, cols, &ncat1, &ncat2, &sd, &diag);
    if (n <= 0) {
        // A refusal names its faulty lines in order, at most 20 of them, then
        // at most one line about the rest and one about the file as a whole.
        const std::size_t errors = Errors(diag);
        if (errors < 1 || errors > 22 || errors != diag.items().size()) __builtin_trap();
        long previous = 0;
        std::size_t named = 0;
        for (const moldanix::Diagnostic& d : diag.items()) {
            if (d.line != 0) {
                if (d.line <= previous || previous < 0) __builtin_trap();
                previous = d.line;
                ++named;
            } else {
                previous = -1;  // no line is named after the file-wide ones
            }
        }
        if (named > 20) __builtin_trap();
        return 0;
    }
    if (Errors(diag) != 0) __builtin_trap();
    // Exactly one slot per record.
    const auto records = static_cast<std::size_t>(n);
    if (sd.pdist1.size() != records || sd.pdist2.size() != records || sd.equfunc.size() != records) {
        __builtin_trap();
    }
    if (ncat1 > n || ncat2 > n || ncat1 < 0 || ncat2 < 0) __builtin_trap();
    // A form's score points come first: past them every slot is a placeholder's 0.
    for (std::size_t i = static_cast<std::size_t>(ncat1); i < records; ++i) {
        if (sd.pdist1[i] != 0.0) __builtin_trap();
    }
    for (std::size_t i = static_cast<std::size_t>(ncat2); i < records; ++i) {
        if (sd.pdist2[i] != 0.0 || sd.equfunc[i] != 0.0) __builtin_trap();
    }
    moldanix::CheckScoreData(sd, ncat1, ncat2, cols, {1.0, 36.0, 1.0}, (selector & 1) != 0, path, &diag);
    if (Errors(diag) != 0) __builtin_trap();
    return 0;
}
