// The command-line options in one table: one row per option with its name,
// its value and the values it takes, its help text, where it goes in the
// options record and how the page shows it. The parser, the usage text, the
// page's option line and the help test all read the table.
#pragma once

#include <span>
#include <string>

#include "control/SimOptions.h"

namespace moldanix {

enum class OptionId {
    kCsv, kSvg, kSelect, kHtml, kBootstrap, kSeed, kThreads, kKernel, kKernelPenalty, kStem, kNoSas, kSet, kInput,
    kOutput, kQuiet, kJson, kStrict, kHelp, kVersion,
};
inline constexpr std::size_t kOptionCount = 19;

// What an option's value is.
enum class ValueKind {
    kNone,    // no value: the option is a switch
    kWhole,   // a decimal whole number within [lo, hi]
    kNumber,  // a finite decimal number of 0 or more
    kKernel,  // a kernel's name: gaussian, logistic or uniform
    kPath,    // a path, not empty and without a NUL
    kLine,    // one control-file line: any text without a line break
};

// A value as checked against its row.
struct OptionValue {
    long long whole = 0;
    double number = 0.0;
    KernelMethod kernel = KernelMethod::kNone;
    std::string text;
};

struct OptionRow {
    OptionId id;
    const char* name;        // "--csv"
    const char* short_name;  // "-h"; nullptr: none
    ValueKind kind;
    const char* metavar;     // the value's name in the usage text ("N"); "" for a switch
    long long lo, hi;        // the range of a whole number
    const char* help;        // the usage text's lines for the option, a line feed between two
    // Writes the option into the options record; nullptr for --help and
    // --version, which ask for an action instead of a run, for the settings
    // (--set, --input, --output), which the parser keeps in order, and for
    // --quiet and --json, which shape the console rather than the run.
    void (*store)(SimOptions* options, const OptionValue& value);
    // The option as the page's option line shows it for a run, "" when it is
    // not shown; nullptr: never shown.
    std::string (*shown)(const SimOptions& options);
    int page_place;          // its place on the page's option line (1 first); 0: not shown
};

// The rows, in the order of the usage text.
std::span<const OptionRow> OptionTable();
const OptionRow& OptionRowOf(OptionId id);

// Checks `text` as the value of `row`; false with the one-line message
// ("moldanix: --seed takes ..., not \"x\"") in *error.
bool ParseOptionValue(const OptionRow& row, const std::string& text, OptionValue* value, std::string* error);

// The usage text's option lines: "  LABEL" padded to 17 columns (at least
// two blanks after it), the help text's first line, its other lines
// indented to the same column.
std::string OptionUsageLines();

// The options of a run as given on its command line, in page order and
// blank separated; "" when none is shown.
std::string OptionLine(const SimOptions& options);

}  // namespace moldanix
