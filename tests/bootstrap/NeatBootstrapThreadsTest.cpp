// The common-item bootstrap on one thread and on several gives the same
// standard errors and the same postsmoothed columns (run under
// ThreadSanitizer in CI).
#include <gtest/gtest.h>

#include <vector>

#include "bootstrap/NeatBootstrap.h"
#include "run/NeatRun.h"
#include "support/NeatExample.h"

namespace moldanix {
namespace {

TEST(NeatBootstrap, ResultsDoNotDependOnTheThreads) {
    NeatRunData run;
    run.kx = run.ky = 30;
    run.kv = 10;
    run.weight = 0.5;
    run.methods.assign(kAllNeatMethods.begin(), kAllNeatMethods.end());
    run.yscale.resize(31);
    for (int y = 0; y <= 30; ++y) run.yscale[static_cast<std::size_t>(y)] = y;
    run.scaleprop = {0.0, 30.0, 1.0};
    run.smooth_para = {0.3};
    run.smoothlimit = 0.005;
    run.x_table = testing::NeatExample("new_group.dat");
    run.y_table = testing::NeatExample("old_group.dat");
    NeatRunResults one, many;
    ComputeNeatRun(run, &one);
    ComputeNeatRun(run, &many);
    RunNeatBootstrap(run, 50, 3, 1, nullptr, &one);
    RunNeatBootstrap(run, 50, 3, 5, nullptr, &many);
    ASSERT_EQ(one.columns.size(), 9u);  // seven methods and two postsmoothed
    ASSERT_EQ(one.bootstrap.columns.size(), many.bootstrap.columns.size());
    for (std::size_t k = 0; k < one.columns.size(); ++k) {
        EXPECT_EQ(one.columns[k].raw, many.columns[k].raw);
        EXPECT_EQ(one.bootstrap.columns[k].se_raw, many.bootstrap.columns[k].se_raw);
    }
}

}  // namespace
}  // namespace moldanix
