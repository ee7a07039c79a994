// The CSV tables: field formatting, file names, and every value against the
// text the report prints for it.
#include "export/CsvTables.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "support/OutputFixtures.h"
#include "export/Outputs.h"

namespace moldanix {
namespace {

using outputs_test::CsvTable;
using outputs_test::Fmt;
using outputs_test::kLongX;
using outputs_test::kShortX;
using outputs_test::Num;
using outputs_test::ParseCsv;
using outputs_test::ReportTable;
using outputs_test::RunDir;
using outputs_test::ScoreData;
using outputs_test::TableAfter;

// A quote inside a field is doubled and the field is then wrapped in quotes, so a lone quote comes
// out as four. Outer spaces alone do not call for quoting and must be kept as they are.
TEST(CsvField, QuotesOnlyFieldsWithCommaQuoteOrLineBreak) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"postsmoothing", "postsmoothing"},
        {"0.05", "0.05"},
        {"2,3", "\"2,3\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" padded ", " padded "},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.in), c.out) << c.in;
}

TEST(CsvNumber, SeventeenDigitsAndNonFiniteSpelling) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0.1, "0.10000000000000001"},  // the double nearest 0.1, to 17 digits
        {1.0, "1"},
        {-2.5, "-2.5"},
        {1.0 / 3.0, "0.33333333333333331"},
        {1e300, "1.0000000000000001e+300"},
        {nan, "nan"},
        {-nan, "nan"},  // printf would write "-nan"
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvNumber(c.v), c.text) << c.text;

    // Seventeen significant digits read back as the same double.
    for (double v : {0.1, 2.0 / 3.0, 18.503023255813698, -1e-300, DBL_MAX, DBL_MIN, 4.9e-324, -0.0}) {
        // The text goes through strtod, so this checks the digits CsvNumber writes and not just
        // their look. The list includes the largest finite double, the smallest normal one and a
        // subnormal, where a lost digit or exponent would show.
        const double back = std::strtod(CsvNumber(v).c_str(), nullptr);
        // The bytes are compared because == takes -0.0 and 0.0 as equal and would miss a lost
        // sign.
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << CsvNumber(v);
    }
}

TEST(OutputStem, ReportFolderAndNameWithoutExtension) {
    const struct {
        const char* report;
        const char* stem;
    } cases[] = {
        {"", "moldanix"},  // report on standard output
        {"report.txt", "report"},
        {"report", "report"},
        {"out/report.txt", "out/report"},
        {"/abs/dir/run.2005.out", "/abs/dir/run.2005"},
        {"../up/x.y", "../up/x"},
    };
    // Only the last extension goes: "run.2005.out" keeps ".2005". The dots of a leading "../"
    // belong to the folder and must not be taken for an extension.
    for (const auto& c : cases) EXPECT_EQ(OutputStem(c.report), c.stem) << c.report;
}

// The method columns of a conversions table, in the order of their first rows.
struct Column {
    // These hold the three key fields in the order they are passed to Columns. For the
    // distributions table the first key is the form, so `phase` then holds "X" or "Y".
    std::string phase, method, parameter;
    std::vector<std::size_t> rows;  // by x_score
};

// Groups neighbouring rows that share the three keys. A key that comes back after another one
// starts a new Column instead of joining the earlier one, so the column counts asserted by the
// callers also fail when rows are interleaved.
std::vector<Column> Columns(const CsvTable& t, const std::vector<std::string>& keys) {
    std::vector<Column> cols;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const std::string a = t.Get(r, keys[0]), b = t.Get(r, keys[1]), c = t.Get(r, keys[2]);
        if (cols.empty() || cols.back().phase != a || cols.back().method != b || cols.back().parameter != c) {
            cols.push_back({a, b, c, {}});
        }
        // Row numbers are added in file order, so rows[i] is the row of score i only if the file
        // lists scores upward from 0. RowsCoverEveryColumnAndScoreOfEachForm checks that order.
        cols.back().rows.push_back(r);
    }
    return cols;
}

