// The HTML page: escaping of the input texts, the sections and their order,
// every number and marker against the report written from the same results,
// one number per cell, forms of different lengths, the inline plots against
// the --svg files, and the page's place among the run's outputs.
#include "export/HtmlPage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/DoSimulation.h"
#include "export/KernelFiles.h"
#include "export/SelectionFiles.h"
#include "export/SvgPlots.h"
#include "report/Format.h"
#include "report/Report.h"
#include "run/KernelRun.h"
#include "support/HtmlText.h"
#include "support/OutputFixtures.h"

namespace moldanix {
namespace {

using outputs_test::kLongX;
using outputs_test::kShortX;
using outputs_test::Lines;
using outputs_test::MemoryFiles;
using outputs_test::RunDir;
using outputs_test::ScoreData;
using outputs_test::SmallRun;
using outputs_test::TableAfter;
using outputs_test::TempDir;
using testing::HtmlText;

// A small run, its report and its page, all in memory.
struct PageRun {
    // Members are destroyed in reverse order, so the directory, declared first, outlives the run
    // and results built in it.
    TempDir dir;
    RunData run;
    AnalysisResults res;
    SimOptions options;
    OutputPaths paths;
    // Both texts come from the same `run` and `res`, so a difference between them comes from the
    // writers and not from the computation.
    std::string report, page;

    std::string selection;  // the model-selection file, with `select`
    std::string kernel_txt, kernel_csv;  // the kernel files, with `kernel` on

