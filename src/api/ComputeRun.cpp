/*
 * Computes a run in stages that each build on the one before: setup, the methods, then the
 * bootstrap, which needs the full-sample analysis. A setup refusal returns before anything is
 * computed.
 */
#include "api/ComputeRun.h"

namespace moldanix {

Outcome ComputeRun(const SimOptions& options, const std::string& inputFile, InputSource& source,
                   const RunSinks& sinks, RunResults* out) {
    if (Outcome setup = SetupRun(options, inputFile, &out->run, sinks.diag, source); !setup.ok()) return setup;
    if (sinks.data_read) sinks.data_read(out->run);
    ComputeAnalysis(out->run, &out->analysis, sinks.diag, options.outputs, sinks.progress);
    if (options.nrep > 0) {
        Diagnostics held;
        // The optional is filled only here, so an empty one tells the callers that no bootstrap
        // was asked for.
        BootstrapResults& boot = out->bootstrap.emplace();
        RunBootstrap(out->run, out->analysis, options.nrep, options.seed, options.threads, sinks.progress, &boot,
                     &held);
        out->bootstrap_diagnostics = held.items();
    }
    return {};
}

void PassOnBootstrapDiagnostics(const RunResults& results, Diagnostics* diag) {
    if (diag == nullptr) return;
    for (const Diagnostic& d : results.bootstrap_diagnostics) diag->Add(d);
}

}  // namespace moldanix
