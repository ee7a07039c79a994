// The program entry: options, control-file name resolution, stage messages, exit status.
#include "app/ProgramEntry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace moldanix {
namespace {

using testing::CaptureFile;
using testing::ScopedChdir;
using testing::TempDir;

const std::string kVersion = "MOLDANIX 3.22 (September 20, 2005)\n";
const std::string kPrompt = "\nPlease enter control file name here: ";

std::string Echo(const std::string& name) {
    return "\n\nThe control file you entered is: " + name + "\n";
}

// A read-only stream over a string, standing in for the console input.
class InputStream {
public:
    explicit InputStream(std::string text) : text_(std::move(text)) {
        f_ = fmemopen(text_.data(), text_.size(), "r");
    }
    ~InputStream() {
        if (f_) std::fclose(f_);
    }
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    std::FILE* get() const { return f_; }

private:
    std::string text_;
    std::FILE* f_ = nullptr;
};

struct RunOutcome {
    int status = -1;
    std::string console;
    std::string errors;  // standard error: the diagnostics
};

// Each test runs in a fresh working directory.
class ProgramMainTest : public ::testing::Test {
protected:
    ProgramMainTest() : cwd_(dir_.path()) {}

    RunOutcome Run(const std::vector<std::string>& args, const std::string& input = "") {
        InputStream in(input);
        CaptureFile out;
        CaptureFile err;
        RunOutcome r;
        r.status = ProgramMain(args, in.get(), out.get(), err.get());
        r.console = out.Contents();
        r.errors = err.Contents();
        return r;
    }

    void Write(const std::string& name, const std::string& text) { dir_.Write(name, text); }

    TempDir dir_;
    ScopedChdir cwd_;
};

TEST_F(ProgramMainTest, HelpAndVersionPrintTheVersionLineAndSucceed) {
    Write("temp.ctl", "P 2\n");  // must not be read
    const RunOutcome version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.console, kVersion);

    const RunOutcome later_args = Run({"--version", "x.ctl"});
    EXPECT_EQ(later_args.status, 0);
    EXPECT_EQ(later_args.console, kVersion);

    const RunOutcome help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.console.rfind(kVersion, 0), 0u) << help.console;
    EXPECT_NE(help.console.find("Usage: moldanix"), std::string::npos) << help.console;
    EXPECT_EQ(help.console.find("control file you entered"), std::string::npos);
}

TEST_F(ProgramMainTest, ArgumentIsUsedEvenWhenTempCtlExists) {
    Write("temp.ctl", "P 2\n");
    const RunOutcome r = Run({"other.ctl", "ignored"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, Echo("other.ctl") +
                             "\n \a\a ERROR-->Openning other.ctl failed\n (code 1)(control)\n");
}

TEST_F(ProgramMainTest, TempCtlIsReadWithoutAPrompt) {
    Write("temp.ctl", "P 1.01\n");
    const RunOutcome r = Run({}, "never.ctl\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, Echo("temp.ctl") + "Invalid parameter for smoothing.\n");
}

TEST_F(ProgramMainTest, PromptTakesTheFirstWord) {
    Write("my.ctl", "P 2\n");
    const RunOutcome r = Run({}, " \t\n my.ctl second.ctl\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, kPrompt + Echo("my.ctl") + "Invalid parameter for smoothing.\n");
}

TEST_F(ProgramMainTest, PromptInputEndingBeforeAWordGivesAnEmptyName) {
    for (const std::string input : {"", " \n\t "}) {
        const RunOutcome r = Run({}, input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.console,
                  kPrompt + Echo("") + "\n \a\a ERROR-->Openning  failed\n (code 1)(control)\n");
    }
}

TEST_F(ProgramMainTest, ControlFileNamesOfAnyLengthAreUsedWhole) {
    // A relative path of about 600 characters through nested directories.
    std::filesystem::path rel;
    for (int i = 0; i < 6; ++i) rel /= std::string(95, static_cast<char>('a' + i));
    std::filesystem::create_directories(dir_.path() / rel);
    const std::string name = (rel / "run.ctl").string();
    ASSERT_GT(name.size(), 299u);
    Write(name, "P 1.5\n");
    const std::string expected = Echo(name) + "Invalid parameter for smoothing.\n";

    const RunOutcome from_arg = Run({name});
    EXPECT_EQ(from_arg.status, 1);
    EXPECT_EQ(from_arg.console, expected);

    const RunOutcome from_prompt = Run({}, name + "\n");
    EXPECT_EQ(from_prompt.status, 1);
    EXPECT_EQ(from_prompt.console, kPrompt + expected);
}

TEST_F(ProgramMainTest, ControlErrorStopsBeforeTheSmoothingCheck) {
    Write("c.ctl", "P 5\nL\n");
    const RunOutcome r = Run({"c.ctl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, Echo("c.ctl") +
                             "\n \a\a ERROR-->Postsmoothing Limit parameter missing!"
                             "\n (code 2)(control)\n");
}

struct SmoothingCase {
    const char* control;
    bool passes;
};

TEST_F(ProgramMainTest, OnlyAFirstPostsmoothingParameterAbove1Fails) {
    // A control file that names no data file: past the smoothing check the
    // analysis run cannot open the data file (its code 11).
    const std::vector<SmoothingCase> cases = {
        {"", true},
        {"P 1.0\n", true},
        {"P 0.5 3.0\n", true},
        {"P 1.01\n", false},
        {"P 1.01 0.5\n", false},
    };
    for (const auto& c : cases) {
        Write("s.ctl", c.control);
        const RunOutcome r = Run({"s.ctl"});
        EXPECT_EQ(r.status, 1) << c.control;
        const std::string tail =
            c.passes ? "\n \a ERROR-->Cannot open data file.\n (code 11)(simulation)\n"
                     : "Invalid parameter for smoothing.\n";
        EXPECT_EQ(r.console, Echo("s.ctl") + tail) << c.control;
    }
}

TEST_F(ProgramMainTest, CompletedRunEndsWithTheClosingMessage) {
    // Eleven score points on each form, a report file and the default options.
    std::string data;
    const int freq_x[] = {1, 3, 8, 15, 22, 25, 22, 15, 8, 3, 1};
    const int freq_y[] = {2, 4, 9, 14, 20, 24, 21, 16, 9, 4, 2};
    for (int i = 0; i < 11; ++i) {
        data += std::to_string(freq_x[i]) + " " + std::to_string(freq_y[i]) + " " +
                std::to_string(3 * i + 1) + "\n";
    }
    Write("data.txt", data);
    Write("run.ctl", "Input data.txt\nOutput report.txt\nScale 1 31 1\n");
    const RunOutcome r = Run({"run.ctl"});
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.rfind(Echo("run.ctl"), 0), 0u) << r.console;
    const std::string closing =
        "\nPlease close this window and see output file (report.txt) for results.";
    ASSERT_GE(r.console.size(), closing.size());
    EXPECT_EQ(r.console.substr(r.console.size() - closing.size()), closing);

    std::ifstream report(dir_.path() / "report.txt");
    std::stringstream text;
    text << report.rdbuf();
    EXPECT_EQ(text.str().rfind(kVersion, 0), 0u);
}

}  // namespace
}  // namespace moldanix
