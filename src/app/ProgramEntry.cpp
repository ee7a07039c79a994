// The program's life up to and after the analysis run.
#include "app/ProgramEntry.h"

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

#include "app/DoSimulation.h"
#include "app/JsonRecord.h"
#include "control/CommandLineOptions.h"
#include "control/MethodNames.h"
#include "control/NeatOptions.h"
#include "export/NeatOutputs.h"
#include "control/ReadControlFile.h"
#include "control/SimOptions.h"
#include "report/OutputFile.h"
#include "report/ProgramLine.h"
#include "run/RunSetup.h"

namespace moldanix {

namespace {

constexpr const char* kVersionLine = kProgramLine;

// The usage text before the option lines, which come from the option table.
constexpr const char* kUsageHead =
    "Usage: moldanix [OPTIONS] [CONTROL_FILE...]\n"
    "       moldanix -h | --help | -V | --version\n"
    "\n"
    "Equates the new form (Form X) to the old form (Form Y) under the random-groups\n"
    "design as the control file directs, and writes the report it names.\n"
    "Without CONTROL_FILE, temp.ctl in the working directory is read when it\n"
    "exists; otherwise the name of the control file is asked for. Several\n"
    "control files run one after the other, each as a run of its own.\n"
    "\n"
    "Options may stand anywhere; an option's value is the argument after it, or\n"
    "follows it after an equals sign (--seed=7). After -- every argument is a\n"
    "name, even one that begins with a dash.\n";

// Ends the messages that ParseCommandLine builds itself; TakeValue's messages go without it, since
// they already say which values are accepted.
constexpr const char* kSeeHelp = " (moldanix --help lists the options)";

const OptionRow* FindShort(const std::string& arg) {
    for (const OptionRow& o : OptionTable()) {
        if (o.short_name != nullptr && arg == o.short_name) return &o;
    }
    return nullptr;
}

const OptionRow* FindLong(const std::string& name) {
    for (const OptionRow& o : OptionTable()) {
        if (name == o.name) return &o;
    }
    return nullptr;
}

// Checks the value of the option and writes it (or, for a switch, the
// switch) where the row puts it; a setting (--set, --input, --output) is kept
// in order with the option's position among the arguments.
bool TakeOption(const OptionRow& opt, const std::string& value, std::size_t position, CommandLine* cl,
                std::string* error) {
    OptionValue v;
    if (opt.kind != ValueKind::kNone && !ParseOptionValue(opt, value, &v, error)) return false;
    cl->given[static_cast<std::size_t>(opt.id)] = true;
    if (opt.store != nullptr) opt.store(&cl->options, v);
    const auto pos = static_cast<long>(position);
    if (opt.id == OptionId::kSet) cl->settings.push_back({CommandSetting::Kind::kLine, v.text, pos});
    if (opt.id == OptionId::kInput) cl->settings.push_back({CommandSetting::Kind::kInput, v.text, pos});
    if (opt.id == OptionId::kOutput) cl->settings.push_back({CommandSetting::Kind::kOutput, v.text, pos});
    return true;
}

// The same six characters as isspace in the C locale, whatever locale is set.
bool IsScanSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one white-space delimited word from `in`; empty when the input ends first.
std::string ReadWord(std::FILE* in) {
    // Skips leading white space, then collects up to the next white space: from "  my.ctl rest" it
    // returns "my.ctl". A name containing a space therefore cannot be entered at the prompt.
    std::string word;
    int c = std::getc(in);
    while (c != EOF && IsScanSpace(c)) c = std::getc(in);
    while (c != EOF && !IsScanSpace(c)) {
        word.push_back(static_cast<char>(c));
        c = std::getc(in);
    }
    // Puts the delimiter back, so the stream stands directly behind the word.
    if (c != EOF) std::ungetc(c, in);
    return word;
}

// The control-file name: the argument, else "temp.ctl" when it can be
// opened, else the answer to a prompt.
std::string ResolveControlFile(const CommandLine& cl, std::FILE* in, std::FILE* out) {
    // A name from the command line is taken without a probe and wins over temp.ctl.
    if (cl.has_cfile) return cl.cfile;
    if (std::FILE* probe = std::fopen("temp.ctl", "r")) {
        std::fclose(probe);
        return "temp.ctl";
    }
    std::fputs("\nPlease enter control file name here: ", out);
    // The prompt ends without a line feed, so a buffered stream could hold it back while the
    // program already waits for the answer.
    std::fflush(out);
    // When the input ends without a word, the name is empty and goes on to ReadControlFile like
    // any other.
    return ReadWord(in);
}

// Flushes the console stream and passes the status through, so that each return of RunProgram can
// do both in one expression.
int Finish(int status, std::FILE* out) {
    std::fflush(out);
    return status;
}


}  // namespace

void PrintOutOfMemory(std::FILE* out, std::FILE* err) {
    // The table's text as it stands and the code line in a buffer of its own:
    // nothing here asks for memory.
    const OutcomeRow& row = RowOf(OutcomeId::kOutOfMemory);
    char code_line[64];
    std::snprintf(code_line, sizeof code_line, "\n (code %d)(%s)\n", row.code, StageName(row.stage));
    std::fputs(row.format, out);
    std::fputs(code_line, out);
    std::fprintf(err, "moldanix: not enough memory: the run was stopped (code %d)\n", row.code);
    std::fflush(err);
    std::fflush(out);
}

namespace {

// The run's working memory could not be had: no result is reported.
int OutOfMemory(std::FILE* out, std::FILE* err) {
    PrintOutOfMemory(out, err);
    return kExitFailure;
}


}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* cl, std::string* error) {
    *cl = CommandLine{};
    bool names_only = false;  // after "--"
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!names_only && arg == "--") {
            names_only = true;
            continue;
        }
        const OptionRow* opt = names_only ? nullptr : FindShort(arg);
        if (opt == nullptr && (names_only || arg.rfind("--", 0) != 0)) {
            if (!cl->has_cfile) {
                cl->has_cfile = true;
                cl->cfile = arg;
            }
            cl->cfiles.push_back(arg);
            continue;
        }
        // "--name=VALUE": the value follows the first equals sign.
        const std::size_t eq = opt == nullptr ? arg.find('=') : std::string::npos;
        const std::string name = eq == std::string::npos ? arg : arg.substr(0, eq);
        if (opt == nullptr) opt = FindLong(name);
        if (!opt) {
            *error = "moldanix: unknown option \"" + name + "\"" + kSeeHelp;
            return false;
        }
        if (opt->kind != ValueKind::kNone) {
            if (eq != std::string::npos) {
                if (!TakeOption(*opt, arg.substr(eq + 1), i + 1, cl, error)) return false;
                continue;
            }
            if (i + 1 >= args.size()) {
                *error = std::string("moldanix: option ") + opt->name + " needs a value" + kSeeHelp;
                return false;
            }
            const std::size_t position = i + 1;
            if (!TakeOption(*opt, args[++i], position, cl, error)) return false;
            continue;
        }
        if (eq != std::string::npos) {
            *error = std::string("moldanix: option ") + opt->name + " takes no value, not \"" +
                     arg + "\"" + kSeeHelp;
            return false;
        }
        (void)TakeOption(*opt, "", i + 1, cl, error);
    }
    // --help wins over --version: its text starts with the program line.
    if (cl->Given(OptionId::kHelp)) {
        cl->action = CommandLine::Action::kHelp;
    } else if (cl->Given(OptionId::kVersion)) {
        cl->action = CommandLine::Action::kVersion;
    }
    return true;
}

