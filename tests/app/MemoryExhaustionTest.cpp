// Memory that runs out at any point of a run (the command line, the control
// and data files, the methods, the writers, the bootstrap's threads) ends the
// program with code 5 and its line on standard error, never another code, an
// internal error or a stray temporary file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "support/OutputFixtures.h"

namespace {

// Allocations counted while armed; from the given one on, every allocation
// fails (memory that has run out stays out), or only that one (memory that
// comes back). Negative: never fail.
std::atomic<bool> gArmed{false};
std::atomic<long> gCount{0};
std::atomic<long> gFailFrom{-1};
std::atomic<bool> gOnlyOne{false};
std::atomic<bool> gFailed{false};  // an allocation failed while armed

}  // namespace

// The replacement pair below allocates with malloc and frees with free;
// GCC, seeing free on memory from operator new after inlining, would warn.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (gArmed.load(std::memory_order_relaxed)) {
        const long n = gCount.fetch_add(1, std::memory_order_relaxed);
        const long from = gFailFrom.load(std::memory_order_relaxed);
        if (from >= 0 && (gOnlyOne.load(std::memory_order_relaxed) ? n == from : n >= from)) {
            gFailed = true;
            throw std::bad_alloc();
        }
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace moldanix {
namespace {

using outputs_test::kShortX;
using outputs_test::RunDir;

testing::RunOutcome RunFailingFrom(const RunDir& dir, const std::vector<std::string>& args, long from,
                                   bool only_one = false) {
    gOnlyOne = only_one;
    testing::ScopedChdir cwd(dir.path());
    testing::CaptureFile in(""), out, err;
    gCount = 0;
    gFailed = false;
    gFailFrom = from;
    gArmed = true;
    const int status = ProgramMain(args, in.get(), out.get(), err.get());
    gArmed = false;
    gFailFrom = -1;
    testing::RunOutcome r;
    r.status = status;
    r.console = out.Contents();
    r.errors = err.Contents();
    return r;
}

// Beyond the first allocations, every kStep-th one (all of them were tried
// while this test was written).
constexpr long kStep = 11;

TEST(MemoryExhaustion, AtAnyPointOfARunIsCode5) {
    RunDir dir(kShortX);
    const std::vector<std::string> args = {"--csv", "--svg", "--select", "--html", "--kernel", "gaussian",
                                           "--bootstrap", "4", "--threads", "2", "run.ctl"};
    // The second run replaces the first one's outputs, as every later run does.
    for (int run = 0; run < 2; ++run) {
        const testing::RunOutcome full = RunFailingFrom(dir, args, -1);
        ASSERT_EQ(full.status, 0) << full.console << full.errors;
    }
    const long total = gCount.load();
    ASSERT_GT(total, 100);

    // Every one of the first allocations (the command line, the control
    // file), then every kStep-th over the whole run.
    std::vector<long> points;
    for (long k = 0; k < total; k += k < 400 ? 1 : kStep) points.push_back(k);
    const std::string report = dir.Read("out/rep.txt");
    const std::string tail = "\n \a ERROR-->Allocating memory failed\n (code 5)(simulation)\n";
    for (const bool only_one : {false, true}) {
        for (const long k : points) {
            SCOPED_TRACE((only_one ? "allocation number " : "allocations from number ") + std::to_string(k) +
                         " of " + std::to_string(total) + " fail");
            const testing::RunOutcome r = RunFailingFrom(dir, args, k, only_one);
            if (!gFailed || r.status == 0) {
                // No allocation failed (the run needed fewer this time), or
                // the one that failed only kept a bootstrap thread from
                // starting: the run is complete and its report unchanged.
                EXPECT_EQ(r.status, 0) << r.console << r.errors;
                if (gFailed) {
                    EXPECT_NE(r.errors.find("bootstrap threads could be started (not enough memory)"),
                              std::string::npos)
                        << r.errors;
                }
                EXPECT_EQ(dir.Read("out/rep.txt"), report);
                continue;
            }
            ASSERT_EQ(r.status, 1) << r.console << r.errors;
            ASSERT_GE(r.console.size(), tail.size()) << r.console;
            EXPECT_EQ(r.console.substr(r.console.size() - tail.size()), tail) << r.console;
            EXPECT_NE(r.errors.find("moldanix: not enough memory: the run was stopped (code 5)\n"),
                      std::string::npos)
                << r.errors;
            EXPECT_EQ(r.errors.find("internal error"), std::string::npos) << r.errors;
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
                ASSERT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
            }
        }
    }
}

}  // namespace
}  // namespace moldanix
