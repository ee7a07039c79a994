// Outputs never destroy inputs and never leave a half-written file: an output
// that is the same file as an input or as another output is refused before
// anything is written, and a run killed at any moment leaves each file either
// as it was or complete.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Harness.h"

extern char** environ;

namespace moldanix::e2e {
namespace {

namespace fs = std::filesystem;

const char* const kTemplates[] = {"template_pre.sas", "template_pre_eq.sas", "template_post.sas"};

// Every file under work/ (links as links) with its bytes.
std::map<std::string, std::string> Snapshot(const Scratch& s) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(s.work())) {
        const std::string name = fs::relative(e.path(), s.work()).string();
        if (e.is_symlink()) {
            files[name] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            files[name] = ReadFile(e.path());
        } else {
            files[name] = "<folder>";
        }
    }
    return files;
}

struct Clash {
    std::string name;
    std::vector<std::string> args;        // before the control file
    std::string data_name = "d.dat";
    std::string output;                   // the Output line's name
    std::map<std::string, std::string> links;  // link name -> target, made before the run
    std::string message_output, message_other;
};

void PrintTo(const Clash& c, std::ostream* os) { *os << c.name; }

std::vector<Clash> Clashes() {
    return {
        {"ReportIsTheDataFile", {}, "d.dat", "d.dat", {}, "d.dat", "d.dat"},
        {"ReportIsTheDataFileByAnotherPath", {}, "d.dat", "sub/../d.dat", {}, "sub/../d.dat", "d.dat"},
        {"ReportIsTheControlFile", {}, "d.dat", "c.ctl", {}, "c.ctl", "c.ctl"},
        {"ReportIsATemplate", {}, "d.dat", "template_post.sas", {}, "template_post.sas", "template_post.sas"},
        {"ReportIsAGraphProgram", {}, "d.dat", "graph_pre_x.sas", {}, "graph_pre_x.sas", "graph_pre_x.sas"},
        // The SVG plots are named after the report: "r.out" gives r_post.svg.
        {"SvgPlotIsTheDataFile", {"--svg"}, "r_post.svg", "r.out", {}, "r_post.svg", "r_post.svg"},
        // The CSV stem of "x.out" is "x": its fit table is the data file.
        {"CsvTableIsTheDataFile", {"--csv"}, "x_fit.csv", "x.out", {}, "x_fit.csv", "x_fit.csv"},
        {"BootstrapFileIsTheDataFile", {"--bootstrap", "5"}, "r_bootstrap.txt", "r.out", {}, "r_bootstrap.txt",
         "r_bootstrap.txt"},
        // A link to a file that does not exist yet: the same resolved path.
        {"ReportLinksToAGraphProgramNotYetWritten", {}, "d.dat", "link.out", {{"link.out", "graph_post.sas"}},
         "graph_post.sas", "link.out"},
        // A link to an existing file: the same device and inode.
        {"ReportLinksToTheDataFile", {}, "d.dat", "alias.out", {{"alias.out", "d.dat"}}, "alias.out", "d.dat"},
    };
}

class SameFileRun : public ::testing::TestWithParam<Clash> {};

TEST_P(SameFileRun, IsRefusedWithCode31AndTouchesNothing) {
    const Clash& c = GetParam();
    Scratch s;
    for (const char* t : kTemplates) s.Write(t, ReadFile(SourceDir() / "templates" / t));
    s.Write(c.data_name, kData);
    s.Write("c.ctl", "Input " + c.data_name + "\nOutput " + c.output + "\nPost 0.25\nNew 2\nOld 2\n");
    fs::create_directory(s.work() / "sub");
    for (const auto& [link, target] : c.links) fs::create_symlink(target, s.work() / link);
    const std::map<std::string, std::string> before = Snapshot(s);

    std::vector<std::string> args = c.args;
    args.push_back("c.ctl");
    const RunResult r = RunProgram(s, args);
    EXPECT_FALSE(r.timed_out);
    EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "\n\nThe control file you entered is: c.ctl\n"
                     "\n \a ERROR-->Output file " +
                         c.message_output + " is the same file as " + c.message_other +
                         ".\n (code 31)(simulation)\n");
    // Every input byte for byte as it was, and no file created.
    EXPECT_EQ(Snapshot(s), before);
}

INSTANTIATE_TEST_SUITE_P(EveryClash, SameFileRun, ::testing::ValuesIn(Clashes()),
                         [](const ::testing::TestParamInfo<Clash>& tested) { return tested.param.name; });

// The inode and size of a file (0, 0 when it does not exist): any write, or
// a new file put in its place, changes one of them.
std::pair<ino_t, off_t> Identity(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return {0, 0};
    return {st.st_ino, st.st_size};
}

