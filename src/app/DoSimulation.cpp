#include "app/DoSimulation.h"

#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "run/Analysis.h"
#include "bootstrap/Bootstrap.h"
#include "export/BootstrapFiles.h"
#include "report/GraphFiles.h"
#include "report/Report.h"
#include "report/ReportWriter.h"
#include "run/RunSetup.h"

namespace moldanix {

namespace {

// Writes "graph_post.sas" up to its data rows: segment 1, the count line,
// segment 2, the list of S values, segment 3.
void WritePostGraphHead(const RunData& run, GraphFiles& graphs) {
    const std::vector<ReportWriter*> outs = {&graphs.gpost};
    graphs.post->CopyThroughPercentLine(outs);
    graphs.gpost.print("%d\n", run.smoothnum());
    graphs.post->CopyThroughPercentLine(outs);
    for (double s : run.smooth_para) graphs.gpost.print("%5.2f ", s);
    graphs.gpost.print("\n");
    graphs.post->CopyThroughFifthL(outs);
}

int16_t Run(const SimOptions& options, const std::string& inputFile,
            const std::string& outputFile, std::FILE* console, const OutputOptions& outputs,
            Diagnostics* diag) {
    RunData run;
    if (const int16_t code = SetupRun(options, inputFile, console, &run, diag); code != 0) return code;

    AnalysisResults results;
    ComputePostsmoothing(run, &results);

    ReportWriter report;
    if (outputFile.empty()) {
        report = ReportWriter(console, false);
    } else if (!report.create(outputFile)) {
        std::fprintf(console, "\n \a ERROR-->Cannot create output file %s.", outputFile.c_str());
        return 13;
    }

    GraphFiles graphs(console);
    graphs.Open();
    WritePostGraphHead(run, graphs);

    WriteHeader(run, inputFile, outputFile, report);
    WritePostsmoothingSections(run, results, report, graphs);
    ComputePresmoothing(run, &results);
    WritePresmoothingSections(run, results, report, graphs);
    WritePairedSections(run, results, report);

    if (!report.close()) {
        std::fprintf(console, "\n \a ERROR-->Writing output file %s failed.",
                     outputFile.empty() ? "(standard output)" : outputFile.c_str());
        return 28;
    }

    // The optional outputs, from the same results the report printed.
    std::vector<std::string> failed_outputs;
    if (outputs.csv) WriteCsvTables(run, results, OutputStem(outputFile), &failed_outputs);
    if (outputs.svg) WriteSvgPlots(run, results, &failed_outputs);

    if (outputs.bootstrap > 0) {
        // Progress only where someone watches it.
        std::FILE* progress = isatty(fileno(stderr)) ? stderr : nullptr;
        BootstrapResults boot;
        RunBootstrap(run, results, options.nrep, options.seed, outputs.threads, progress, &boot,
                     diag);
        WriteBootstrapFiles(run, boot, OutputStem(outputFile), &failed_outputs);
    }

    for (const std::string& name : graphs.failed) {
        std::fprintf(console, "\n \a ERROR-->Writing graph file %s failed.", name.c_str());
    }
    for (const std::string& name : failed_outputs) {
        std::fprintf(console, "\n \a ERROR-->Writing output file %s failed.", name.c_str());
    }
    if (!graphs.failed.empty()) return 29;
    if (!failed_outputs.empty()) return 30;
    return 0;
}

}  // namespace

int16_t DoSimulation(const SimOptions& options, const std::string& inputFile,
                     const std::string& outputFile, std::FILE* console,
                     const OutputOptions& outputs, Diagnostics* diag) {
    try {
        return Run(options, inputFile, outputFile, console, outputs, diag);
    } catch (const std::bad_alloc&) {
        // The run's working memory could not be had: no result is reported.
        std::fprintf(console, "\n \a ERROR-->Allocating memory failed");
        return 5;
    }
}

}  // namespace moldanix