// The result points into `cols`, so that vector must outlive it and must not grow or be reassigned
// meanwhile. The order of the columns is kept, which lets callers rely on the first and last one.
std::vector<const Column*> Phase(const std::vector<Column>& cols, const std::string& phase) {
    std::vector<const Column*> out;
    for (const Column& c : cols) {
        if (c.phase == phase) out.push_back(&c);
    }
    return out;
}

// The report prints a rounded scale score as the whole part of the double.
std::string WholePart(double v) {
    const double t = std::trunc(v);
    // Truncating -0.4 gives -0.0, which "%.0f" would print as "-0". The comparison is true for
    // both zeros and puts a plain 0 in its place.
    return Fmt("%.0f", t == 0.0 ? 0.0 : t);
}

// The numbers of a rounded table row, the change markers "***" removed.
std::vector<std::string> Tokens(std::string row) {
    // A marker becomes a space rather than nothing, so numbers on both sides of it stay apart:
    // "12***13" gives "12" and "13". The row is taken by value because it is edited here.
    for (std::size_t at; (at = row.find("***")) != std::string::npos;) row.replace(at, 3, " ");
    std::istringstream in(row);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The output of one run: the report as lines and the three CSV files parsed. The conversions are
// also kept as raw text, because parsing takes away the quotes that PairParameterIsQuoted looks
// for.
struct Outputs {
    std::vector<std::string> report;
    CsvTable conversions, distributions, fit;
    std::string conversions_text;
};

Outputs RunWithCsv(const RunDir& dir) {
    // The paths read below all start with "out/rep", the stem of the report file out/rep.txt. A
    // bad exit status is recorded with the console text but does not stop the reading.
    const auto r = dir.Run({"run.ctl", "--csv"});
    EXPECT_EQ(r.status, 0) << r.console;
    Outputs o;
    o.report = outputs_test::Lines(dir.Read("out/rep.txt"));
    o.conversions_text = dir.Read("out/rep_conversions.csv");
    o.conversions = ParseCsv(o.conversions_text);
    o.distributions = ParseCsv(dir.Read("out/rep_distributions.csv"));
    o.fit = ParseCsv(dir.Read("out/rep_fit.csv"));
    return o;
}

// One conversions table of the report against the CSV: `head` and `row`
// build the expected text from the CSV columns with the report's formats.
template <class Head, class Row>
void ExpectTable(const Outputs& o, const char* title, int occurrence, const ScoreData& data,
                 const std::vector<const Column*>& cols, Head head, Row row) {
    SCOPED_TRACE(std::string(title) + " #" + std::to_string(occurrence));
    // The report's tables have as many rows as the longer form has score points, while the CSV has
    // rows only for scores of Form X. All mtot rows must be there, but only the first fx.size()
    // are compared.
    const std::size_t mtot = std::max(data.fx.size(), data.fy.size());
    const ReportTable t = TableAfter(o.report, title, occurrence, mtot);
    // A failed ASSERT leaves only this function, so the caller goes on to the next table. It also
    // keeps the loop below from indexing rows that are not there.
    ASSERT_EQ(t.rows.size(), mtot);
    EXPECT_EQ(t.head, head(cols));
    for (std::size_t i = 0; i < data.fx.size(); ++i) row(t.rows[i], i, cols);
}

void ExpectConversionsMatchReport(const Outputs& o, const ScoreData& data) {
    const CsvTable& c = o.conversions;
    // `cols` must stay alive and unchanged to the end of the function, since post, pre and pairs
    // hold pointers into it.
    const std::vector<Column> cols = Columns(c, {"phase", "method", "parameter"});
    const auto post = Phase(cols, "postsmoothing");
    const auto pre = Phase(cols, "presmoothing");
    const auto pairs = Phase(cols, "pairs");
    // The counts are asserted first because the code below relies on position: post[0] is the
    // unsmoothed column, the last one is linear, and only those between them carry an S.
    ASSERT_EQ(post.size(), 4u);  // unsmoothed, S=0.1, S=0.5, linear
    ASSERT_EQ(pre.size(), 4u);   // C=1..3, Beta4
    ASSERT_EQ(pairs.size(), 2u);

    auto value = [&](const Column* col, std::size_t i, const char* field) {
        // Each value is read from the CSV text and then printed with the report's format, so both
        // sides are rounded once from the same double. rows.at throws if a column has too few
        // scores, instead of reading past its end.
        return Num(c.Get(col->rows.at(i), field));
    };
    // "%10.<decimals>f" for each column's value at score i.
    auto line = [&](const std::vector<const Column*>& cs, std::size_t i, const char* field, int decimals) {
        std::string s;
        for (const Column* col : cs) s += Fmt("%10.*f", decimals, value(col, i, field));
        return s;
    };
    auto post_head = [](std::string first) {
        return [first](const std::vector<const Column*>& cs) {
            std::string s = first;
            // The loop leaves out the first and last columns, whose heads are fixed words. With
            // four columns k runs over 1 and 2, giving "    S=0.10" and "    S=0.50". The k + 1
            // form avoids the unsigned wrap that size() - 1 would give on an empty list.
            for (std::size_t k = 1; k + 1 < cs.size(); ++k) s += Fmt("    S=%4.2f", Num(cs[k]->parameter));
            return s;
        };
    };
    // "<prefix>%-<width>d" for each degree, then the Beta4 head.
    auto degree_head = [](std::string first, const char* prefix, int width, const char* beta) {
        return [=](const std::vector<const Column*>& cs) {
            std::string s = first;
            for (const Column* col : cs) {
                // Prefix and width together make ten characters, the width of a value column. "
                // C=" with width 4 turns degree 2 into "    C=2   ", and "      C=" with width 2
                // gives "      C=2 ". Change one and the other must follow.
                s += col->method == "beta4" ? std::string(beta)
                                            : Fmt("%s%-*d", prefix, width, std::stoi(col->parameter));
            }
            return s;
        };
    };
    auto pair_head = [](std::string first) {
        return [first](const std::vector<const Column*>& cs) {
            std::string s = first;
            for (const Column* col : cs) {
                // A pair is stored as one field, new degree first: "2,3" is cut at the comma and
                // printed as " C=( 2, 3)", again ten characters wide.
                const std::size_t comma = col->parameter.find(',');
                s += Fmt(" C=(%2d,%2d)", std::stoi(col->parameter.substr(0, comma)),
                         std::stoi(col->parameter.substr(comma + 1)));
            }
            return s;
        };
    };
    // Rounded tables are compared number by number and not as text, because change markers may
    // stand between the values. The score comes first, then one whole number for each column, so a
    // missing or extra number fails as well.
    auto rounded = [&](const std::string& text, std::size_t i, const std::vector<const Column*>& cs) {
        std::vector<std::string> expected = {std::to_string(i)};
        for (const Column* col : cs) expected.push_back(WholePart(value(col, i, "scale_rounded")));
        EXPECT_EQ(Tokens(text), expected) << text;
    };

    // Postsmoothing: raw-to-raw with the standard errors, unrounded, rounded.
    ExpectTable(
        o, "Raw-to-Raw Score Conversion for Postsmoothing.", 0, data, post,
        [&](const auto& cs) {
            // The last head is "linear" in this table but "Linear" in the two scale tables. The
            // text is compared exactly, so the difference has to stay.
            return post_head(Fmt("%10s%10s%10s", "X Score", "SE", "NoSmooth"))(cs) + Fmt("%10s", "linear");
        },
        [&](const std::string& text, std::size_t i, const auto& cs) {
            // The standard error comes from cs[0], the unsmoothed column, as the other columns
            // leave that field empty. It is printed before the equivalents, with four decimals
            // against their three.
            EXPECT_EQ(text, Fmt("%10d", static_cast<int>(i)) + Fmt("%10.4f", value(cs[0], i, "se")) +
                                line(cs, i, "raw_equivalent", 3));
        });
    const std::string scale_head = Fmt("%10s%10s", "X Score", "NoSmooth");
    ExpectTable(
        o, "Unrounded Raw-to-Scale Score Conversion for Postsmoothing.", 0, data, post,
        [&](const auto& cs) { return post_head(scale_head)(cs) + Fmt("%10s", "Linear"); },
        [&](const std::string& text, std::size_t i, const auto& cs) {
            EXPECT_EQ(text, Fmt("%8d  ", static_cast<int>(i)) + line(cs, i, "scale_unrounded", 2));
        });
    ExpectTable(
        o, "Rounded Raw-to-Scale Score Conversion for Postsmoothing.", 0, data, post,
        [&](const auto& cs) { return post_head(scale_head)(cs) + Fmt("%10s", "Linear"); }, rounded);

    // Presmoothing: each degree and Beta4.
    ExpectTable(o, "Raw-to-Raw Score Conversion for Presmoothing.", 0, data, pre,
                degree_head(Fmt("%10s", "X Score"), "    C=", 4, "    Beta4 "),
                [&](const std::string& text, std::size_t i, const auto& cs) {
                    EXPECT_EQ(text, Fmt("%5d     ", static_cast<int>(i)) + line(cs, i, "raw_equivalent", 5));
                });
    ExpectTable(o, "Unrounded Raw-to-Scale Score Conversion for Presmoothing.", 0, data, pre,
                degree_head(Fmt("%10s", "X Score"), "      C=", 2, "     Beta4"),
                [&](const std::string& text, std::size_t i, const auto& cs) {
                    EXPECT_EQ(text, Fmt("%8d  ", static_cast<int>(i)) + line(cs, i, "scale_unrounded", 2));
                });
    ExpectTable(o, "Rounded Raw-to-Scale Score Conversion for Presmoothing.", 0, data, pre,
                degree_head(Fmt("%-7s", "X Score"), "      C=", 2, "     Beta4"), rounded);

    // Paired degrees: the second tables of the same titles.
    ExpectTable(o, "Raw-to-Raw Score Conversion for Presmoothing.", 1, data, pairs,
                pair_head(Fmt("%10s", "X Score")),
                [&](const std::string& text, std::size_t i, const auto& cs) {
                    EXPECT_EQ(text, Fmt("%5d     ", static_cast<int>(i)) + line(cs, i, "raw_equivalent", 5));
                });
    ExpectTable(o, "Unrounded Raw-to-Scale Score Conversion for Presmoothing.", 1, data, pairs,
                pair_head(Fmt("%10s", "X Score")),
                [&](const std::string& text, std::size_t i, const auto& cs) {
                    EXPECT_EQ(text, Fmt("%8d  ", static_cast<int>(i)) + line(cs, i, "scale_unrounded", 2));
                });
    ExpectTable(o, "Rounded Raw-to-Scale Score Conversion for Presmoothing.", 1, data, pairs,
                pair_head(Fmt("%-7s", "X Score")), rounded);
}

void ExpectDistributionsMatchReport(const Outputs& o, const ScoreData& data) {
    const CsvTable& d = o.distributions;
    // Here the form takes the place of the phase, so Phase(cols, "X") picks out the models of Form
    // X.
    const std::vector<Column> cols = Columns(d, {"form", "method", "parameter"});
    const std::size_t mtot = std::max(data.fx.size(), data.fy.size());
    // The two forms can differ in length. Each table is expected to have mtot rows, but only the
    // first ncat hold scores of this form and are compared with the CSV.
    for (const auto& [form, ncat] : {std::pair{"X", data.fx.size()}, std::pair{"Y", data.fy.size()}}) {
        SCOPED_TRACE(std::string("Form ") + form);
        const auto models = Phase(cols, form);
        ASSERT_EQ(models.size(), 5u);  // observed, C=1..3, Beta4
        const ReportTable t =
            TableAfter(o.report, std::string("Smoothed distribution Data for Form ") + form + ":", 0, mtot);
        ASSERT_EQ(t.rows.size(), mtot);
        std::string head = Fmt("%-10s%10s", "Score", "Raw");
        // The observed column is headed "Raw" and Beta4 has its own head, so only the columns
        // between them, k = 1 to 3, give a "C=" head.
        for (std::size_t k = 1; k + 1 < models.size(); ++k) {
            head += Fmt("    C=%-4d", std::stoi(models[k]->parameter));
        }
        EXPECT_EQ(t.head, head + "    Beta4 ");
        for (std::size_t i = 0; i < ncat; ++i) {
            std::string expected = Fmt("%-10d", static_cast<int>(i));
            for (const Column* m : models) expected += Fmt("%10.7f", Num(d.Get(m->rows.at(i), "proportion")));
            EXPECT_EQ(t.rows[i], expected);
        }
    }
}

void ExpectFitMatchesReport(const Outputs& o) {
    const CsvTable& f = o.fit;
    // Finds a fit row by its three keys. When there is none, the failure is recorded and row 0 is
    // returned so that the lambda still has a value; mismatches reported after that may only
    // follow from the missing row.
    auto row_of = [&](const std::string& form, const std::string& method, const std::string& parameter) {
        for (std::size_t r = 0; r < f.rows.size(); ++r) {
            if (f.Get(r, "form") == form && f.Get(r, "method") == method &&
                f.Get(r, "parameter") == parameter) {
                return r;
            }
        }
        ADD_FAILURE() << "no fit row " << form << " " << method << " " << parameter;
        return std::size_t{0};
    };
    auto moments = [&](std::size_t r) {
        std::string s;
        for (const char* m : {"mean", "sd", "skewness", "kurtosis"}) s += Fmt("%10.6f", Num(f.Get(r, m)));
        return s;
    };
    // This must agree with the highest degree the fixture's run fits, since it sets both the rows
    // looked up and the report lines read.
    const int degreenum = 3;
    // Each form's block starts at its title line: the column heads, the Beta4
    // row, "Log-linear", then the degrees from the highest down.
    const std::size_t y_at =
        outputs_test::FindLine(o.report, " Moments and Fit Statistics for Presmoothing.", 0) + 2;
    const std::size_t x_at = outputs_test::FindLine(o.report, " Form X:", 0) + 1;
    // Form Y comes first, as its block follows the main title, while Form X has a title of its
    // own. The offsets differ, 2 lines against 1, so that `at` means the same line in both blocks.
    for (const auto& [form, at] : {std::pair{"Y", y_at}, std::pair{"X", x_at}}) {
        SCOPED_TRACE(std::string("Form ") + form);
        // The last line read below is at + 5, for degree 1, so this bound covers every index used
        // in the loop body.
        ASSERT_LT(at + 3 + degreenum, o.report.size());
        const std::size_t b = row_of(form, "beta4", "");
        // The blank twelve-character field stands where the log-linear rows have their chi-square
        // difference. Beta4 has none, but the space is needed to keep the four parameters in their
        // place.
        EXPECT_EQ(
            o.report[at + 1],
            "   Beta4  " + moments(b) +
                Fmt("%12.3f%4d", Num(f.Get(b, "chi_square")), std::stoi(f.Get(b, "df"))) + Fmt("%12s", " ") +
                Fmt("(alpha=%5.2f;", Num(f.Get(b, "alpha"))) + Fmt("beta=%5.2f;", Num(f.Get(b, "beta"))) +
                Fmt("lower=%5.2f;", Num(f.Get(b, "lower"))) + Fmt("upper=%5.2f)", Num(f.Get(b, "upper"))));
        EXPECT_EQ(o.report[at + 2], "Log-linear");
        for (int d = degreenum; d >= 1; --d) {
            const std::size_t r = row_of(form, "loglinear", std::to_string(d));
            std::string expected = Fmt("   C=%2d   ", d) + moments(r) +
                                   Fmt("%12.3f%4d", Num(f.Get(r, "chi_square")), std::stoi(f.Get(r, "df")));
            // The highest degree has no next one to compare with, so its line ends after df.
            if (d < degreenum) {
                // Difference: this degree's chi-square minus that of the next.
                const std::size_t up = row_of(form, "loglinear", std::to_string(d + 1));
                // The difference is taken from the full values and rounded once. Subtracting the
                // printed three-decimal values could be off in the last digit: 2.0004 - 1.0006
                // prints as 1.000, but 2.000 - 1.001 gives 0.999.
                expected += Fmt("%12.3f", Num(f.Get(r, "chi_square")) - Num(f.Get(up, "chi_square")));
            }
            // Degrees run downward in the report: with degreenum 3, C=3 is at line at + 3 and C=1
            // at line at + 5.
            EXPECT_EQ(o.report[at + 3 + static_cast<std::size_t>(degreenum - d)], expected);
        }
    }
}

TEST(CsvTables, EveryValueIsTheReportsPrintedValue) {
    for (const ScoreData* data : {&kShortX, &kLongX}) {
        SCOPED_TRACE(Fmt("Form X %zu points, Form Y %zu points", data->fx.size(), data->fy.size()));
        RunDir dir(*data);
        const Outputs o = RunWithCsv(dir);
        // Malformed files stop the test here, before the helpers look up fields by row and column
        // name.
        ASSERT_TRUE(o.conversions.well_formed && o.distributions.well_formed && o.fit.well_formed);
        ExpectConversionsMatchReport(o, *data);
        ExpectDistributionsMatchReport(o, *data);
        ExpectFitMatchesReport(o);
    }
}

// Checks the layout that the comparison with the report takes for granted: the header names, the
// order of the columns and scores, and which fields are empty.
TEST(CsvTables, RowsCoverEveryColumnAndScoreOfEachForm) {
    for (const ScoreData* data : {&kShortX, &kLongX}) {
        const std::size_t nx = data->fx.size(), ny = data->fy.size();
        SCOPED_TRACE(Fmt("Form X %zu points, Form Y %zu points", nx, ny));
        RunDir dir(*data);
        const Outputs o = RunWithCsv(dir);

        const CsvTable& c = o.conversions;
        EXPECT_EQ(c.header,
                  (std::vector<std::string>{"phase", "method", "parameter", "x_score", "raw_equivalent",
                                            "scale_unrounded", "scale_rounded", "se"}));
        // Columns: unsmoothed, 2 S, linear; 3 degrees, Beta4; 2 pairs.
        const std::vector<std::vector<std::string>> expected_cols = {{"postsmoothing", "unsmoothed", ""},
                                                                     {"postsmoothing", "cubic_spline", "0.1"},
                                                                     {"postsmoothing", "cubic_spline", "0.5"},
                                                                     {"postsmoothing", "linear", ""},
                                                                     {"presmoothing", "loglinear", "1"},
                                                                     {"presmoothing", "loglinear", "2"},
                                                                     {"presmoothing", "loglinear", "3"},
                                                                     {"presmoothing", "beta4", ""},
                                                                     {"pairs", "loglinear", "2,3"},
                                                                     {"pairs", "loglinear", "3,3"}};
        ASSERT_EQ(c.rows.size(), expected_cols.size() * nx);
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            // Each column fills nx rows in a block, so the quotient is the column and the
            // remainder the score. With 12 score points, row 25 is column 2, the spline with
            // S=0.5, at score 1. The row count asserted above keeps the index in range.
            const auto& want = expected_cols[r / nx];
            EXPECT_EQ(c.Get(r, "phase"), want[0]);
            EXPECT_EQ(c.Get(r, "method"), want[1]);
            EXPECT_EQ(c.Get(r, "parameter"), want[2]);
            EXPECT_EQ(c.Get(r, "x_score"), std::to_string(r % nx));
            // Standard errors only on the unsmoothed rows.
            EXPECT_EQ(c.Get(r, "se").empty(), r >= nx) << r;
        }

        const CsvTable& d = o.distributions;
        EXPECT_EQ(d.header, (std::vector<std::string>{"form", "method", "parameter", "score", "proportion"}));
        const std::vector<std::pair<std::string, std::string>> models = {
            {"observed", ""}, {"loglinear", "1"}, {"loglinear", "2"}, {"loglinear", "3"}, {"beta4", ""}};
        // Each model has a row for every score of both forms: with 12 and 15 points that makes 5 *
        // 27 = 135 rows.
        ASSERT_EQ(d.rows.size(), models.size() * (nx + ny));
        // `r` is never reset inside the loops, so they fix the file's order: form outermost, then
        // model, then score.
        std::size_t r = 0;
        for (const auto& [form, n] : {std::pair{"X", nx}, std::pair{"Y", ny}}) {
            for (const auto& [method, parameter] : models) {
                for (std::size_t i = 0; i < n; ++i, ++r) {
                    EXPECT_EQ(d.Get(r, "form"), form);
                    EXPECT_EQ(d.Get(r, "method"), method);
                    EXPECT_EQ(d.Get(r, "parameter"), parameter);
                    EXPECT_EQ(d.Get(r, "score"), std::to_string(i));
                }
            }
        }

        const CsvTable& f = o.fit;
        EXPECT_EQ(f.header, (std::vector<std::string>{"form", "method", "parameter", "mean", "sd", "skewness",
                                                      "kurtosis", "chi_square", "df", "alpha", "beta",
                                                      "lower", "upper", "fit_code"}));
        ASSERT_EQ(f.rows.size(), 2u * 4u);  // two forms, C=1..3 and Beta4
        for (std::size_t k = 0; k < f.rows.size(); ++k) {
            EXPECT_EQ(f.Get(k, "form"), k < 4 ? "X" : "Y");
            // Rows come in fours, three degrees and then Beta4. So k = 3 and k = 7 are the Beta4
            // rows, and k = 5 is Form Y with C=2.
            const bool beta = k % 4 == 3;
            EXPECT_EQ(f.Get(k, "method"), beta ? "beta4" : "loglinear");
            EXPECT_EQ(f.Get(k, "parameter"), beta ? "" : std::to_string(k % 4 + 1));
            for (const char* col : {"alpha", "beta", "lower", "upper", "fit_code"}) {
                // These fields must be filled on the Beta4 rows and empty on the others; an empty
                // field means the model has no such parameter, which a 0 would hide.
                EXPECT_EQ(f.Get(k, col).empty(), !beta) << col;
            }
        }
    }
}

