// Fuzzes the control-file reader with arbitrary bytes, then the checks of
// the run's design on what it accepts.
#include "control/NeatOptions.h"
#include "control/ReadControlFile.h"
#include "FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = moldanix_fuzz::WriteScratch("fuzz.ctl", data, size);
    moldanix::SimOptions options;
    std::string ifile, ofile;
    moldanix::Diagnostics diag;
    const moldanix::Outcome outcome = moldanix::ReadControlFile(path, &options, &ifile, &ofile, &diag);
    const bool failed = !outcome.ok();
    // An error code comes with one error, the last diagnostic; success with none.
    std::size_t errors = 0;
    for (const moldanix::Diagnostic& d : diag.items()) errors += d.kind == moldanix::Diagnostic::Kind::kError ? 1 : 0;
    if (failed && (errors != 1 || diag.items().back().kind != moldanix::Diagnostic::Kind::kError)) {
        __builtin_trap();
    }
    if (!failed && errors != 0) __builtin_trap();
    // The reader's outcomes are those of the control stage, each with its message.
    if (failed && (outcome.stage() != moldanix::Stage::kControl || outcome.text.empty())) __builtin_trap();
    // The lines it records are lines of the file.
    for (long line : {options.lines.limit, options.lines.postsmoothing, options.lines.scale}) {
        if (line < 0) __builtin_trap();
    }
    if (failed) return 0;
    // The design checks: a refusal is one error of the control stage.
    moldanix::Diagnostics design;
    const moldanix::Outcome checked = moldanix::CheckDesign(options, &design);
    if (checked.ok() != (moldanix_fuzz::Errors(design) == 0)) __builtin_trap();
    if (!checked.ok() && (moldanix_fuzz::Errors(design) != 1 || checked.stage() != moldanix::Stage::kControl)) {
        __builtin_trap();
    }
    return 0;
}