    // With `kernel` on, the kernel results (changed by `adjust`, when given)
    // are on the page and in the kernel files.
    explicit PageRun(const ScoreData& data, const std::string& control = "run.ctl",
                     const std::string& data_name = "data.txt", const BootstrapResults* boot = nullptr,
                     bool select = false, KernelChoice kernel = {},
                     const std::function<void(KernelResults*)>& adjust = nullptr) {
        // This fills `run` and `res` first, because the kernel, the selection, the report and the
        // page below all work from them.
        SmallRun(data, dir, &run, &res);
        options.outputs.html = true;
        // The choice is stored twice: `run` is what the kernel functions are given, and `options`
        // is what the output paths and the page are given. Setting only one would let the page and
        // the kernel files disagree.
        if (kernel.on()) {
            run.kernel = kernel;
            options.kernel = kernel;
            ComputeKernel(run, &res.kernel);
            // The change must come before the text file, the CSV and the page are written, so that
            // all three show the same altered results.
            if (adjust) adjust(&res.kernel);
            StringSink ts, cs;
            ReportWriter tw(&ts), cw(&cs);
            WriteKernelText(run, res.kernel, tw);
            cw.write(KernelTable(run, res.kernel).Csv());
            // EXPECT is used throughout this constructor because the ASSERT macros of GoogleTest
            // return from the function with a value-like statement, which a constructor does not
            // allow.
            EXPECT_TRUE(tw.close());
            EXPECT_TRUE(cw.close());
            kernel_txt = ts.text;
            kernel_csv = cs.text;
        }
        // The selection is stored in `res`, so it has to be computed before the page is written.
        // The option is set as well, since the page and the paths are given `options`.
        if (select) {
            options.outputs.select = true;
            ComputeSelection(run, &res);
            StringSink ss;
            ReportWriter sw(&ss);
            WriteSelectionText(run, res, data_name, sw);
            EXPECT_TRUE(sw.close());
            selection = ss.text;
        }
        // The paths are made only now because they depend on the options, which the kernel and
        // selection blocks above may have changed.
        paths = MakeOutputPaths("out/rep.txt", options);
        StringSink rs;
        ReportWriter rw(&rs);
        WriteReport(run, res, data_name, paths.report, rw);
        EXPECT_TRUE(rw.close());
        report = rs.text;
        // The input struct holds addresses of this object's own members and the caller's `boot`
        // pointer, which is null for a run without bootstrap. They are needed only until
        // WriteHtmlPage returns; what stays is the text in `page`.
        HtmlPageInput in;
        in.options = &options;
        in.run = &run;
        in.results = &res;
        in.bootstrap = boot;
        in.paths = &paths;
        in.control_file = control;
        in.data_file = data_name;
        StringSink ps;
        ReportWriter pw(&ps);
        WriteHtmlPage(in, pw);
        EXPECT_TRUE(pw.close());
        page = ps.text;
    }
};

// One body row of a page table: the row header, then each cell's text (the
// marker included) and class.
struct PageRow {
    std::string head;
    // Entry k of `cells` and entry k of `classes` describe the same cell. PageTable adds to both
    // for each cell, with an empty string where the cell has no class, so one index works for
    // both.
    std::vector<std::string> cells, classes;
};

// Returns the text between the next `open` at or after `*at` and the `close` that follows, and
// moves `*at` past that `close`. On "<tr>a</tr><tr>b" from 0 it returns "a" and sets `*at` to 10;
// the next call finds no closing tag, returns "b" and sets `*at` to npos. Without an `open` the
// result is empty and `*at` is npos, where it stays on further calls.
std::string Between(const std::string& s, const std::string& open, const std::string& close, std::size_t* at) {
    const std::size_t a = s.find(open, *at);
    if (a == std::string::npos) return *at = std::string::npos, "";
    const std::size_t b = s.find(close, a + open.size());
    *at = b == std::string::npos ? b : b + close.size();
    // Without a closing tag the count must be npos itself, meaning the rest of the string;
    // computing the length from `b` would give a meaningless number.
    return s.substr(a + open.size(), b == std::string::npos ? std::string::npos : b - a - open.size());
}

// Reads the body rows of the table with this id by plain text search. An id that is not on the
// page gives no rows, which callers use both to detect an absent table and, through their size
// checks, to fail. The search includes the closing quote, so "pre-raw" does not find
// "pre-raw-moments", and it needs the id to be the first attribute of the tag.
std::vector<PageRow> PageTable(const std::string& page, const std::string& id) {
    std::vector<PageRow> rows;
    const std::size_t start = page.find("<table id=\"" + id + "\"");
    if (start == std::string::npos) return rows;
    // Cutting at the first closing tag keeps the row search from running on into the next table.
    const std::string table = page.substr(start, page.find("</table>", start) - start);
    // Starting at the body leaves the rows of column headers out of the result. A table without a
    // body gives npos here and so no rows.
    std::size_t at = table.find("<tbody>");
    while (at != std::string::npos) {
        const std::string tr = Between(table, "<tr>", "</tr>", &at);
        // The position is npos when there is no further row and also when a row is not closed, so
        // an unfinished row is not returned.
        if (at == std::string::npos) break;
        PageRow row;
        // A separate position walks through the row. After the row header it stands behind that
        // header's closing tag; in a row without a header it is npos, and the row gets no cells.
        std::size_t k = 0;
        row.head = HtmlText(Between(tr, "<th scope=\"row\">", "</th>", &k));
        while (k != std::string::npos) {
            // The tag is searched without its closing bracket, so cells with and without
            // attributes are both found.
            const std::size_t open = tr.find("<td", k);
            if (open == std::string::npos) break;
            const std::size_t gt = tr.find('>', open);
            const std::string tag = tr.substr(open, gt - open);
            const std::size_t cls = tag.find("class=\"");
            // The 7 is the length of the text that opens the attribute. For a tag with the class
            // closest the attribute starts at 4, the value at 11 and the closing quote is at 18,
            // so 18 - 4 - 7 = 7 characters are taken.
            row.classes.push_back(cls == std::string::npos ? "" : tag.substr(cls + 7, tag.find('"', cls + 7) - cls - 7));
            const std::size_t close = tr.find("</td>", gt);
            row.cells.push_back(HtmlText(tr.substr(gt + 1, close - gt - 1)));
            // The 5 is the length of the closing cell tag, so the next search starts right behind
            // this cell.
            k = close + 5;
        }
        rows.push_back(row);
    }
    return rows;
}

using moldanix::testing::Words;

// Counts literal occurrences, restarting one character after each hit, so overlapping ones count
// too: "aa" is found twice in "aaa". Callers end a tag name with a blank where a longer name
// starts the same way, as with th and thead.
std::size_t Count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// Valid text passes unchanged apart from the markup characters. In the malformed sequences each
// byte is replaced on its own by U+FFFD, the bytes ef bf bd, so the three overlong bytes give
// three replacements. A well-formed sequence for a character that is not allowed, such as the two
// bytes of a C1 control, gives a single one. Tab and newline are kept, other control characters
// are not.
TEST(HtmlEscape, EveryMarkupCharacterAndEveryByteThatIsNoText) {
    // Some literals are split, as in "a\xff" "b", because a hex escape takes every hex digit that
    // follows and would swallow the b. The case with a zero byte passes its length of 5, since the
    // string would otherwise end at that byte.
    const struct {
        std::string in, out;
    } cases[] = {
        {"<script>&\"'.dat", "&lt;script&gt;&amp;&quot;&#39;.dat"},
        {"plain name_1.ctl", "plain name_1.ctl"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},  // valid UTF-8 kept
        {"a\xff" "b", "a\xef\xbf\xbd" "b"},                  // a byte that starts nothing
        {"\xc3", "\xef\xbf\xbd"},                            // a sequence cut short
        {"\xe0\x80\xaf", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // overlong
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
        {std::string("a\0b\x01\x7f", 5), "a\xef\xbf\xbd" "b\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xc2\x85", "\xef\xbf\xbd"},                        // a C1 control
        {"\xef\xb7\x90", "\xef\xbf\xbd"},                    // U+FDD0, a noncharacter
        {"tab\tand\nline", "tab\tand\nline"},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
}

TEST(HtmlPage, HostileFileNamesAppearOnlyEscaped) {
    const std::string hostile = "<script>&\"'.dat";
    // The two names carry different markup, and both reach the page: the control file's name in
    // the title and the data file's name in the text. Each is looked for in its escaped form as
    // well, so a page that simply left the names out would not pass.
    PageRun r(kShortX, "<img src=x onerror=alert(1)>.ctl", hostile);
    EXPECT_EQ(r.page.find("<script"), std::string::npos);
    EXPECT_EQ(r.page.find("<img"), std::string::npos);
    EXPECT_NE(r.page.find("&lt;script&gt;&amp;&quot;&#39;.dat"), std::string::npos);
    EXPECT_NE(r.page.find("<title>Equating results: &lt;img src=x onerror=alert(1)&gt;.ctl</title>"),
              std::string::npos);
    // No element that fetches anything, and no link but the page's anchors.
    for (const char* tag : {"<link", "<img", "<iframe", "<object", "<embed", "<script", "@import", "url("}) {
        EXPECT_EQ(r.page.find(tag), std::string::npos) << tag;
    }
    // The first group is the attribute's name, the second its value. The expression has to be a
    // named object, because the iterator keeps a pointer to it while it walks.
    const std::regex attr("\\s(href|src)=\"([^\"]*)\"");
    std::size_t anchors = 0;
    for (auto it = std::sregex_iterator(r.page.begin(), r.page.end(), attr); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ((*it)[1].str(), "href");
        EXPECT_EQ((*it)[2].str().substr(0, 1), "#") << (*it)[2].str();
        // Dropping the leading # gives the id the link points to, and an element with that id must
        // exist, so no entry leads nowhere.
        EXPECT_NE(r.page.find("id=\"" + (*it)[2].str().substr(1) + "\""), std::string::npos) << (*it)[2].str();
        ++anchors;
    }
    // Seven is the number of sections of a page without bootstrap, kernel or selection, one
    // contents entry each. The count also proves that the loop above had links to check.
    EXPECT_EQ(anchors, 7u);
}

TEST(HtmlPage, SectionsInOrderWithTheirContentsEntries) {
    // A replication count without any columns is enough here, since only the presence of the
    // section is tested and none of its numbers.
    BootstrapResults boot;
    boot.nrep = 2;
    for (const bool with_boot : {false, true}) {
        SCOPED_TRACE(with_boot);
        PageRun r(kShortX, "run.ctl", "data.txt", with_boot ? &boot : nullptr);
        std::vector<std::string> ids = {"run", "summary", "distributions", "postsmoothing", "presmoothing",
                                        "pairs", "moments"};
        if (with_boot) ids.push_back("bootstrap");
        // The last positions found in the body and in the contents. Each id must lie beyond the
        // one before in both, so the two lists are proved to have the same order.
        std::size_t sec = 0, toc = 0;
        for (const std::string& id : ids) {
            const std::size_t s = r.page.find("<section id=\"" + id + "\"");
            const std::size_t t = r.page.find("<li><a href=\"#" + id + "\">");
            ASSERT_NE(s, std::string::npos) << id;
            ASSERT_NE(t, std::string::npos) << id;
            EXPECT_GT(s, sec) << id;
            EXPECT_GT(t, toc) << id;
            EXPECT_LT(t, r.page.find("<main>"));
            sec = s;
            toc = t;
        }
        // The loop above shows that the expected sections are there; the equal count shows that
        // there are no others.
        EXPECT_EQ(Count(r.page, "<section "), ids.size());
        EXPECT_EQ(Count(r.page, "<li><a href="), ids.size());
        EXPECT_EQ(Count(r.page, "<section "), Count(r.page, "</section>"));
        EXPECT_EQ(Count(r.page, "<table "), Count(r.page, "</table>"));
        EXPECT_EQ(Count(r.page, "<tr>"), Count(r.page, "</tr>"));
        EXPECT_TRUE(r.page.ends_with("</main>\n</body>\n</html>\n"));
        // Every table has its caption and column headers.
        EXPECT_EQ(Count(r.page, "<caption>"), Count(r.page, "<table "));
        // The header count is compared only with tables whose class attribute follows another
        // attribute and begins with data. Other tables need a caption but no header row.
        EXPECT_EQ(Count(r.page, "<thead>"), Count(r.page, "\" class=\"data"));
    }
}

// Every number and marker of a report table, row by row, against the page's
// table of the same name: the report's fields split at blanks (they do not
// run together at these sizes), the page's cells with their markers.
void ExpectSameRows(const PageRun& r, const std::string& title, int occurrence, std::size_t report_rows,
                    const std::string& id, std::size_t skip_words, std::size_t page_rows) {
    // The comparison is of text and not of values, so a different number of decimals or a lost
    // marker fails as surely as a wrong number.
    SCOPED_TRACE(id);
    // The report's table is read with its own row count, which may be larger than the page's. The
    // first `page_rows` of it are compared, while the page must have exactly that many.
    const auto table = TableAfter(Lines(r.report), title, occurrence, report_rows);
    const std::vector<PageRow> rows = PageTable(r.page, id);
    // These are ASSERTs because the loop below indexes both tables by the same row number.
    ASSERT_EQ(rows.size(), page_rows);
    ASSERT_LE(page_rows, table.rows.size());
    for (std::size_t i = 0; i < page_rows; ++i) {
        std::vector<std::string> want = Words(table.rows[i]);
        ASSERT_GE(want.size(), skip_words);
        // The leading words are the report's row label, which the page keeps in its row header and
        // not in a cell. With one word to skip, "3 2.41* 2.55" becomes "2.41*" and "2.55".
        want.erase(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(skip_words));
        EXPECT_EQ(rows[i].cells, want) << "row " << i;
        for (std::size_t k = 0; k < rows[i].cells.size(); ++k) {
            const std::string& c = rows[i].cells[k];
            // The three stars must be tested first, since a cell ending in them also ends in a
            // single star and would be taken for the closest one.
            const std::string expect_class = c.ends_with("***") ? "changed" : c.ends_with("*") ? "closest" : "";
            EXPECT_EQ(rows[i].classes[k], expect_class) << "row " << i << " cell " << k;
        }
    }
}

TEST(HtmlPage, EveryConversionNumberAndMarkerAsInTheReport) {
    for (const ScoreData* data : {&kShortX, &kLongX}) {
        PageRun r(*data);
        // The report's conversion tables are read with `mtot` rows, and the page's must have
        // `ncat1`. Passing the same number for both would fail or read too little as soon as the
        // two differ.
        const auto m = static_cast<std::size_t>(r.run.mtot);
        const auto n = static_cast<std::size_t>(r.run.ncat1);
        SCOPED_TRACE(n);
        ExpectSameRows(r, "Raw-to-Raw Score Conversion for Postsmoothing.", 0, m, "post-raw", 1, n);
        ExpectSameRows(r, "Unrounded Raw-to-Scale Score Conversion for Postsmoothing.", 0, m, "post-scale", 1, n);
        ExpectSameRows(r, "Rounded Raw-to-Scale Score Conversion for Postsmoothing.", 0, m, "post-rounded", 1, n);
        ExpectSameRows(r, "Raw-to-Raw Score Conversion for Presmoothing.", 0, m, "pre-raw", 1, n);
        ExpectSameRows(r, "Unrounded Raw-to-Scale Score Conversion for Presmoothing.", 0, m, "pre-scale", 1, n);
        ExpectSameRows(r, "Rounded Raw-to-Scale Score Conversion for Presmoothing.", 0, m, "pre-rounded", 1, n);
        // The pairs phase is printed under the same titles as presmoothing, so occurrence 1, the
        // second one in the report, selects it. Occurrence 0 would compare the pairs with the
        // presmoothing columns.
        ExpectSameRows(r, "Raw-to-Raw Score Conversion for Presmoothing.", 1, m, "pairs-raw", 1, n);
        ExpectSameRows(r, "Unrounded Raw-to-Scale Score Conversion for Presmoothing.", 1, m, "pairs-scale", 1, n);
        ExpectSameRows(r, "Rounded Raw-to-Scale Score Conversion for Presmoothing.", 1, m, "pairs-rounded", 1, n);
        ExpectSameRows(r, "Smoothed distribution Data for Form X:", 0, m, "dist-x", 1, n);
        ExpectSameRows(r, "Smoothed distribution Data for Form Y:", 0, m, "dist-y",  1,
                       static_cast<std::size_t>(r.run.ncat2));
        // The summary: the unsmoothed raw equivalents and rounded scale scores.
        const std::vector<PageRow> summary = PageTable(r.page, "summary-unsmoothed");
        // The two conversion tables used as reference here were themselves compared with the
        // report above, so agreement with them is agreement with the report.
        const std::vector<PageRow> raw = PageTable(r.page, "post-raw");
        const std::vector<PageRow> rounded = PageTable(r.page, "post-rounded");
        ASSERT_EQ(summary.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(summary[i].head, std::to_string(i));
            // The unsmoothed values stand in the first column of the rounded table but in the
            // second column of the raw table, hence the indexes 0 here and 1 below.
            std::string whole = rounded[i].cells[0];
            if (whole.ends_with("***")) whole.resize(whole.size() - 3);  // no markers in the summary
            EXPECT_EQ(summary[i].cells, (std::vector<std::string>{raw[i].cells[1], whole}));
        }
    }
}

// The report's moment rows (label words dropped) against the page's rows.
void ExpectSameMoments(const PageRun& r, const std::string& title, int occurrence, const std::string& id,
                       const std::vector<std::string>& row_heads) {
    // Compares the cells, their marker classes and the row headers. The headers come from the
    // caller, because the page words its labels differently from the report.
    SCOPED_TRACE(id);
    const std::vector<std::string> lines = Lines(r.report);
    std::size_t at = outputs_test::FindLine(lines, title, occurrence);
    ASSERT_LT(at, lines.size());
    std::vector<std::vector<std::string>> want;
    // The table is taken to run from the line after the title to the first empty line, so an empty
    // line inside it would end the comparison early and show as a wrong row count.
    for (++at; at < lines.size() && !lines[at].empty(); ++at) {
        // Labels differ in their number of words, so a row is recognised from its end: it needs at
        // least four words, the last with a digit in it. Title lines and column headings without a
        // digit there are passed over.
        std::vector<std::string> w = Words(lines[at]);
        // A row of numbers ends in four numeric words.
        if (w.size() < 4 || (w.back().find_first_of("0123456789") == std::string::npos)) continue;
        // Only the last four words are kept, so "S=0.10 18.0 8.2 0.2 2.3" gives the four moments
        // without the label.
        want.emplace_back(w.end() - 4, w.end());
    }
    const std::vector<PageRow> rows = PageTable(r.page, id);
    // Both sizes must agree before the loop uses one index for the page's rows, the report's rows
    // and the expected headers.
    ASSERT_EQ(rows.size(), want.size());
    ASSERT_EQ(rows.size(), row_heads.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].head, row_heads[i]);
        EXPECT_EQ(rows[i].cells, want[i]) << rows[i].head;
        for (std::size_t k = 0; k < rows[i].cells.size(); ++k) {
            EXPECT_EQ(rows[i].classes[k], rows[i].cells[k].ends_with("*") ? "closest" : "") << rows[i].head;
        }
    }
}

TEST(HtmlPage, EveryMomentAndItsMarkerAsInTheReport) {
    PageRun r(kShortX);
    ExpectSameMoments(r, "Raw Score Moments for Postsmoothing:", 0, "post-raw-moments",
                      {"Form Y", "Form X", "Form X equated, unsmoothed", "S=0.10", "S=0.50", "Linear"});
    ExpectSameMoments(r, "Raw Score Moments for Presmoothing:", 0, "pre-raw-moments",
                      {"Form Y", "Form X", "Form X equated, unsmoothed", "C=1", "C=2", "C=3", "Beta4"});
    ExpectSameMoments(r, "Raw Score Moments for Presmoothing:", 1, "pairs-raw-moments",
                      {"Form Y", "Form X", "Form X equated, unsmoothed", "C=(2,3)", "C=(3,3)"});
    // Builds the headers of the scale tables, where every conversion has an unrounded row followed
    // by a rounded one and Form Y comes first. Four names, as for postsmoothing, make 2 + 4 * 2 =
    // 10 headers.
    auto scale_heads = [](std::vector<std::string> cols) {
        std::vector<std::string> h = {"Form Y, unrounded", "Form Y, rounded"};
        for (const std::string& c : cols) {
            h.push_back(c + ", unrounded");
            h.push_back(c + ", rounded");
        }
        return h;
    };
    ExpectSameMoments(r, "Scale Score Moments for Postsmoothing:", 0, "post-scale-moments",
                      scale_heads({"Unsmoothed", "S=0.10", "S=0.50", "Linear"}));
    ExpectSameMoments(r, "Scale Score Moments for Presmoothing:", 0, "pre-scale-moments",
                      scale_heads({"Unsmoothed", "C=1", "C=2", "C=3", "Beta4"}));
    ExpectSameMoments(r, "Scale Score Moments for Presmoothing:", 1, "pairs-scale-moments",
                      scale_heads({"Unsmoothed", "C=(2,3)", "C=(3,3)"}));
    // Each moment of a marked table has exactly one marked candidate.
    for (const char* id : {"post-raw-moments", "pre-raw-moments", "pairs-raw-moments"}) {
        std::size_t marked = 0;
        for (const PageRow& row : PageTable(r.page, id)) {
            // The comparison yields 0 or 1, so the sum is the number of marked cells in the whole
            // table.
            for (const std::string& c : row.classes) marked += c == "closest";
        }
        // One marked cell for each of the four moment columns.
        EXPECT_EQ(marked, 4u) << id;
    }
}

TEST(HtmlPage, OneNumberPerCellAndRowsForEachFormsScorePoints) {
    // The whole cell has to match, so two numbers run together with a blank between them fail. A
    // sign, decimals, nan, inf and either marker are allowed.
    const std::regex number("-?([0-9]+(\\.[0-9]+)?|nan|inf)(\\*|\\*\\*\\*)?");
    for (const ScoreData* data : {&kShortX, &kLongX}) {
        PageRun r(*data);
        // The expected sizes are taken from the input frequencies and not from the computed run,
        // which makes them independent of what is tested.
        const std::size_t nx = data->fx.size(), ny = data->fy.size();
        SCOPED_TRACE(nx);
        // Tables of Form X scores must have `nx` rows and those of Form Y scores `ny`, so a table
        // built with the other form's length is caught when the lengths differ. The fit tables
        // have one row for each of the three degrees and one for Beta4.
        const struct {
            const char* id;
            std::size_t rows;
        } tables[] = {{"summary-unsmoothed", nx}, {"dist-x", nx},       {"dist-y", ny},        {"data-x", nx},
                      {"data-y", ny},             {"post-raw", nx},     {"post-scale", nx},    {"post-rounded", nx},
                      {"pre-raw", nx},            {"pre-scale", nx},    {"pre-rounded", nx},   {"pairs-raw", nx},
                      {"pairs-scale", nx},        {"pairs-rounded", nx}, {"fit-x", 4},         {"fit-y", 4},
                      {"beta4-parameters", 2}};
        for (const auto& t : tables) {
            const std::vector<PageRow> rows = PageTable(r.page, t.id);
            EXPECT_EQ(rows.size(), t.rows) << t.id;
            for (const PageRow& row : rows) {
                for (const std::string& c : row.cells) {
                    // An empty cell is accepted, because some tables have no value in certain
                    // places.
                    EXPECT_TRUE(c.empty() || std::regex_match(c, number)) << t.id << ": \"" << c << "\"";
                }
            }
        }
        // The frequencies sum to the sample size, from the same doubles.
        long total = 0;
        // The first column is added up, and the sum must equal the second column's value in the
        // last row.
        for (const PageRow& row : PageTable(r.page, "data-x")) total += std::stol(row.cells[0]);
        EXPECT_EQ(total, std::stol(PageTable(r.page, "data-x").back().cells[1]));
        // The distribution plots have one bar per score point of their form.
        const std::size_t px = r.page.find("Form X: observed and smoothed score distributions</title>");
        const std::size_t py = r.page.find("Form Y: observed and smoothed score distributions</title>");
        ASSERT_NE(px, std::string::npos);
        ASSERT_NE(py, std::string::npos);
        EXPECT_EQ(Count(r.page.substr(px, r.page.find("</svg>", px) - px), "<rect class=\"observed\""), nx);
        EXPECT_EQ(Count(r.page.substr(py, r.page.find("</svg>", py) - py), "<rect class=\"observed\""), ny);
    }
}

TEST(HtmlPage, BootstrapTablesHoldTheBootstrapNumbers) {
    // The bootstrap needs a computed run, and the page needs the bootstrap, so two page runs are
    // made. Both use the same data, which makes the results computed from the first fit the page
    // of the second.
    PageRun base(kShortX);
    BootstrapResults boot;
    RunBootstrap(base.run, base.res, 5, 11, 1, nullptr, &boot);
    PageRun r(kShortX, "run.ctl", "data.txt", &boot);
    std::size_t checked = 0;
    for (const BootstrapColumn& col : boot.columns) {
        // The phase selects the middle part of the table ids, for instance "boot-pre-raw";
        // whatever is neither postsmoothing nor presmoothing is looked up as pairs.
        const std::string phase = col.label.phase == Phase::kPostsmoothing ? "post"
                                  : col.label.phase == Phase::kPresmoothing ? "pre"
                                                                             : "pairs";
        std::size_t k = 0;  // the column's place among its phase's
        for (const BootstrapColumn& other : boot.columns) {
            if (&other == &col) break;
            // Adds 1 for each earlier column of the same phase. With the phases post, post, pre
            // the second column gets place 1 and the third place 0, because each phase has tables
            // of its own.
            k += other.label.phase == col.label.phase;
        }
        const std::vector<PageRow> raw = PageTable(r.page, "boot-" + phase + "-raw");
        const std::vector<PageRow> rounded = PageTable(r.page, "boot-" + phase + "-rounded");
        ASSERT_EQ(raw.size(), kShortX.fx.size());
        ASSERT_EQ(rounded.size(), kShortX.fx.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // A table with too few columns makes `at` throw, which GoogleTest reports as a
            // failure; the plain index would read past the end.
            EXPECT_EQ(raw[i].cells.at(k), outputs_test::Fmt("%.4f", col.se_raw[i]));
            EXPECT_EQ(rounded[i].cells.at(k), outputs_test::Fmt("%.4f", col.se_scale_rounded[i]));
            ++checked;
        }
    }
    // Shows that every column was compared at every score point of Form X.
    EXPECT_EQ(checked, boot.columns.size() * kShortX.fx.size());
    // The replication count and the seed are the 5 and 11 passed to RunBootstrap above.
    EXPECT_NE(r.page.find("over 5 bootstrap replications (seed 11)"), std::string::npos);
}

// The page's plots are the --svg files' drawings: the same bytes apart from
// the XML declaration and the inline element's accessibility attributes.
// The ids of the page's sections and of its contents' entries, in order.
std::vector<std::string> Ids(const std::string& page, const std::string& pattern) {
    // Collects the first group of each match in page order, so one comparison with a list checks
    // the ids, their order and that there are no extra ones.
    std::vector<std::string> ids;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(page.begin(), page.end(), re); it != std::sregex_iterator(); ++it) {
        ids.push_back((*it)[1].str());
    }
    return ids;
}

TEST(HtmlPage, KernelSectionOnlyWithKernelEquatingAfterTheBootstrapBeforeTheSelection) {
    // The bootstrap and the selection are both switched on, because the kernel section's place
    // between them can only be seen when both are there.
    BootstrapResults boot;
    boot.nrep = 2;
    for (const bool kernel : {false, true}) {
        SCOPED_TRACE(kernel);
        PageRun r(kShortX, "run.ctl", "data.txt", &boot, true,
                  kernel ? KernelChoice{KernelMethod::kGaussian, 0.0} : KernelChoice{});
        std::vector<std::string> ids = {"run", "summary", "distributions", "postsmoothing", "presmoothing",
                                        "pairs", "moments", "bootstrap"};
        // The id is added between the bootstrap's and the selection's, which is the order both the
        // sections and the contents must show.
        if (kernel) ids.push_back("kernel");
        ids.push_back("selection");
        EXPECT_EQ(Ids(r.page, "<section id=\"([^\"]+)\""), ids);
        EXPECT_EQ(Ids(r.page, "<li><a href=\"#([^\"]+)\">"), ids);
        // Without kernel equating nothing of the section is on the page, not
        // even its style.
        EXPECT_EQ(r.page.find("td.differs") != std::string::npos, kernel);
        // Comparing the result of the search with `kernel` tests both directions: the ids must be
        // there with kernel equating and absent without it.
        EXPECT_EQ(r.page.find("id=\"kernel-") != std::string::npos, kernel);
        EXPECT_EQ(r.page.find("--kernel gaussian") != std::string::npos, kernel);
        EXPECT_EQ(Count(r.page, "<table "), Count(r.page, "</table>"));
        EXPECT_EQ(Count(r.page, "<tr>"), Count(r.page, "</tr>"));
        EXPECT_EQ(Count(r.page, "<caption>"), Count(r.page, "<table "));
    }
}

// The kernel tables against STEM_kernel.txt (bandwidths, equivalents with
// SEE, SEED and the '*', PRE) and STEM_kernel.csv (scale scores), for forms
// of different lengths. The second case moves the linear equivalents of the
// last pair apart at every third score (the data alone leave them close),
// adds pairs so that the equivalents need two tables, and has one failed
// equating.
TEST(HtmlPage, KernelNumbersAndMarkersAsInTheKernelFiles) {
    // Changes the computed results in place before anything is written from them. It starts from
    // three equatings, no presmoothing and two pairs, and ends with five, of which the last one
    // has failed.
    const auto more = [](KernelResults* k) {
        // This reference must not be used after the loop further down, since adding to the vector
        // can move its elements.
        KernelResult& last = k->equatings[2].result;
        for (std::size_t i = 0; i < last.equivalent.size(); i += 3) {
            // Every third score, 0, 3, 6 and so on, gets a difference of 2.01 times its SEED. With
            // an equivalent of 10 and a SEED of 0.1 the linear equivalent becomes 10 - 0.201 =
            // 9.799. The scores between keep their values.
            last.linear_equivalent[i] = last.equivalent[i] - 2.01 * last.seed[i];
        }
        // The flags were computed from the old linear equivalents, so they must be computed again
        // or the markers would not belong to the numbers shown.
        k->equatings[2].differs = DiffersFromLinear(last, last.equivalent.size());
        for (const char* name : {"4,4", "5,5"}) {
            k->equatings.push_back(k->equatings[1]);
            k->equatings.back().presmoothing = name;
            k->equatings.back().head = std::string("C=(") + name + ")";
            // The scale columns are matched with the equatings by index, so every added equating
            // needs an added column in both lists.
            k->columns.scale.push_back(k->columns.scale[1]);
            k->columns.rscale.push_back(k->columns.rscale[1]);
        }
        // Taken after the loop, so it refers to the equating named 5,5 in its final place.
        KernelEquating& failed = k->equatings.back();
        failed.status = KernelStatus::kBandwidthFailed;
        KernelResult& f = failed.result;
        f.h_x = f.h_y = f.h_x_linear = f.h_y_linear = std::nan("");
        for (std::vector<double>* v : {&f.equivalent, &f.see, &f.linear_equivalent, &f.see_linear, &f.seed}) {
            // The length is kept and only the values are replaced, so the failed equating still
            // has a value for every score.
            v->assign(v->size(), std::nan(""));
        }
        f.pre.fill(std::nan(""));
        // With the values now nan, the flags copied from the second equating no longer apply and
        // are computed anew.
        failed.differs = DiffersFromLinear(f, f.equivalent.size());
    };
    // `tables` is the number of side-by-side tables the equivalents need: the three equatings of
    // the first case fit in one, the five of the second take two.
    const struct {
        const ScoreData* data;
        KernelChoice choice;
        std::function<void(KernelResults*)> adjust;
        std::size_t tables;
    } cases[] = {
        {&kShortX, {KernelMethod::kGaussian, 0.0}, nullptr, 1},
        {&kLongX, {KernelMethod::kLogistic, 0.5}, more, 2},
    };
    // Counted over both cases together, so that the checks at the end can show that marked and
    // unmarked equivalents were both met.
    int marked = 0, unmarked = 0;
    for (const auto& c : cases) {
        PageRun r(*c.data, "run.ctl", "data.txt", nullptr, false, c.choice, c.adjust);
        const std::vector<KernelEquating>& eq = r.res.kernel.equatings;
        const std::size_t n = c.data->fx.size();
        SCOPED_TRACE(n);
        ASSERT_EQ(r.run.ncat1, static_cast<int>(n));
        const std::vector<std::string> lines = Lines(r.kernel_txt);
        const std::vector<PageRow> facts = PageTable(r.page, "kernel-facts");
        EXPECT_NE(r.page.find(std::string("<td>") + KernelMethodName(c.choice.method) + "</td>"), std::string::npos);
        EXPECT_NE(r.page.find(Format("<td>%g</td>", c.choice.penalty)), std::string::npos);

        // The search here and the later ones in this test look for a line that begins with the
        // heading: `rfind` with position 0 can match only at the start. The rows to compare follow
        // directly after that line.
        std::size_t at = 0;
        while (at < lines.size() && lines[at].rfind("Presmoothing", 0) != 0) ++at;
        const std::vector<PageRow> bw = PageTable(r.page, "kernel-bandwidths");
        ASSERT_EQ(bw.size(), eq.size());
        // Reached with `at` at the end of the file when the heading is not there, so this also
        // fails for a heading that was not found.
        ASSERT_LT(at + eq.size(), lines.size());
        for (std::size_t e = 0; e < eq.size(); ++e) {
            std::vector<std::string> w = Words(lines[at + 1 + e]);
            // The file names an equating by its degrees alone. The word "2,3" stands for the
            // page's header "C=(2,3)", and "none" for the one without presmoothing.
            EXPECT_EQ(bw[e].head, w[0] == "none" ? "No presmoothing" : "C=(" + w[0] + ")");
            w.erase(w.begin());
            EXPECT_EQ(bw[e].cells, w);
        }

        // The equivalents: the tables side by side make the file's rows.
        std::vector<PageRow> equiv(n);
        // Each table holds the same scores for a different group of equatings. Appending the cells
        // row by row rebuilds the single wide row of the file.
        for (std::size_t t = 1; t <= c.tables; ++t) {
            const std::vector<PageRow> part = PageTable(r.page, "kernel-equivalents-" + std::to_string(t));
            ASSERT_EQ(part.size(), n) << t;
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_EQ(part[i].head, std::to_string(i));
                equiv[i].cells.insert(equiv[i].cells.end(), part[i].cells.begin(), part[i].cells.end());
                equiv[i].classes.insert(equiv[i].classes.end(), part[i].classes.begin(), part[i].classes.end());
            }
        }
        // The next number must not exist, so the page has exactly the expected number of tables.
        EXPECT_TRUE(PageTable(r.page, "kernel-equivalents-" + std::to_string(c.tables + 1)).empty());
        at = 0;
        while (at < lines.size() && lines[at].rfind("   X Score", 0) != 0) ++at;
        ASSERT_LT(at + n, lines.size());
        for (std::size_t i = 0; i < n; ++i) {
            std::vector<std::string> w = Words(lines[at + 1 + i]);
            w.erase(w.begin());
            // An ASSERT, because the loop below uses the index of a word for the class of the cell
            // as well.
            ASSERT_EQ(equiv[i].cells, w) << "score " << i;
            for (std::size_t k = 0; k < w.size(); ++k) {
                // The star is part of the text in both outputs, and the class must agree with it:
                // marked cells differ from the linear equivalent, others have no class.
                const bool mark = w[k].ends_with("*");
                EXPECT_EQ(equiv[i].classes[k], mark ? "differs" : "") << "score " << i << " cell " << k;
                // Each equating has three cells, the equivalent, its SEE and its SEED. Only the
                // first of them can carry the star, so cells 0, 3, 6 and so on are counted.
                if (k % 3 == 0) (mark ? marked : unmarked)++;
            }
        }
        for (const KernelEquating& e : eq) {
            const std::string head = e.presmoothing == "none" ? "No presmoothing" : "C=(" + e.presmoothing + ")";
            // Exactly one group header over three columns for each equating, also when the
            // equatings are spread over two tables.
            EXPECT_EQ(Count(r.page, "<th scope=\"colgroup\" colspan=\"3\">" + head + "</th>"), 1u) << head;
        }

        at = 0;
        while (at < lines.size() && lines[at].rfind(Format("%10s", "Moment"), 0) != 0) ++at;
        const std::vector<PageRow> pre = PageTable(r.page, "kernel-pre");
        // The table has one row for each of the ten moments, and each row starts with the same
        // number as in the file.
        ASSERT_EQ(pre.size(), 10u);
        ASSERT_LT(at + 10, lines.size());
        for (std::size_t p = 0; p < 10; ++p) {
            std::vector<std::string> w = Words(lines[at + 1 + p]);
            EXPECT_EQ(pre[p].head, w[0]);
            w.erase(w.begin());
            EXPECT_EQ(pre[p].cells, w);
        }

        // Scale scores: the CSV's doubles, unrounded with two decimals as
        // in the report, rounded as whole numbers.
        const auto csv = outputs_test::ParseCsv(r.kernel_csv);
        const std::vector<PageRow> scale = PageTable(r.page, "kernel-scale");
        const std::vector<PageRow> rounded = PageTable(r.page, "kernel-rounded");
        ASSERT_EQ(scale.size(), n);
        ASSERT_EQ(rounded.size(), n);
        ASSERT_EQ(csv.rows.size(), n * eq.size());
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(scale[i].cells.size(), eq.size());
            ASSERT_EQ(rounded[i].cells.size(), eq.size());
            for (std::size_t e = 0; e < eq.size(); ++e) {
                // The CSV lists all scores of one equating before the next one begins. With 40
                // scores, score 3 of the second equating is row 1 * 40 + 3 = 43.
                const std::size_t row = e * n + i;
                EXPECT_EQ(scale[i].cells[e], Format("%.2f", std::stod(csv.Get(row, "scale_unrounded"))));
                // Compared as numbers, since the two outputs may write the same whole number with
                // different decimals. A nan would not pass, as it is not equal to itself.
                EXPECT_EQ(std::stod(rounded[i].cells[e]), std::stod(csv.Get(row, "scale_rounded")));
                EXPECT_EQ(rounded[i].cells[e].find('.'), std::string::npos);
            }
        }
        const bool failed = r.page.find("No kernel equating for C=(5,5): ") != std::string::npos;
        // Only the case with an adjustment has a failed equating, so the message must be on that
        // page and must not be on the other.
        EXPECT_EQ(failed, c.adjust != nullptr);
    }
    // Without these two checks the marker comparison could pass with no star, or nothing but
    // stars, in the data.
    EXPECT_GT(marked, 0);
    EXPECT_GT(unmarked, 0);
}

