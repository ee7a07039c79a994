// The program's life up to and after the analysis run.
#include "app/ProgramEntry.h"

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

#include "app/DoSimulation.h"
#include "control/CommandLineOptions.h"
#include "control/ReadControlFile.h"
#include "control/SimOptions.h"
#include "report/ProgramLine.h"
#include "run/RunSetup.h"

namespace moldanix {

namespace {

constexpr const char* kVersionLine = kProgramLine;

// The usage text before the option lines, which come from the option table.
constexpr const char* kUsageHead =
    "Usage: moldanix [OPTIONS] [CONTROL_FILE]\n"
    "       moldanix -h | --help | -V | --version\n"
    "\n"
    "Equates the new form (Form X) to the old form (Form Y) under the random-groups\n"
    "design as the control file directs, and writes the report it names.\n"
    "Without CONTROL_FILE, temp.ctl in the working directory is read when it\n"
    "exists; otherwise the name of the control file is asked for.\n"
    "\n"
    "Options may stand anywhere; an option's value is the argument after it, or\n"
    "follows it after an equals sign (--seed=7). After -- every argument is a\n"
    "name, even one that begins with a dash.\n";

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
// switch) where the row puts it.
bool TakeOption(const OptionRow& opt, const std::string& value, CommandLine* cl, std::string* error) {
    OptionValue v;
    if (opt.kind != ValueKind::kNone && !ParseOptionValue(opt, value, &v, error)) return false;
    cl->given[static_cast<std::size_t>(opt.id)] = true;
    if (opt.store != nullptr) opt.store(&cl->options, v);
    return true;
}

bool IsScanSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one white-space delimited word from `in`; empty when the input ends first.
std::string ReadWord(std::FILE* in) {
    std::string word;
    int c = std::getc(in);
    while (c != EOF && IsScanSpace(c)) c = std::getc(in);
    while (c != EOF && !IsScanSpace(c)) {
        word.push_back(static_cast<char>(c));
        c = std::getc(in);
    }
    if (c != EOF) std::ungetc(c, in);
    return word;
}

// The control-file name: the argument, else "temp.ctl" when it can be
// opened, else the answer to a prompt.
std::string ResolveControlFile(const CommandLine& cl, std::FILE* in, std::FILE* out) {
    if (cl.has_cfile) return cl.cfile;
    if (std::FILE* probe = std::fopen("temp.ctl", "r")) {
        std::fclose(probe);
        return "temp.ctl";
    }
    std::fputs("\nPlease enter control file name here: ", out);
    std::fflush(out);
    return ReadWord(in);
}

int Finish(int status, std::FILE* out) {
    std::fflush(out);
    return status;
}

// Prints the outcome's console text and its code line; the exit status.
int Finish(const Outcome& outcome, std::FILE* out) {
    std::fputs(outcome.text.c_str(), out);
    std::fputs(outcome.CodeLine().c_str(), out);
    return Finish(outcome.ok() ? kExitSuccess : kExitFailure, out);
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
                if (!TakeOption(*opt, arg.substr(eq + 1), cl, error)) return false;
                continue;
            }
            if (i + 1 >= args.size()) {
                *error = std::string("moldanix: option ") + opt->name + " needs a value" + kSeeHelp;
                return false;
            }
            if (!TakeOption(*opt, args[++i], cl, error)) return false;
            continue;
        }
        if (eq != std::string::npos) {
            *error = std::string("moldanix: option ") + opt->name + " takes no value, not \"" +
                     arg + "\"" + kSeeHelp;
            return false;
        }
        (void)TakeOption(*opt, "", cl, error);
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

int RunProgram(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
               std::FILE* err, const RunFunction& run) {
    CommandLine cl;
    std::string error;
    if (!ParseCommandLine(args, &cl, &error)) {
        std::fprintf(out, "%s\n", error.c_str());
        return Finish(kExitFailure, out);
    }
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

    Diagnostics diag(err);  // printed on standard error as they arise
    diag.set_strict(cl.options.strict);
    if (cl.options.nrep == 0) {
        if (cl.Given(OptionId::kSeed)) diag.Warning("", 0, "--seed has no effect without --bootstrap");
        if (cl.Given(OptionId::kThreads)) diag.Warning("", 0, "--threads has no effect without --bootstrap");
    }
    if (cl.Given(OptionId::kKernelPenalty)) {
        if (!cl.options.kernel.on()) {
            diag.Warning("", 0, "--kernel-penalty has no effect without --kernel");
        } else if (cl.options.kernel.method == KernelMethod::kUniform) {
            diag.Warning("", 0, "--kernel-penalty has no effect with the uniform kernel");
        }
    }

    // The command line set its entries of the record; the control file sets the others.
    SimOptions options = cl.options;
    std::string ifile;
    std::string ofile;
    const std::string cfile = ResolveControlFile(cl, in, out);
    std::fprintf(out, "\n\nThe control file you entered is: %s\n", cfile.c_str());
    if (!cl.has_cfile && cfile.empty()) {
        // The prompt was answered with nothing: no file is looked for.
        const Outcome none = Outcome::Of(OutcomeId::kControlOpenFailed, {cfile});
        std::fputs((none.text + none.CodeLine()).c_str(), out);
        std::fflush(out);
        diag.Error("", 0,
                   "no control file was named: the answer to the prompt was empty (name the control file on "
                   "the command line, such as moldanix run.ctl, or answer the prompt with its name)");
        return Finish(kExitFailure, out);
    }

    if (const Outcome control = ReadControlFile(cfile, &options, &ifile, &ofile, &diag); !control.ok()) {
        return Finish(control, out);
    }
    // Every option is checked here, before the run starts.
    if (const auto problem = CheckOptions(options)) {
        if (problem->diagnostic) diag.Add(*problem->diagnostic);
        return Finish(problem->outcome, out);
    }
    std::fflush(out);
    if (const Outcome outcome = run(options, ifile, ofile, out, &diag, cfile); !outcome.ok()) {
        return Finish(outcome, out);
    }
    std::fprintf(out, "\nPlease close this window and see output file (%s) for results.", ofile.c_str());
    return Finish(kExitSuccess, out);
}

}  // namespace

int ProgramMain(const std::vector<std::string>& args, std::FILE* in, std::FILE* out,
                std::FILE* err) {
    return ProgramMain(args, in, out, err,
                       [](const SimOptions& options, const std::string& inputFile,
                          const std::string& outputFile, std::FILE* console, Diagnostics* diag,
                          const std::string& controlFile) {
                           return DoSimulation(options, inputFile, outputFile, console, diag,
                                               controlFile);
                       });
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
