/*
 * Plans, names and writes the optional files of a run, and can also hand its tables and texts to a
 * caller in memory. One static table describes the files and another the CSV tables, both driven
 * by predicates on the options. MakeOutputPaths selects the rows that apply; WriteOptionalOutputs
 * then builds the tables once and passes each planned row's writer to WriteOutput, which opens,
 * fills and closes one file. FindSameFile works on plain lists of names and reports when two of
 * them are the same file.
 */
#include "export/Outputs.h"

#include <filesystem>
#include <stdexcept>

#include "export/BootstrapFiles.h"
#include "export/CsvTables.h"
#include "export/HtmlPage.h"
#include "export/KernelFiles.h"
#include "export/SelectionFiles.h"
#include "export/SvgPlots.h"

namespace moldanix {

std::string OutputStem(const std::string& outputFile) {
    // Without a report file there is no name to borrow, so the optional files take this fixed stem
    // in the current folder.
    if (outputFile.empty()) return "moldanix";
    const std::filesystem::path p(outputFile);
    // Only the last extension goes and the folder stays: "results/run.txt" gives "results/run",
    // and "run.v2.txt" gives "run.v2".
    return (p.parent_path() / p.stem()).string();
}

namespace {

// What asks for each file.
bool AsksCsv(const SimOptions& o) { return o.outputs.csv; }
bool AsksSvg(const SimOptions& o) { return o.outputs.svg; }
bool AsksSelect(const SimOptions& o) { return o.outputs.select; }
bool AsksKernel(const SimOptions& o) { return o.kernel.on(); }
bool AsksKernelSvg(const SimOptions& o) { return o.kernel.on() && o.outputs.svg; }
bool AsksBootstrap(const SimOptions& o) { return o.nrep > 0; }
bool AsksHtml(const SimOptions& o) { return o.outputs.html; }
// The small-sample files: the arcs with --csv when a circle-arc is named, the
// plot with --svg when any small-sample method is.
bool AsksSmallSampleCsv(const SimOptions& o) {
    if (!o.outputs.csv) return false;
    for (const SmallSampleMethod m : SmallSampleMethods(o.methods)) {
        if (m == SmallSampleMethod::kCircleArc || m == SmallSampleMethod::kCircleArcSymmetric) return true;
    }
    return false;
}
bool AsksSmallSampleSvg(const SimOptions& o) { return o.outputs.svg && !SmallSampleMethods(o.methods).empty(); }

void PutSvg(ReportWriter& out, const SvgPlot& plot) { out.write(RenderSvg(plot)); }

// The CSV file of the table `name`: its Csv() text, from the run's tables.
void PutTable(const WriterInput& in, const char* name, ReportWriter& out) {
    if (in.tables != nullptr) {
        for (const RunTable& t : *in.tables) {
            if (t.name == name) {
                out.write(t.table.Csv());
                return;
            }
        }
    }
    // Reached when in.tables is unset or holds no table of this name. It signals a mismatch
    // between the file rows and kTableRows, not a failed write, so it is thrown and not reported
    // through `failed`.
    throw std::logic_error(std::string("the run has no table ") + name + " for its CSV file");
}

// Every table of a run's CSV files: its name, what asks for it (the same as
// for its file), whether it needs the bootstrap, and its builder.
struct TableRow {
    const char* name;
    bool (*asked)(const SimOptions& options);
    // When true, RunTables skips the row if in.bootstrap is null, since the builder dereferences
    // that pointer.
    bool needs_bootstrap;
    CsvTable (*build)(const WriterInput& in);
};

// Names here must equal the strings passed to PutTable in OutputTable, and each predicate must
// match that of the CSV file, or the file would be planned without a table to print.
const TableRow kTableRows[] = {
    {"conversions", AsksCsv, false, [](const WriterInput& in) { return ConversionsTable(*in.run, *in.results); }},
    {"distributions", AsksCsv, false,
     [](const WriterInput& in) { return DistributionsTable(*in.run, *in.results); }},
    {"fit", AsksCsv, false, [](const WriterInput& in) { return FitTable(*in.run, *in.results); }},
    {"small_sample", AsksSmallSampleCsv, false, [](const WriterInput& in) { return SmallSampleTable(*in.results); }},
    {"selection", AsksSelect, false, [](const WriterInput& in) { return SelectionTable(*in.run, *in.results); }},
    {"kernel", AsksKernel, false, [](const WriterInput& in) { return KernelTable(*in.run, in.results->kernel); }},
    {"kernel_summary", AsksKernel, false,
     [](const WriterInput& in) { return KernelSummaryTable(in.results->kernel); }},
    {"bootstrap", AsksBootstrap, true, [](const WriterInput& in) { return BootstrapTable(*in.bootstrap); }},
};

constexpr OutputPlace kReport = OutputPlace::kBesideReport;
constexpr OutcomeId kFailed = OutcomeId::kWritingOutputFailed;
// Readable values for the shows_bootstrap field of the file rows; they decide when
// before_bootstrap runs and which texts RunTexts leaves out.
constexpr bool kShowsBootstrap = true, kResultsOnly = false;

}  // namespace

Outcome RefuseOptionalFilesWithoutStem(const std::string& report, Diagnostics* diag) {
    // The message is optional: a null diag still gets the same outcome back.
    if (diag != nullptr) {
        diag->Error(report, 0,
                    "the report goes to a device, a pipe or a terminal, so the CSV, SVG and other optional "
                    "files have no folder or name beside it; name them with --stem PATH (for example "
                    "--stem results/run)");
    }
    return Outcome::Of(OutcomeId::kNotAFileNeedsStem, {report});
}

const std::vector<OutputRow>& OutputTable() {
    // The order matters: rows that show the bootstrap come last, so the files that need only the
    // results are written before the before_bootstrap callback runs. The table is static because
    // planned outputs keep pointers to its rows.
    static const std::vector<OutputRow> table = {
        {kReport, "_conversions.csv", AsksCsv, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) { PutTable(in, "conversions", out); }, kFailed},
        {kReport, "_distributions.csv", AsksCsv, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) { PutTable(in, "distributions", out); }, kFailed},
        {kReport, "_fit.csv", AsksCsv, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) { PutTable(in, "fit", out); }, kFailed},
        {kReport, "_small_sample.csv", AsksSmallSampleCsv, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) { PutTable(in, "small_sample", out); }, kFailed},
        {kReport, "_post.svg", AsksSvg, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) {
             PutSvg(out, EquatingPlot(*in.run, *in.results, Phase::kPostsmoothing));
         },
         kFailed},
        {kReport, "_pre_eq.svg", AsksSvg, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) {
             PutSvg(out, EquatingPlot(*in.run, *in.results, Phase::kPresmoothing));
         },
         kFailed},
        {kReport, "_pre_x.svg", AsksSvg, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) { PutSvg(out, DistributionPlot(*in.run, *in.results, 'X')); },
         kFailed},
        {kReport, "_pre_y.svg", AsksSvg, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) { PutSvg(out, DistributionPlot(*in.run, *in.results, 'Y')); },
         kFailed},
        {kReport, "_small_sample.svg", AsksSmallSampleSvg, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) {
             PutSvg(out, EquatingPlot(*in.run, *in.results, Phase::kSmallSample));
         },
         kFailed},
        {kReport, "_selection.txt", AsksSelect, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) {
             WriteSelectionText(*in.run, *in.results, in.data_file, out);
         },
         kFailed},
        {kReport, "_selection.csv", AsksSelect, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) { PutTable(in, "selection", out); }, kFailed},
        {kReport, "_kernel.csv", AsksKernel, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) { PutTable(in, "kernel", out); }, kFailed},
        {kReport, "_kernel_summary.csv", AsksKernel, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) { PutTable(in, "kernel_summary", out); }, kFailed},
        {kReport, "_kernel.txt", AsksKernel, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) { WriteKernelText(*in.run, in.results->kernel, out); },
         kFailed},
        {kReport, "_kernel.svg", AsksKernelSvg, kResultsOnly,
         [](const WriterInput& in, ReportWriter& out) { PutSvg(out, KernelPlot(*in.run, in.results->kernel)); },
         kFailed},
        {kReport, "_bootstrap.csv", AsksBootstrap, kShowsBootstrap,
         [](const WriterInput& in, ReportWriter& out) { PutTable(in, "bootstrap", out); }, kFailed},
        {kReport, "_bootstrap.txt", AsksBootstrap, kShowsBootstrap,
         [](const WriterInput& in, ReportWriter& out) { WriteBootstrapText(*in.run, *in.bootstrap, out); },
         kFailed},
        {kReport, ".html", AsksHtml, kShowsBootstrap,
         [](const WriterInput& in, ReportWriter& out) { WriteHtmlPage(in, out); }, kFailed},
    };
    return table;
}

