#include "report/ReportWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <functional>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "report/Format.h"
#include "support/RunFixtures.h"

namespace moldanix {
namespace {


std::string IntField(int width, double value) {
    StringSink sink;
    ReportWriter w(&sink);
    w.int_field(width, value);
    // Closing comes before the read because the writer holds text back and hands it on in large
    // pieces.
    w.close();
    return sink.text;
}

TEST(ReportWriterIntField, TruncatesTowardZeroRightAligned) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {25.5, "     25"},   {25.0, "     25"},   {-7.9, "     -7"},
        {-0.5, "      0"},   {0.0, "      0"},    {1234567.9, "1234567"},
        {3e10, "30000000000"},                   // beyond the int range, not wrapped
        {-3e10, "-30000000000"},
        {std::nan(""), "      ."}, {inf, "    inf"}, {-inf, "   -inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(IntField(7, c.value), c.text) << c.value;
}

TEST(ReportWriterIntField, MatchesIntConversionInsideIntRange) {
    // For finite values in range the field is exactly "%7d" of the value
    // converted to int by truncation.
    for (double v : {-32767.99, -1.01, 0.99, 17.5, 2147483647.0, -2147483648.0}) {
        char buf[32];
        // The cast is defined only while the truncated value fits an int, so values added to the
        // loop must stay within the two extremes already listed.
        std::snprintf(buf, sizeof buf, "%7d", static_cast<int>(v));
        EXPECT_EQ(IntField(7, v), buf) << v;
    }
}

TEST(ReportWriterIntField, MatchesPrintfOfTheTruncationAtAnyWidth) {
    // Negative widths left-justify; widths and magnitudes beyond the
    // composed fields take the general path. Same text either way.
    const double values[] = {25.9, -25.9, 0.4, -0.4, 1e15 + 0.5, 9223372036854774784.0, -9223372036854775808.0,
                             9223372036854775808.0, -1e300};
    for (int width : {-40, -9, 0, 3, 7, 32, 33, 5000, -5000}) {
        // 9223372036854774784 is the largest double below 2^63, so together with 2^63 itself the
        // values cover both sides of the signed 64-bit limit.
        for (double v : values) {
            // trunc(-0.4) is -0.0, which printf would show as -0; it compares equal to 0.0 and is
            // replaced by plain zero, as int_field writes it.
            const double t = std::trunc(v) == 0.0 ? 0.0 : std::trunc(v);
            // The buffer must exceed the widest field, 5000 here: snprintf returns the full length
            // even when it cuts the text, and the resize relies on that length.
            std::string ref(8192, '\0');
            ref.resize(static_cast<std::size_t>(std::snprintf(ref.data(), ref.size(), "%*.0f", width, t)));
            EXPECT_EQ(IntField(width, v), ref) << "width " << width << " value " << v;
        }
    }
}

std::string Printed(const std::function<void(ReportWriter&)>& write) {
    StringSink sink;
    ReportWriter w(&sink);
    write(w);
    w.close();
    return sink.text;
}

TEST(ReportWriter, FieldWritesWhatPrintWritesForTheSameFormat) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
// A macro, so that a failure is reported at the line of the format that caused it.
#define FIELD_AS_PRINT(FORMAT, VALUE)                                                               \
    EXPECT_EQ(Printed([&](ReportWriter& w) { w.field(FORMAT, VALUE); }),                             \
              Printed([&](ReportWriter& w) { w.print(FORMAT, VALUE); }))                             \
        << FORMAT << " " << VALUE
    // -0.000049 rounds to zero at three decimals yet keeps its sign (-0.000), and 0.5 is an exact
    // tie under %.0f.
    for (double v : {0.0, -0.0, 0.5, -1.25, 3.14159265, 123456.789, -0.000049, 1e300, nan, -inf, 2.675}) {
        FIELD_AS_PRINT("%10.5f", v);
        FIELD_AS_PRINT("%-10.3f|", v);
        FIELD_AS_PRINT("x=%f;", v);
        FIELD_AS_PRINT("\n%10.7f", v);
        FIELD_AS_PRINT("%.0f", v);
        FIELD_AS_PRINT("%40.20f", v);
    }
    // INT_MIN is included because its magnitude does not fit an int, so plain negation would
    // overflow.
    for (int v : {0, 7, -7, 12345, INT_MAX, INT_MIN}) {
        FIELD_AS_PRINT("\n%5d     ", v);
        FIELD_AS_PRINT("\n%-7d", v);
        FIELD_AS_PRINT("%d", v);
        FIELD_AS_PRINT("[%40d]", v);
    }
#undef FIELD_AS_PRINT
    std::string row;
    // Both calls add to the same string: the first leaves a newline and 3 padded to ten
    // characters, the second adds " 0.0123457" after it.
    AppendField(&row, "\n%-10d", 3);
    AppendField(&row, "%10.7f", 0.0123456789);
    EXPECT_EQ(row, Format("\n%-10d%10.7f", 3, 0.0123456789));
}

// Fixed-width columns never run together: a number wider than its field, or
// as wide as it right after another number, gets one blank before it; a
// number that fits, or follows a blank or a label, is printed as printf
// prints it. Expected texts written out by hand.
TEST(ReportWriter, NumbersWiderThanTheirFieldsAreKeptApart) {
    const double nan = std::nan("");
    const struct {
        std::function<void(ReportWriter&)> write;
        const char* text;
    } cases[] = {
        {[](ReportWriter& w) { w.print("%10.5f%10.5f", 1.0, 2.5); }, "   1.00000   2.50000"},
        {[](ReportWriter& w) { w.print("%10.5f%10.5f", 1.0, 123456.789); }, "   1.00000 123456.78900"},
        {[](ReportWriter& w) { w.print("%10.5f%10.5f", 1.0, 1234.56789); }, "   1.00000 1234.56789"},
        {[](ReportWriter& w) { w.print("%10.5f%10.5f", 123456.789, 1.0); }, "123456.78900   1.00000"},
        // After a label or a blank nothing is added.
        {[](ReportWriter& w) { w.print("    S=%4.2f", 0.05); }, "    S=0.05"},
        {[](ReportWriter& w) { w.print("x %3d", 12345); }, "x 12345"},
        {[](ReportWriter& w) { w.print("%4d%4d", 12, 1234); }, "  12 1234"},
        // One call after another, and the fast paths.
        {[](ReportWriter& w) {
             w.field("%10.5f", 1.0);
             w.field("%10.5f", 123456.789);
         },
         "   1.00000 123456.78900"},
        {[](ReportWriter& w) {
             w.field("\n%5d", 7);
             w.int_field(7, 3e10);
             w.write("***");
             w.int_field(7, 12345678.0);
         },
         "\n    7 30000000000*** 12345678"},
        {[](ReportWriter& w) {
             w.print("%6ld", 123456L);
             w.text_field(6, "abcdefg");
         },
         "123456 abcdefg"},
        // Not a number: the missing value, padded as the number would be.
        {[nan](ReportWriter& w) { w.print("%10.4f|%-6.2f|", nan, -nan); }, "         .|.     |"},
        {[nan](ReportWriter& w) { w.int_field(7, nan); }, "      ."},
    };
    for (const auto& c : cases) EXPECT_EQ(Printed(c.write), c.text);
    std::string row = "\n";
    ColumnState columns;
    AppendField(&row, "%8.3f", 1.5, &columns);
    AppendField(&row, "%8.3f", 1234.5, &columns);
    AppendField(&row, "%8.3f", nan, &columns);
    EXPECT_EQ(row, "\n   1.500 1234.500       .");
}

// With no sink, writes are dropped and close still reports success, so callers need not test for
// an open writer first.
TEST(ReportWriter, WritesNothingWithoutStream) {
    ReportWriter w;
    w.print("%d", 5);
    w.int_field(7, 1.0);
    EXPECT_FALSE(w.is_open());
    EXPECT_TRUE(w.close());
}

// A destination that takes `room` bytes and then fails; its completion
// fails as well once anything failed.
class ShortSink final : public TextSink {
public:
    explicit ShortSink(std::size_t room) : room_(room) {}
    bool Put(std::string_view bytes) override {
        // A piece is taken whole or not at all, and after one refusal even a piece that would fit
        // is refused. The assignment inside the return sets the flag and yields false.
        if (failed_ || bytes.size() > room_) return !(failed_ = true);
        room_ -= bytes.size();
        text += bytes;
        return true;
    }
    bool Finish() override {
        ++finishes;
        return !failed_;
    }
    std::string text;
    int finishes = 0;

private:
    std::size_t room_;
    bool failed_ = false;
};

TEST(ReportWriter, FormatsWithoutLimitAndRemembersFailures) {
    const std::string label(1000, 'L');
    {
        StringSink sink;
        ReportWriter w(&sink);
        w.print("%s|%10.4f|%-6d|", label.c_str(), 3.14159, 42);
        w.write("tail");
        EXPECT_TRUE(w.close());
        EXPECT_EQ(sink.text, label + "|    3.1416|42    |tail");
        EXPECT_EQ(Format("%s%s", label.c_str(), label.c_str()).size(), 2000u);
    }
    {
        // The writer hands its text on in large pieces: a failure shows once
        // the piece that failed has been handed on, and is kept from then on.
        ShortSink sink(8);
        ReportWriter w(&sink);
        w.print("%d", 1234);
        w.flush();
        EXPECT_FALSE(w.failed());
        // The first piece left 4 of the 8 bytes; these 12 do not fit, so none arrive and the
        // sink's text stays 1234.
        w.print("%s", "too long now");
        w.flush();
        EXPECT_TRUE(w.failed());
        w.print("%d", 5);
        w.flush();
        EXPECT_TRUE(w.failed());
        EXPECT_FALSE(w.close());
        // This second close must repeat the failure without calling Finish again; it runs before
        // the count is read.
        EXPECT_TRUE(w.close() == false && sink.finishes == 1) << "completed once";
        EXPECT_EQ(sink.text, "1234");
    }
}

}  // namespace
}  // namespace moldanix
