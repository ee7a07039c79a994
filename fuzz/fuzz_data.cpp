// Fuzzes the score data reader with arbitrary bytes; the first byte picks
// the column numbers.
#include "fuzz_util.h"
#include "scoredata/read_dist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::array<int16_t, 3> cols{1, 2, 3};
    if (size > 0) {
        cols = {static_cast<int16_t>(1 + data[0] % 4), static_cast<int16_t>(1 + (data[0] / 4) % 4),
                static_cast<int16_t>(1 + (data[0] / 16) % 4)};
        ++data;
        --size;
    }
    const std::string path = moldanix_fuzz::WriteScratch("fuzz.dat", data, size);
    int16_t ncat1 = 0, ncat2 = 0;
    moldanix::ScoreData sd;
    const int32_t n = moldanix::read_dist(path, cols, &ncat1, &ncat2, &sd);
    if (n > 0) {
        // Every record slot the reader reports must exist.
        const auto need = static_cast<std::size_t>(n);
        if (sd.pdist1.size() < need || sd.pdist2.size() < need || sd.equfunc.size() < need) __builtin_trap();
        if (ncat1 > n || ncat2 > n) __builtin_trap();
    }
    return 0;
}