namespace {

// How the call talks: the console text on standard output (none with
// --quiet or --json), and one JSON object per run (--json).
struct Console {
    std::FILE* out;     // standard output
    std::FILE* err;     // standard error
    bool quiet = false;
    bool json = false;
    // Where the echo, the closing line and the notices go; null: nowhere.
    std::FILE* text() const { return quiet || json ? nullptr : out; }
};

// --json as an argument before any "--", also when the command line is wrong.
bool AsksJson(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--") return false;
        if (a == "--json") return true;
    }
    return false;
}

// One run of the call: its control file, what it read and how it ended.
struct PlannedRun {
    std::string cfile;               // as named; empty with no_control_file
    bool no_control_file = false;    // the command line alone sets the run
    SimOptions options;
    std::string ifile, ofile;
    Diagnostics read;                // the reading's diagnostics, printed when the run starts
    Outcome control;                 // the reading's outcome
    std::string refusal;             // an options-stage refusal of this run; empty: none
};

// A failure of the command line as a whole (no run starts): its line, on
// standard output, or with --json as the one object on standard output and
// the line on standard error.
int CommandLineFailure(const Console& c, const std::string& line) {
    if (c.json) {
        std::fprintf(c.err, "%s\n", line.c_str());
        std::fflush(c.err);
        JsonRun j;
        j.exit_status = kExitFailure;
        j.stage = "options";
        j.message = line;
        j.diagnostics.push_back({Diagnostic::Kind::kError, "", 0, line.substr(std::string("moldanix: ").size())});
        std::fputs(JsonRecordLine(j).c_str(), c.out);
    } else {
        std::fprintf(c.out, "%s\n", line.c_str());
    }
    return Finish(kExitFailure, c.out);
}

