// A bootstrap worker held back in one replication while the others run
// ahead until every slot of the window is taken: the statistics stay bit for
// bit those of one thread. And the progress line, from "0 of N" to "N of N".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bootstrap/Bootstrap.h"
#include "bootstrap/BootstrapFixture.h"
#include "bootstrap/SameStatistics.h"
#include "run/Analysis.h"
#include "support/TestSupport.h"

namespace moldanix {
namespace {

using testing::ExpectSameStatistics;
using testing::SmallWorkerRun;

// Holds the worker of replication `held` until another worker has begun the
// replication `held + window`, which needs the held one's slot: by then the
// others have filled every other slot of the window and wait (a pause lets
// the one that began it reach its wait). Gives up after 20 s.
struct HoldBack {
    std::size_t held = 0, window = 0;
    std::atomic<std::size_t> furthest{0};
    std::atomic<bool> reached{false};

    BootstrapHooks Hooks() {
        BootstrapHooks hooks;
        hooks.before_replication = [this](std::size_t r) {
            std::size_t seen = furthest.load();
            while (r > seen && !furthest.compare_exchange_weak(seen, r)) {
            }
            if (r != held) return;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (furthest.load() < held + window && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            reached = furthest.load() >= held + window;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        };
        return hooks;
    }
};

TEST(HeldBackWorker, StatisticsStayThoseOfOneThread) {
    const RunData run = SmallWorkerRun();
    AnalysisResults full;
    ComputeAnalysis(run, &full);
    struct Case {
        int threads, nrep;
        std::size_t held;
    };
    // More replications than the window holds, so that the others fill it.
    const Case cases[] = {{2, 170, 0}, {3, 250, 5}, {4, 300, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.threads << " threads, replication " << c.held << " held");
        const BootstrapPlan plan = PlanBootstrap(run, full, c.nrep, c.threads);
        ASSERT_EQ(plan.workers, static_cast<std::size_t>(c.threads));
        ASSERT_LT(c.held + plan.window, static_cast<std::size_t>(c.nrep));
        BootstrapResults one;
        RunBootstrap(run, full, c.nrep, 11, 1, nullptr, &one);
        HoldBack hold;
        hold.held = c.held;
        hold.window = plan.window;
        BootstrapResults many;
        RunBootstrap(run, full, c.nrep, 11, c.threads, nullptr, &many, nullptr, hold.Hooks());
        EXPECT_TRUE(hold.reached) << "the other workers did not run ahead to the end of the window";
        EXPECT_EQ(many.threads_used, c.threads);
        ExpectSameStatistics(many, one);
    }
}

// The progress line starts at 0 before any replication is done and ends at
// the replication count with a line feed, each count written over the last.
TEST(HeldBackWorker, ProgressRunsFromZeroToTheCount) {
    const RunData run = SmallWorkerRun();
    AnalysisResults full;
    ComputeAnalysis(run, &full);
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        testing::CaptureFile progress;
        BootstrapResults res;
        RunBootstrap(run, full, 25, 3, threads, progress.get(), &res);
        const std::string shown = progress.Contents();
        const std::string first = "\rbootstrap: 0 of 25 replications";
        const std::string last = "\rbootstrap: 25 of 25 replications\n";
        ASSERT_GE(shown.size(), first.size() + last.size());
        EXPECT_EQ(shown.substr(0, first.size()), first) << shown;
        EXPECT_EQ(shown.substr(shown.size() - last.size()), last) << shown;
        EXPECT_EQ(shown.find('\n'), shown.size() - 1) << shown;
    }
}

}  // namespace
}  // namespace moldanix
