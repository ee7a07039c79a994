// The bootstrap's workers: threads that cannot be started, replications that
// fail, and the memory bounds whatever the thread count.
#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bootstrap/Bootstrap.h"
#include "bootstrap/BootstrapFixture.h"
#include "bootstrap/SameStatistics.h"
#include "export/BootstrapFiles.h"
#include "report/OutputFile.h"
#include "report/ReportWriter.h"
#include "run/Analysis.h"
#include "support/OutputFixtures.h"
#include "support/TestSupport.h"
#include "text/Diagnostics.h"

namespace moldanix {
namespace {

using testing::ExpectSameStatistics;
using testing::SmallWorkerRun;

// A thread starter that fails on its `fail_on`-th call (1-based; 0: never)
// with `error`, and starts a real thread otherwise.
struct FailingStarter {
    int fail_on = 0;
    enum class Error { kSystem, kMemory } error = Error::kSystem;
    int calls = 0;

    BootstrapHooks Hooks() {
        BootstrapHooks hooks;
        hooks.start_thread = [this](std::function<void()> body) {
            if (++calls == fail_on) {
                if (error == Error::kMemory) throw std::bad_alloc();
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread(std::move(body));
        };
        return hooks;
    }
};

TEST(BootstrapThreads, ThreadsThatCannotBeStartedLeaveTheOthersToFinishTheSameResults) {
    constexpr int kReplications = 30;
    const RunData run = SmallWorkerRun();
    AnalysisResults full;
    ComputeAnalysis(run, &full);
    BootstrapResults reference;
    RunBootstrap(run, full, kReplications, 42, 1, nullptr, &reference);

    struct Case {
        int threads, fail_on;
        FailingStarter::Error error;
        int used, calls;
        std::string warning;
    };
    const std::string eagain = std::make_error_code(std::errc::resource_unavailable_try_again).message();
    const Case cases[] = {
        // Nothing fails: every worker but the calling thread comes from the starter.
        {8, 0, FailingStarter::Error::kSystem, 8, 7, ""},
        // More threads than replications: one worker per replication.
        {1024, 0, FailingStarter::Error::kSystem, kReplications, kReplications - 1, ""},
        {8, 4, FailingStarter::Error::kSystem, 4, 4,
         "only 4 of 8 bootstrap threads could be started (" + eagain +
             "); the bootstrap goes on with 4 threads"},
        // Down to the calling thread alone.
        {8, 1, FailingStarter::Error::kSystem, 1, 1,
         "only 1 of 8 bootstrap threads could be started (" + eagain +
             "); the bootstrap goes on with 1 thread"},
        {5, 2, FailingStarter::Error::kMemory, 2, 2,
         "only 2 of 5 bootstrap threads could be started (not enough memory); the bootstrap goes "
         "on with 2 threads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.threads << " threads, failing on call " << c.fail_on);
        FailingStarter starter{c.fail_on, c.error};
        Diagnostics diag;
        BootstrapResults res;
        RunBootstrap(run, full, kReplications, 42, c.threads, nullptr, &res, &diag, starter.Hooks());
        EXPECT_EQ(starter.calls, c.calls);
        EXPECT_EQ(res.threads, c.threads);
        EXPECT_EQ(res.threads_used, c.used);
        EXPECT_EQ(res.warning, c.warning);
        if (c.warning.empty()) {
            EXPECT_TRUE(diag.empty());
        } else {
            ASSERT_EQ(diag.items().size(), 1u);
            EXPECT_EQ(diag.items()[0].Format(), "moldanix: warning: " + c.warning);
        }
        ExpectSameStatistics(res, reference);
        // The text file names the threads that ran, not those asked for.
        StringSink sink;
        ReportWriter writer(&sink);
        WriteBootstrapText(run, res, writer);
        ASSERT_TRUE(writer.close());
        const std::vector<std::string> lines = outputs_test::Lines(sink.text);
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[3], "Threads: " + std::to_string(c.used));
    }
}

TEST(BootstrapThreads, FailedReplicationIsRethrownAfterEveryWorkerStopped) {
    const RunData run = SmallWorkerRun();
    AnalysisResults full;
    ComputeAnalysis(run, &full);

    struct Case {
        int threads;
        std::set<std::size_t> failing;  // replications that throw
        bool bad_alloc;                 // std::bad_alloc, else std::runtime_error naming the replication
    };
    const Case cases[] = {
        {1, {0}, true},
        {4, {13}, true},
        {1, {7, 3}, false},
        // Two failures: the lower replication's exception is the one rethrown,
        // whichever worker met its failure first.
        {6, {20, 5}, false},
        {6, {39}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.threads << " threads, failing at " << *c.failing.begin());
        BootstrapHooks hooks;
        hooks.before_replication = [&c](std::size_t r) {
            if (c.failing.count(r) == 0) return;
            if (c.bad_alloc) throw std::bad_alloc();
            throw std::runtime_error("replication " + std::to_string(r));
        };
        testing::CaptureFile progress;
        BootstrapResults res;
        try {
            RunBootstrap(run, full, 40, 1, c.threads, progress.get(), &res, nullptr, hooks);
            ADD_FAILURE() << "no exception";
        } catch (const std::bad_alloc&) {
            EXPECT_TRUE(c.bad_alloc);
        } catch (const std::runtime_error& e) {
            EXPECT_FALSE(c.bad_alloc);
            EXPECT_EQ(e.what(), "replication " + std::to_string(*c.failing.begin()));
        }
        EXPECT_TRUE(res.columns.empty());
        // The progress line was ended, not left for the error message to follow.
        const std::string shown = progress.Contents();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back(), '\n');
        EXPECT_EQ(shown.find("40 of 40"), std::string::npos) << shown;
    }
}

// A run of the largest size the data reader accepts (32767 score points)
// with every column the options allow, given as data and results of the
// right shape (no analysis is run).
void LargestRun(RunData* run, AnalysisResults* full) {
    const std::size_t m = 32767;
    run->mtot = static_cast<long>(m);
    run->ncat1 = run->ncat2 = static_cast<int>(m);
    run->smooth_para.assign(kMaxSmoothParams, 0.5);
    run->degreenum = kMaxDegree;
    run->newpara.assign(kMaxDegrees, 3);
    run->oldpara.assign(kMaxDegrees, 3);
    for (std::vector<double>* v : {&run->freq_pop1, &run->freq_pop2, &run->sprop1, &run->sprop2,
                                   &run->oldscale, &run->scores}) {
        v->assign(m, 0.0);
    }
    const std::vector<double> row(m, 0.0);
    auto rows = [&](std::size_t n) { return std::vector<std::vector<double>>(n, row); };
    for (ColumnSet* set : {&full->post, &full->pre, &full->pairs}) {
        const std::size_t n = set == &full->post    ? kMaxSmoothParams + 2
                              : set == &full->pre   ? kMaxDegree + 2
                                                    : kMaxDegrees + 1;
        set->raw = set->scale = set->rscale = rows(n);
    }
    full->seX = row;
    full->presmooth_x = full->presmooth_y = rows(kMaxDegree + 1);
    for (FormFits* fits : {&full->fitsX, &full->fitsY}) {
        fits->beta_density = row;
        fits->loglin = rows(kMaxDegree);
    }
}

TEST(BootstrapThreads, MemoryStaysBoundedWhateverTheThreadCount) {
    RunData big;
    AnalysisResults bigFull;
    LargestRun(&big, &bigFull);
    const std::size_t columns = 1 + kMaxSmoothParams + 1 + kMaxDegree + 1 + kMaxDegrees;
    // What the results of one replication hold at least: every row above.
    const std::size_t rows = 3 * (columns + 2) + 1 + 2 * (kMaxDegree + 1) + 2 * (kMaxDegree + 1);
    for (int threads : {1, 15, 1024}) {
        const BootstrapPlan plan = PlanBootstrap(big, bigFull, 100000, threads);
        SCOPED_TRACE(threads);
        EXPECT_EQ(plan.slot_bytes, columns * 32767 * 3 * sizeof(double));
        EXPECT_GE(plan.worker_bytes, rows * 32767 * sizeof(double));
        EXPECT_GE(plan.workers, 1u);
        EXPECT_LE(plan.workers, static_cast<std::size_t>(threads));
        EXPECT_LE(plan.workers * plan.worker_bytes, kBootstrapWorkerBytes);
        EXPECT_GE(plan.window, 1u);
        EXPECT_LE(plan.window * plan.slot_bytes, kBootstrapWindowBytes);
    }

    // A small run is not held back: one worker per thread asked for, each
    // with room in the window.
    const RunData small = SmallWorkerRun();
    AnalysisResults smallFull;
    ComputeAnalysis(small, &smallFull);
    const BootstrapPlan plan = PlanBootstrap(small, smallFull, 100000, 1024);
    EXPECT_EQ(plan.workers, 1024u);
    EXPECT_GE(plan.window, plan.workers);
    EXPECT_LE(plan.window * plan.slot_bytes, kBootstrapWindowBytes);
    EXPECT_EQ(PlanBootstrap(small, smallFull, 12, 1024).workers, 12u);
}

}  // namespace
}  // namespace moldanix
