// The optional files of a common-item run, from the program: every file the
// options ask for, the example's values in the conversions file, a file
// that cannot be written (code 30, the report kept) and an output that is
// another output (nothing written).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Harness.h"
#include "support/OutputFixtures.h"

namespace moldanix::e2e {
namespace {

namespace fs = std::filesystem;
using outputs_test::Num;
using outputs_test::ParseCsv;

// The bundled example's tables and a control file with the weight 1,
// Bivariate 3 3 1 and Postsmoothing 0.5, its report in `output`.
void PrepareNeat(const Scratch& s, const std::string& output) {
    const fs::path ex = SourceDir() / "examples" / "neat";
    for (const char* f : {"new_group.dat", "old_group.dat"}) s.Write(f, ReadFile(ex / f));
    s.Write("neat.ctl",
            "Xgroup new_group.dat 30 10\nYgroup old_group.dat 30 10\nAnchor internal\nWeight 1\n"
            "Bivariate 3 3 1\nPostsmoothing 0.5\nOutput " + output + "\n");
}

TEST(NeatOutputsRun, EveryFileTheOptionsAskFor) {
    Scratch s;
    PrepareNeat(s, "neat.out");
    const RunResult r =
        RunProgram(s, {"neat.ctl", "--csv", "--svg", "--html", "--select", "--bootstrap", "40", "--seed", "3"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_FALSE(HasSanitizerReport(r.err)) << r.err;
    for (const char* f : {"neat.out", "neat_conversions.csv", "neat_neat_moments.csv", "neat_neat_fit.csv",
                          "neat_bootstrap.csv", "neat_neat.svg", "neat.html"}) {
        EXPECT_TRUE(fs::is_regular_file(s.work() / f)) << f;
    }
    // No random-groups file and no graph program in a common-item run.
    for (const char* f : {"neat_distributions.csv", "neat_fit.csv", "neat_post.svg", "graph_post.sas"}) {
        EXPECT_FALSE(fs::exists(s.work() / f)) << f;
    }
    const auto conv = ParseCsv(ReadFile(s.work() / "neat_conversions.csv"));
    ASSERT_TRUE(conv.well_formed);
    // 7 methods on the observed tables, 2 postsmoothed, 7 on the fitted pair.
    EXPECT_EQ(conv.rows.size(), 16u * 31u);
    std::size_t checked = 0;
    for (std::size_t row = 0; row < conv.rows.size(); ++row) {
        EXPECT_EQ(conv.Get(row, "phase"), "neat");
        if (conv.Get(row, "x_score") != "10") continue;
        const std::string m = conv.Get(row, "method"), p = conv.Get(row, "parameter");
        const double raw = Num(conv.Get(row, "raw_equivalent"));
        const struct {
            const char* method;
            const char* parameter;
            double want;
        } expected[] = {{"tucker", "", 10.487466},
                        {"chained_equipercentile", "", 10.647107},
                        {"frequency_estimation", "C=3,3,1", 10.725575}};
        for (const auto& e : expected) {
            if (m != e.method || p != e.parameter) continue;
            EXPECT_NEAR(raw, e.want, 1e-5) << m << " " << p;
            ++checked;
        }
        if (m == "frequency_estimation_spline") {
            EXPECT_EQ(p, "0.5");
            ++checked;
        }
    }
    EXPECT_EQ(checked, 4u);
    const auto fit = ParseCsv(ReadFile(s.work() / "neat_neat_fit.csv"));
    ASSERT_EQ(fit.rows.size(), 2u);
    EXPECT_NEAR(Num(fit.Get(0, "deviance")), 193.9587, 5e-5);
    EXPECT_NE(fit.Get(0, "aic"), "<no such column>");
    const auto boot = ParseCsv(ReadFile(s.work() / "neat_bootstrap.csv"));
    EXPECT_EQ(boot.rows.size(), conv.rows.size());
    const std::string svg = ReadFile(s.work() / "neat_neat.svg");
    std::size_t paths = 0;
    for (std::size_t at = svg.find("<path class=\"series\""); at != std::string::npos;
         at = svg.find("<path class=\"series\"", at + 1)) {
        ++paths;
    }
    EXPECT_EQ(paths, 16u);
}

TEST(NeatOutputsRun, AFileThatCannotBeWrittenIsCode30AndTheReportStays) {
    Scratch s;
    PrepareNeat(s, "neat.out");
    const RunResult r = RunProgram(s, {"neat.ctl", "--csv", "--bootstrap", "10", "--stem", "missing/run"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find("Writing output file missing/run_conversions.csv failed."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Writing output file missing/run_bootstrap.csv failed."), std::string::npos);
    EXPECT_NE(r.out.find("(code 30)"), std::string::npos) << r.out;
    // Each file named with the system's reason, as in a random-groups run.
    EXPECT_NE(r.err.find("moldanix: missing/run_neat_moments.csv: cannot create the file: No such file or directory "
                         "(the folder missing does not exist; it is not created)"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_regular_file(s.work() / "neat.out"));
    EXPECT_FALSE(fs::exists(s.work() / "missing"));
}

TEST(NeatOutputsRun, AnOutputThatIsAnotherOutputWritesNothing) {
    Scratch s;
    // The page of the stem "neat" is neat.html, the report's own name.
    PrepareNeat(s, "neat.html");
    const auto before = Contents(s.work());
    const RunResult r = RunProgram(s, {"neat.ctl", "--html", "--bootstrap", "10"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_NE(r.out.find("Output file neat.html is the same file as neat.html."), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("another output of this run"), std::string::npos) << r.err;
    EXPECT_EQ(Contents(s.work()), before);
}

}  // namespace
}  // namespace moldanix::e2e
