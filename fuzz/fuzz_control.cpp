// Fuzzes the control-file reader with arbitrary bytes.
#include <cstdio>

#include "control/ReadControlFile.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = moldanix_fuzz::WriteScratch("fuzz.ctl", data, size);
    moldanix::SimOptions options;
    std::string ifile, ofile;
    moldanix::Diagnostics diag;
    std::FILE* sink = std::fopen("/dev/null", "w");
    const int16_t code = moldanix::ReadControlFile(path, &options, &ifile, &ofile, sink, &diag);
    std::fclose(sink);
    // An error code comes with one error, the last diagnostic; success with none.
    std::size_t errors = 0;
    for (const moldanix::Diagnostic& d : diag.items()) errors += d.kind == moldanix::Diagnostic::Kind::kError ? 1 : 0;
    if (code != 0 && (errors != 1 || diag.items().back().kind != moldanix::Diagnostic::Kind::kError)) {
        __builtin_trap();
    }
    if (code == 0 && errors != 0) __builtin_trap();
    // The reader's codes: 1 to 19, 32 (a name line) and 37 (a long line).
    if (code < 0 || (code > 19 && code != 32 && code != 37)) __builtin_trap();
    // The lines it records are lines of the file.
    for (long line : {options.lines.limit, options.lines.postsmoothing, options.lines.scale}) {
        if (line < 0) __builtin_trap();
    }
    return 0;
}
