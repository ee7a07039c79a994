// The program's life up to and after the analysis run.
#include "app/ProgramEntry.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

#include "app/DoSimulation.h"
#include "control/ReadControlFile.h"
#include "control/SimOptions.h"
#include "report/ProgramLine.h"
#include "run/RunSetup.h"

namespace moldanix {

namespace {

constexpr const char* kVersionLine = kProgramLine;

constexpr const char* kUsage =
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
    "name, even one that begins with a dash.\n"
    "  --csv          also write STEM_conversions.csv, STEM_distributions.csv and\n"
    "                 STEM_fit.csv beside the report (STEM: the report's name\n"
    "                 without its extension, or moldanix when the report goes to\n"
    "                 standard output; --stem sets it)\n"
    "  --svg          also write graph_post.svg, graph_pre_eq.svg, graph_pre_x.svg\n"
    "                 and graph_pre_y.svg beside the graph programs\n"
    "  --select       also write STEM_selection.txt and STEM_selection.csv beside\n"
    "                 the report: fit statistics of the presmoothing fits, the\n"
    "                 degrees they choose, advice on the postsmoothing S and the\n"
    "                 conversions through the choices; with --csv, the fit\n"
    "                 statistics also as columns of the CSV tables\n"
    "  --html         also write STEM.html beside the report: the whole run as one\n"
    "                 self-contained page with its tables and plots\n"
    "  --bootstrap N  bootstrap replications, 2 to 100000\n"
    "  --seed S       bootstrap seed, a 32-bit signed whole number (default 0)\n"
    "  --threads T    bootstrap worker threads, 1 to 1024 (default: the number of\n"
    "                 hardware threads)\n"
    "                 --seed and --threads have no effect without --bootstrap\n"
    "  --kernel KERNEL  also equate by kernel equating with the kernel gaussian,\n"
    "                 logistic or uniform, and write STEM_kernel.csv,\n"
    "                 STEM_kernel_summary.csv and STEM_kernel.txt beside the report\n"
    "                 (with --svg also graph_kernel.svg); the conversions of --csv\n"
    "                 and the bootstrap take the kernel columns as well\n"
    "  --kernel-penalty K  weight of the second bandwidth penalty of kernel\n"
    "                 equating, a number of 0 or more (default 0; the uniform\n"
    "                 kernel has no second penalty)\n"
    "  --stem PATH    the stem of the optional files, taken as written: --stem\n"
    "                 out/run gives out/run_conversions.csv, out/run.html,\n"
    "                 out/run_graph_post.svg and so on; needed for them when the\n"
    "                 report goes to a device, a pipe or a terminal\n"
    "  --strict       every warning is an error: the run then writes nothing\n"
    "  -h, --help     print this text and exit\n"
    "  -V, --version  print the program line and exit\n";

constexpr const char* kSeeHelp = " (moldanix --help lists the options)";

enum class OptionId {
    kCsv, kSvg, kSelect, kHtml, kBootstrap, kSeed, kThreads, kKernel, kKernelPenalty, kStem, kStrict, kHelp, kVersion
};

struct OptionDef {
    const char* name;
    const char* short_name;  // nullptr: none
    OptionId id;
    bool takes_value;
};

constexpr OptionDef kOptions[] = {
    {"--csv", nullptr, OptionId::kCsv, false},
    {"--svg", nullptr, OptionId::kSvg, false},
    {"--select", nullptr, OptionId::kSelect, false},
    {"--html", nullptr, OptionId::kHtml, false},
    {"--bootstrap", nullptr, OptionId::kBootstrap, true},
    {"--seed", nullptr, OptionId::kSeed, true},
    {"--threads", nullptr, OptionId::kThreads, true},
    {"--kernel", nullptr, OptionId::kKernel, true},
    {"--kernel-penalty", nullptr, OptionId::kKernelPenalty, true},
    {"--stem", nullptr, OptionId::kStem, true},
    {"--strict", nullptr, OptionId::kStrict, false},
    {"--help", "-h", OptionId::kHelp, false},
    {"--version", "-V", OptionId::kVersion, false},
};

const OptionDef* FindShort(const std::string& arg) {
    for (const OptionDef& o : kOptions) {
        if (o.short_name != nullptr && arg == o.short_name) return &o;
    }
    return nullptr;
}

// The whole of `text` as a decimal whole number (an optional leading minus,
// then digits only) within [lo, hi].
bool ParseWhole(const std::string& text, long long lo, long long hi, long long* value) {
    long long v = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr != last || v < lo || v > hi) return false;
    *value = v;
    return true;
}

// The kernel named by `text`, exactly as KernelMethodName spells it.
bool ParseKernel(const std::string& text, KernelMethod* method) {
    for (KernelMethod m : {KernelMethod::kGaussian, KernelMethod::kLogistic, KernelMethod::kUniform}) {
        if (text == KernelMethodName(m)) {
            *method = m;
            return true;
        }
    }
    return false;
}

// The whole of `text` as a finite decimal number of 0 or more (no sign but
// a minus, no "inf" or "nan"); -0 is 0.
bool ParseNonNegative(const std::string& text, double* value) {
    double v = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (ec != std::errc() || ptr != last || !std::isfinite(v) || v < 0.0) return false;
    *value = v + 0.0;
    return true;
}

// Checks and stores the value of an option that takes one.
bool TakeValue(const OptionDef& opt, const std::string& value, CommandLine* cl, std::string* error) {
    if (opt.id == OptionId::kStem) {
        if (value.empty() || value.find('\0') != std::string::npos) {
            *error = std::string("moldanix: ") + opt.name + " takes a path such as out/run, not \"" + value + "\"";
            return false;
        }
        cl->outputs.stem = value;
        return true;
    }
    if (opt.id == OptionId::kKernel) {
        if (!ParseKernel(value, &cl->kernel.method)) {
            *error = std::string("moldanix: ") + opt.name + " takes gaussian, logistic or uniform, not \"" +
                     value + "\"";
            return false;
        }
        return true;
    }
    if (opt.id == OptionId::kKernelPenalty) {
        if (!ParseNonNegative(value, &cl->kernel.penalty)) {
            *error = std::string("moldanix: ") + opt.name + " takes a number of 0 or more, not \"" + value + "\"";
            return false;
        }
        cl->kernel_penalty_given = true;
        return true;
    }
    long long lo = 0, hi = 0;
    const char* range = "";
    switch (opt.id) {
        case OptionId::kBootstrap:
            lo = kMinBootstrap;
            hi = kMaxBootstrap;
            range = "a whole number from 2 to 100000";
            break;
        case OptionId::kSeed:
            lo = INT32_MIN;
            hi = INT32_MAX;
            range = "a whole number from -2147483648 to 2147483647";
            break;
        case OptionId::kThreads:
            lo = kMinThreads;
            hi = kMaxThreads;
            range = "a whole number from 1 to 1024";
            break;
        default: return true;
    }
    long long v = 0;
    if (!ParseWhole(value, lo, hi, &v)) {
        *error = std::string("moldanix: ") + opt.name + " takes " + range + ", not \"" + value + "\"";
        return false;
    }
    if (opt.id == OptionId::kBootstrap) {
        cl->nrep = static_cast<int32_t>(v);
    } else if (opt.id == OptionId::kSeed) {
        cl->seed = static_cast<int32_t>(v);
        cl->seed_given = true;
    } else {
        cl->threads = static_cast<int>(v);
        cl->threads_given = true;
    }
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

void CommandLine::ApplyTo(SimOptions* options) const {
    options->nrep = nrep;
    options->seed = seed;
    options->outputs = outputs;
    options->threads = threads;
    options->kernel = kernel;
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* cl, std::string* error) {
    *cl = CommandLine{};
    bool help = false, version = false;
    bool names_only = false;  // after "--"
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!names_only && arg == "--") {
            names_only = true;
            continue;
        }
        const OptionDef* opt = names_only ? nullptr : FindShort(arg);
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
        for (const OptionDef& o : kOptions) {
            if (opt == nullptr && name == o.name) opt = &o;
        }
        if (!opt) {
            *error = "moldanix: unknown option \"" + name + "\"" + kSeeHelp;
            return false;
        }
        if (opt->takes_value) {
            if (eq != std::string::npos) {
                if (!TakeValue(*opt, arg.substr(eq + 1), cl, error)) return false;
                continue;
            }
            if (i + 1 >= args.size()) {
                *error = std::string("moldanix: option ") + opt->name + " needs a value" + kSeeHelp;
                return false;
            }
            if (!TakeValue(*opt, args[++i], cl, error)) return false;
            continue;
        }
        if (eq != std::string::npos) {
            *error = std::string("moldanix: option ") + opt->name + " takes no value, not \"" +
                     arg + "\"" + kSeeHelp;
            return false;
        }
        switch (opt->id) {
            case OptionId::kCsv: cl->outputs.csv = true; break;
            case OptionId::kSvg: cl->outputs.svg = true; break;
            case OptionId::kSelect: cl->outputs.select = true; break;
            case OptionId::kHtml: cl->outputs.html = true; break;
            case OptionId::kStrict: cl->strict = true; break;
            case OptionId::kHelp: help = true; break;
            case OptionId::kVersion: version = true; break;
            default: break;
        }
    }
    // --help wins over --version: its text starts with the program line.
    if (help) {
        cl->action = CommandLine::Action::kHelp;
    } else if (version) {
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
        std::fputs(kUsage, out);
        return Finish(kExitSuccess, out);
    }

    Diagnostics diag(err);  // printed on standard error as they arise
    diag.set_strict(cl.strict);
    if (cl.nrep == 0) {
        if (cl.seed_given) diag.Warning("", 0, "--seed has no effect without --bootstrap");
        if (cl.threads_given) diag.Warning("", 0, "--threads has no effect without --bootstrap");
    }
    if (cl.kernel_penalty_given) {
        if (!cl.kernel.on()) {
            diag.Warning("", 0, "--kernel-penalty has no effect without --kernel");
        } else if (cl.kernel.method == KernelMethod::kUniform) {
            diag.Warning("", 0, "--kernel-penalty has no effect with the uniform kernel");
        }
    }

    SimOptions options;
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
    cl.ApplyTo(&options);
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
