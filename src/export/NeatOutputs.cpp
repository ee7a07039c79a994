/*
 * Plans, names and writes the optional files of a common-item run. One table pairs each CSV table
 * with its builder, another pairs each file suffix with its writer, and the two are linked by
 * table name and by shared predicates. A caller first makes the paths; WriteNeatOutputs then
 * builds the tables once and runs the writer of each planned row against them.
 */
#include "export/NeatOutputs.h"

#include <stdexcept>

#include "export/NeatHtmlPage.h"
#include "export/NeatPlot.h"
#include "export/NeatTables.h"

namespace moldanix {

namespace {

bool AsksCsv(const NeatRunData& r) { return r.outputs.csv; }
bool AsksFitCsv(const NeatRunData& r) { return r.outputs.csv && !r.models.empty(); }
bool AsksBootstrap(const NeatRunData& r) { return r.nrep > 0; }
bool AsksSvg(const NeatRunData& r) { return r.outputs.svg; }
bool AsksHtml(const NeatRunData& r) { return r.outputs.html; }

// The CSV file of the table `name`: its Csv() text, from the run's tables.
void PutTable(const NeatWriterInput& in, const char* name, ReportWriter& out) {
    if (in.tables != nullptr) {
        for (const RunTable& t : *in.tables) {
            if (t.name == name) {
                out.write(t.table.Csv());
                return;
            }
        }
    }
    // Reached when in.tables is unset or the name is missing from it, so the two tables no longer
    // agree. Nothing here catches the exception: it leaves WriteNeatOutputs and the files after
    // this one are not written.
    throw std::logic_error(std::string("the common-item run has no table ") + name + " for its CSV file");
}

// Every table of the run's CSV files: its name, what asks for it (the same
// as for its file) and its builder.
struct NeatTableRow {
    const char* name;
    bool (*asked)(const NeatRunData& run);
    CsvTable (*build)(const NeatWriterInput& in);
};

// Each name must match the string that a file row passes to PutTable, and both rows must use the
// same predicate. A file asked for without its table would end in PutTable's exception.
const NeatTableRow kTableRows[] = {
    {"conversions", AsksCsv, [](const NeatWriterInput& in) { return NeatConversionsTable(*in.results); }},
    {"neat_moments", AsksCsv, [](const NeatWriterInput& in) { return NeatMomentsTable(*in.results); }},
    {"neat_fit", AsksFitCsv,
     [](const NeatWriterInput& in) { return NeatFitTable(*in.results, in.run->outputs.select); }},
    {"bootstrap", AsksBootstrap, [](const NeatWriterInput& in) { return NeatBootstrapTable(*in.results); }},
};

constexpr OutputPlace kReport = OutputPlace::kBesideReport;
constexpr OutcomeId kFailed = OutcomeId::kWritingOutputFailed;

}  // namespace

const std::vector<NeatOutputRow>& NeatOutputTable() {
    // Built on the first call and kept for the life of the program, because planned outputs hold
    // pointers to these rows.
    static const std::vector<NeatOutputRow> table = {
        {kReport, "_conversions.csv", AsksCsv,
         [](const NeatWriterInput& in, ReportWriter& out) { PutTable(in, "conversions", out); },
         kFailed},
        {kReport, "_neat_moments.csv", AsksCsv,
         [](const NeatWriterInput& in, ReportWriter& out) { PutTable(in, "neat_moments", out); },
         kFailed},
        {kReport, "_neat_fit.csv", AsksFitCsv,
         [](const NeatWriterInput& in, ReportWriter& out) { PutTable(in, "neat_fit", out); },
         kFailed},
        {kReport, "_bootstrap.csv", AsksBootstrap,
         [](const NeatWriterInput& in, ReportWriter& out) { PutTable(in, "bootstrap", out); },
         kFailed},
        {kReport, "_neat.svg", AsksSvg,
         [](const NeatWriterInput& in, ReportWriter& out) { out.write(RenderSvg(NeatPlot(*in.run, *in.results))); },
         kFailed},
        {kReport, ".html", AsksHtml, [](const NeatWriterInput& in, ReportWriter& out) { WriteNeatHtmlPage(in, out); },
         kFailed},
    };
    return table;
}

std::vector<std::string> NeatOutputPaths::Outputs() const {
    std::vector<std::string> all;
    if (!report.empty()) all.push_back(report);
    for (const PlannedNeatOutput& o : optional) all.push_back(o.name);
    return all;
}

NeatOutputPaths MakeNeatOutputPaths(const std::string& report, const NeatRunData& run) {
    NeatOutputPaths p;
    p.report = report;
    const std::string& given = run.outputs.stem;
    const std::string stem = given.empty() ? OutputStem(report) : given;
    for (const NeatOutputRow& row : NeatOutputTable()) {
        if (row.asked(run)) p.optional.push_back({&row, stem + row.name});
    }
    return p;
}

NeatOutputPaths MakeNeatOutputPaths(const std::string& report, const SimOptions& options) {
    // Fills only the fields that the predicates and the stem read: outputs, nrep and models. A
    // predicate that reads another field of the run needs it copied here too, or the names planned
    // from the options would differ from those planned from the run.
    NeatRunData run;
    run.outputs = options.outputs;
    run.nrep = options.nrep;
    for (const std::array<int, 3>& m : options.neat.models) run.models.push_back({m[0], m[1], m[2]});
    return MakeNeatOutputPaths(report, run);
}

std::vector<RunTable> NeatRunTables(const NeatWriterInput& in) {
    std::vector<RunTable> tables;
    for (const NeatTableRow& row : kTableRows) {
        if (row.asked(*in.run)) tables.push_back({row.name, row.build(in)});
    }
    return tables;
}

bool WriteNeatOutputs(const NeatWriterInput& given, SinkOpener& files, std::vector<FailedOutput>* failed) {
    const std::vector<RunTable> tables = NeatRunTables(given);
    NeatWriterInput in = given;
    // The writers get a copy of the input because the caller's is const. The pointer refers to a
    // local vector, so it holds only during this call.
    in.tables = &tables;
    bool ok = true;
    for (const PlannedNeatOutput& o : in.paths->optional) {
        // A file that fails does not stop the loop; the later ones are still tried, and a null
        // `failed` leaves the return value as the only sign.
        if (!WriteOutput(files, o.name, [&](ReportWriter& out) { o.row->write(in, out); })) {
            ok = false;
            if (failed != nullptr) failed->push_back({o.name, o.row->failure});
        }
    }
    return ok;
}

}  // namespace moldanix
