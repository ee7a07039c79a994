/*
 * Runs the program under test as a separate process in a throwaway directory, and helps the tests
 * prepare its files and judge what it left. A Scratch owns one temporary tree with two parts: one
 * where the program runs, one for its redirected streams. A test writes its inputs through the
 * Scratch, then calls RunProgram, which blocks until the child ends or is killed at the deadline.
 * The Scratch must outlive the reading of the files, since its destructor deletes the tree.
 */
#include "Harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

// POSIX leaves this declaration to the program; it is passed on so that the child inherits the
// environment of the tests.
extern char** environ;

namespace moldanix::e2e {

namespace fs = std::filesystem;

Scratch::Scratch() {
    std::random_device rd;
    const fs::path base = fs::temp_directory_path();
    // An empty root_ means that no directory has been made yet. A name already taken makes
    // create_directory return false, and the next attempt draws a new one.
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
        const fs::path candidate =
            base / ("moldanix-e2e-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) root_ = candidate;
    }
    if (root_.empty()) throw std::runtime_error("cannot create a scratch directory");
    // The stream files are kept out of the working directory because tests compare its full
    // listing with the files a run should write.
    work_ = root_ / "work";
    io_ = root_ / "io";
    fs::create_directory(work_);
    fs::create_directory(io_);
}

Scratch::~Scratch() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void Scratch::Write(const std::string& name, const std::string& bytes) const {
    WriteFile(work_ / name, bytes);
}

std::string ProgramPath() { return MOLDANIX_BINARY; }
fs::path SourceDir() { return MOLDANIX_SOURCE_DIR; }
fs::path CasesDir() { return SourceDir() / "tests" / "e2e" / "cases"; }

// Binary mode keeps carriage returns, which the byte comparisons need. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteTemplates(const Scratch& scratch) {
    for (const char* t : {"template_pre.sas", "template_pre_eq.sas", "template_post.sas"}) {
        scratch.Write(t, ReadFile(SourceDir() / "templates" / t));
    }
}

std::map<std::string, std::string> Contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        // Entries that are not regular files get a fixed marker, so they are never opened or read.
        files[e.path().filename().string()] = e.is_regular_file() ? ReadFile(e.path()) : "(device)";
    }
    return files;
}

// Files added since the snapshot are not reported; only a lost or altered one fails.
void ExpectUnchanged(const std::map<std::string, std::string>& before, const fs::path& dir) {
    const std::map<std::string, std::string> after = Contents(dir);
    for (const auto& [name, bytes] : before) {
        ASSERT_EQ(after.count(name), 1u) << name;
        EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
    }
}

void ExpectRun(const RunResult& r, int status, const std::string& err, const std::string& out_end) {
    ASSERT_FALSE(r.timed_out);
    EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
    EXPECT_EQ(r.exit_status, status) << r.out;
    EXPECT_EQ(r.err, err);
    // This stops the helper before the subtraction below could wrap around on output shorter than
    // the expected ending.
    ASSERT_GE(r.out.size(), out_end.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - out_end.size()), out_end);
}

std::string Err(const std::string& where, const std::string& text) {
    return "moldanix: " + where + ": " + text + "\n";
}

std::string Warn(const std::string& where, const std::string& text) {
    return "moldanix: " + where + ": warning: " + text + "\n";
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

// A carriage return goes before every newline, even one that already has it: "a\n" becomes
// "a\r\n", but "a\r\n" becomes "a\r\r\n".
std::string ToCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

// The order matters as well as the names: tests fill a four-element array by index from this list
// and pass it to the graph check.
const std::vector<std::string>& GraphFileNames() {
    static const std::vector<std::string> names = {"graph_pre_x.sas", "graph_pre_y.sas",
                                                   "graph_pre_eq.sas", "graph_post.sas"};
    return names;
}

bool HasSanitizerReport(const std::string& err) {
    return err.find("runtime error") != std::string::npos ||
           err.find("AddressSanitizer") != std::string::npos ||
           err.find("LeakSanitizer") != std::string::npos ||
           err.find("UndefinedBehaviorSanitizer") != std::string::npos;
}

RunResult RunProgram(const Scratch& scratch, const std::vector<std::string>& args,
                     const std::string& stdin_text, double timeout_seconds) {
    const fs::path in_path = scratch.io() / "stdin";
    const fs::path out_path = scratch.io() / "stdout";
    const fs::path err_path = scratch.io() / "stderr";
    WriteFile(in_path, stdin_text);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // File actions run in the order added, so the streams are opened before the directory changes.
    posix_spawn_file_actions_addchdir_np(&actions, scratch.work().c_str());

    const std::string program = ProgramPath();
    std::vector<std::string> argv_store;
    argv_store.push_back(program);
    argv_store.insert(argv_store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer into argv_store, which must not grow or change once they are taken. The
    // null entry below ends the list, as posix_spawn requires.
    for (std::string& a : argv_store) argv.push_back(a.data());
    argv.push_back(nullptr);

    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);

    const auto deadline = start + std::chrono::duration<double>(timeout_seconds);
    int status = 0;
    struct rusage usage {};
    for (;;) {
        // WNOHANG makes this return 0 while the child still runs, so the loop can watch the
        // deadline. wait4 also fills in the resource usage of this one child.
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            // The second wait blocks until the killed child is reaped, so no zombie stays behind
            // and the stream files are final when read.
            wait4(pid, &status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.max_rss_kb = usage.ru_maxrss;
    // A child either exits or dies by a signal, so just one of these two fields is set; a run
    // killed at the deadline normally shows SIGKILL.
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = ReadFile(out_path);
    result.err = ReadFile(err_path);
    return result;
}

}  // namespace moldanix::e2e