OutputPaths MakeOutputPaths(const std::string& outputFile, const SimOptions& options) {
    OutputPaths p;
    p.report = outputFile;
    p.graph_programs = !options.outputs.no_sas;
    // --stem is taken as it is written.
    const std::string& given = options.outputs.stem;
    // A given stem replaces the one taken from the report, folder included. Suffixes are joined to
    // it with no separator of their own, so "results/run" and "_fit.csv" make
    // "results/run_fit.csv".
    const std::string stem = given.empty() ? OutputStem(outputFile) : given;
    for (const OutputRow& row : OutputTable()) {
        if (!row.asked(options)) continue;
        // Stores the address of the row, not a copy, so later steps reach its writer, failure
        // outcome and bootstrap flag through it.
        p.optional.push_back({&row, stem + row.name});
    }
    return p;
}

std::vector<std::string> OutputPaths::Templates() const {
    // Follows the same flag as Outputs(): with the graph programs off, neither the templates nor
    // the four graph files are listed.
    if (!graph_programs) return {};
    return {template_pre, template_pre_eq, template_post};
}

std::vector<std::string> OutputPaths::Outputs() const {
    std::vector<std::string> all;
    // An empty report name stands for standard output, which has no file to list.
    if (!report.empty()) all.push_back(report);
    if (graph_programs) {
        for (const std::string* name : {&graph_pre_x, &graph_pre_y, &graph_pre_eq, &graph_post}) all.push_back(*name);
    }
    for (const PlannedOutput& o : optional) all.push_back(o.name);
    return all;
}

