// Outputs that cannot be written safely, or would go where they must not, are
// refused with their code and a line on standard error, and no input (nor an
// existing output that is kept) changes by a byte: a folder that takes no
// temporary file, optional files beside a device, a report lost on standard
// output, warnings under --strict, "--", a missing output folder, an empty
// answer to the prompt and the same-file refusals; and an output whose name
// is changed to lead to the data file while the run writes.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Harness.h"
#include "report/OutputFile.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

extern char** environ;

namespace moldanix::e2e {
namespace {

namespace fs = std::filesystem;

const char* const kTemplates[] = {"template_pre.sas", "template_pre_eq.sas", "template_post.sas"};
const std::string kSetpriv = "/usr/bin/setpriv";

enum class Stdout { kFile, kFull, kClosed };

struct Spawned {
    int exit_status = -1;
    std::string out, err;
};

// Runs the program in s.work() as RunProgram does, with standard output a
// file, /dev/full or closed, and, when `unprivileged`, as the user 65534
// (through setpriv when the test runs as root).
Spawned Spawn(const Scratch& s, const std::vector<std::string>& args, const std::string& input, Stdout stdout_to,
              bool unprivileged) {
    WriteFile(s.io() / "stdin", input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (s.io() / "stdin").c_str(), O_RDONLY, 0);
    if (stdout_to == Stdout::kFile) {
        posix_spawn_file_actions_addopen(&actions, 1, (s.io() / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    } else if (stdout_to == Stdout::kFull) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addclose(&actions, 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, (s.io() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, s.work().c_str());
    std::vector<std::string> store;
    if (unprivileged && ::geteuid() == 0) {
        store = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    store.push_back(ProgramPath());
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    Spawned r;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, store[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) r.exit_status = WEXITSTATUS(status);
    if (stdout_to == Stdout::kFile) r.out = ReadFile(s.io() / "stdout");
    r.err = ReadFile(s.io() / "stderr");
    return r;
}

struct Case {
    std::string name;
    std::vector<std::string> args;  // the whole command line
    std::string control = "Input d.dat\nOutput r.out\nScale 1 36 1\n";
    std::string control_name = "c.ctl";
    bool templates = true;
    std::function<void(const Scratch&)> setup;  // folders, earlier outputs, permissions
    bool unprivileged = false;                  // run as a user who cannot write root's folders
    Stdout stdout_to = Stdout::kFile;
    std::string input;                          // the answer to the prompt
    int exit_status = 1;
    std::string code_line;   // the console's closing line; empty: not checked
    std::string err_line;    // a whole line of standard error; empty: standard error is empty
    std::map<std::string, std::string> kept;  // files that must hold these bytes afterwards
    std::vector<std::string> absent;          // files that must not exist afterwards
    std::vector<std::string> present;         // files that must exist afterwards
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string Simulation(int code) { return " (code " + std::to_string(code) + ")(simulation)"; }

// A folder of root's that no one else may write into, holding `file` (which
// anyone may write) with `bytes`.
void LockedWith(const fs::path& folder, const std::string& file, const std::string& bytes) {
    fs::create_directories(folder);
    WriteFile(folder / file, bytes);
    ::chmod((folder / file).c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
}

const std::string kEarlier = "left by an earlier run\n";
const std::vector<std::string> kGraphs = {"graph_pre_x.sas", "graph_pre_y.sas", "graph_pre_eq.sas", "graph_post.sas"};

std::vector<Case> Cases() {
    std::vector<Case> c;
    {
        // The working directory takes no new file; the report there may be
        // written but must not be cut and written in place.
        Case k;
        k.name = "ReportInAFolderWithoutWritePermission";
        k.args = {"c.ctl"};
        k.setup = [](const Scratch& s) { LockedWith(s.work(), "r.out", kEarlier); };
        k.unprivileged = true;
        k.code_line = Simulation(13);
        k.err_line = "moldanix: r.out: cannot be replaced safely: no temporary file can be created in its folder . "
                     "(Permission denied); the existing file is left as it was (make the folder writable or name "
                     "another file)";
        k.kept = {{"r.out", kEarlier}};
        k.absent = kGraphs;
        c.push_back(k);
    }
    {
        // The report goes to a folder that can be written; the graph
        // programs are written in the working directory, which cannot be.
        Case k;
        k.name = "GraphProgramInAFolderWithoutWritePermission";
        k.args = {"c.ctl"};
        k.control = "Input d.dat\nOutput out/r.out\nScale 1 36 1\n";
        k.setup = [](const Scratch& s) {
            fs::create_directory(s.work() / "out");
            ::chmod((s.work() / "out").c_str(), 0777);
            LockedWith(s.work(), "graph_post.sas", kEarlier);
        };
        k.unprivileged = true;
        k.code_line = Simulation(29);
        k.err_line = "moldanix: graph_post.sas: cannot be replaced safely: no temporary file can be created in its "
                     "folder . (Permission denied); the existing file is left as it was (make the folder writable "
                     "or name another file)";
        k.kept = {{"graph_post.sas", kEarlier}};
        k.present = {"out/r.out"};
        c.push_back(k);
    }
    {
        Case k;
        k.name = "OptionalFileInAFolderWithoutWritePermission";
        k.args = {"--csv", "--stem", "locked/x", "c.ctl"};
        k.control = "Input d.dat\nOutput out/r.out\nScale 1 36 1\n";
        k.setup = [](const Scratch& s) {
            ::chmod(s.work().c_str(), 0777);
            fs::create_directory(s.work() / "out");
            ::chmod((s.work() / "out").c_str(), 0777);
            LockedWith(s.work() / "locked", "x_fit.csv", kEarlier);
        };
        k.unprivileged = true;
        k.code_line = Simulation(30);
        k.err_line = "moldanix: locked/x_fit.csv: cannot be replaced safely: no temporary file can be created in its "
                     "folder locked (Permission denied); the existing file is left as it was (make the folder "
                     "writable or name another file)";
        k.kept = {{"locked/x_fit.csv", kEarlier}};
        k.present = {"out/r.out", "graph_post.sas"};
        c.push_back(k);
    }
    {
        // A write that fails is named with the system's reason.
        Case k;
        k.name = "ReportToAFullDevice";
        k.args = {"c.ctl"};
        k.control = "Input d.dat\nOutput /dev/full\nScale 1 36 1\n";
        k.code_line = Simulation(28);
        k.err_line = "moldanix: /dev/full: writing the file failed: No space left on device";
        c.push_back(k);
    }
    {
        Case k;
        k.name = "OptionalFilesBesideADeviceWithoutStem";
        k.args = {"--csv", "--html", "c.ctl"};
        k.control = "Input d.dat\nOutput /dev/null\nScale 1 36 1\n";
        k.code_line = Simulation(39);
        k.err_line = "moldanix: /dev/null: the report goes to a device, a pipe or a terminal, so the CSV, SVG and "
                     "other optional files have no folder or name beside it; name them with --stem PATH (for "
                     "example --stem results/run)";
        k.absent = {"null_conversions.csv", "null.html", "moldanix_conversions.csv", "graph_post.sas"};
        c.push_back(k);
    }
    {
        Case k;
        k.name = "BootstrapFilesBesideADeviceWithoutStem";
        k.args = {"--bootstrap", "3", "c.ctl"};
        k.control = "Input d.dat\nOutput /dev/null\nScale 1 36 1\n";
        k.code_line = Simulation(39);
        k.err_line = c.back().err_line;
        k.absent = {"graph_post.sas"};
        c.push_back(k);
    }
    {
        Case k;
        k.name = "OptionalFilesBesideADeviceWithStem";
        k.args = {"--csv", "--svg", "--stem", "res/run", "c.ctl"};
        k.control = "Input d.dat\nOutput /dev/null\nScale 1 36 1\n";
        k.setup = [](const Scratch& s) { fs::create_directory(s.work() / "res"); };
        k.exit_status = 0;
        k.present = {"res/run_conversions.csv", "res/run_fit.csv", "res/run_post.svg", "graph_post.sas"};
        k.absent = {"graph_post.svg", "moldanix_conversions.csv"};
        c.push_back(k);
    }
    {
        Case k;
        k.name = "ReportToAFullStandardOutput";
        k.args = {"c.ctl"};
        k.control = "Input d.dat\nScale 1 36 1\n";
        k.stdout_to = Stdout::kFull;
        k.err_line = "moldanix: the report could not be written to standard output: No space left on device";
        c.push_back(k);
    }
    {
        Case k;
        k.name = "ReportToAClosedStandardOutput";
        k.args = {"c.ctl"};
        k.control = "Input d.dat\nScale 1 36 1\n";
        k.stdout_to = Stdout::kClosed;
        k.err_line = "moldanix: the report could not be written to standard output: Bad file descriptor";
        // The console text went nowhere, in particular not into an output.
        k.present = {"graph_post.sas"};
        c.push_back(k);
    }
    {
        Case k;
        k.name = "StrictWithAControlFileWarning";
        k.args = {"--strict", "c.ctl"};
        k.control = "Input d.dat\nOutput r.out\n";  // no Scale line
        k.code_line = Simulation(40);
        k.err_line = "moldanix: --strict: 1 warning (above) counts as an error; no file was written";
        k.absent = {"r.out", "graph_post.sas", "graph_pre_x.sas"};
        c.push_back(k);
    }
    {
        // A missing template is found when the graph programs are about to
        // be built: with --strict, before any file is written.
        Case k;
        k.name = "StrictWithAMissingTemplate";
        k.args = {"--strict", "--csv", "c.ctl"};
        k.templates = false;
        k.code_line = Simulation(40);
        k.err_line = "moldanix: --strict: 3 warnings (above) count as errors; no file was written";
        k.absent = {"r.out", "graph_post.sas", "r_conversions.csv"};
        c.push_back(k);
    }
    {
        Case k;
        k.name = "StrictWithACommandLineWarning";
        k.args = {"--seed", "4", "--strict", "c.ctl"};
        k.code_line = Simulation(40);
        k.err_line = "moldanix: warning, an error under --strict: --seed has no effect without --bootstrap";
        k.absent = {"r.out", "graph_post.sas"};
        c.push_back(k);
    }
    {
        Case k;
        k.name = "StrictWithoutWarnings";
        k.args = {"--strict", "c.ctl"};
        k.exit_status = 0;
        k.present = {"r.out", "graph_post.sas"};
        c.push_back(k);
    }
    {
        Case k;
        k.name = "DoubleDashEndsTheOptions";
        k.args = {"--", "--c.ctl"};
        k.control_name = "--c.ctl";
        k.exit_status = 0;
        k.present = {"r.out"};
        c.push_back(k);
    }
    {
        Case k;
        k.name = "OutputFolderDoesNotExist";
        k.args = {"c.ctl"};
        k.control = "Input d.dat\nOutput no-such/r.out\nScale 1 36 1\n";
        k.code_line = Simulation(13);
        k.err_line = "moldanix: no-such/r.out: cannot create the file: No such file or directory (the folder "
                     "no-such does not exist; it is not created)";
        k.absent = {"no-such", "graph_post.sas"};
        c.push_back(k);
    }
    {
        Case k;
        k.name = "PromptAnsweredWithNothing";
        k.args = {};
        k.control_name = "other.ctl";
        k.code_line = " (code 1)(control)";
        k.err_line = "moldanix: no control file was named: the answer to the prompt was empty (name the control file "
                     "on the command line, such as moldanix run.ctl, or answer the prompt with its name)";
        k.absent = {"r.out"};
        c.push_back(k);
    }
    const struct {
        const char* name;
        const char* output;
        const char* what;
    } same[] = {
        {"ReportIsTheDataFile", "d.dat", "the data file d.dat"},
        {"ReportIsTheControlFile", "c.ctl", "the control file c.ctl"},
        {"ReportIsATemplate", "template_pre.sas", "the graph template template_pre.sas"},
    };
    for (const auto& x : same) {
        Case k;
        k.name = x.name;
        k.args = {"c.ctl"};
        k.control = std::string("Input d.dat\nOutput ") + x.output + "\nScale 1 36 1\n";
        k.code_line = Simulation(31);
        k.err_line = std::string("moldanix: ") + x.output + ": the output is the same file as " + x.what +
                     "; nothing was written (name another output file)";
        k.absent = {"graph_post.sas"};
        c.push_back(k);
    }
    {
        Case k;
        k.name = "ReportIsAGraphProgram";
        k.args = {"c.ctl"};
        k.control = "Input d.dat\nOutput graph_post.sas\nScale 1 36 1\n";
        k.code_line = Simulation(31);
        k.err_line = "moldanix: graph_post.sas: the output is the same file as another output of this run, "
                     "graph_post.sas; nothing was written (name another output file)";
        k.absent = {"graph_post.sas"};
        c.push_back(k);
    }
    return c;
}

// Every file under work/ with its bytes (links as links), folders marked.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(e.path(), root).string();
        if (e.is_symlink()) {
            files[name] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            files[name] = ReadFile(e.path());
        }
    }
    return files;
}

class OutputRefusal : public ::testing::TestWithParam<Case> {};

TEST_P(OutputRefusal, HasItsStatusAndLineAndChangesNoInput) {
    const Case& c = GetParam();
    if (c.unprivileged && ::geteuid() == 0 && !fs::exists(kSetpriv)) {
        GTEST_SKIP() << "setpriv is not available to run the case as a user without write permission";
    }
    Scratch s;
    if (c.templates) {
        for (const char* t : kTemplates) s.Write(t, ReadFile(SourceDir() / "templates" / t));
    }
    s.Write("d.dat", kData);
    s.Write(c.control_name, c.control);
    std::vector<std::string> inputs = {"d.dat", c.control_name};
    if (c.templates) inputs.insert(inputs.end(), std::begin(kTemplates), std::end(kTemplates));
    if (c.setup) c.setup(s);
    const std::map<std::string, std::string> before = Snapshot(s.work());

    const Spawned r = Spawn(s, c.args, c.input, c.stdout_to, c.unprivileged);
    // Root may remove anything; folders are given back their permissions
    // so that the scratch folder goes whatever the user.
    for (const auto& e : fs::recursive_directory_iterator(s.work())) {
        if (e.is_directory()) ::chmod(e.path().c_str(), 0755);
    }
    ::chmod(s.work().c_str(), 0755);

    EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
    EXPECT_EQ(r.exit_status, c.exit_status) << r.out << r.err;
    if (!c.code_line.empty()) {
        EXPECT_NE(r.out.find("\n" + c.code_line + "\n"), std::string::npos) << r.out;
    }
    if (c.err_line.empty()) {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(("\n" + r.err).find("\n" + c.err_line + "\n"), std::string::npos) << r.err;
    }
    const std::map<std::string, std::string> after = Snapshot(s.work());
    for (const std::string& in : inputs) {
        ASSERT_TRUE(after.count(in)) << in << " is gone";
        EXPECT_EQ(after.at(in), before.at(in)) << in << " changed";
    }
    for (const auto& [name, bytes] : c.kept) {
        ASSERT_TRUE(after.count(name)) << name << " is gone";
        EXPECT_EQ(after.at(name), bytes) << name;
    }
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(s.work() / name)) << name;
    for (const std::string& name : c.present) EXPECT_TRUE(fs::exists(s.work() / name)) << name;
    // No temporary file is left behind.
    for (const auto& [name, bytes] : after) {
        EXPECT_EQ(fs::path(name).filename().string().find(".tmp"), std::string::npos) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OutputRefusal, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& tested) { return tested.param.name; });

// A report on a file system with no space left: the write fails, the
// system's reason is given, and the earlier report is left as it was. Needs
// a small file system of its own (a tmpfs, which only root may mount).
TEST(OutputRefusalOnAFullFileSystem, TheReasonIsGivenAndTheEarlierReportKept) {
    Scratch s;
    const fs::path full = s.work() / "full";
    fs::create_directory(full);
    const std::string mount = "mount -t tmpfs -o size=64k tmpfs " + full.string() + " 2>/dev/null";
    if (::geteuid() != 0 || std::system(mount.c_str()) != 0) {
        GTEST_SKIP() << "no tmpfs could be mounted (needs root) to fill a file system";
    }
    WriteFile(full / "r.out", kEarlier);
    // Fill what is left.
    {
        std::FILE* f = std::fopen((full / "filler").c_str(), "w");
        ASSERT_NE(f, nullptr);
        const std::string block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        std::fclose(f);
    }
    s.Write("d.dat", kData);
    s.Write("c.ctl", "Input d.dat\nOutput full/r.out\nScale 1 36 1\n");
    const Spawned r = Spawn(s, {"c.ctl"}, "", Stdout::kFile, false);
    const std::string kept = ReadFile(full / "r.out");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(full)) left.push_back(e.path().filename().string());
    EXPECT_EQ(std::system(("umount " + full.string()).c_str()), 0);

    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("\n (code 28)(simulation)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("moldanix: full/r.out: writing the file failed: No space left on device; a file of that "
                         "name from an earlier run, if there was one, is left as it was\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(kept, kEarlier);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"filler", "r.out"}));  // no temporary file left
}

// The name an output is put in place under is changed, just before that, to
// lead to the data file: the output is refused with the same-file message,
// and the data file keeps its bytes. The change is made by the test hook at
// that very moment, for the report and for a graph program in turn.
std::string gSwapName;  // the output whose name is changed

void SwapForALinkToTheData(const std::string& name) {
    if (name != gSwapName) return;
    fs::remove(name);
    fs::create_symlink("d.dat", name);
}

TEST(OutputRefusalAtTheMomentOfWriting, ANameChangedToLeadToTheDataFileIsRefused) {
    for (const std::string output : {"r.out", "graph_pre_eq.sas"}) {
        SCOPED_TRACE(output);
        testing::TempDir dir;
        for (const char* t : kTemplates) dir.Write(t, ReadFile(SourceDir() / "templates" / t));
        dir.Write("d.dat", kData);
        dir.Write("c.ctl", "Input d.dat\nOutput r.out\nScale 1 36 1\n");
        dir.Write(output, kEarlier);
        gSwapName = output;
        SetBeforeReplaceHookForTesting(&SwapForALinkToTheData);
        testing::RunOutcome r;
        {
            testing::ScopedChdir cwd(dir.path());
            r = testing::CallProgramMain({"c.ctl"});
        }
        SetBeforeReplaceHookForTesting(nullptr);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.console.find("ERROR-->Output file " + output + " is the same file as d.dat.\n" +
                                 Simulation(31) + "\n"),
                  std::string::npos)
            << r.console;
        EXPECT_NE(r.errors.find("moldanix: " + output +
                                ": the output is the same file as the data file d.dat: its name was changed "
                                "during the run to lead there; it was not written and d.dat is as it was\n"),
                  std::string::npos)
            << r.errors;
        EXPECT_EQ(ReadFile(dir.path() / "d.dat"), kData);
        EXPECT_TRUE(fs::is_symlink(dir.path() / output));
        for (const auto& e : fs::directory_iterator(dir.path())) {
            EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
        }
    }
}

}  // namespace
}  // namespace moldanix::e2e
