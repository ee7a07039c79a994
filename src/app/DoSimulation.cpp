#include "app/DoSimulation.h"

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "bootstrap/Bootstrap.h"
#include "export/BootstrapFiles.h"
#include "export/KernelFiles.h"
#include "export/SelectionFiles.h"
#include "export/HtmlPage.h"
#include "report/GraphFiles.h"
#include "report/Report.h"
#include "report/ReportWriter.h"

namespace moldanix {

namespace {

// A graph program's destination, opened before the report is written so
// that its message comes first on the console.
struct GraphOutput {
    const std::string* name;
    std::unique_ptr<TextSink> sink;
};

int16_t Run(const SimOptions& options, const std::string& inputFile, const std::string& outputFile,
            std::FILE* console, Diagnostics* diag, const std::string& controlFile) {
    const OutputPaths paths = MakeOutputPaths(outputFile, options);
    std::vector<std::string> inputs = {controlFile, inputFile};
    for (const std::string& t : paths.Templates()) inputs.push_back(t);
    if (const auto clash = FindSameFile(inputs, paths.Outputs())) {
        std::fprintf(console, "\n \a ERROR-->Output file %s is the same file as %s.", clash->output.c_str(),
                     clash->other.c_str());
        return 31;
    }

    RunData run;
    if (const int16_t code = SetupRun(options, inputFile, console, &run, diag); code != 0) return code;
    AnalysisResults results;
    // Progress of long kernel equatings only where someone watches it.
    ComputeAnalysis(run, &results, diag, options.outputs, isatty(fileno(stderr)) ? stderr : nullptr);

    FileOpener files;
    return WriteRunOutputs(options, run, results, inputFile, paths, console, files, diag, controlFile);
}

}  // namespace

int16_t WriteRunOutputs(const SimOptions& options, const RunData& run, const AnalysisResults& results,
                        const std::string& inputFile, const OutputPaths& paths, std::FILE* console,
                        SinkOpener& files, Diagnostics* diag, const std::string& controlFile) {
    const OutputOptions& outputs = options.outputs;
    StreamSink console_sink(console);
    std::unique_ptr<TextSink> report_file;
    if (!paths.report.empty()) {
        report_file = files.Open(paths.report);
        if (!report_file) {
            std::fprintf(console, "\n \a ERROR-->Cannot create output file %s.", paths.report.c_str());
            return 13;
        }
    }
    ReportWriter report(report_file ? report_file.get() : &console_sink);

    const GraphTemplate pre = ReadGraphTemplate(paths.template_pre, "graph_pre_x.sas and graph_pre_y.sas",
                                                console, diag);
    const GraphTemplate pre_eq = ReadGraphTemplate(paths.template_pre_eq, "graph_pre_eq.sas", console, diag);
    const GraphTemplate post = ReadGraphTemplate(paths.template_post, "graph_post.sas", console, diag);
    GraphOutput prex{&paths.graph_pre_x, nullptr}, prey{&paths.graph_pre_y, nullptr},
        pree{&paths.graph_pre_eq, nullptr}, gpost{&paths.graph_post, nullptr};
    for (GraphOutput* g : {&prex, &prey, &pree, &gpost}) {
        g->sink = files.Open(*g->name);
        if (!g->sink) std::fprintf(console, "error in creating sas outfile");
    }

    WriteReport(run, results, inputFile, paths.report, report);

    // The graph programs, each completed as soon as it is written; one that
    // could not be created is skipped.
    std::vector<std::string> graph_failed;
    auto graph = [&](GraphOutput& g, auto write) {
        if (!g.sink) return;
        ReportWriter out(g.sink.get());
        write(out);
        if (!out.close()) graph_failed.push_back(*g.name);
        g.sink.reset();
    };
    graph(gpost, [&](ReportWriter& out) { WritePostGraph(run, results, post, out); });
    graph(pree, [&](ReportWriter& out) { WritePreEqGraph(run, results, pre_eq, out); });
    graph(prex, [&](ReportWriter& out) {
        WriteDistributionGraph(run, run.sprop1, results.presmooth_x, pre, out);
    });
    graph(prey, [&](ReportWriter& out) {
        WriteDistributionGraph(run, run.sprop2, results.presmooth_y, pre, out);
    });

    if (!report.close()) {
        std::fprintf(console, "\n \a ERROR-->Writing output file %s failed.",
                     paths.report.empty() ? "(standard output)" : paths.report.c_str());
        return 28;
    }
    report_file.reset();

    // The optional outputs, from the same results the report printed.
    std::vector<std::string> failed_outputs;
    if (outputs.csv) WriteCsvTables(run, results, paths, files, &failed_outputs);
    if (outputs.svg) WriteSvgPlots(run, results, paths, files, &failed_outputs);
    if (outputs.select) WriteSelectionFiles(run, results, inputFile, paths, files, &failed_outputs);
    if (options.kernel.on()) WriteKernelFiles(run, results, paths, files, &failed_outputs);

    BootstrapResults boot;
    if (options.nrep > 0) {
        // Progress only where someone watches it.
        std::FILE* progress = isatty(fileno(stderr)) ? stderr : nullptr;
        RunBootstrap(run, results, options.nrep, options.seed, outputs.threads, progress, &boot,
                     diag);
        WriteBootstrapFiles(run, boot, paths, files, &failed_outputs);
    }
    // The page last: it shows the bootstrap results as well.
    if (outputs.html) {
        HtmlPageInput page;
        page.options = &options;
        page.run = &run;
        page.results = &results;
        page.bootstrap = options.nrep > 0 ? &boot : nullptr;
        page.paths = &paths;
        page.control_file = controlFile;
        page.data_file = inputFile;
        WriteHtmlFile(page, files, &failed_outputs);
    }

    for (const std::string& name : graph_failed) {
        std::fprintf(console, "\n \a ERROR-->Writing graph file %s failed.", name.c_str());
    }
    for (const std::string& name : failed_outputs) {
        std::fprintf(console, "\n \a ERROR-->Writing output file %s failed.", name.c_str());
    }
    if (!graph_failed.empty()) return 29;
    if (!failed_outputs.empty()) return 30;
    return 0;
}

int16_t DoSimulation(const SimOptions& options, const std::string& inputFile,
                     const std::string& outputFile, std::FILE* console, Diagnostics* diag,
                     const std::string& controlFile) {
    return Run(options, inputFile, outputFile, console, diag, controlFile);
}

}  // namespace moldanix
