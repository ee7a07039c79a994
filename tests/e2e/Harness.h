// Running the built program as a user would: in its own working directory,
// with arguments and standard input, its output and exit status captured,
// under a time limit.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace moldanix::e2e {

// What one run of the program left behind.
struct RunResult {
    int exit_status = -1;   // the status passed to exit(); -1 when it did not exit
    int signal = 0;         // the signal that ended it, 0 when it exited
    bool timed_out = false; // killed at the time limit
    std::string out;        // standard output
    std::string err;        // standard error
    double seconds = 0.0;   // wall time
    long max_rss_kb = 0;    // peak resident memory of the process
};

// A fresh directory under the system temporary folder with two
// subdirectories: work/ (the program's working directory) and io/ (the
// captured streams), removed with its contents on destruction.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& work() const { return work_; }
    const std::filesystem::path& io() const { return io_; }

    // Writes `bytes` unchanged to `name` inside work/.
    void Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path root_, work_, io_;
};

// The program under test (the one built beside the test executable).
std::string ProgramPath();
// The repository root.
std::filesystem::path SourceDir();
// The folder of the end-to-end fixtures.
std::filesystem::path CasesDir();

// Runs the program in `scratch.work()` with `args`, feeding `stdin_text` on
// its standard input; the process is killed after `timeout_seconds`.
RunResult RunProgram(const Scratch& scratch, const std::vector<std::string>& args,
                     const std::string& stdin_text = "", double timeout_seconds = 60.0);

// True when standard error holds a report of a sanitizer.
bool HasSanitizerReport(const std::string& err);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The three graph templates of the source tree, written into work/.
void WriteTemplates(const Scratch& scratch);

// The files of `dir` with their bytes; an entry that is no regular file (a
// link to a device) with a label in place of its bytes.
std::map<std::string, std::string> Contents(const std::filesystem::path& dir);

// Expects every file of `before` still in `dir`, with the same bytes.
void ExpectUnchanged(const std::map<std::string, std::string>& before, const std::filesystem::path& dir);

// Expects a run that ended by itself, with no sanitizer report, with exit
// status `status`, standard error exactly `err` and standard output ending
// in `out_end`.
void ExpectRun(const RunResult& r, int status, const std::string& err, const std::string& out_end);

// A line of standard error: "moldanix: WHERE: TEXT", and its warning form.
std::string Err(const std::string& where, const std::string& text);
std::string Warn(const std::string& where, const std::string& text);

// How standard output ends after a run that wrote its report r.out.
inline const std::string kDone = "\nPlease close this window and see output file (r.out) for results.";

// The same text with every LF replaced by CR LF.
std::string ToCrLf(const std::string& text);

// The four graph programs, in the order they are created.
const std::vector<std::string>& GraphFileNames();

// A valid data file: six score points on both forms.
inline const std::string kData =
    "3 2 10\n"
    "9 5 12\n"
    "14 9 15\n"
    "11 12 19\n"
    "6 10 24\n"
    "2 7 30\n";

}  // namespace moldanix::e2e