TEST(HtmlPage, InlinePlotsAreTheSvgFilesDrawings) {
    RunDir dir(kShortX);
    // One run writes both the files and the page, so the drawings are made from the same results.
    const auto run = dir.Run({"--svg", "--html", "--kernel", "gaussian", "run.ctl"});
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string page = dir.Read("out/rep.html");
    for (const char* name :
         {"out/rep_post.svg", "out/rep_pre_eq.svg", "out/rep_pre_x.svg", "out/rep_pre_y.svg", "out/rep_kernel.svg"}) {
        SCOPED_TRACE(name);
        std::string file = dir.Read(name);
        const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        // The declaration is checked before it is cut off by length; otherwise the erase could
        // remove part of the drawing unnoticed.
        ASSERT_EQ(file.substr(0, decl.size()), decl);
        file.erase(0, decl.size());
        std::size_t from = 0;
        // The title in the file is the key by which the same drawing is found on the page, so
        // titles must differ between plots.
        const std::string title = Between(file, "<title>", "</title>", &from);
        const std::size_t at = page.find("<title>" + title + "</title>");
        ASSERT_NE(at, std::string::npos);
        // The title lies inside its svg element, so the search goes backwards from it to the
        // nearest opening tag.
        const std::size_t open = page.rfind("<svg ", at);
        // The 7 is the length of the closing svg tag with its line end, which the file has too and
        // the comparison needs.
        std::string inline_svg = page.substr(open, page.find("</svg>\n", at) + 7 - open);
        // Drop role, aria-label and desc: what is left is the file.
        inline_svg = std::regex_replace(inline_svg, std::regex(" role=\"img\" aria-label=\"[^\"]*\""), "");
        inline_svg = std::regex_replace(inline_svg, std::regex("<desc>[^<]*</desc>\n"), "");
        EXPECT_EQ(inline_svg, file);
    }
    // The pairs phase has a plot of its own, with its pairs in the legend.
    EXPECT_NE(page.find(">C=(2,3)</text>"), std::string::npos);
    EXPECT_NE(page.find(">C=(3,3)</text>"), std::string::npos);
}

