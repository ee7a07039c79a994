// The outputs of one run beside the report: the table of optional files
// (each one's name, whether the options ask for it and its writer), the
// names of a run's files made from it, and the check that none of them is an
// input or another output.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bootstrap/Bootstrap.h"
#include "control/SimOptions.h"
#include "export/CsvTable.h"
#include "report/OutputFile.h"
#include "report/ReportWriter.h"
#include "run/Analysis.h"
#include "run/RunSetup.h"
#include "text/Diagnostics.h"
#include "text/Outcome.h"

namespace moldanix {

// OutputOptions, what the command line asks for beside the report, is part
// of the options record (control/SimOptions.h).

// The path prefix of the machine-readable files: the report file's folder
// and name stem ("out/report.txt" gives "out/report"), or "moldanix" in the
// working directory when the report goes to standard output.
std::string OutputStem(const std::string& outputFile);

struct OutputPaths;

// One table of a run's CSV files, named like the file's suffix: "fit" for
// STEM_fit.csv, "kernel_summary" for STEM_kernel_summary.csv.
struct RunTable {
    std::string name;
    CsvTable table;
};

// What the writer of an optional file is handed. The pointers stay valid
// while the file is written; `bootstrap` is null when no bootstrap ran.
struct WriterInput {
    const SimOptions* options = nullptr;
    const RunData* run = nullptr;
    const AnalysisResults* results = nullptr;
    const BootstrapResults* bootstrap = nullptr;
    const OutputPaths* paths = nullptr;  // the run's files
    std::string control_file;            // empty: not known
    bool no_control_file = false;        // the command line set the run: no control file was read
    std::string data_file;
    // The run's tables (RunTables), which its CSV files hold; set by
    // WriteOptionalOutputs.
    const std::vector<RunTable>* tables = nullptr;
};

// Where an optional file's name comes from.
enum class OutputPlace {
    kBesideReport,  // the stem and `name`: "out/rep" and "_fit.csv" give out/rep_fit.csv
};

// One optional output file: its name rule, whether the options ask for it,
// what it shows, its writer and the outcome when it cannot be written.
struct OutputRow {
    OutputPlace place;
    const char* name;
    bool (*asked)(const SimOptions& options);
    bool shows_bootstrap;  // the bootstrap runs before the first such file is written
    void (*write)(const WriterInput& in, ReportWriter& out);
    OutcomeId failure;
};

// Every optional file, in the order they are named and written (the page
// last: it lists every file and shows the bootstrap).
const std::vector<OutputRow>& OutputTable();

// The refusal of optional files beside a report that is a device, a pipe or
// a terminal when no --stem names them (code 39), with its line on standard
// error.
Outcome RefuseOptionalFilesWithoutStem(const std::string& report, Diagnostics* diag);

// Every table of the CSV files the options of `in` ask for, in the order of
// the files, built from the results of `in` (the bootstrap's table only when
// `in.bootstrap` is there). The command line writes each CSV file as its
// table's Csv() text; the library returns the same tables.
std::vector<RunTable> RunTables(const WriterInput& in);

// The text files the options of `in` ask for beside the report, each as its
// file holds it, by the file's suffix ("selection.txt", "kernel.txt",
// "bootstrap.txt"), formatted by the writers of the files' rows.
std::vector<std::pair<std::string, std::string>> RunTexts(const WriterInput& in);

// One optional file a run writes: its row and its name.
struct PlannedOutput {
    const OutputRow* row;
    std::string name;
};

// Every file a run reads besides its control and data files, and every file
// it writes.
struct OutputPaths {
    std::string report;  // empty: standard output
    // The graph templates and the graph programs, in the working directory.
    std::string template_pre = "template_pre.sas";
    std::string template_pre_eq = "template_pre_eq.sas";
    std::string template_post = "template_post.sas";
    std::string graph_pre_x = "graph_pre_x.sas";
    std::string graph_pre_y = "graph_pre_y.sas";
    std::string graph_pre_eq = "graph_pre_eq.sas";
    std::string graph_post = "graph_post.sas";
    bool graph_programs = true;  // false with --no-sas: no templates read, no graph programs written
    // The optional files the options ask for, in the order of the table.
    std::vector<PlannedOutput> optional;

    // The templates, in the order they are read (none with --no-sas).
    std::vector<std::string> Templates() const;
    // The files written, in the order they are written (the graph programs
    // only when they are written).
    std::vector<std::string> Outputs() const;
};

// The names of one run's files from the report's name and the options.
OutputPaths MakeOutputPaths(const std::string& outputFile, const SimOptions& options);

// An optional file that could not be written, and the outcome its row gives.
struct FailedOutput {
    std::string name;
    OutcomeId failure;
    bool operator==(const FailedOutput&) const = default;
};

// Builds the run's tables (RunTables) once, then writes each optional file
// of `in.paths` in order through `files`, calling `before_bootstrap` (when
// given) once before the first file that shows the bootstrap (the command
// line passes the bootstrap's diagnostics on there); names each file that
// could not be written in `failed`. Returns false when any could not be.
bool WriteOptionalOutputs(const WriterInput& in, SinkOpener& files, const std::function<void()>& before_bootstrap,
                          std::vector<FailedOutput>* failed);

// An output that is the same file as an input or as an earlier output.
struct SameFileClash {
    std::string output, other;
    int input = -1;  // the index of `other` in the inputs; -1: an earlier output
};

// The first output (in order) that is the same file as one of `inputs` or as
// an earlier output; none when every output is a file of its own.
std::optional<SameFileClash> FindSameFile(const std::vector<std::string>& inputs,
                                          const std::vector<std::string>& outputs);

// Opens `name` through `files`, lets `fill` write it, and completes it;
// false when it cannot be created or any write or the completion fails.
bool WriteOutput(SinkOpener& files, const std::string& name, const std::function<void(ReportWriter&)>& fill);

}  // namespace moldanix
