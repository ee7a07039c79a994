// Fuzzes the control-file reader with arbitrary bytes.
#include <cstdio>

#include "control/ReadControlFile.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = moldanix_fuzz::WriteScratch("fuzz.ctl", data, size);
    moldanix::SimOptions options;
    std::string ifile, ofile;
    std::FILE* sink = std::fopen("/dev/null", "w");
    moldanix::ReadControlFile(path, &options, &ifile, &ofile, sink);
    std::fclose(sink);
    return 0;
}
