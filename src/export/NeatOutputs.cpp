#include "export/NeatOutputs.h"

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

constexpr OutputPlace kReport = OutputPlace::kBesideReport;
constexpr OutcomeId kFailed = OutcomeId::kWritingOutputFailed;

}  // namespace

const std::vector<NeatOutputRow>& NeatOutputTable() {
    static const std::vector<NeatOutputRow> table = {
        {kReport, "_conversions.csv", AsksCsv,
         [](const NeatWriterInput& in, ReportWriter& out) { out.write(NeatConversionsTable(*in.results).Csv()); },
         kFailed},
        {kReport, "_neat_moments.csv", AsksCsv,
         [](const NeatWriterInput& in, ReportWriter& out) { out.write(NeatMomentsTable(*in.results).Csv()); },
         kFailed},
        {kReport, "_neat_fit.csv", AsksFitCsv,
         [](const NeatWriterInput& in, ReportWriter& out) {
             out.write(NeatFitTable(*in.results, in.run->outputs.select).Csv());
         },
         kFailed},
        {kReport, "_bootstrap.csv", AsksBootstrap,
         [](const NeatWriterInput& in, ReportWriter& out) { out.write(NeatBootstrapTable(*in.results).Csv()); },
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

bool WriteNeatOutputs(const NeatWriterInput& in, SinkOpener& files, std::vector<FailedOutput>* failed) {
    bool ok = true;
    for (const PlannedNeatOutput& o : in.paths->optional) {
        if (!WriteOutput(files, o.name, [&](ReportWriter& out) { o.row->write(in, out); })) {
            ok = false;
            if (failed != nullptr) failed->push_back({o.name, o.row->failure});
        }
    }
    return ok;
}

}  // namespace moldanix