TEST(HtmlPage, WrittenBesideTheReportAndNamedAmongTheOutputs) {
    // Two directories with the same input, one run without the extra outputs and one with them, so
    // that the usual files can be compared between the runs.
    RunDir plain(kShortX), with(kShortX);
    ASSERT_EQ(plain.Run({"run.ctl"}).status, 0);
    const auto r = with.Run({"run.ctl", "--html", "--csv"});
    ASSERT_EQ(r.status, 0) << r.console;
    for (const char* name : {"out/rep.txt", "graph_post.sas", "graph_pre_eq.sas", "graph_pre_x.sas", "graph_pre_y.sas"}) {
        // The extra options must not change the report or the graph files in any byte.
        EXPECT_EQ(with.Read(name), plain.Read(name)) << name;
    }
    EXPECT_FALSE(plain.Exists("out/rep.html"));
    const std::string page = with.Read("out/rep.html");
    EXPECT_EQ(page.substr(0, 15), "<!DOCTYPE html>");
    EXPECT_NE(page.find("<code>out/rep_conversions.csv</code>"), std::string::npos);
    // The page lists the options in a fixed order: they were given here as --html --csv and appear
    // the other way round.
    EXPECT_NE(page.find("<code>--csv --html</code>"), std::string::npos);

    SimOptions o;
    o.outputs.html = true;
    // The page comes last in the list of outputs, and its name is the report's with the extension
    // replaced.
    EXPECT_EQ(MakeOutputPaths("out/rep.txt", o).Outputs().back(), "out/rep.html");
    // An empty report path has no name to derive the page's from, so a fixed name is used.
    EXPECT_EQ(MakeOutputPaths("", o).Outputs().back(), "moldanix.html");
    EXPECT_EQ(MakeOutputPaths("out/rep.txt", SimOptions{}).Outputs().back(), "graph_post.sas");
}

