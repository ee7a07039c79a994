// A report on standard output whose bytes cannot be delivered: the stream
// holds the whole report in its buffer, so nothing fails until the report's
// final flush, and that failure must fail the run (code 28, exit status 1)
// rather than end with the closing line of a complete run.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>

#include "app/DoSimulation.h"
#include "app/ProgramEntry.h"
#include "support/RunFixtures.h"

namespace moldanix {
namespace {

using analysis_test::CaptureFile;
using analysis_test::ScopedChdir;
using analysis_test::TempDir;

// Both forms alike over six score points.
const char kData[] = "5 5 10\n10 10 12\n20 20 14\n20 20 16\n10 10 18\n5 5 20\n";

// A console stream with a buffer larger than any report here: every write
// the stream passes on is kept, except that a write holding the report's
// first title fails, as a closed pipe or a full disk would.
class Console {
public:
    Console() {
        cookie_io_functions_t io{};
        io.write = &Console::Write;
        stream_ = fopencookie(this, "w", io);
        if (stream_ != nullptr) std::setvbuf(stream_, buffer_, _IOFBF, sizeof buffer_);
    }
    ~Console() {
        if (stream_ != nullptr) std::fclose(stream_);
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    std::FILE* get() const { return stream_; }
    const std::string& delivered() const { return delivered_; }
    int refused() const { return refused_; }

private:
    static ssize_t Write(void* cookie, const char* bytes, size_t size) {
        auto* self = static_cast<Console*>(cookie);
        const std::string chunk(bytes, size);
        if (chunk.find("Raw-to-Raw Score Conversion") != std::string::npos) {
            ++self->refused_;
            return -1;
        }
        self->delivered_ += chunk;
        return static_cast<ssize_t>(size);
    }

    std::FILE* stream_ = nullptr;
    char buffer_[1 << 20];
    std::string delivered_;
    int refused_ = 0;
};

SimOptions Options() {
    SimOptions o;
    o.smoothpara = {0.25};
    o.newpara = o.oldpara = {2};
    o.scaleprop = {10, 20, 1};
    o.scalegiven = true;
    return o;
}

TEST(ReportOnStandardOutput, AFinalFlushThatFailsIsCode28) {
    TempDir dir;
    ScopedChdir cd(dir.path());
    dir.Write("data.txt", kData);
    auto console = std::make_unique<Console>();
    ASSERT_NE(console->get(), nullptr);
    EXPECT_EQ(DoSimulation(Options(), "data.txt", "", console->get()).code(), 28);
    EXPECT_GE(console->refused(), 1);
    EXPECT_EQ(console->delivered().find("Raw-to-Raw"), std::string::npos);
}

TEST(ReportOnStandardOutput, AFinalFlushThatFailsFailsTheProgram) {
    TempDir dir;
    ScopedChdir cd(dir.path());
    dir.Write("data.txt", kData);
    dir.Write("run.ctl", "Input data.txt\nPost 0.25\nNew 2\nOld 2\nScale 10 20 1\n");
    auto console = std::make_unique<Console>();
    ASSERT_NE(console->get(), nullptr);
    CaptureFile in, err;
    EXPECT_EQ(ProgramMain({"run.ctl"}, in.get(), console->get(), err.get()), 1);
    EXPECT_GE(console->refused(), 1);
    // The control file's echo went out before the run; the closing line of
    // a complete run never does.
    EXPECT_NE(console->delivered().find("The control file you entered is: run.ctl"), std::string::npos);
    EXPECT_EQ(console->delivered().find("Please close this window"), std::string::npos) << console->delivered();
}

}  // namespace
}  // namespace moldanix