TEST(CsvTables, PairParameterIsQuoted) {
    RunDir dir(kShortX);
    const Outputs o = RunWithCsv(dir);
    // The search starts with a line break so that it matches only at the start of a row, and it
    // takes in the score field to show that the comma inside the quotes did not split the
    // parameter.
    EXPECT_NE(o.conversions_text.find("\npairs,loglinear,\"2,3\",0,"), std::string::npos);
    EXPECT_NE(o.conversions_text.find("\npairs,loglinear,\"3,3\",11,"), std::string::npos);
    // After parsing, the quotes are gone and the pair is one field again. The last row belongs to
    // the last pair.
    EXPECT_EQ(o.conversions.Get(o.conversions.rows.size() - 1, "parameter"), "3,3");
}

// Values checked against the data themselves rather than the report.
TEST(CsvTables, DistributionsAgreeWithTheDataAndTheFitsKeepTheirMoments) {
    // The fits stop at a convergence criterion: moments agree to about 1e-7
    // of the score scale; 1e-5 leaves room and still catches a wrong degree.
    constexpr double kMomentTol = 1e-5;
    // Proportions add up in a different order than they were normalised.
    constexpr double kSumTol = 1e-12;
    for (const ScoreData* data : {&kShortX, &kLongX}) {
        RunDir dir(*data);
        const Outputs o = RunWithCsv(dir);
        const CsvTable& d = o.distributions;
        for (const auto& [form, freq] : {std::pair{"X", &data->fx}, std::pair{"Y", &data->fy}}) {
            SCOPED_TRACE(form);
            // The 0.0 start value makes the sum a double, so dividing the counts by n below is not
            // integer division.
            const double n = std::accumulate(freq->begin(), freq->end(), 0.0);
            double mean = 0, var = 0;
            for (std::size_t i = 0; i < freq->size(); ++i) mean += static_cast<double>(i) * (*freq)[i] / n;
            for (std::size_t i = 0; i < freq->size(); ++i) {
                // The sum is divided by n and not n - 1, since the fitted sd is that of a
                // distribution and not a sample estimate.
                var += (static_cast<double>(i) - mean) * (static_cast<double>(i) - mean) * (*freq)[i] / n;
            }
            std::map<std::string, double> sums;
            for (std::size_t r = 0; r < d.rows.size(); ++r) {
                if (d.Get(r, "form") != form) continue;
                const double p = Num(d.Get(r, "proportion"));
                // Method and parameter joined make the key, such as "loglinear2", so each model
                // has its own sum. A new key starts at 0.0.
                sums[d.Get(r, "method") + d.Get(r, "parameter")] += p;
                if (d.Get(r, "method") == "observed") {
                    const auto i = static_cast<std::size_t>(std::stoi(d.Get(r, "score")));
                    // Exact equality is meant: seventeen digits read back as the same double, so
                    // the file must hold the very quotient of count and n.
                    EXPECT_EQ(p, (*freq)[i] / n) << i;
                }
            }
            for (const auto& [model, sum] : sums) EXPECT_NEAR(sum, 1.0, kSumTol) << model;

            // A log-linear fit of degree d reproduces the first d moments.
            const CsvTable& f = o.fit;
            for (std::size_t r = 0; r < f.rows.size(); ++r) {
                if (f.Get(r, "form") != form || f.Get(r, "method") != "loglinear") continue;
                EXPECT_NEAR(Num(f.Get(r, "mean")), mean, kMomentTol);
                // With degree 1 only the mean is kept, so the sd is compared from degree 2 on.
                if (f.Get(r, "parameter") != "1") {
                    EXPECT_NEAR(Num(f.Get(r, "sd")), std::sqrt(var), kMomentTol);
                }
            }
        }
    }
}

