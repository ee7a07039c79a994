#include "app/DoSimulation.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/NeatRunMain.h"
#include "app/ReportingFiles.h"
#include "report/GraphFiles.h"
#include "report/Report.h"
#include "report/ReportWriter.h"

namespace moldanix {

namespace {

// A graph program's destination, opened before the report is written so
// that its message comes first on the console.
struct GraphOutput {
    // Borrowed from the run's OutputPaths, which must outlive this struct.
    const std::string* name;
    // Null when the file could not be created; the graph step then passes over it.
    std::unique_ptr<TextSink> sink;
};


// What an input of the run is, by its place in the inputs (the control file,
// the data file, then the templates).
std::string InputKind(int input) {
    if (input == 0) return "the control file";
    if (input == 1) return "the data file";
    return "the graph template";
}

// The kind of the input an output clashed with; empty for another output.
std::string KindOf(int input) { return input >= 0 ? InputKind(input) : std::string(); }

// Prints a notice of a run that goes on where the run's console says.
void PutNotice(Notice notice, std::FILE* notices) {
    if (notices != nullptr) std::fputs(NoticeText(notice), notices);
}

// The optional files go beside the report, named after it; a report that
// is a device, a pipe or a terminal has no folder or name to go by.
bool NeedsStem(const SimOptions& options, const std::string& outputFile) {
    return options.outputs.stem.empty() && !MakeOutputPaths(outputFile, options).optional.empty() &&
           IsStreamDevice(outputFile);
}

Outcome Run(const SimOptions& options, const std::string& inputFile, const std::string& outputFile,
            std::FILE* console, Diagnostics* diag, const std::string& controlFile, const RunConsole& extras) {
    if (NeedsStem(options, outputFile)) return RefuseOptionalFilesWithoutStem(outputFile, diag);
    const OutputPaths paths = MakeOutputPaths(outputFile, options);
    std::vector<std::string> inputs = {controlFile, inputFile};
    for (const std::string& t : paths.Templates()) inputs.push_back(t);
    if (const auto clash = FindSameFile(inputs, paths.Outputs())) {
        return SameFileRefusal(clash->output, clash->other, KindOf(clash->input), true, "", diag);
    }

    RunSinks sinks;
    sinks.diag = diag;
    // Progress of a long kernel equating and bootstrap only where someone watches it.
    sinks.progress = isatty(fileno(stderr)) ? stderr : nullptr;
    if (extras.record != nullptr) {
        sinks.data_read = [record = extras.record](const RunData& run) {
            record->sizes_known = true;
            record->sample_x = run.ssamp1;
            record->sample_y = run.ssamp2;
        };
    }
    RunResults results;
    if (Outcome setup = ComputeRun(options, inputFile, FileSystem(), sinks, &results); !setup.ok()) return setup;

    FileOpener files(inputs);
    return WriteRunOutputs(options, results, inputFile, paths, console, files, diag, controlFile, &extras);
}

}  // namespace

Outcome WriteRunOutputs(const SimOptions& options, const RunResults& computed, const std::string& inputFile,
                        const OutputPaths& paths, std::FILE* console, SinkOpener& opener, Diagnostics* diag,
                        const std::string& controlFile, const RunConsole* extras) {
    const RunData& run = computed.run;
    const AnalysisResults& results = computed.analysis;
    std::FILE* const notices = extras != nullptr ? extras->notices : console;
    const bool sas = paths.graph_programs;
    // The templates are inputs: one too long to be a template refuses the
    // run before any output is opened. A missing one is reported in its place
    // among the messages (with --strict, before anything is written).
    GraphTemplate pre, pre_eq, post;
    if (sas) {
        pre = LoadGraphTemplate(paths.template_pre);
        pre_eq = LoadGraphTemplate(paths.template_pre_eq);
        post = LoadGraphTemplate(paths.template_post);
    }
    for (const auto& [tpl, name] : {std::pair{&pre, &paths.template_pre}, std::pair{&pre_eq, &paths.template_pre_eq},
                                    std::pair{&post, &paths.template_post}}) {
        if (tpl->too_long) return RefuseLongTemplate(*name, diag);
    }
    ReportingOpener files(opener, diag, extras != nullptr && extras->record != nullptr ? &extras->record->written
                                                                                       : nullptr);
    StreamSink console_sink(console);

    // With --strict every warning, whichever stage gives it, stops the run
    // before anything is written: the templates are read and the bootstrap's
    // warnings passed on first, so that they come before the first file.
    // Without it the bootstrap's warnings come where its results are first
    // shown, after the report.
    const bool strict = diag != nullptr && diag->strict();
    auto read_templates = [&] {
        if (!sas) return;
        for (const auto& [tpl, name, programs] :
             {std::tuple{&pre, &paths.template_pre, "graph_pre_x.sas and graph_pre_y.sas"},
              std::tuple{&pre_eq, &paths.template_pre_eq, "graph_pre_eq.sas"},
              std::tuple{&post, &paths.template_post, "graph_post.sas"}}) {
            if (ReportGraphTemplate(*tpl, *name, programs, diag)) PutNotice(Notice::kTemplateUnreadable, notices);
        }
    };
    if (strict) {
        read_templates();
        PassOnBootstrapDiagnostics(computed, diag);
        if (const auto refused = RefuseStrictWarnings(diag)) return *refused;
    }

    std::unique_ptr<TextSink> report_file;
    if (!paths.report.empty()) {
        report_file = files.Open(paths.report);
        if (!report_file) return Outcome::Of(OutcomeId::kCannotCreateReport, {paths.report});
    }
    ReportWriter report(report_file ? report_file.get() : &console_sink);

    if (!strict) read_templates();
    // A graph program that cannot be created is skipped; one that exists but
    // cannot be replaced safely is kept as it is and fails the run.
    std::vector<std::string> graph_failed;
    GraphOutput prex{&paths.graph_pre_x, nullptr}, prey{&paths.graph_pre_y, nullptr},
        pree{&paths.graph_pre_eq, nullptr}, gpost{&paths.graph_post, nullptr};
    for (GraphOutput* g : {&prex, &prey, &pree, &gpost}) {
        if (!sas) break;
        g->sink = files.Open(*g->name);
        if (!g->sink) {
            PutNotice(Notice::kGraphProgramNotCreated, notices);
            if (files.LastFailure().kept_existing) graph_failed.push_back(*g->name);
        }
    }

    WriteReport(run, results, inputFile, paths.report, report);

    // The graph programs, each completed as soon as it is written.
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
        const InputGuard::Clash clash = files.Clash();
        if (clash.input >= 0) return SameFileRefusal(clash.output, clash.input_name, KindOf(clash.input), false, "", diag);
        if (paths.report.empty() && diag != nullptr) {
            diag->Error("", 0, "the report could not be written to standard output: " +
                                   Reason(console_sink.error()));
        }
        return Outcome::Of(OutcomeId::kWritingReportFailed,
                           {paths.report.empty() ? std::string("(standard output)") : paths.report});
    }
    report_file.reset();

