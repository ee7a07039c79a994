// The optional outputs of a common-item (NEAT) run beside its report: the
// table of files (each one's name, whether the run asks for it, its writer
// and the outcome when it cannot be written), their names, and the one call
// that writes them all through the checked output files.
#pragma once

#include <string>
#include <vector>

#include "export/Outputs.h"
#include "report/OutputFile.h"
#include "report/ReportWriter.h"
#include "run/NeatRun.h"
#include "text/Outcome.h"

namespace moldanix {

struct NeatOutputPaths;

// What the writer of a NEAT file is handed; the pointers stay valid while
// the file is written.
struct NeatWriterInput {
    const NeatRunData* run = nullptr;
    const NeatRunResults* results = nullptr;
    const NeatOutputPaths* paths = nullptr;  // the run's files
    // The run's tables (NeatRunTables), which its CSV files hold; set by
    // WriteNeatOutputs.
    const std::vector<RunTable>* tables = nullptr;
};

// Every table of a NEAT run's CSV files that the run asks for, by the file's
// suffix, in the order of the files: conversions and neat_moments with
// --csv, neat_fit with --csv and a Bivariate line, bootstrap with
// --bootstrap N. Needs in.run and in.results only.
std::vector<RunTable> NeatRunTables(const NeatWriterInput& in);

// One optional NEAT file.
struct NeatOutputRow {
    OutputPlace place;
    const char* name;
    bool (*asked)(const NeatRunData& run);
    void (*write)(const NeatWriterInput& in, ReportWriter& out);
    OutcomeId failure;
};

// Every optional NEAT file, in the order they are named and written (the
// page last: it lists every file):
//   STEM_conversions.csv, STEM_neat_moments.csv    --csv
//   STEM_neat_fit.csv                              --csv with a Bivariate line
//   STEM_bootstrap.csv                             --bootstrap N
//   STEM_neat.svg                                  --svg
//   STEM.html                                      --html
const std::vector<NeatOutputRow>& NeatOutputTable();

struct PlannedNeatOutput {
    const NeatOutputRow* row;
    std::string name;
};

// The report and the optional files of one NEAT run.
struct NeatOutputPaths {
    std::string report;  // empty: standard output
    std::vector<PlannedNeatOutput> optional;  // in the order of the table

    // Every file written, in the order they are written: the report (when it
    // is a file), then the optional files.
    std::vector<std::string> Outputs() const;
};

// The names of a NEAT run's files: the optional ones beside the report
// (OutputStem), or after --stem as it is written.
NeatOutputPaths MakeNeatOutputPaths(const std::string& report, const NeatRunData& run);
// The same from the options alone, before any table is read (the files a
// run asks for depend on its options only).
NeatOutputPaths MakeNeatOutputPaths(const std::string& report, const SimOptions& options);

// Builds the run's tables (NeatRunTables) once, then writes each optional
// file of `in.paths` in order through `files` (each one whole or not at all); names each one that could not be written in
// `failed`. Returns false when any could not be.
bool WriteNeatOutputs(const NeatWriterInput& in, SinkOpener& files, std::vector<FailedOutput>* failed);

}  // namespace moldanix