// With --select: the summary box holds both recommended conversions with
// their reasons, and the selection section the file's tables.
TEST(HtmlPage, SelectionConversionsInTheSummaryAndTheSelectionSection) {
    for (const ScoreData* data : {&kShortX, &kLongX}) {
        PageRun r(*data, "run.ctl", "data.txt", nullptr, true);
        const SelectionResults& sel = r.res.selection;
        // Both recommendations must exist before their values are used in the searches below.
        ASSERT_TRUE(sel.through_s && sel.through_aic);
        const std::size_t n = data->fx.size();
        SCOPED_TRACE(n);
        EXPECT_NE(r.page.find("<section id=\"selection\""), std::string::npos);
        EXPECT_GT(r.page.find("<section id=\"selection\""), r.page.find("<section id=\"moments\""));
        // The box with the two recommended conversions takes the place of the unsmoothed
        // conversion, so the table of the latter must be gone.
        EXPECT_EQ(r.page.find("id=\"summary-unsmoothed\""), std::string::npos);
        EXPECT_NE(r.page.find(outputs_test::Fmt("Cubic-spline postsmoothing, S=%g</h3>", sel.recommended_s)),
                  std::string::npos);
        EXPECT_NE(r.page.find(outputs_test::Fmt("Log-linear presmoothing, C=(%d,%d)</h3>", sel.aic_degree_x,
                                                sel.aic_degree_y)),
                  std::string::npos);
        EXPECT_NE(r.page.find(outputs_test::Fmt("The degrees with the smallest AIC: %d for Form X and %d for Form Y",
                                                sel.aic_degree_x, sel.aic_degree_y)),
                  std::string::npos);
        // Against the selection file's table of the recommended conversions:
        // X score, then raw, scale and rounded of each.
        const auto table = TableAfter(Lines(r.selection), "Recommended conversions", 0, n + 1);
        // The line after the title holds the column headings and is read as row 0, hence one row
        // more than there are scores. Score i is in row i + 1.
        ASSERT_EQ(table.rows.size(), n + 1);
        const std::vector<PageRow> s = PageTable(r.page, "summary-select-s");
        const std::vector<PageRow> c = PageTable(r.page, "summary-select-c");
        const std::vector<PageRow> both = PageTable(r.page, "sel-conversions");
        ASSERT_EQ(s.size(), n);
        ASSERT_EQ(c.size(), n);
        ASSERT_EQ(both.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::vector<std::string> w = Words(table.rows[i + 1]);
            ASSERT_EQ(w.size(), 7u);
            // Word 0 is the X score, words 1 to 3 belong to the postsmoothing conversion and words
            // 4 to 6 to the presmoothing one. The page has the score in the row header, so six
            // cells remain.
            EXPECT_EQ(both[i].cells, std::vector<std::string>(w.begin() + 1, w.end())) << i;
            EXPECT_EQ(s[i].cells[0], w[1]);
            EXPECT_EQ(c[i].cells[0], w[4]);
            // The rounded scale score as a whole number: the same double.
            EXPECT_EQ(std::stod(s[i].cells[1]), std::stod(w[3]));
            EXPECT_EQ(std::stod(c[i].cells[1]), std::stod(w[6]));
        }
        // The fit statistics rows as in the file: C=1.., Beta4.
        for (const char* id : {"sel-fit-x", "sel-fit-y"}) {
            const std::vector<PageRow> rows = PageTable(r.page, id);
            // Four rows are required, but only the three degrees are compared cell by cell below.
            ASSERT_EQ(rows.size(), 4u) << id;
            // Character 8 is the last one of the id, x or y, and selects the form in the title.
            const std::string title = std::string("Fit statistics of the presmoothing fits to Form ") +
                                      (id[8] == 'x' ? "X" : "Y");
            const std::vector<std::string> lines = Lines(r.selection);
            std::size_t at = 0;
            while (at < lines.size() && lines[at].rfind(title, 0) != 0) ++at;
            ASSERT_LT(at + 5, lines.size()) << id;
            for (std::size_t k = 0; k < 3; ++k) {  // the degrees
                // The 2 passes over the title and the line of column headings.
                std::vector<std::string> w = Words(lines[at + 2 + k]);
                w.erase(w.begin());
                std::vector<std::string> got;
                for (const std::string& cell : rows[k].cells) {
                    // The page keeps an empty cell where the file has no word, so only filled
                    // cells can be compared with the split line.
                    if (!cell.empty()) got.push_back(cell);
                }
                EXPECT_EQ(got, w) << id << " C=" << k + 1;
            }
        }
        // The advice: one row per S, the recommended one marked.
        const std::vector<PageRow> advice = PageTable(r.page, "sel-advice");
        // One row for each smoothing parameter of the run, in the same order, so the row number
        // can be compared with the recommended index.
        ASSERT_EQ(advice.size(), r.run.smooth_para.size());
        for (std::size_t k = 0; k < advice.size(); ++k) {
            EXPECT_EQ(advice[k].classes[0], k == sel.advice.recommended ? "recommended" : "") << k;
        }
    }
}

