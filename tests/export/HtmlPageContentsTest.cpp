// What the HTML page states besides the report's tables: the run's facts,
// the command-line options (the kernel penalty only when given), the rows
// of the model-selection tables (labels, a fit that broke down, a fit that
// did not converge), the recommended conversions of a run without degrees,
// and a bootstrap section only when the bootstrap ran.
#include "export/HtmlPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bootstrap/Bootstrap.h"
#include "report/Format.h"
#include "run/SelectionRun.h"
#include "support/HtmlText.h"
#include "support/OutputFixtures.h"

namespace moldanix {
namespace {

using outputs_test::CaptureFile;
using outputs_test::TempDir;
using testing::HtmlText;
using Vec = std::vector<double>;

struct Computed {
    RunData run;
    AnalysisResults res;
};

// Sets up and computes a run of the frequencies fx and fy (scale scores
// 1, 2, ...; "-" past the shorter form) with the options `o`.
void Compute(const Vec& fx, const Vec& fy, SimOptions o, Computed* out) {
    TempDir dir;
    ASSERT_EQ(SetupRun(o, dir.Write("data.txt", testing::FrequencyColumns(fx, fy)), &out->run).text, "");
    ComputeAnalysis(out->run, &out->res, nullptr, o.outputs);
}

std::string Page(const Computed& r, const SimOptions& o, const BootstrapResults* boot = nullptr) {
    const OutputPaths paths = MakeOutputPaths("out/rep.txt", o);
    HtmlPageInput in;
    in.options = &o;
    in.run = &r.run;
    in.results = &r.res;
    in.bootstrap = boot;
    in.paths = &paths;
    in.control_file = "run.ctl";
    in.data_file = "data.txt";
    StringSink sink;
    ReportWriter out(&sink);
    WriteHtmlPage(in, out);
    EXPECT_TRUE(out.close());
    return sink.text;
}

// The elements <tag ...>...</tag> in `html`, each one's inner HTML.
std::vector<std::string> Inner(const std::string& html, const std::string& tag) {
    std::vector<std::string> out;
    const std::string open = "<" + tag, close = "</" + tag + ">";
    for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
        const char next = html[at + open.size()];
        if (next != '>' && next != ' ') continue;
        const std::size_t start = html.find('>', at) + 1;
        const std::size_t end = html.find(close, start);
        out.push_back(html.substr(start, end - start));
        at = end;
    }
    return out;
}

// The HTML of the table with this id, or "" when the page has none.
std::string TableHtml(const std::string& page, const std::string& id) {
    const std::size_t at = page.find("<table id=\"" + id + "\"");
    if (at == std::string::npos) return "";
    return page.substr(at, page.find("</table>", at) - at);
}

struct Row {
    std::string head;
    std::vector<std::string> cells;
};

std::vector<Row> BodyRows(const std::string& table) {
    std::vector<Row> rows;
    const std::size_t body = table.find("<tbody>");
    if (body == std::string::npos) return rows;
    for (const std::string& tr : Inner(table.substr(body), "tr")) {
        Row r;
        const std::vector<std::string> th = Inner(tr, "th");
        if (!th.empty()) r.head = HtmlText(th[0]);
        for (const std::string& td : Inner(tr, "td")) r.cells.push_back(HtmlText(td));
        rows.push_back(r);
    }
    return rows;
}

std::vector<std::string> HeadCells(const std::string& table) {
    std::vector<std::string> heads;
    const std::size_t a = table.find("<thead>"), b = table.find("</thead>");
    if (a == std::string::npos) return heads;
    for (const std::string& th : Inner(table.substr(a, b - a), "th")) heads.push_back(HtmlText(th));
    return heads;
}

const outputs_test::ScoreData& Data() { return outputs_test::kShortX; }
Vec Fx() { return {Data().fx.begin(), Data().fx.end()}; }
Vec Fy() { return {Data().fy.begin(), Data().fy.end()}; }

// The small run's options: S 0.1 and 0.5, degrees 1 to 3, the pairs (2,3)
// and (3,3), and a scale from 3 to 41 by 2.
SimOptions Options() {
    SimOptions o = outputs_test::SmallRunOptions();
    o.scalegiven = true;
    o.scaleprop = {3.0, 41.0, 2.0};
    o.outputs.html = true;
    return o;
}

TEST(HtmlPageContents, TheRunTableStatesFilesOptionsScaleAndSampleSizes) {
    const SimOptions o = Options();
    Computed r;
    Compute(Fx(), Fy(), o, &r);
    const std::vector<Row> rows = BodyRows(TableHtml(Page(r, o), "run-facts"));
    // Sample sizes: the frequencies add up to 202 and 222.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Program", "MOLDANIX 3.22 (September 20, 2005)"},
        {"Control file", "run.ctl"},
        {"Data file", "data.txt"},
        {"Report file", "out/rep.txt"},
        {"Columns read (new, old, scale)", "1, 2, 3"},
        {"Postsmoothing limit", "0.005"},
        {"Postsmoothing parameters S", "0.10, 0.50"},
        {"Log-linear degrees fitted", "C=1 to C=3"},
        {"Presmoothing degree pairs (new, old)", "(2,3), (3,3)"},
        {"Scale (minimum, maximum, increment)", "3.00, 41.00, 2.00"},
        {"Sample sizes (Form X new, Form Y old)", "202, 222"},
        {"Score points (Form X, Form Y)", "12, 15"},
        {"Command-line options", "--html"},
        {"Files written", "out/rep.txt, graph_pre_x.sas, graph_pre_y.sas, graph_pre_eq.sas, graph_post.sas, "
                          "out/rep.html"},
    };
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].head, expected[i].first);
        ASSERT_EQ(rows[i].cells.size(), 1u) << expected[i].first;
        EXPECT_EQ(rows[i].cells[0], expected[i].second) << expected[i].first;
    }
}

