// Fuzzes the whole run: the input is split at the first "\n====\n" into a
// control file and a data file; the run writes its report and graph files in
// a scratch folder.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/DoSimulation.h"
#include "control/ReadControlFile.h"
#include "FuzzUtil.h"
#include "run/RunSetup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find("\n====\n");
    const std::string control = cut == std::string::npos ? input : input.substr(0, cut);
    const std::string scores = cut == std::string::npos ? std::string() : input.substr(cut + 6);
    // A run costs the square of the score points: keep each input fast.
    if (std::count(scores.begin(), scores.end(), '\n') > 1000) return 0;
    moldanix_fuzz::WriteScratch("fuzz.dat", reinterpret_cast<const uint8_t*>(scores.data()), scores.size());
    const std::string cpath = moldanix_fuzz::WriteScratch(
        "fuzz.ctl", reinterpret_cast<const uint8_t*>(control.data()), control.size());

    moldanix::SimOptions options;
    std::string ifile, ofile;
    std::FILE* sink = std::fopen("/dev/null", "w");
    // The program's own checks: only options it would run reach the run.
    if (moldanix::ReadControlFile(cpath, &options, &ifile, &ofile).ok() &&
        !moldanix::CheckOptions(options)) {
        // Keep the run inside the scratch folder and bounded in size.
        ifile = "fuzz.dat";
        ofile = "fuzz.out";
        // The optional outputs, chosen by the input's length, so that the
        // selection, kernel and page code see the same hostile data.
        const std::size_t pick = size % 8;
        options.outputs.csv = (pick & 1) != 0;
        options.outputs.select = (pick & 2) != 0;
        options.outputs.html = (pick & 4) != 0;
        if (pick == 7) options.kernel.method = moldanix::KernelMethod::kGaussian;
        (void)moldanix::DoSimulation(options, ifile, ofile, sink, nullptr, cpath);
    }
    std::fclose(sink);
    return 0;
}
