// The analysis run: checks, data, methods, then the report, the graph
// programs and the optional outputs from the complete results.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "api/ComputeRun.h"
#include "control/SimOptions.h"
#include "export/Outputs.h"
#include "report/OutputFile.h"
#include "run/Analysis.h"
#include "run/RunSetup.h"
#include "text/Diagnostics.h"
#include "text/Outcome.h"

namespace moldanix {

// Computes the whole run (ComputeRun: the methods and, when asked, the
// bootstrap, before any output is opened) and writes the report to
// outputFile (to `console` when it is empty) and the four graph programs to
// the working directory.
// Once the report is complete, writes the CSV tables, SVG plots, selection,
// kernel and bootstrap files and the HTML page that options.outputs,
// options.kernel and options.nrep ask for; they never
// change the report or the graph programs. Before anything is read or
// written, refuses (code 31) an output that is the same file as the control
// file (`controlFile`, when given), the data file, a template or another
// output. The report on standard output and the notices of a run that goes
// on go to `console`. Returns the outcome (kWritingOutputFailed: the report
// is complete but a CSV, SVG, selection, kernel, bootstrap or HTML file
// could not be written), whose text the caller prints. A failure that is no
// outcome of the table (memory, a fault in a method) is thrown to the
// program's error boundary.
Outcome DoSimulation(const SimOptions& options, const std::string& inputFile,
                     const std::string& outputFile, std::FILE* console,
                     Diagnostics* diag = nullptr, const std::string& controlFile = std::string());

// What a run did, for the program entry's record of it (--json).
struct RunRecord {
    std::vector<std::string> written;  // every file completed and put in place, in order
    bool sizes_known = false;          // the data were read
    long sample_x = 0, sample_y = 0;   // the rounded sample sizes of Form X and Form Y
};

// Where a run's console text goes, and what it records.
struct RunConsole {
    std::FILE* notices = nullptr;   // the notices of a run that goes on; null: none are printed
    RunRecord* record = nullptr;    // null: nothing is recorded
    bool no_control_file = false;   // the command line set the run (the page says so)
};

// One run as the program entry asks for it.
struct RunRequest {
    const SimOptions* options = nullptr;
    std::string input_file, output_file;
    std::string control_file;        // empty: none was read
    std::FILE* report = nullptr;     // the report when output_file is empty
    RunConsole console;
};

// DoSimulation for a request: the report on standard output goes to
// request.report, the notices to request.console.notices.
Outcome DoSimulation(const RunRequest& request, Diagnostics* diag);

// The output half of a run: from the complete results (ComputeRun), the
// bootstrap's included, the report (to
// `console` when paths.report is empty), the graph programs and the optional
// outputs, every file opened through `files`. Returns kOk or the failure
// (kCannotCreateReport, kWritingReportFailed, kWritingGraphFailed,
// kWritingOutputFailed, kSameFile, kStrictWarnings, kTemplateTooLong) with
// the messages of every file that failed. `controlFile` is named on the HTML
// page. Without `extras` the notices go to `console`; with it, where it says,
// and the files completed are recorded. With options.outputs.no_sas no
// template is read and no graph program written.
Outcome WriteRunOutputs(const SimOptions& options, const RunResults& results, const std::string& inputFile,
                        const OutputPaths& paths, std::FILE* console, SinkOpener& files, Diagnostics* diag,
                        const std::string& controlFile = std::string(), const RunConsole* extras = nullptr);

}  // namespace moldanix