TEST(CsvTables, ReportOnStandardOutputGivesMoldanixFilesInTheWorkingDirectory) {
    // This control text names no report file, so the stem falls back to "moldanix" and the files
    // are looked for directly in the run's folder. The option is also put before the control file
    // here, unlike in RunWithCsv.
    RunDir dir(kShortX, "Input data.txt\nPost 0.1 0.5\nNew 2 3\nOld 3\n");
    const auto r = dir.Run({"--csv", "run.ctl"});
    EXPECT_EQ(r.status, 0) << r.console;
    for (const char* name : {"moldanix_conversions.csv", "moldanix_distributions.csv", "moldanix_fit.csv"}) {
        EXPECT_TRUE(ParseCsv(dir.Read(name)).well_formed) << name;
    }
}

TEST(CsvTables, UnwritableFilesGiveCode30AndLeaveTheReportComplete) {
    // A run without options supplies the report that the failing run must match.
    RunDir plain(kShortX);
    ASSERT_EQ(plain.Run({"run.ctl"}).status, 0);

    RunDir dir(kShortX);
    // A directory where a file should go cannot be opened for writing.
    std::filesystem::create_directory(dir.path() / "out" / "rep_fit.csv");
    // create_directory makes no parent folders, so "out" has to exist before the program runs. One
    // CSV and one SVG file are blocked, to show that a failure of the first kind does not stop the
    // second.
    std::filesystem::create_directory(dir.path() / "out/rep_pre_x.svg");
    const auto r = dir.Run({"run.ctl", "--csv", "--svg"});
    // The exit status is 1; the code 30 appears only in the console text.
    EXPECT_EQ(r.status, 1);
    const std::string tail =
        "\n \a ERROR-->Writing output file out/rep_fit.csv failed."
        "\n \a ERROR-->Writing output file out/rep_pre_x.svg failed."
        "\n (code 30)(simulation)\n";
    // Without this check a shorter console text would make the subtraction below wrap, and substr
    // would throw instead of giving a readable failure.
    ASSERT_GE(r.console.size(), tail.size());
    // Only the end of the console text is compared, so messages before it do not matter. Both
    // failures must be listed, the CSV file first, with a single code line after them.
    EXPECT_EQ(r.console.substr(r.console.size() - tail.size()), tail);
    // The report must be the same byte for byte, so neither the options nor the failed files may
    // change it.
    EXPECT_EQ(dir.Read("out/rep.txt"), plain.Read("out/rep.txt"));
    // The other files are still written.
    EXPECT_TRUE(ParseCsv(dir.Read("out/rep_conversions.csv")).well_formed);
    // The closing tag is the last thing an SVG needs, so finding it shows the file was not cut
    // short by the failure of the other plot.
    EXPECT_NE(dir.Read("out/rep_pre_y.svg").find("</svg>"), std::string::npos);
}

}  // namespace
}  // namespace moldanix