// The stage of an outcome as the record names it.
std::string StageOf(const Outcome& o) {
    switch (o.stage()) {
        case Stage::kControl: return "control";
        case Stage::kCheck:
        case Stage::kSimulation: return "simulation";
        case Stage::kNone: break;
    }
    return "";
}

// Ends one run: the console message and code line of a failure (also with
// --quiet), the closing line of a success (not with --quiet), or the run's
// JSON object. Returns the run's exit status.
int EndRun(const Console& c, const PlannedRun& r, const Outcome& outcome, const Diagnostics& diag,
           const RunRecord& record, const std::string& stage = "") {
    const bool ok = outcome.ok() && stage.empty();
    const int status = ok ? kExitSuccess : kExitFailure;
    if (c.json) {
        JsonRun j;
        j.ok = ok;
        j.exit_status = status;
        j.stage = stage.empty() ? StageOf(outcome) : stage;
        if (stage.empty() && outcome.code() != 0) j.code = outcome.code();
        j.message = PlainMessage(outcome.text);
        if (!r.no_control_file) j.control_file = r.cfile;
        j.diagnostics = diag.items();
        j.outputs = record.written;
        if (record.sizes_known) j.sample_sizes = std::pair{record.sample_x, record.sample_y};
        std::fputs(JsonRecordLine(j).c_str(), c.out);
    } else if (!ok) {
        std::fputs(outcome.text.c_str(), c.out);
        std::fputs(outcome.CodeLine().c_str(), c.out);
    } else if (std::FILE* text = c.text()) {
        std::fprintf(text, "\nPlease close this window and see output file (%s) for results.", r.ofile.c_str());
    }
    std::fflush(c.out);
    return status;
}

// The warnings about the command line itself, given to every run.
std::vector<Diagnostic> CommandLineWarnings(const CommandLine& cl) {
    Diagnostics w;
    if (cl.options.nrep == 0) {
        if (cl.Given(OptionId::kSeed)) w.Warning("", 0, "--seed has no effect without --bootstrap");
        if (cl.Given(OptionId::kThreads)) w.Warning("", 0, "--threads has no effect without --bootstrap");
    }
    if (cl.Given(OptionId::kKernelPenalty)) {
        if (!cl.options.kernel.on()) {
            w.Warning("", 0, "--kernel-penalty has no effect without --kernel");
        } else if (cl.options.kernel.method == KernelMethod::kUniform) {
            w.Warning("", 0, "--kernel-penalty has no effect with the uniform kernel");
        }
    }
    return w.items();
}

// Reads the run's control file (unless the command line alone sets it),
// then the command line's settings, keeping the diagnostics for later.
void ReadRun(const CommandLine& cl, const Console& c, PlannedRun* r) {
    r->options = cl.options;
    r->read.set_strict(cl.options.strict);
    if (!r->no_control_file) {
        r->control = ReadControlFile(r->cfile, &r->options, &r->ifile, &r->ofile, &r->read);
        if (!r->control.ok()) return;
    }
    r->control = ApplyCommandSettings(cl.settings, &r->options, &r->ifile, &r->ofile, &r->read);
    if (r->control.ok()) r->control = CheckDesign(r->options, &r->read);
    if (r->control.ok() && c.json && r->ofile.empty()) {
        r->refusal =
            "moldanix: --json keeps standard output for the JSON record, so the report needs a file: give an "
            "Output line, --output FILE or --set \"Output FILE\"";
    }
}

// The first optional file or report of a later run that is the same file as
// one of an earlier run (the graph programs, whose names are fixed, aside);
// as the console message, and the output and its line on standard error in
// *output and *line.
std::optional<Outcome> CrossRunClash(const std::vector<PlannedRun>& runs, std::string* output, std::string* line) {
    struct Named {
        std::string name;
        std::size_t run;
        FileIdentity id;
    };
    std::vector<Named> seen;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const PlannedRun& r = runs[k];
        if (!r.control.ok() || !r.refusal.empty()) continue;
        // Each design's own files: a common-item run writes no graph programs
        // and files of its own names.
        std::vector<std::string> names;
        if (r.options.neat.xgroup.given()) {
            names = MakeNeatOutputPaths(r.ofile, r.options).Outputs();
        } else {
            const OutputPaths paths = MakeOutputPaths(r.ofile, r.options);
            if (!paths.report.empty()) names.push_back(paths.report);
            for (const PlannedOutput& o : paths.optional) names.push_back(o.name);
        }
        for (const std::string& name : names) {
            const FileIdentity id = IdentifyFile(name);
            for (const Named& n : seen) {
                if (n.run == k || !SameFile(id, n.id)) continue;
                *output = name;
                *line = "the output of " + r.cfile + " is the same file as the output " + n.name + " of " +
                        runs[n.run].cfile +
                        ", an earlier run of this call; no run was started (give each run its own Output "
                        "line or --stem)";
                return Outcome::Of(OutcomeId::kSameFile, {name, n.name});
            }
            seen.push_back({name, k, id});
        }
    }
    return std::nullopt;
}

