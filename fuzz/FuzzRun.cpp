// Fuzzes the whole run: the input is split at "\n====\n" into a control file
// and a data file; a control file with an Xgroup line (a common-item run)
// takes the parts after it as the new-form group's table, the old-form
// group's table and the Rawscale file. The run writes its report and its
// files in a scratch folder.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/DoSimulation.h"
#include "control/NeatOptions.h"
#include "control/ReadControlFile.h"
#include "FuzzUtil.h"
#include "run/RunSetup.h"

namespace {

void Write(const std::string& name, const std::string& bytes) {
    moldanix_fuzz::WriteScratch(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
        const std::size_t cut = input.find("\n====\n", at);
        parts.push_back(input.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
        if (cut == std::string::npos) break;
        at = cut + 6;
    }
    parts.resize(std::max<std::size_t>(parts.size(), 5));
    // A run costs the square of the score points: keep each input fast.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (std::count(parts[i].begin(), parts[i].end(), '\n') > 1000) return 0;
    }
    Write("fuzz.dat", parts[1]);
    Write("fuzz_x.dat", parts[1]);
    Write("fuzz_y.dat", parts[2]);
    Write("fuzz_scale.dat", parts[3]);
    Write("fuzz.ctl", parts[0]);
    const std::string cpath = moldanix_fuzz::ScratchDir() + "/fuzz.ctl";

    moldanix::SimOptions options;
    std::string ifile, ofile;
    std::FILE* sink = std::fopen("/dev/null", "w");
    // The program's own checks: only options it would run reach the run.
    moldanix::Diagnostics read;
    if (moldanix::ReadControlFile(cpath, &options, &ifile, &ofile, &read).ok() &&
        moldanix::CheckDesign(options, &read).ok() && !moldanix::CheckOptions(options)) {
        // Keep the run inside the scratch folder and bounded in size.
        ifile = "fuzz.dat";
        ofile = "fuzz.out";
        // The optional outputs, chosen by the input's length, so that the
        // selection, kernel and page code see the same hostile data.
        const std::size_t pick = size % 8;
        options.outputs.csv = (pick & 1) != 0;
        options.outputs.select = (pick & 2) != 0;
        options.outputs.html = (pick & 4) != 0;
        moldanix::NeatOptions& neat = options.neat;
        if (neat.xgroup.given()) {
            // Small forms and few models, a short bootstrap now and then.
            if (neat.kx > 40 || neat.ky > 40 || neat.kv_x > 40 || neat.models.size() > 2) {
                std::fclose(sink);
                return 0;
            }
            neat.x_file = "fuzz_x.dat";
            neat.y_file = "fuzz_y.dat";
            if (!neat.rawscale_file.empty()) neat.rawscale_file = "fuzz_scale.dat";
            options.outputs.svg = (pick & 1) != 0;
            // Postsmoothing needs the bootstrap's standard errors.
            if (pick == 7 || options.lines.postsmoothing != 0) {
                options.nrep = 3;
                options.threads = 1;
            }
            moldanix::RunRequest request;
            request.options = &options;
            request.output_file = ofile;
            request.control_file = cpath;
            request.report = sink;
            request.console.notices = sink;
            (void)moldanix::DoSimulation(request, nullptr);
        } else {
            if (pick == 7) options.kernel.method = moldanix::KernelMethod::kGaussian;
            (void)moldanix::DoSimulation(options, ifile, ofile, sink, nullptr, cpath);
        }
    }
    std::fclose(sink);
    return 0;
}