    // The optional outputs, from the same results the report printed, in the
    // order of the table (the page last: it shows the bootstrap results as well).
    WriterInput in;
    in.options = &options;
    in.run = &run;
    in.results = &results;
    in.bootstrap = computed.bootstrap ? &*computed.bootstrap : nullptr;
    in.paths = &paths;
    in.control_file = controlFile;
    in.no_control_file = extras != nullptr && extras->no_control_file;
    in.data_file = inputFile;
    std::vector<FailedOutput> failed_outputs;
    // With --strict the bootstrap's warnings were passed on before the first file.
    const auto before_bootstrap = [&] {
        if (!strict) PassOnBootstrapDiagnostics(computed, diag);
    };
    WriteOptionalOutputs(in, files, before_bootstrap, &failed_outputs);

    // An output refused at the moment it was to be put in place: the run
    // fails with the same-file refusal, which names it.
    const InputGuard::Clash clash = files.Clash();
    if (clash.input >= 0) {
        std::erase(graph_failed, clash.output);
        std::erase_if(failed_outputs, [&](const FailedOutput& f) { return f.name == clash.output; });
    }
    // Every failed file is named; the first kind of failure gives the outcome.
    std::string failures;
    for (const std::string& name : graph_failed) failures += MessageOf(OutcomeId::kWritingGraphFailed, {name});
    for (const FailedOutput& f : failed_outputs) failures += MessageOf(f.failure, {f.name});
    if (clash.input >= 0) {
        return SameFileRefusal(clash.output, clash.input_name, KindOf(clash.input), false, std::move(failures), diag);
    }
    if (!graph_failed.empty()) return {OutcomeId::kWritingGraphFailed, std::move(failures)};
    if (!failed_outputs.empty()) return {failed_outputs.front().failure, std::move(failures)};
    return {};
}

Outcome DoSimulation(const SimOptions& options, const std::string& inputFile,
                     const std::string& outputFile, std::FILE* console, Diagnostics* diag,
                     const std::string& controlFile) {
    RunConsole extras;
    extras.notices = console;
    return Run(options, inputFile, outputFile, console, diag, controlFile, extras);
}

Outcome DoSimulation(const RunRequest& request, Diagnostics* diag) {
    // A control file with an Xgroup line is a common-item run.
    if (request.options->neat.xgroup.given()) return RunNeat(request, diag);
    return Run(*request.options, request.input_file, request.output_file, request.report, diag,
               request.control_file, request.console);
}

}  // namespace moldanix
