// The program's life up to and after the analysis run.
#include "control/ProgramEntry.h"

#include <cstdint>

#include "analysis/DoSimulation.h"
#include "control/ReadControlFile.h"
#include "control/SimOptions.h"

namespace moldanix {

namespace {

constexpr const char* kVersionLine = "MOLDANIX 3.22 (September 20, 2005)\n";

constexpr const char* kUsage =
    "Usage: moldanix [CONTROL_FILE]\n"
    "       moldanix --help | --version\n"
    "\n"
    "Equates the new form (Form X) to the old form (Form Y) under the random-groups\n"
    "design as the control file directs, and writes the report it names.\n"
    "Without CONTROL_FILE, temp.ctl in the working directory is read when it\n"
    "exists; otherwise the name of the control file is asked for.\n";

// What the command line asks for.
struct CommandLine {
    enum class Action { kRun, kHelp, kVersion };
    Action action = Action::kRun;
    bool has_cfile = false;  // a control-file name was given
    std::string cfile;
};

// Interprets the arguments (program name excluded). Only the first one is
// looked at: an option, or else the control-file name.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    if (args.empty()) return cl;
    if (args[0] == "--help") {
        cl.action = CommandLine::Action::kHelp;
    } else if (args[0] == "--version") {
        cl.action = CommandLine::Action::kVersion;
    } else {
        cl.has_cfile = true;
        cl.cfile = args[0];
    }
    return cl;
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

}  // namespace

int ProgramMain(const std::vector<std::string>& args, std::FILE* in, std::FILE* out) {
    const CommandLine cl = ParseCommandLine(args);
    if (cl.action == CommandLine::Action::kVersion) {
        std::fputs(kVersionLine, out);
        return Finish(0, out);
    }
    if (cl.action == CommandLine::Action::kHelp) {
        std::fputs(kVersionLine, out);
        std::fputs(kUsage, out);
        return Finish(0, out);
    }

    SimOptions options;
    std::string ifile;
    std::string ofile;
    const std::string cfile = ResolveControlFile(cl, in, out);
    std::fprintf(out, "\n\nThe control file you entered is: %s\n", cfile.c_str());

    const int16_t control_code = ReadControlFile(cfile, &options, &ifile, &ofile, out);
    if (control_code != 0) {
        std::fprintf(out, "\n (code %d)(control)\n", control_code);
        return Finish(1, out);
    }
    if (options.smoothtype == 1 && options.smoothpara[0] > 1.0) {
        std::fputs("Invalid parameter for smoothing.\n", out);
        return Finish(1, out);
    }
    std::fflush(out);
    const int16_t run_code = DoSimulation(options, ifile, ofile, out);
    if (run_code != 0) {
        std::fprintf(out, "\n (code %d)(simulation)\n", run_code);
        return Finish(1, out);
    }
    std::fprintf(out, "\nPlease close this window and see output file (%s) for results.",
                 ofile.c_str());
    return Finish(0, out);
}

}  // namespace moldanix
