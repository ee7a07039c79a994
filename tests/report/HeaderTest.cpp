// The report header, from the options through the run setup.
#include "report/Report.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "run/RunSetup.h"
#include "support/RunFixtures.h"

namespace moldanix {
namespace {

using analysis_test::CaptureFile;
using analysis_test::TempDir;


// The header, from the options through SetupRun (pair filling, sample sizes).
struct HeaderCase {
    const char* what;
    SimOptions options;
    // Only text for the header's "Output file" line here: the report goes into a CaptureFile, so
    // an empty name is a valid case and leaves just the tab.
    const char* output_name;
    std::string expected_tail;  // from "PostSmoothing limit" on
};

TEST(WriteHeader, ByteForByte) {
    SimOptions base;
    base.smoothlimit = 0.0045;  // shows 0.005 only because 1e-09 is added
    base.smoothpara = {0.1, 0.25};
    // Minimum, maximum and increment, in the order the header prints them.
    base.scaleprop = {100.0, 130.0, 0.5};

    // The shorter list is filled up with its last value: old degree 3 serves new degrees 2, 3 and
    // 4, giving 2,3 then 3,3 then 4,3.
    SimOptions three_pairs = base;
    three_pairs.newpara = {2, 3, 4};
    three_pairs.oldpara = {3};

    // The same filling the other way round: new degree 5 is paired with both 1 and 12. With no S
    // values the parameter label stands alone on its line.
    SimOptions old_longer = base;
    old_longer.smoothpara.clear();
    old_longer.smoothlimit = 0.005;
    old_longer.newpara = {5};
    old_longer.oldpara = {1, 12};

    // Same ending for every case, since all read the same data. The two leading line feeds end the
    // last pair, or the heading itself when there are no pairs, and leave one empty line.
    const std::string scale_and_sizes =
        "\n\nScale: min=100.00, max=130.00, inc=0.50\n"
        "Sample sizes: new=12, old=9\n";
    const HeaderCase cases[] = {
        {"pairs (2,3) (3,3) (4,3)", three_pairs, "report.txt",
         "PostSmoothing limit: 0.005\n"
         "PostSmoothing parameter:\t 0.10\t 0.25"
         "\nPreSmoothing parameter Pairs (new, old):"
         "\n\t\t\t\t2,3\n\t\t\t\t3,3\n\t\t\t\t4,3" + scale_and_sizes},
        {"no pairs, empty output name", base, "",
         "PostSmoothing limit: 0.005\n"
         "PostSmoothing parameter:\t 0.10\t 0.25"
         "\nPreSmoothing parameter Pairs (new, old):" + scale_and_sizes},
        {"old list longer, no S values", old_longer, "r",
         "PostSmoothing limit: 0.005\n"
         "PostSmoothing parameter:"
         "\nPreSmoothing parameter Pairs (new, old):"
         "\n\t\t\t\t5,1\n\t\t\t\t5,12" + scale_and_sizes},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // Frequencies with fractions: Form X sums to 11.8, Form Y to 8.75.
        const std::string data =
            dir.Write("d.dat", "1.5 2.25 1\n2.5 2.25 2\n3.5 2.25 3\n4.3 2.0 4\n");
        CaptureFile report;
        RunData run;
        // An empty text means the setup succeeded; the header needs the filled run, so a failure
        // stops the test here.
        ASSERT_EQ(SetupRun(c.options, data, &run).text, "") << c.what;
        StreamSink sink(report.get());
        ReportWriter out(&sink);
        WriteHeader(run, data, c.output_name, out);
        // Closed before the captured file is read back, so that the comparison sees the finished
        // header.
        out.close();
        const std::string expected = "MOLDANIX 3.22 (September 20, 2005)\n\n"
                                     "Input file:\t" + data + "\n"
                                     "Output file:\t" + c.output_name + "\n"
                                     "Columns read (new, old, scale):\t1\t2\t3\n" + c.expected_tail;
        EXPECT_EQ(report.Contents(), expected) << c.what;
        // The header prints the sample sizes rounded half up, as every
        // method uses them: 11.8 -> 12, 8.75 -> 9.
        EXPECT_EQ(run.ssamp1, 12) << c.what;
        EXPECT_EQ(run.ssamp2, 9) << c.what;
    }
}

TEST(WriteHeader, ShowsColumnsAsGiven) {
    TempDir dir;
    const std::string data = dir.Write("d.dat", "x 10 1 2\nx 20 3 4\nx 30 5 6\nx 40 7 8\n");
    SimOptions o;
    o.smoothpara.clear();
    // Columns count from 1 and need not be in order: new is column 3 (1+3+5+7 = 16), old is column
    // 4 (2+4+6+8 = 20), scale is column 2. Column 1 holds text and is not selected. Mixing up new
    // and old would swap the two sizes checked below.
    o.datacols = {3, 4, 2};
    CaptureFile report;
    RunData run;
    ASSERT_EQ(SetupRun(o, data, &run).text, "");
    StreamSink sink(report.get());
    ReportWriter out(&sink);
    WriteHeader(run, data, "o", out);
    out.close();
    const std::string text = report.Contents();
    EXPECT_NE(text.find("Columns read (new, old, scale):\t3\t4\t2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Sample sizes: new=16, old=20\n"), std::string::npos) << text;
}
}  // namespace
}  // namespace moldanix
