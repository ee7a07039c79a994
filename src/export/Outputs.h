// The outputs of one run beside the report: their names, decided in one
// place, the check that none of them is an input or another output, and the
// CSV tables and SVG plots.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report/OutputFile.h"
#include "report/ReportWriter.h"
#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {

// OutputOptions, what the command line asks for beside the report, is part
// of the options record (control/SimOptions.h).

// The path prefix of the machine-readable files: the report file's folder
// and name stem ("out/report.txt" gives "out/report"), or "moldanix" in the
// working directory when the report goes to standard output.
std::string OutputStem(const std::string& outputFile);

// Every file a run reads besides its control and data files, and every file
// it writes. A name is empty when the run does not write that file.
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
    // --csv: beside the report.
    std::string csv_conversions, csv_distributions, csv_fit;
    // --svg: beside the graph programs.
    std::string svg_post, svg_pre_eq, svg_pre_x, svg_pre_y;
    // --bootstrap: beside the report.
    std::string bootstrap_csv, bootstrap_txt;
    // --select: beside the report.
    std::string selection_txt, selection_csv;
    // --kernel: beside the report; with --svg as well, graph_kernel.svg
    // beside the graph programs.
    std::string kernel_csv, kernel_summary_csv, kernel_txt, svg_kernel;
    // --html: STEM.html beside the report, written last.
    std::string html;

    // The templates, in the order they are read.
    std::vector<std::string> Templates() const;
    // The files written, in the order they are written.
    std::vector<std::string> Outputs() const;
};

// The names of one run's files from the report's name and the options.
OutputPaths MakeOutputPaths(const std::string& outputFile, const SimOptions& options);

// The bootstrap files of a stem: STEM_bootstrap.csv and STEM_bootstrap.txt.
std::string BootstrapCsvName(const std::string& stem);
std::string BootstrapTxtName(const std::string& stem);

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
// false, with the name added to `failed`, when it cannot be created or any
// write or the completion fails.
bool WriteOutput(SinkOpener& files, const std::string& name, const std::function<void(ReportWriter&)>& fill,
                 std::vector<std::string>* failed);

// Writes the three CSV tables under their names in `paths`; returns false
// and names each file that could not be written in `failed`.
bool WriteCsvTables(const RunData& run, const AnalysisResults& res, const OutputPaths& paths, SinkOpener& files,
                    std::vector<std::string>* failed);

// Writes the four SVG plots under their names in `paths`; returns false and
// names each file that could not be written in `failed`.
bool WriteSvgPlots(const RunData& run, const AnalysisResults& res, const OutputPaths& paths, SinkOpener& files,
                   std::vector<std::string>* failed);

}  // namespace moldanix
