// A long form through the whole program: the run at 5001 score points must
// stay within a memory bound that only O(N) working storage meets (the cubic
// Beta4 series of old needed about 100 MB here).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/Harness.h"

#if defined(__SANITIZE_ADDRESS__)
#define MOLDANIX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOLDANIX_UNDER_ASAN 1
#endif
#endif

namespace moldanix::e2e {
namespace {

extern "C" char** environ;

// The program's own peak resident memory. The rusage of a child counts the
// parent's memory too (it starts as the parent's copy, and this test binary
// is large), so the peak is read from the running program's VmHWM instead,
// which belongs to the image it executes.
struct Peak {
    int exit_status = -1;
    long hwm_kb = 0;
    int samples = 0;
};

long ReadHwmKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            long kb = 0;
            in >> kb;
            return kb;
        }
        std::getline(in, key);
    }
    return -1;
}

Peak RunMeasured(const Scratch& s, const std::string& control) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (s.io() / "out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (s.io() / "err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, s.work().c_str());
    std::string program = ProgramPath();
    std::string arg = control;
    char* argv[] = {program.data(), arg.data(), nullptr};
    pid_t pid = 0;
    Peak peak;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return peak;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    for (;;) {
        const long kb = ReadHwmKb(pid);
        if (kb > 0) {
            peak.hwm_kb = std::max(peak.hwm_kb, kb);
            ++peak.samples;
        }
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return peak;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (WIFEXITED(status)) peak.exit_status = WEXITSTATUS(status);
    return peak;
}

// Beta-binomial frequencies of `total` examinees on 0..n-1, with a smooth
// increasing scale column: the kind of data a long form gives.
std::string LongFormData(int n) {
    const int items = n - 1;
    auto freq = [&](int x, double a, double b, double total) {
        const double lp = std::lgamma(items + 1.0) - std::lgamma(x + 1.0) - std::lgamma(items - x + 1.0) +
                          std::lgamma(x + a) + std::lgamma(items - x + b) - std::lgamma(items + a + b) -
                          (std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b));
        return std::round(total * std::exp(lp));
    };
    std::string data;
    char line[96];
    for (int x = 0; x <= items; ++x) {
        const double t = static_cast<double>(x) / items;
        const double scale = 1.0 + 35.0 * (0.55 * (3 * t * t - 2 * t * t * t) + 0.45 * t);
        std::snprintf(line, sizeof line, "%.0f %.0f %.4f\n", freq(x, 4.0, 5.0, 100.0 * n),
                      freq(x, 4.5, 4.2, 97.0 * n), scale);
        data += line;
    }
    return data;
}

TEST(LargeCase, FiveThousandPointsRunInLittleMemory) {
    Scratch s;
    s.Write("long.dat", LongFormData(5001));
    // The bundled example's options.
    s.Write("long.ctl",
            "Input         long.dat\n"
            "Output        long.out\n"
            "Columns       1 2 3\n"
            "Limit         0.005\n"
            "Postsmoothing 0.05 0.10 0.25 0.50 0.75 1.00\n"
            "New           2 3 4 5 6 6\n"
            "Old           2 3 4 5 6 4\n"
            "Scale         1 36 1\n");
    const Peak r = RunMeasured(s, "long.ctl");
    const std::string err = ReadFile(s.io() / "err.txt");
    ASSERT_EQ(r.exit_status, 0) << err;
    EXPECT_FALSE(HasSanitizerReport(err)) << err;
    const std::string report = ReadFile(s.work() / "long.out");
    // The last of the 5001 Form X scores has its row in the conversion tables.
    EXPECT_NE(report.find("\n      5000    "), std::string::npos);
    EXPECT_NE(report.find("Beta4"), std::string::npos);
#ifndef MOLDANIX_UNDER_ASAN
    // Shadow memory makes the figure meaningless under AddressSanitizer.
    ASSERT_GT(r.samples, 0);
    EXPECT_LT(r.hwm_kb, 30 * 1024) << "peak resident memory in KB";
#endif
}

}  // namespace
}  // namespace moldanix::e2e
