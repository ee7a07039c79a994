/*
 * Fills a NeatModel in a fixed order: setup writes its run, the methods compute results from that
 * run, and the bootstrap, for nrep above 0, works on those same results, so no step can move ahead
 * of another.
 */
#include "api/ComputeNeat.h"

#include "bootstrap/NeatBootstrap.h"

namespace moldanix {

Outcome ComputeNeat(const SimOptions& options, const std::string& control_file, InputSource& source,
                    const NeatSinks& sinks, NeatModel* out) {
    if (Outcome setup = SetupNeatRun(options, control_file, &out->run, sinks.diag, source); !setup.ok()) return setup;
    if (sinks.data_read) {
        if (Outcome refused = sinks.data_read(out->run); !refused.ok()) return refused;
    }
    const NeatRunData& run = out->run;
    ComputeNeatRun(run, &out->results, sinks.diag);
    if (run.nrep > 0) RunNeatBootstrap(run, run.nrep, run.seed, run.threads, sinks.progress, &out->results, sinks.diag);
    return {};
}

}  // namespace moldanix