std::vector<RunTable> RunTables(const WriterInput& in) {
    std::vector<RunTable> tables;
    for (const TableRow& row : kTableRows) {
        // The options may ask for a bootstrap before its results exist; the table is then left out
        // instead of being built from a null pointer.
        if (!row.asked(*in.options) || (row.needs_bootstrap && in.bootstrap == nullptr)) continue;
        tables.push_back({row.name, row.build(in)});
    }
    return tables;
}

// Runs the same writers as the files do, but into memory, for the rows whose suffix ends in
// ".txt". The result pairs each name with its text, in the order of OutputTable.
std::vector<std::pair<std::string, std::string>> RunTexts(const WriterInput& in) {
    static const std::string kText = ".txt";
    std::vector<std::pair<std::string, std::string>> texts;
    for (const OutputRow& row : OutputTable()) {
        const std::string name = row.name;
        // The bootstrap test must come before the writer is called, because the bootstrap text
        // dereferences in.bootstrap.
        if (!row.asked(*in.options) || (row.shows_bootstrap && in.bootstrap == nullptr) ||
            !name.ends_with(kText)) {
            continue;
        }
        StringSink sink;
        ReportWriter out(&sink);
        row.write(in, out);
        // The text is taken from the sink only once close() has succeeded, so a caller never
        // receives one that failed part way.
        if (!out.close()) throw std::runtime_error("the text " + name + " could not be formatted in memory");
        // The leading underscore only serves to join a suffix to a stem, so "_kernel.txt" is
        // handed over as "kernel.txt".
        texts.emplace_back(name.starts_with("_") ? name.substr(1) : name, std::move(sink.text));
    }
    return texts;
}

