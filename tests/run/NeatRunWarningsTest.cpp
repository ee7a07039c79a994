// The warnings of a common-item run about data that are legal but look
// wrong: Form Y's raw-to-scale table against the scale, and a group whose
// form or anchor scores do not vary.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "run/NeatRun.h"
#include "support/NeatExample.h"

namespace moldanix {
namespace {

// The example run (every method, w1 = 1), the raw scores as the scale 0 to
// 30 by 1 as the run sets it without a Rawscale file or Scale line.
NeatRunData ExampleRun() {
    NeatRunData run;
    run.control_file = "neat.ctl";
    run.x_file = "new_group.dat";
    run.y_file = "old_group.dat";
    run.kx = run.ky = 30;
    run.kv = 10;
    run.x_table = testing::NeatExample("new_group.dat");
    run.y_table = testing::NeatExample("old_group.dat");
    run.weight = 1.0;
    run.methods.assign(kAllNeatMethods.begin(), kAllNeatMethods.end());
    for (int y = 0; y <= 30; ++y) run.yscale.push_back(y);
    run.scaleprop = {0.0, 30.0, 1.0};
    return run;
}

std::string Joined(const std::vector<std::string>& w) {
    std::string s;
    for (const std::string& x : w) s += x + "\n";
    return s;
}

TEST(NeatRunWarnings, AScaleTableTheScaleDoesNotHoldIsNamed) {
    struct Case {
        const char* name;
        double first, step;  // the table: first + step * y
        bool rawscale;       // a Rawscale file gave it
        bool scale_line;
        std::array<double, 3> scale;
        std::vector<std::string> expected;  // parts of the warnings, in order; none: no warning
    };
    const std::string none = "the control file has no Scale line";
    const std::vector<Case> cases = {
        {"the raw scores, the default scale", 0, 1, false, false, {0, 30, 1}, {}},
        {"a Rawscale table inside its Scale line", 100, 2, true, true, {100, 160, 1}, {}},
        {"a Rawscale table without a Scale line",
         100, 2, true, false, {1, 36, 1},
         {none, "scale score 100 of raw score 0 lies outside the default scale's 1 to 36: the rounded scale "
                "scores are held to that range"}},
        {"a Rawscale table beyond its Scale line's top", 100, 2, true, true, {100, 150, 1},
         {"scale score 152 of raw score 26 lies outside the Scale line's 100 to 150"}},
        {"a decreasing Rawscale table", 160, -2, true, true, {100, 160, 1},
         {"the scale score 158 of raw score 1 is below the 160 of raw score 0: a raw-to-scale table should not "
          "decrease as the raw score rises"}},
        {"a Scale line that leaves out the raw scores", 0, 1, false, true, {100, 130, 1},
         {"the raw score 0 lies outside the Scale line's 100 to 130"}},
    };
    for (const Case& c : cases) {
        NeatRunData run = ExampleRun();
        for (int y = 0; y <= 30; ++y) run.yscale[static_cast<std::size_t>(y)] = c.first + c.step * y;
        run.rawscale_given = c.rawscale;
        run.rawscale_file = c.rawscale ? "yscale.dat" : "";
        run.scale_given = c.scale_line;
        run.scaleprop = c.scale;
        NeatRunResults res;
        Diagnostics diag;
        ComputeNeatRun(run, &res, &diag);
        ASSERT_EQ(res.warnings.size(), c.expected.size()) << c.name << "\n" << Joined(res.warnings);
        ASSERT_EQ(diag.items().size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NE(res.warnings[i].find(c.expected[i]), std::string::npos) << c.name << "\n" << res.warnings[i];
            EXPECT_EQ(diag.items()[i].kind, Diagnostic::Kind::kWarning) << c.name;
        }
    }
}

TEST(NeatRunWarnings, AGroupWhoseScoresDoNotVaryIsNamedAndItsMethodsNotGiven) {
    // Tables of 30 by 10 with every examinee in one cell, or in cells of one
    // form score.
    auto table = [](std::vector<std::array<int, 3>> cells) {
        BivariateTable t{30, 10, std::vector<double>(31 * 11, 0.0)};
        for (const auto& [s, v, n] : cells) t.counts[t.Index(s, v)] = n;
        return t;
    };
    struct Case {
        const char* name;
        BivariateTable x, y;
        std::string expected;
        std::vector<NeatMethod> not_given;
    };
    const BivariateTable x = testing::NeatExample("new_group.dat");
    const BivariateTable y = testing::NeatExample("old_group.dat");
    const std::vector<NeatMethod> all(kAllNeatMethods.begin(), kAllNeatMethods.end());
    const std::vector<NeatMethod> anchored = {NeatMethod::kTucker, NeatMethod::kLevineObserved,
                                              NeatMethod::kLevineTrue, NeatMethod::kChainedLinear};
    const std::vector<Case> cases = {
        {"Form Y at one score", x, table({{12, 2, 40}, {12, 3, 60}, {12, 4, 50}}),
         "every examinee of the old-form group has Form Y score 12: the form's scores do not vary, so no method "
         "can equate it and none is given",
         all},
        {"one examinee in the new-form group", table({{14, 4, 1}}), y,
         "every examinee of the new-form group has Form X score 14", all},
        {"the anchor at one score in the new-form group", table({{9, 3, 5}, {10, 3, 7}, {12, 3, 2}}), y,
         "every examinee of the new-form group has anchor score 3: the anchor does not vary there, so the "
         "anchor-based linear methods are not given",
         anchored},
    };
    for (const Case& c : cases) {
        NeatRunData run = ExampleRun();
        run.x_table = c.x;
        run.y_table = c.y;
        NeatRunResults res;
        ComputeNeatRun(run, &res);
        ASSERT_FALSE(res.warnings.empty()) << c.name;
        EXPECT_NE(res.warnings.front().find(c.expected), std::string::npos) << c.name << "\n" << Joined(res.warnings);
        for (NeatMethod m : c.not_given) {
            const NeatColumn& col = res.columns[static_cast<std::size_t>(m)];
            EXPECT_FALSE(col.given()) << c.name << ": " << col.name;
            for (double e : col.raw) EXPECT_TRUE(std::isnan(e)) << c.name << ": " << col.name;
        }
    }
}

TEST(NeatRunWarnings, AModelTheTableCannotDetermineGivesNoMethodOnIt) {
    // The ten powers of the anchor and a hundred cross products repeat one
    // another on 11 anchor scores: no fit, no fitted table.
    NeatRunData run = ExampleRun();
    run.models = {{10, 10, 10}, {3, 3, 1}};
    run.outputs.select = true;
    NeatRunResults res;
    ComputeNeatRun(run, &res);
    ASSERT_EQ(res.warnings.size(), 2u) << Joined(res.warnings);
    for (const std::string& w : res.warnings) {
        EXPECT_NE(w.find("the bivariate fit C=10,10,10 of the "), std::string::npos) << w;
        EXPECT_NE(w.find("cannot be fitted: the model has more terms than the table's possible cells can tell apart"),
                  std::string::npos)
            << w;
    }
    for (const NeatColumn& c : res.columns) {
        if (c.fit != 0) continue;
        EXPECT_FALSE(c.given()) << c.name;
        for (double e : c.raw) EXPECT_TRUE(std::isnan(e)) << c.name;
    }
    EXPECT_TRUE(res.fits[0].x_selection.fit_failed);
    // The other model is fitted and gives every method.
    ASSERT_EQ(res.fits.size(), 2u);
    EXPECT_TRUE(res.fits[1].converged);
    for (const NeatColumn& c : res.columns) {
        if (c.fit == 1) {
            EXPECT_TRUE(c.given()) << c.name;
        }
    }
}

// An anchor score that falls as the form score rises (here: the anchor
// column reversed in one group) is named with the group's correlation; the
// other group and the example give no such warning.
TEST(NeatRunWarnings, AnAnchorThatDoesNotRiseWithTheFormIsNamed) {
    NeatRunData run = ExampleRun();
    run.methods = {NeatMethod::kTucker};
    NeatRunResults plain;
    ComputeNeatRun(run, &plain);
    EXPECT_EQ(Joined(plain.warnings).find("correlate"), std::string::npos) << Joined(plain.warnings);

    // Old group: anchor score v moved to 10 - v, so r(Y, V) changes sign;
    // with an external anchor every cell is possible.
    run.internal_anchor = false;
    BivariateTable reversed = run.y_table;
    for (int y = 0; y <= 30; ++y) {
        for (int v = 0; v <= 10; ++v) reversed.counts[reversed.Index(y, v)] = run.y_table.At(y, 10 - v);
    }
    run.y_table = reversed;
    NeatRunResults res;
    Diagnostics diag;
    ComputeNeatRun(run, &res, &diag);
    ASSERT_EQ(res.warnings.size(), 1u) << Joined(res.warnings);
    EXPECT_NE(res.warnings[0].find("in the old-form group the Form Y and anchor scores do not correlate positively "
                                   "(r = -0.9090)"),
              std::string::npos)
        << res.warnings[0];
    ASSERT_EQ(diag.items().size(), 1u);
    EXPECT_EQ(diag.items()[0].file, "old_group.dat");
}

}  // namespace
}  // namespace moldanix
