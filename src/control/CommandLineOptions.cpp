/*
 * Serves the parser, the usage text and the page's option line from one constant table, so each
 * option's spelling, value kind, help and formatting sit in a single row. ParseOptionValue checks
 * a text by the row's kind and fills the matching member of an OptionValue, which the row's store
 * function can then copy into SimOptions. OptionUsageLines walks the rows in table order, while
 * OptionLine goes the other way, from SimOptions back to text, in page_place order. The table is
 * constant and the functions keep no state between calls.
 */
#include "control/CommandLineOptions.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "text/NumberFormat.h"

namespace moldanix {

namespace {

using O = SimOptions;
using V = OptionValue;

// The text argument is built before the call even when `on` is false, so Number also runs for a
// penalty that is not shown.
std::string Shown(bool on, const std::string& text) { return on ? text : std::string(); }

// %g keeps six significant digits: 0.5 gives "0.5", but 0.1234567 gives "0.123457", so the text
// can be a rounded form of the value used.
std::string Number(double v) {
    std::string s;
    if (!AppendFormat(s, "%g", v)) throw std::runtime_error("a number could not be formatted");
    return s;
}

// Row order is the usage text's order; the last number of a row is its separate place on the page
// line, which is why the kernel rows carry 5 and 6 although they follow the bootstrap rows with 7
// to 9. The store functions narrow v.whole to 32 bits without a check, relying on ParseOptionValue
// having held it within lo and hi. Lambdas without captures convert to plain function pointers,
// which lets the table be constexpr.
constexpr OptionRow kRows[] = {
    {OptionId::kCsv, "--csv", nullptr, ValueKind::kNone, "", 0, 0,
     "also write STEM_conversions.csv, STEM_distributions.csv and\n"
     "STEM_fit.csv beside the report (STEM: the report's name\n"
     "without its extension, or moldanix when the report goes to\n"
     "standard output; --stem sets it)",
     [](O* o, const V&) { o->outputs.csv = true; },
     [](const O& o) { return Shown(o.outputs.csv, "--csv"); }, 1},
    {OptionId::kSvg, "--svg", nullptr, ValueKind::kNone, "", 0, 0,
     "also write STEM_post.svg, STEM_pre_eq.svg, STEM_pre_x.svg and\n"
     "STEM_pre_y.svg beside the report (STEM as for --csv)",
     [](O* o, const V&) { o->outputs.svg = true; },
     [](const O& o) { return Shown(o.outputs.svg, "--svg"); }, 2},
    {OptionId::kSelect, "--select", nullptr, ValueKind::kNone, "", 0, 0,
     "also write STEM_selection.txt and STEM_selection.csv beside\n"
     "the report: fit statistics of the presmoothing fits, the\n"
     "degrees they choose, advice on the postsmoothing S and the\n"
     "conversions through the choices; with --csv, the fit\n"
     "statistics also as columns of the CSV tables",
     [](O* o, const V&) { o->outputs.select = true; },
     [](const O& o) { return Shown(o.outputs.select, "--select"); }, 3},
    {OptionId::kHtml, "--html", nullptr, ValueKind::kNone, "", 0, 0,
     "also write STEM.html beside the report: the whole run as one\n"
     "self-contained page with its tables and plots",
     [](O* o, const V&) { o->outputs.html = true; },
     [](const O& o) { return Shown(o.outputs.html, "--html"); }, 4},
    {OptionId::kBootstrap, "--bootstrap", nullptr, ValueKind::kWhole, "N", kMinBootstrap, kMaxBootstrap,
     "bootstrap replications, 2 to 100000",
     [](O* o, const V& v) { o->nrep = static_cast<int32_t>(v.whole); },
     [](const O& o) { return Shown(o.nrep > 0, "--bootstrap " + std::to_string(o.nrep)); }, 7},
    {OptionId::kSeed, "--seed", nullptr, ValueKind::kWhole, "S", INT32_MIN, INT32_MAX,
     "bootstrap seed, a 32-bit signed whole number (default 0)",
     [](O* o, const V& v) { o->seed = static_cast<int32_t>(v.whole); },
     [](const O& o) { return Shown(o.nrep > 0, "--seed " + std::to_string(o.seed)); }, 8},
    {OptionId::kThreads, "--threads", nullptr, ValueKind::kWhole, "T", kMinThreads, kMaxThreads,
     "bootstrap worker threads, 1 to 1024 (default: the number of\n"
     "hardware threads)\n"
     "--seed and --threads have no effect without --bootstrap",
     [](O* o, const V& v) { o->threads = static_cast<int>(v.whole); },
     [](const O& o) { return Shown(o.nrep > 0 && o.threads > 0, "--threads " + std::to_string(o.threads)); },
     9},
    {OptionId::kKernel, "--kernel", nullptr, ValueKind::kKernel, "KERNEL", 0, 0,
     "also equate by kernel equating with the kernel gaussian,\n"
     "logistic or uniform, and write STEM_kernel.csv,\n"
     "STEM_kernel_summary.csv and STEM_kernel.txt beside the report\n"
     "(with --svg also STEM_kernel.svg); the conversions of --csv\n"
     "and the bootstrap take the kernel columns as well",
     [](O* o, const V& v) { o->kernel.method = v.kernel; },
     [](const O& o) { return Shown(o.kernel.on(), std::string("--kernel ") + KernelMethodName(o.kernel.method)); },
     5},
    {OptionId::kKernelPenalty, "--kernel-penalty", nullptr, ValueKind::kNumber, "K", 0, 0,
     "weight of the second bandwidth penalty of kernel\n"
     "equating, a number of 0 or more (default 0; the uniform\n"
     "kernel has no second penalty)",
     [](O* o, const V& v) { o->kernel.penalty = v.number; },
     [](const O& o) {
         // A penalty of 0 is the default and is left out, as is any penalty given without a
         // kernel.
         return Shown(o.kernel.on() && o.kernel.penalty != 0.0, "--kernel-penalty " + Number(o.kernel.penalty));
     },
     6},
    {OptionId::kStem, "--stem", nullptr, ValueKind::kPath, "PATH", 0, 0,
     "the stem of the optional files, taken as written: --stem\n"
     "out/run gives out/run_conversions.csv, out/run.html,\n"
     "out/run_post.svg and so on; needed for them when the\n"
     "report goes to a device, a pipe or a terminal",
     [](O* o, const V& v) { o->outputs.stem = v.text; }, nullptr, 0},
    {OptionId::kNoSas, "--no-sas", nullptr, ValueKind::kNone, "", 0, 0,
     "write no SAS graph programs (and read no graph templates)",
     [](O* o, const V&) { o->outputs.no_sas = true; }, nullptr, 0},
    {OptionId::kSet, "--set", nullptr, ValueKind::kLine, "LINE", 0, 0,
     "one control-file line, such as --set \"Postsmoothing 0.1 0.25\",\n"
     "read after the control file's lines (so it overrides them);\n"
     "may be given many times, and applies to every control file",
     nullptr, nullptr, 0},
    {OptionId::kInput, "--input", nullptr, ValueKind::kPath, "FILE", 0, 0,
     "the score data file, the name taken as written; with it and\n"
     "no CONTROL_FILE no control file is read",
     nullptr, nullptr, 0},
    {OptionId::kOutput, "--output", nullptr, ValueKind::kPath, "FILE", 0, 0,
     "the report file, the name taken as written",
     nullptr, nullptr, 0},
    {OptionId::kQuiet, "--quiet", nullptr, ValueKind::kNone, "", 0, 0,
     "no console text on standard output but a failure's message\n"
     "(and a report without a file name); never asks for a name",
     nullptr, nullptr, 0},
    {OptionId::kJson, "--json", nullptr, ValueKind::kNone, "", 0, 0,
     "standard output holds one JSON object per run, one line each\n"
     "(the report needs a file); never asks for a name",
     nullptr, nullptr, 0},
    {OptionId::kStrict, "--strict", nullptr, ValueKind::kNone, "", 0, 0,
     "every warning is an error: the run then writes nothing",
     [](O* o, const V&) { o->strict = true; }, nullptr, 0},
    {OptionId::kHelp, "--help", "-h", ValueKind::kNone, "", 0, 0, "print this text and exit", nullptr, nullptr, 0},
    {OptionId::kVersion, "--version", "-V", ValueKind::kNone, "", 0, 0, "print the program line and exit", nullptr,
     nullptr, 0},
};
// Stops the build when a row is added or removed without kOptionCount following. It compares
// counts only, so it does not prove that each id has its row.
static_assert(std::size(kRows) == kOptionCount);

// The whole of `text` as a decimal whole number (an optional leading minus,
// then digits only) within [lo, hi].
bool ParseWhole(const std::string& text, long long lo, long long hi, long long* value) {
    long long v = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, v);
    // `ec` catches text without digits and numbers beyond long long, `ptr != last` catches a tail
    // as in "12x", and the range comes last. The output is written only after all of these, so a
    // refused text leaves it as it was.
    if (ec != std::errc() || ptr != last || v < lo || v > hi) return false;
    *value = v;
    return true;
}

// The kernel named by `text`, exactly as KernelMethodName spells it.
bool ParseKernel(const std::string& text, KernelMethod* method) {
    // kNone is left out of the list, so "none" is refused as a value although KernelMethodName can
    // return it.
    for (KernelMethod m : {KernelMethod::kGaussian, KernelMethod::kLogistic, KernelMethod::kUniform}) {
        if (text == KernelMethodName(m)) {
            *method = m;
            return true;
        }
    }
    return false;
}

// The whole of `text` as a finite decimal number of 0 or more (no sign but
// a minus, no "inf" or "nan"); -0 is 0.
bool ParseNonNegative(const std::string& text, double* value) {
    double v = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // from_chars itself accepts "inf" and "nan", and a nan would pass the `v < 0.0` test, so
    // isfinite is needed. The general format takes "1e-3" as 0.001 but stops at the x of "0x10",
    // which `ptr != last` then refuses. "-0" passes as negative zero, and adding 0.0 below turns
    // it into plain 0.
    if (ec != std::errc() || ptr != last || !std::isfinite(v) || v < 0.0) return false;
    *value = v + 0.0;
    return true;
}

// What a value of the row must be, for the message about one that is not.
std::string Takes(const OptionRow& row) {
    switch (row.kind) {
        case ValueKind::kWhole:
            return "a whole number from " + std::to_string(row.lo) + " to " + std::to_string(row.hi);
        case ValueKind::kNumber: return "a number of 0 or more";
        case ValueKind::kKernel: return "gaussian, logistic or uniform";
        case ValueKind::kPath: return "a path such as out/run";
        case ValueKind::kLine: return "one control-file line without a line break, such as \"Limit 0.01\"";
        // A switch has no value to describe; ParseOptionValue accepts kNone unconditionally, so
        // this empty text does not reach a message.
        case ValueKind::kNone: break;
    }
    return "";
}

}  // namespace

