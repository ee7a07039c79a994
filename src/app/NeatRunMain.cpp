#include "app/NeatRunMain.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/ComputeNeat.h"
#include "app/ReportingFiles.h"
#include "export/NeatOutputs.h"
#include "export/Outputs.h"
#include "report/NeatReport.h"
#include "report/ReportWriter.h"
#include "run/NeatRun.h"

namespace moldanix {

namespace {

// The kind of the input an output clashed with (by its place in the
// inputs); empty for another output.
std::string InputKind(int input) {
    if (input < 0) return std::string();
    switch (input) {
        case 0: return "the control file";
        case 1: return "the new-form group's table";
        case 2: return "the old-form group's table";
        default: return "the raw-to-scale table";
    }
}

}  // namespace

Outcome RunNeat(const RunRequest& request, Diagnostics* diag) {
    const SimOptions& options = *request.options;
    const std::string& report_name = request.output_file;
    std::vector<std::string> inputs = {request.control_file, options.neat.x_file, options.neat.y_file};
    if (!options.neat.rawscale_file.empty()) inputs.push_back(options.neat.rawscale_file);
    std::vector<std::string> outputs;
    if (!report_name.empty()) outputs.push_back(report_name);
    if (const auto clash = FindSameFile(inputs, outputs)) {
        return SameFileRefusal(clash->output, clash->other, InputKind(clash->input), true, "", diag);
    }

    // The optional files: beside a report that is a file, none of them an
    // input or another output; checked once the tables are read.
    NeatOutputPaths paths;
    NeatSinks sinks;
    sinks.diag = diag;
    sinks.progress = isatty(fileno(stderr)) ? stderr : nullptr;
    sinks.data_read = [&](const NeatRunData& run) -> Outcome {
        paths = MakeNeatOutputPaths(report_name, run);
        if (run.outputs.stem.empty() && !paths.optional.empty() && IsStreamDevice(report_name)) {
            return RefuseOptionalFilesWithoutStem(report_name, diag);
        }
        if (const auto clash = FindSameFile(inputs, paths.Outputs())) {
            return SameFileRefusal(clash->output, clash->other, InputKind(clash->input), true, "", diag);
        }
        if (request.console.record != nullptr) {
            request.console.record->sizes_known = true;
            request.console.record->sample_x = std::lround(run.x_table.Total());
            request.console.record->sample_y = std::lround(run.y_table.Total());
        }
        return {};
    };
    NeatModel model;
    if (Outcome o = ComputeNeat(options, request.control_file, FileSystem(), sinks, &model); !o.ok()) return o;
    const NeatRunData& run = model.run;
    const NeatRunResults& results = model.results;
    if (diag != nullptr && diag->strict()) {
        if (const auto refused = RefuseStrictWarnings(diag)) return *refused;
    }

    // Every output that cannot be opened or written is named on standard
    // error with the system's reason; the completed ones are recorded.
    FileOpener opener(inputs);
    ReportingOpener files(opener, diag, request.console.record != nullptr ? &request.console.record->written : nullptr);
    StreamSink console_sink(request.report);
    std::unique_ptr<TextSink> report_file;
    if (!report_name.empty()) {
        report_file = files.Open(report_name);
        if (!report_file) return Outcome::Of(OutcomeId::kCannotCreateReport, {report_name});
    }
    ReportWriter report(report_file ? report_file.get() : &console_sink);
    WriteNeatReport(run, results, report_name, report);
    if (!report.close()) {
        const InputGuard::Clash clash = files.Clash();
        if (clash.input >= 0) {
            return SameFileRefusal(clash.output, clash.input_name, InputKind(clash.input), false, "", diag);
        }
        if (report_name.empty() && diag != nullptr) {
            diag->Error("", 0, "the report could not be written to standard output: " + Reason(console_sink.error()));
        }
        return Outcome::Of(OutcomeId::kWritingReportFailed,
                           {report_name.empty() ? std::string("(standard output)") : report_name});
    }
    report_file.reset();

    // ---- The optional outputs of a common-item run (--csv, --svg, --html) ----
    // From the same results the report printed, each file whole or not at all.
    const NeatWriterInput in{&run, &results, &paths};
    std::vector<FailedOutput> failed;
    WriteNeatOutputs(in, files, &failed);
    const InputGuard::Clash late = files.Clash();
    std::string failures;
    for (const FailedOutput& f : failed) {
        if (f.name != late.output) failures += MessageOf(f.failure, {f.name});
    }
    if (late.input >= 0) {
        return SameFileRefusal(late.output, late.input_name, InputKind(late.input), false, std::move(failures), diag);
    }
    if (!failed.empty()) return {failed.front().failure, std::move(failures)};
    return {};
}

}  // namespace moldanix