// Carries out one run whose control file has been read: the echo, the
// diagnostics so far, the checks and the analysis.
int CarryOut(const CommandLine& cl, const Console& c, PlannedRun& r, const std::vector<Diagnostic>& warnings,
             const RunFunction& run) {
    Diagnostics diag(c.err);  // printed on standard error as they arise
    diag.set_strict(cl.options.strict);
    RunRecord record;
    try {
        for (const Diagnostic& d : warnings) diag.Add(d);
        if (std::FILE* text = c.text()) {
            std::fprintf(text, "\n\nThe control file you entered is: %s\n",
                         r.no_control_file ? kCommandLineName : r.cfile.c_str());
        }
        for (const Diagnostic& d : r.read.items()) diag.Add(d);
        if (!r.control.ok()) return EndRun(c, r, r.control, diag, record);
        if (!r.refusal.empty()) {
            diag.Error("", 0, r.refusal.substr(std::string("moldanix: ").size()));
            return EndRun(c, r, Outcome(OutcomeId::kOk, r.refusal), diag, record, "options");
        }
        // Every option is checked here, before the run starts.
        if (const auto problem = CheckOptions(r.options)) {
            if (problem->diagnostic) diag.Add(*problem->diagnostic);
            return EndRun(c, r, problem->outcome, diag, record);
        }
        std::fflush(c.out);
        RunRequest request;
        request.options = &r.options;
        request.input_file = r.ifile;
        request.output_file = r.ofile;
        request.control_file = r.cfile;
        request.report = c.out;
        request.console.notices = c.text();
        request.console.record = &record;
        request.console.no_control_file = r.no_control_file;
        const Outcome outcome = run(request, &diag);
        return EndRun(c, r, outcome, diag, record);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
        // A size beyond what can be asked for: memory as well.
    } catch (const std::exception& e) {
        const std::string what = std::string("internal error: ") + e.what() + "; the run was stopped";
        diag.Error("", 0, what);
        if (c.json) return EndRun(c, r, Outcome(OutcomeId::kOk, "moldanix: " + what), diag, record, "internal");
        return Finish(kExitFailure, c.out);
    }
    // Out of memory: the run's memory is given back by now.
    if (!c.json) return OutOfMemory(c.out, c.err);
    const OutcomeRow& row = RowOf(OutcomeId::kOutOfMemory);
    diag.Error("", 0, "not enough memory: the run was stopped (code " + std::to_string(row.code) + ")");
    return EndRun(c, r, Outcome::Of(OutcomeId::kOutOfMemory), diag, record);
}