bool WriteOptionalOutputs(const WriterInput& given, SinkOpener& files, const std::function<void()>& before_bootstrap,
                          std::vector<FailedOutput>* failed) {
    // The rows in in.paths should come from the same options as in.options, since the tables are
    // chosen from the latter and the files from the former. When bootstrap files are planned,
    // in.bootstrap must be set, as their writers depend on it.
    const std::vector<RunTable> tables = RunTables(given);
    WriterInput in = given;
    // Points at the local vector above, so the pointer must not be kept after this call.
    in.tables = &tables;
    bool ok = true;
    bool bootstrap_ran = false;
    for (const PlannedOutput& o : in.paths->optional) {
        // The callback runs at most once, just before the first row that shows the bootstrap, and
        // only when there are bootstrap results. If the page is the only such file, it runs before
        // the page. An empty function is allowed and skipped.
        if (o.row->shows_bootstrap && in.bootstrap != nullptr && !bootstrap_ran) {
            bootstrap_ran = true;
            if (before_bootstrap) before_bootstrap();
        }
        // A failed file is noted with its row's outcome and the loop goes on, so one bad name does
        // not cost the run its other files.
        if (!WriteOutput(files, o.name, [&](ReportWriter& out) { o.row->write(in, out); })) {
            ok = false;
            if (failed != nullptr) failed->push_back({o.name, o.row->failure});
        }
    }
    return ok;
}

std::optional<SameFileClash> FindSameFile(const std::vector<std::string>& inputs,
                                          const std::vector<std::string>& outputs) {
    // Each name is identified once up front, and the loops below compare these stored identities
    // instead of looking the files up for every pair.
    std::vector<FileIdentity> in_ids, out_ids;
    // An empty input name gets a blank identity to keep in_ids in step with inputs; the comparison
    // below skips it.
    for (const std::string& in : inputs) in_ids.push_back(in.empty() ? FileIdentity{} : IdentifyFile(in));
    for (const std::string& out : outputs) out_ids.push_back(IdentifyFile(out));
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (!inputs[i].empty() && SameFile(out_ids[k], in_ids[i])) {
                // The last field is the position of the input that clashes. Inputs are checked
                // first, so an output that matches both an input and an earlier output is reported
                // against the input.
                return SameFileClash{outputs[k], inputs[i], static_cast<int>(i)};
            }
        }
        // Looking only at earlier outputs compares each pair once and never a file with itself. If
        // the third output is the same file as the first, k = 2 and j = 0 give the clash, with -1
        // to say that no input is involved.
        for (std::size_t j = 0; j < k; ++j) {
            if (SameFile(out_ids[k], out_ids[j])) return SameFileClash{outputs[k], outputs[j], -1};
        }
    }
    return std::nullopt;
}

bool WriteOutput(SinkOpener& files, const std::string& name, const std::function<void(ReportWriter&)>& fill) {
    std::unique_ptr<TextSink> sink = files.Open(name);
    // A null sink means the file could not be opened; fill is then not called and the result is
    // false.
    bool ok = sink != nullptr;
    if (ok) {
        // The writer holds a bare pointer to the sink, so it lives in this inner block and is
        // destroyed before the sink is.
        ReportWriter out(sink.get());
        fill(out);
        // The result of close() decides success, so a fill that returns normally is not enough. If
        // fill throws, this line is not reached and the exception passes to the caller.
        ok = out.close();
    }
    return ok;
}

}  // namespace moldanix
