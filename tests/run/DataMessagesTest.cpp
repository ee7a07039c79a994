// The run's word on a data file whose frequencies of one form add up to 0:
// the form named, with its column, whichever form it is.
#include "run/RunSetup.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/RunFixtures.h"
#include "text/Diagnostics.h"

namespace moldanix {
namespace {

using analysis_test::CaptureFile;
using analysis_test::TempDir;

TEST(DataMessages, TheFormWhoseFrequenciesAddUpToZeroIsNamed) {
    struct Case {
        const char* what;
        std::string data;
        std::array<int16_t, 3> cols;
        std::string error;
    };
    const Case cases[] = {
        {"Form X empty", "0 5 1\n0 9 2\n0 12 3\n0 4 4\n0 2 5\n", {1, 2, 3},
         "the Form X frequencies (column 1) add up to 0: a form needs examinees"},
        {"Form Y empty", "5 0 1\n9 0 2\n12 0 3\n4 0 4\n2 0 5\n", {1, 2, 3},
         "the Form Y frequencies (column 2) add up to 0: a form needs examinees"},
        // Columns 3 1 2: Form X in column 3, Form Y in column 1.
        {"Form Y empty, other columns", "0 1 5\n0 2 9\n0 3 12\n0 4 4\n0 5 2\n", {3, 1, 2},
         "the Form Y frequencies (column 1) add up to 0: a form needs examinees"},
        {"Form X empty, other columns", "5 1 0\n9 2 0\n12 3 0\n4 4 0\n2 5 0\n", {3, 1, 2},
         "the Form X frequencies (column 3) add up to 0: a form needs examinees"},
        // Both: the first form is named.
        {"both empty", "0 0 1\n0 0 2\n0 0 3\n0 0 4\n0 0 5\n", {1, 2, 3},
         "the Form X frequencies (column 1) add up to 0: a form needs examinees"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimOptions o;
        o.datacols = c.cols;
        o.scalegiven = true;
        TempDir dir;
        const std::string path = dir.Write("data.txt", c.data);
        Diagnostics diag;
        RunData run;
        const Outcome setup = SetupRun(o, path, &run, &diag);
        EXPECT_EQ(setup.code(), 2);
        EXPECT_EQ(setup.text, "\n \a ERROR-->Too few valid entries in data file.");
        ASSERT_EQ(diag.items().size(), 1u);
        EXPECT_EQ(diag.items()[0].kind, Diagnostic::Kind::kError);
        EXPECT_EQ(diag.items()[0].Format(), "moldanix: " + path + ": " + c.error);
    }
}

}  // namespace
}  // namespace moldanix