// The options as they were given: the penalty only when it is not 0, the
// seed always with the bootstrap, the threads only when asked for.
TEST(HtmlPageContents, TheOptionsLineShowsThePenaltyOnlyWhenGiven) {
    Computed r;
    Compute(Fx(), Fy(), Options(), &r);
    struct Case {
        const char* what;
        void (*set)(SimOptions*);
        std::string line;
    };
    const Case cases[] = {
        {"no option", [](SimOptions* o) { o->outputs.html = false; }, "none"},
        {"the page alone", [](SimOptions*) {}, "--html"},
        {"tables and plots",
         [](SimOptions* o) {
             o->outputs.csv = true;
             o->outputs.svg = true;
             o->outputs.select = true;
         },
         "--csv --svg --select --html"},
        {"a kernel without a penalty", [](SimOptions* o) { o->kernel.method = KernelMethod::kGaussian; },
         "--html --kernel gaussian"},
        {"a kernel with a penalty",
         [](SimOptions* o) {
             o->kernel.method = KernelMethod::kLogistic;
             o->kernel.penalty = 0.25;
         },
         "--html --kernel logistic --kernel-penalty 0.25"},
        {"a bootstrap", [](SimOptions* o) { o->nrep = 50; }, "--html --bootstrap 50 --seed 0"},
        {"a bootstrap with a seed and threads",
         [](SimOptions* o) {
             o->nrep = 200;
             o->seed = -7;
             o->threads = 4;
         },
         "--html --bootstrap 200 --seed -7 --threads 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimOptions o = Options();
        c.set(&o);
        std::string line;
        for (const Row& row : BodyRows(TableHtml(Page(r, o), "run-facts"))) {
            if (row.head == "Command-line options") line = row.cells.at(0);
        }
        EXPECT_EQ(line, c.line);
    }
}

// The fit statistics tables of the page: every row labelled with its model
// and holding the table's 13 cells; the row of a fit that broke down has its
// first twelve empty and the note saying why, a fit that ran out of
// iterations has its numbers and the note "not converged". Two runs: Form X
// with its lower eleven score points empty fitted up to degree 10 (degree 10
// breaks down), and an 11-point Form X whose degree 7 runs out of iterations.
TEST(HtmlPageContents, SelectionFitRowsAreLabelledAndABrokenDownFitSaysWhy) {
    struct Case {
        const char* what;
        Vec fx, fy;
        int degree;
        LogLinStatus needed;  // a status Form X's fits must include
    };
    Vec empty_lower(11, 0.0);
    for (double v : {1, 1, 1, 2, 3, 3, 4, 4, 6, 8, 11, 17, 27, 43, 69}) empty_lower.push_back(v);
    Vec bell;
    for (int i = 0; i < 26; ++i) bell.push_back(std::round(80 * std::exp(-0.02 * (i - 14) * (i - 14))));
    const Case cases[] = {
        {"a fit that broke down", empty_lower, bell, 10, LogLinStatus::kFailed},
        {"a fit that did not converge", {35, 40, 12, 4, 27, 29, 1, 0, 0, 0, 0},
         {3, 8, 15, 24, 30, 33, 30, 24, 15, 8, 3}, 7, LogLinStatus::kNotConverged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimOptions o;
        o.scalegiven = true;
        o.scaleprop = {1.0, static_cast<double>(c.fx.size()), 1.0};
        o.newpara = o.oldpara = {static_cast<int16_t>(c.degree)};
        o.outputs.select = o.outputs.html = true;
        Computed r;
        Compute(c.fx, c.fy, o, &r);
        const auto d = static_cast<std::size_t>(c.degree);
        bool has_needed = false;
        for (const LogLinResult& st : r.res.fitsX.loglin_status) has_needed = has_needed || st.status == c.needed;
        ASSERT_TRUE(has_needed);
        const std::string page = Page(r, o);
        for (const char* id : {"sel-fit-x", "sel-fit-y"}) {
            SCOPED_TRACE(id);
            const std::string table = TableHtml(page, id);
            ASSERT_FALSE(table.empty());
            const std::vector<std::string> heads = HeadCells(table);
            ASSERT_EQ(heads.size(), 14u);  // the model, then 12 numbers and the note
            EXPECT_EQ(heads.front(), "Model");
            EXPECT_EQ(heads.back(), "Note");
            const std::vector<Row> rows = BodyRows(table);
            ASSERT_EQ(rows.size(), d + 1);
            const bool x = id[8] == 'x';
            const std::vector<LogLinResult>& st = x ? r.res.fitsX.loglin_status : r.res.fitsY.loglin_status;
            for (std::size_t k = 0; k <= d; ++k) {
                const Row& row = rows[k];
                EXPECT_EQ(row.head, k < d ? "C=" + std::to_string(k + 1) : std::string("Beta4"));
                SCOPED_TRACE(row.head);
                ASSERT_EQ(row.cells.size(), 13u);
                if (k == d) {
                    EXPECT_EQ(row.cells[12].rfind("fit code ", 0), 0u) << row.cells[12];
                } else if (st[k].status == LogLinStatus::kFailed) {
                    for (std::size_t cell = 0; cell < 12; ++cell) EXPECT_EQ(row.cells[cell], "") << cell;
                    EXPECT_EQ(row.cells[12], "the fit broke down: no statistics");
                } else {
                    // p = C + 1 (the score points, once C reaches them less one).
                    EXPECT_EQ(row.cells[0], std::to_string(std::min(k + 2, x ? c.fx.size() : c.fy.size())));
                    EXPECT_EQ(row.cells[12], st[k].status == LogLinStatus::kNotConverged ? "not converged" : "");
                }
            }
        }
    }
}

// Without New and Old lines the recommended conversions are those through
// the recommended S alone: the score and three columns, four decimals each.
TEST(HtmlPageContents, RecommendedConversionsWithoutDegreesHoldOnlyTheS) {
    SimOptions o = Options();
    o.newpara.clear();
    o.oldpara.clear();
    o.outputs.select = true;
    Computed r;
    Compute(Fx(), Fy(), o, &r);
    const SelectionResults& sel = r.res.selection;
    ASSERT_FALSE(sel.has_degrees);
    ASSERT_TRUE(sel.through_s.has_value());
    const std::string page = Page(r, o);
    const std::string table = TableHtml(page, "sel-conversions");
    ASSERT_FALSE(table.empty());
    const std::string s = Format("S=%g", sel.recommended_s);
    EXPECT_EQ(HeadCells(table), (std::vector<std::string>{"X score", s + " raw", s + " scale", s + " rounded"}));
    const std::vector<Row> rows = BodyRows(table);
    ASSERT_EQ(rows.size(), Data().fx.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].head, std::to_string(i));
        EXPECT_EQ(rows[i].cells,
                  (std::vector<std::string>{Format("%.4f", sel.through_s->raw[i]), Format("%.4f", sel.through_s->scale[i]),
                                            Format("%.4f", sel.through_s->rscale[i])}))
            << i;
    }
    EXPECT_EQ(page.find("Log-linear presmoothing, C=("), std::string::npos);
    EXPECT_EQ(page.find("id=\"sel-fit-x\""), std::string::npos);
}

// The bootstrap section and its entry in the contents only when the
// bootstrap ran.
TEST(HtmlPageContents, ABootstrapSectionOnlyWithTheBootstrap) {
    Computed r;
    const SimOptions o = Options();
    Compute(Fx(), Fy(), o, &r);
    const std::string without = Page(r, o);
    EXPECT_EQ(without.find("<section id=\"bootstrap\""), std::string::npos);
    EXPECT_EQ(without.find("href=\"#bootstrap\""), std::string::npos);
    EXPECT_EQ(without.find("Bootstrap standard errors"), std::string::npos);
    EXPECT_EQ(without.find("id=\"boot-"), std::string::npos);

    BootstrapResults boot;
    RunBootstrap(r.run, r.res, 3, 1, 1, nullptr, &boot);
    SimOptions with_boot = o;
    with_boot.nrep = 3;
    const std::string with = Page(r, with_boot, &boot);
    EXPECT_NE(with.find("<section id=\"bootstrap\""), std::string::npos);
    EXPECT_NE(with.find("<li><a href=\"#bootstrap\">Bootstrap standard errors</a></li>"), std::string::npos);
}

}  // namespace
}  // namespace moldanix