int RunProgram(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
               std::FILE* err, const RunFunction& run) {
    Console c{out, err, false, AsksJson(args)};
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(args, &cl, &error)) return CommandLineFailure(c, error);
    if (cl.action == CommandLine::Action::kVersion) {
        std::fputs(kVersionLine, out);
        return Finish(kExitSuccess, out);
    }
    if (cl.action == CommandLine::Action::kHelp) {
        std::fputs(kVersionLine, out);
        std::fputs(kUsageHead, out);
        std::fputs(OptionUsageLines().c_str(), out);
        return Finish(kExitSuccess, out);
    }
    c.quiet = cl.Given(OptionId::kQuiet);

    // With an Input setting on the command line and no control file named,
    // the command line alone sets the run.
    bool input_given = false;
    for (const CommandSetting& s : cl.settings) {
        input_given = input_given || s.kind == CommandSetting::Kind::kInput ||
                      (s.kind == CommandSetting::Kind::kLine && StartsInputLine(s.text));
    }
    const bool no_control_file = cl.cfiles.empty() && input_given;
    if (cl.cfiles.size() > 1) {
        for (OptionId id : {OptionId::kInput, OptionId::kOutput, OptionId::kStem}) {
            if (cl.Given(id)) {
                return CommandLineFailure(c, std::string("moldanix: ") + OptionRowOf(id).name +
                                                 " names one run's files, but " + std::to_string(cl.cfiles.size()) +
                                                 " control files are given (run them one at a time, or give "
                                                 "each an Output line)");
            }
        }
    }
    if ((c.quiet || c.json) && cl.cfiles.empty() && !no_control_file) {
        return CommandLineFailure(c, std::string("moldanix: ") + (c.json ? "--json" : "--quiet") +
                                         " never asks for the control file: name it on the command line (moldanix " +
                                         (c.json ? "--json" : "--quiet") + " run.ctl), or give --input FILE");
    }
    const std::vector<Diagnostic> warnings = CommandLineWarnings(cl);

    if (cl.cfiles.empty() && !no_control_file) {
        // One run: temp.ctl, else the answer to a prompt.
        PlannedRun r;
        r.cfile = ResolveControlFile(cl, in, out);
        if (r.cfile.empty()) {
            // The prompt was answered with nothing: no file is looked for.
            Diagnostics diag(err);
            diag.set_strict(cl.options.strict);
            for (const Diagnostic& d : warnings) diag.Add(d);
            std::fprintf(out, "\n\nThe control file you entered is: %s\n", r.cfile.c_str());
            const Outcome none = Outcome::Of(OutcomeId::kControlOpenFailed, {r.cfile});
            std::fputs((none.text + none.CodeLine()).c_str(), out);
            std::fflush(out);
            diag.Error("", 0,
                       "no control file was named: the answer to the prompt was empty (name the control file on "
                       "the command line, such as moldanix run.ctl, or answer the prompt with its name)");
            return Finish(kExitFailure, out);
        }
        ReadRun(cl, c, &r);
        return Finish(CarryOut(cl, c, r, warnings, run), out);
    }

    std::vector<PlannedRun> runs(no_control_file ? 1 : cl.cfiles.size());
    for (std::size_t k = 0; k < runs.size(); ++k) {
        runs[k].no_control_file = no_control_file;
        if (!no_control_file) runs[k].cfile = cl.cfiles[k];
        ReadRun(cl, c, &runs[k]);
    }
    // No run's file may replace another's: refused before any run starts.
    std::string clash_output, clash_line;
    if (const auto clash = runs.size() > 1 ? CrossRunClash(runs, &clash_output, &clash_line) : std::nullopt) {
        const Diagnostic line{Diagnostic::Kind::kError, clash_output, 0, clash_line};
        // Standard error: every run's diagnostics so far, then the refusal, once.
        Diagnostics shown(err);
        shown.set_strict(cl.options.strict);
        for (const Diagnostic& d : warnings) shown.Add(d);
        for (const PlannedRun& r : runs) {
            for (const Diagnostic& d : r.read.items()) shown.Add(d);
        }
        shown.Add(line);
        if (c.json) {
            for (const PlannedRun& r : runs) {
                Diagnostics diag;
                diag.set_strict(cl.options.strict);
                for (const Diagnostic& d : warnings) diag.Add(d);
                for (const Diagnostic& d : r.read.items()) diag.Add(d);
                if (r.control.ok()) diag.Add(line);
                (void)EndRun(c, r, r.control.ok() ? *clash : r.control, diag, RunRecord{});
            }
        } else {
            std::fputs((clash->text + clash->CodeLine()).c_str(), out);
        }
        return Finish(kExitFailure, out);
    }
    int status = kExitSuccess;
    for (PlannedRun& r : runs) {
        if (CarryOut(cl, c, r, warnings, run) != kExitSuccess) status = kExitFailure;
    }
    return Finish(status, out);
}

}  // namespace

int ProgramMain(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                std::FILE* err) {
    return ProgramMain(args, in, out, err,
                       [](const RunRequest& request, Diagnostics* diag) { return DoSimulation(request, diag); });
}

int ProgramMain(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                std::FILE* err, const RunFunction& run) {
    try {
        return RunProgram(args, in, out, err, run);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(out, err);
    } catch (const std::length_error&) {
        // A size beyond what can be asked for: memory as well.
        return OutOfMemory(out, err);
    } catch (const std::exception& e) {
        std::fprintf(err, "moldanix: internal error: %s; the run was stopped\n", e.what());
    } catch (...) {
        std::fputs("moldanix: internal error: an unknown fault; the run was stopped\n", err);
    }
    std::fflush(err);
    return Finish(kExitFailure, out);
}

}  // namespace moldanix