// Starts the program in s.work() and kills it with SIGKILL as soon as one of
// `watched` changes (when `at_first_change`) or after `delay` seconds.
// Returns the signal that ended it, 0 when it had ended on its own.
int RunAndKill(const Scratch& s, const std::vector<std::string>& args, const std::vector<std::string>& watched,
               bool at_first_change, double delay) {
    std::vector<std::pair<ino_t, off_t>> before;
    for (const std::string& w : watched) before.push_back(Identity(s.work() / w));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (s.io() / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (s.io() / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, s.work().c_str());
    std::vector<std::string> store = {ProgramPath()};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, store[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(delay);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        bool changed = false;
        for (std::size_t k = 0; at_first_change && k < watched.size(); ++k) {
            changed = changed || Identity(s.work() / watched[k]) != before[k];
        }
        if (changed) break;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// A run killed at any moment leaves every file either as the earlier run
// left it or complete, and at most the one temporary file that was being put
// in place, which the next run removes. The run is long through
// its S values, degree pairs and a bootstrap that is never allowed to end;
// the kills fall the moment the first output changes, and at several fixed
// moments before and after.
TEST(KilledRun, LeavesEveryFileOldOrCompleteAndNoStrayFile) {
    std::string s_values, up, down;
    for (int k = 1; k <= 15; ++k) {
        s_values += " " + std::to_string(0.05 * k);
        up += " " + std::to_string(k);
        down += " " + std::to_string(16 - k);
    }
    const std::string control = "Input d.dat\nOutput r.out\nPost" + s_values + "\nNew" + up + "\nOld" + down + "\n";
    std::string data;
    for (int i = 0; i <= 30; ++i) {
        const int fx = 1 + (i * (30 - i)) / 4, fy = 2 + (i * (31 - i)) / 5;
        data += std::to_string(fx) + " " + std::to_string(fy) + " " + std::to_string(1 + i) + "\n";
    }
    const std::vector<std::string> outputs = {"r.out", "graph_pre_x.sas", "graph_pre_y.sas", "graph_pre_eq.sas",
                                              "graph_post.sas"};
    auto prepare = [&](const Scratch& s) {
        for (const char* t : kTemplates) s.Write(t, ReadFile(SourceDir() / "templates" / t));
        s.Write("d.dat", data);
        s.Write("c.ctl", control);
    };

    // The complete outputs, from a run that is not disturbed.
    Scratch ref;
    prepare(ref);
    const RunResult done = RunProgram(ref, {"c.ctl"});
    ASSERT_EQ(done.exit_status, 0) << done.out;
    std::map<std::string, std::string> complete;
    for (const std::string& name : outputs) complete[name] = ReadFile(ref.work() / name);

    int old_seen = 0, new_seen = 0;
    const struct {
        bool at_first_change;
        double delay;
    } kills[] = {{true, 20.0}, {true, 20.0}, {false, 0.002}, {false, 0.01}, {false, 0.05}, {false, 0.25}};
    for (const auto& k : kills) {
        SCOPED_TRACE(k.at_first_change ? std::string("killed at the first change")
                                       : "killed after " + std::to_string(k.delay) + " s");
        Scratch s;
        prepare(s);
        for (const std::string& name : outputs) s.Write(name, "left by an earlier run: " + name + "\n");
        const std::map<std::string, std::string> before = Snapshot(s);

        const int signal = RunAndKill(s, {"--bootstrap", "100000", "--threads", "1", "c.ctl"}, outputs,
                                      k.at_first_change, k.delay);
        ASSERT_EQ(signal, SIGKILL) << "the run ended before it was killed";

        const std::map<std::string, std::string> after = Snapshot(s);
        std::set<std::string> names_before, names_after;
        for (const auto& f : before) names_before.insert(f.first);
        for (const auto& f : after) names_after.insert(f.first);
        // A kill in the few system calls that put an output in place can
        // leave that one temporary file beside the output: the complete new
        // output (named, not yet swapped in) or the earlier file (swapped
        // out, not yet removed). The next run removes it. Nothing else may
        // appear or go.
        std::vector<std::string> leftovers;
        for (const std::string& name : names_after) {
            if (names_before.count(name)) continue;
            leftovers.push_back(name);
            bool temporary = false;
            for (const std::string& out : outputs) {
                const std::string prefix = "." + out + ".tmp";
                temporary = temporary || (name.size() == prefix.size() + 8 && name.rfind(prefix, 0) == 0 &&
                                          (complete[out] == after.at(name) || before.at(out) == after.at(name)));
            }
            EXPECT_TRUE(temporary) << name << " was left behind";
        }
        EXPECT_LE(leftovers.size(), 1u);
        for (const std::string& name : names_before) EXPECT_TRUE(names_after.count(name)) << name << " was lost";
        if (!leftovers.empty()) {
            const RunResult again = RunProgram(s, {"c.ctl"});
            ASSERT_EQ(again.exit_status, 0) << again.out;
            std::set<std::string> names_again;
            for (const auto& f : Snapshot(s)) names_again.insert(f.first);
            EXPECT_EQ(names_again, names_before) << "the next run did not remove the temporary file";
        }
        for (const std::string& name : outputs) {
            const std::string& now = after.count(name) ? after.at(name) : std::string("<missing>");
            const bool old = now == before.at(name);
            EXPECT_TRUE(old || now == complete[name]) << name << " is neither the earlier file nor complete";
            if (name == "r.out") (old ? old_seen : new_seen)++;
        }
        for (const auto& [name, text] : before) {
            if (std::find(outputs.begin(), outputs.end(), name) == outputs.end()) {
                EXPECT_EQ(after.at(name), text) << name;
            }
        }
    }
    // Which moments the kills met depends on the machine's speed; both kinds
    // pass, and together they show the report is replaced whole.
    RecordProperty("kills_before_report", old_seen);
    RecordProperty("kills_after_report", new_seen);
}

}  // namespace
}  // namespace moldanix::e2e
