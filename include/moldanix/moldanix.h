// MOLDANIX in-process: one equating run of two forms given to random groups,
// from the score distributions to every table, the report and the warnings,
// with no file read or written and nothing printed. This is the only header
// a program using the library includes.
//
//   moldanix::Settings s;
//   s.kernel = moldanix::Kernel::kGaussian;
//   moldanix::Result r = moldanix::Equate(x, y, y_scale, s);
//   const moldanix::Column& e = r.table("conversions").column("raw_equivalent");
//
// Equate may be called from several threads at once; each call works on its
// own data.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace moldanix {

enum class Kernel { kNone, kGaussian, kLogistic, kUniform };

// Every setting of a run that changes its results, with the command line's
// defaults. The names follow the control file's lines and the options.
struct Settings {
    std::vector<double> postsmoothing{0.25};  // Postsmoothing: the S values
    double limit = 0.005;                     // Limit
    std::vector<int> new_degrees;             // New: Form X's log-linear degrees
    std::vector<int> old_degrees;             // Old: Form Y's log-linear degrees
    std::array<double, 3> scale{1.0, 36.0, 1.0};  // Scale: lowest, highest, increment
    Kernel kernel = Kernel::kNone;            // --kernel
    double kernel_penalty = 0.0;              // --kernel-penalty
    bool select = false;                      // --select
    int bootstrap = 0;                        // --bootstrap: 0 (none) or 2 to 100000
    std::optional<std::int32_t> seed;         // --seed; none: the command line's default, 0
    int threads = 0;                          // --threads: 0 (the hardware threads) or 1 to 1024
    // Methods: small-sample methods beside the others, any of "identity",
    // "mean", "circle-arc", "circle-arc-symmetric"; another name is refused
    // (stage "control", code 42). Empty: none.
    std::vector<std::string> methods;
    std::string data_name = "(data)";         // names the data in the report and the messages
};

// One column of a table: numbers (NaN where the CSV file's field is empty,
// which `blank` marks) or texts.
struct Column {
    std::string name;
    bool is_text = false;
    std::vector<double> numbers;
    std::vector<std::string> texts;
    std::vector<std::uint8_t> blank;
};

// One table, named like its CSV file's suffix ("conversions", "fit",
// "kernel", ...): its columns in the file's order.
struct Table {
    std::string name;
    std::vector<Column> columns;
    std::size_t rows = 0;
    // The column named `name`; throws std::out_of_range when there is none.
    const Column& column(const std::string& name) const;
    // The table as its CSV file holds it.
    std::string csv;
};

struct Result {
    // Every table the command line's CSV files hold for these settings:
    // conversions, distributions, fit; small_sample when `methods` names a
    // circle-arc; selection with `select`; kernel and
    // kernel_summary with a kernel; bootstrap with a bootstrap.
    std::vector<Table> tables;
    // The report, as the command line writes it.
    std::string report;
    // The text files by suffix: "selection.txt", "kernel.txt", "bootstrap.txt"
    // (those the settings ask for).
    std::map<std::string, std::string> texts;
    // Each warning, one line as the command line prints it on standard error.
    std::vector<std::string> warnings;
    // The table named `name`; throws std::out_of_range when there is none.
    const Table& table(const std::string& name) const;
};

// Why a run could not be made: the stage ("control", "simulation", "check"
// for the first S value's check, "settings" for a setting out of range), the
// code the command line exits with (0: none), the console message it prints
// and the lines it prints on standard error.
class Error : public std::runtime_error {
public:
    Error(std::string stage, int code, std::string console_message, std::vector<std::string> diagnostics);
    const std::string& stage() const noexcept { return stage_; }
    int code() const noexcept { return code_; }
    const std::string& console_message() const noexcept { return console_; }
    const std::vector<std::string>& diagnostics() const noexcept { return diagnostics_; }

private:
    std::string stage_;
    int code_;
    std::string console_;
    std::vector<std::string> diagnostics_;
};

// Equates Form X (frequencies `x`, score 0 upward) to Form Y (`y`, with
// `y_scale` its raw-to-scale table, one scale score per Form Y score), as the
// command line does for a data file holding these columns. The forms may
// have different lengths. Throws Error for every input the command line
// refuses, with its code.
Result Equate(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& y_scale,
              const Settings& settings = Settings{});

// A score data file read as the command line reads it, the three columns
// named by `columns` (its Columns line): Form X's frequencies, Form Y's and
// its scale scores, each as long as its form. Throws Error when the command
// line refuses the file.
struct Scores {
    std::vector<double> x, y, y_scale;
    std::vector<std::string> warnings;
};
Scores ReadScores(const std::string& path, const std::array<int, 3>& columns = {1, 2, 3});

// The library's version, "MAJOR.MINOR".
const char* Version();

}  // namespace moldanix