// The span points at static storage, so it and pointers to its rows stay valid for the whole
// program.
std::span<const OptionRow> OptionTable() { return kRows; }

// Searches the table by id, so rows may be reordered freely without following the enum. An id
// without a row is a programming error and throws instead of returning a null.
const OptionRow& OptionRowOf(OptionId id) {
    for (const OptionRow& row : kRows) {
        if (row.id == id) return row;
    }
    throw std::logic_error("an option without a row in the option table");
}

// Only the member that belongs to the row's kind is written, and only on success; the other
// members keep what the caller had in them. `error` is written only on failure, for example:
// moldanix: --kernel takes gaussian, logistic or uniform, not "Gaussian".
bool ParseOptionValue(const OptionRow& row, const std::string& text, OptionValue* value, std::string* error) {
    bool ok = false;
    switch (row.kind) {
        case ValueKind::kWhole: ok = ParseWhole(text, row.lo, row.hi, &value->whole); break;
        case ValueKind::kNumber: ok = ParseNonNegative(text, &value->number); break;
        case ValueKind::kKernel: ok = ParseKernel(text, &value->kernel); break;
        case ValueKind::kPath:
            // A std::string can hold a NUL, but a C file function would end the name there and
            // open a different path.
            ok = !text.empty() && text.find('\0') == std::string::npos;
            if (ok) value->text = text;
            break;
        case ValueKind::kLine:
            // A line break would turn the one control-file line into two. Empty text is accepted
            // here, unlike for a path.
            ok = text.find_first_of("\n\r") == std::string::npos;
            if (ok) value->text = text;
            break;
        // The text given for a switch is ignored and `value` stays untouched.
        case ValueKind::kNone: ok = true; break;
    }
    if (!ok) *error = std::string("moldanix: ") + row.name + " takes " + Takes(row) + ", not \"" + text + "\"";
    return ok;
}