TEST(HtmlPage, ARunWithoutDegreesOrPairsOnStandardOutput) {
    // This control file names no output, no degrees and no pairs. The report therefore goes to
    // standard output, and the page gets the fixed name.
    RunDir dir(kLongX, "Input data.txt\nPost 0.25\nScale 1 36 1\n");
    const auto r = dir.Run({"--html", "--bootstrap", "3", "run.ctl"});
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string page = dir.Read("moldanix.html");
    EXPECT_NE(page.find("<th scope=\"row\">Report file</th><td>standard output</td>"), std::string::npos);
    EXPECT_NE(page.find("the control file names no degree pairs"), std::string::npos);
    for (const char* id : {"pairs-raw", "pairs-rounded", "pairs-raw-moments", "boot-pairs-raw"}) {
        EXPECT_EQ(page.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
    }
    // Presmoothing is Beta4 alone; every table has a column beside its row headers.
    EXPECT_EQ(PageTable(page, "pre-raw").size(), kLongX.fx.size());
    // The single cell in each row is the Beta4 column, which does not depend on the degrees.
    EXPECT_EQ(PageTable(page, "pre-raw")[0].cells.size(), 1u);
    for (std::size_t at = page.find("<thead><tr>"); at != std::string::npos; at = page.find("<thead><tr>", at + 1)) {
        const std::string head = page.substr(at, page.find("</tr>", at) - at);
        // The row header's column and at least one more. The blank after th keeps the thead tag
        // itself from being counted.
        EXPECT_GE(Count(head, "<th "), 2u) << head;
    }
}

TEST(HtmlPage, AReportNamedLikeThePageIsRefusedBeforeAnythingIsWritten) {
    // The report is given the very name that the page would get from it.
    RunDir dir(kShortX, "Input data.txt\nOutput out/rep.html\nPost 0.1 0.5\nNew 2 3\nOld 3\nScale 1 36 1\n");
    const auto before = dir.Listing();
    const auto r = dir.Run({"--html", "run.ctl"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("Output file out/rep.html is the same file as out/rep.html."), std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find("(code 31)"), std::string::npos);
    // An unchanged listing shows that the name clash is found before any output is created.
    EXPECT_EQ(dir.Listing(), before);
    // Without --html the same report name is an ordinary report.
    EXPECT_EQ(dir.Run({"run.ctl"}).status, 0);
}

TEST(HtmlPage, AFailedWriteIsCode30AndTheReportIsComplete) {
    TempDir dir;
    RunResults computed;
    // The results are computed once and used in both passes; only the writing is tested here.
    SmallRun(kShortX, dir, &computed.run, &computed.analysis);
    SimOptions o;
    o.outputs.html = true;
    const OutputPaths paths = MakeOutputPaths("rep.txt", o);
    outputs_test::CaptureFile console;
    for (const bool refuse : {false, true}) {
        // A new set of files for each pass, so nothing recorded in the first can satisfy the
        // checks of the second. The page fails once when it is opened and once when it is
        // finished.
        MemoryFiles files;
        if (refuse) {
            files.refuse = {"rep.html"};
        } else {
            files.fail_finish = {"rep.html"};
        }
        EXPECT_EQ(moldanix::testing::Printed(
                      WriteRunOutputs(o, computed, "data.txt", paths, console.get(), files, nullptr, "run.ctl"),
                      console.get()),
                  30);
        // The failed page must not count as done, while the report, written before it, must. The
        // last file opened is the page in both passes.
        EXPECT_EQ(files.done.count("rep.html"), 0u);
        EXPECT_EQ(files.done.count("rep.txt"), 1u);
        EXPECT_EQ(files.opened.back(), "rep.html");
    }
    // The console is shared by both passes, so this finds the message if either of them printed
    // it.
    EXPECT_NE(console.Contents().find("ERROR-->Writing output file rep.html failed."), std::string::npos);
}

}  // namespace
}  // namespace moldanix
