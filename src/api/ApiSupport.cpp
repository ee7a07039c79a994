/*
 * Turns the program's internal outcomes, diagnostics and tables into the public types of the
 * library. The failing helpers all end in a thrown Error, so their callers need no return after
 * them. Each Error pairs a console message with the diagnostic lines behind it, formatted at the
 * moment of the throw.
 */
#include "api/ApiSupport.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace moldanix::api {

std::vector<std::string> Lines(const Diagnostics& diag) {
    std::vector<std::string> lines;
    for (const Diagnostic& d : diag.items()) lines.push_back(d.Format());
    return lines;
}

std::vector<std::string> Warnings(const Diagnostics& diag) {
    std::vector<std::string> lines;
    for (const Diagnostic& d : diag.items()) {
        if (d.kind == Diagnostic::Kind::kWarning) lines.push_back(d.Format());
    }
    return lines;
}

namespace {

// The stage's name; "check" for the first S value's check, which has none.
std::string StageText(Stage stage) { return stage == Stage::kCheck ? "check" : StageName(stage); }

}  // namespace

// The lines hold the warnings gathered so far as well as the errors, in the order they were added.
void Fail(const Outcome& outcome, const Diagnostics& diag) {
    throw Error(StageText(outcome.stage()), outcome.code(), outcome.text + outcome.CodeLine(), Lines(diag));
}

void FailSetting(const std::string& text) {
    const std::string line = "moldanix: " + text;
    throw Error("settings", 0, line, {line});
}

void OutOfMemory() {
    const Outcome o = Outcome::Of(OutcomeId::kOutOfMemory);
    throw Error(StageText(o.stage()), o.code(), o.text + o.CodeLine(), {});
}

std::string DecimalText(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // The longest text is that of a tiny negative number: a sign, "0." and up to 324 decimals, 327
    // characters. The buffer therefore holds every finite double and r.ec needs no test. 1e-7
    // becomes 0.0000001.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

Table Convert(const std::string& name, const CsvTable& t) {
    Table out;
    out.name = name;
    out.rows = t.rows();
    for (const CsvColumn& c : t.columns()) {
        Column col;
        col.name = c.name;
        col.is_text = c.is_text;
        col.numbers = c.numbers;
        col.texts = c.texts;
        col.blank = c.blank;
        out.columns.push_back(std::move(col));
    }
    out.csv = t.Csv();
    return out;
}

}  // namespace moldanix::api