std::string OptionUsageLines() {
    constexpr std::size_t kLabelWidth = 15;
    // Two leading blanks plus the label column make 17, the column where continuation lines start.
    const std::string indent(2 + kLabelWidth, ' ');
    std::string s;
    for (const OptionRow& row : kRows) {
        std::string label = row.short_name != nullptr ? std::string(row.short_name) + ", " + row.name : row.name;
        if (row.kind != ValueKind::kNone) label += std::string(" ") + row.metavar;
        // Labels under 13 characters are padded to 15, longer ones get two blanks. "--csv" has 5
        // characters and gets 10 blanks; "--kernel-penalty K" has 18, so its first help line
        // starts after 22 columns while its other lines stay at 17.
        s += "  " + label + std::string(label.size() < kLabelWidth - 2 ? kLabelWidth - label.size() : 2, ' ');
        const std::string help = row.help;
        // Cuts the help at its line feeds. `start` is 0 only for the first piece, which follows
        // the label and needs no indent. For the last piece `end` is npos, substr then takes the
        // rest, and the loop ends after adding the final line feed.
        for (std::size_t start = 0;;) {
            const std::size_t end = help.find('\n', start);
            if (start > 0) s += indent;
            s += help.substr(start, end - start) + "\n";
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    return s;
}

// Builds the line from the stored options, not from the words typed, so defaults can appear: with
// csv on, nrep 500, seed 0 and threads 0 it gives "--csv --bootstrap 500 --seed 0".
std::string OptionLine(const SimOptions& options) {
    std::vector<const OptionRow*> shown;
    for (const OptionRow& row : kRows) {
        // Both tests matter: the loop below calls `shown` without a null check, and place 0 means
        // the option has no place on the page.
        if (row.shown != nullptr && row.page_place > 0) shown.push_back(&row);
    }
    // std::sort does not keep the order of equal elements, so page places must stay distinct for a
    // fixed result. Sorting pointers leaves the constant table alone.
    std::sort(shown.begin(), shown.end(),
              [](const OptionRow* a, const OptionRow* b) { return a->page_place < b->page_place; });
    std::string line;
    for (const OptionRow* row : shown) {
        const std::string piece = row->shown(options);
        // The blank goes in front of a piece only when something precedes it, so skipped options
        // leave no double or trailing blanks.
        if (!piece.empty()) line += (line.empty() ? "" : " ") + piece;
    }
    return line;
}

}  // namespace moldanix
