// Fuzzes the reader of Form Y's raw-to-scale table with arbitrary bytes. The
// first byte picks Form Y's highest score.
#include <cmath>
#include <vector>

#include "FuzzUtil.h"
#include "scoredata/RawScaleTable.h"

using moldanix_fuzz::Errors;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int k = 4;
    if (size > 0) {
        k = data[0] % 64;
        ++data;
        --size;
    }
    const std::string path = moldanix_fuzz::WriteScratch("fuzz_rawscale.dat", data, size);
    std::vector<double> scale{1.0, 2.0};
    moldanix::Diagnostics diag;
    const moldanix::RawScaleReadStatus st = moldanix::ReadRawScaleTable(path, k, &scale, &diag);
    if (st != moldanix::RawScaleReadStatus::kOk) {
        // Every refusal says once what is wrong, and leaves no table.
        if (Errors(diag) != 1 || !scale.empty()) __builtin_trap();
        return 0;
    }
    if (Errors(diag) != 0) __builtin_trap();
    if (scale.size() != static_cast<std::size_t>(k) + 1) __builtin_trap();
    for (double v : scale) {
        if (!std::isfinite(v)) __builtin_trap();
    }
    return 0;
}
