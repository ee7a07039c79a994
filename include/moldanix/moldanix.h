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
// A common-item (nonequivalent groups) run goes through EquateNeat:
//
//   moldanix::NeatGroup x{30, 10, new_counts}, y{30, 10, old_counts};
//   moldanix::NeatSettings n;
//   n.bivariate = {{3, 3, 1}};
//   moldanix::Result r = moldanix::EquateNeat(x, y, n);
//
// Equate and EquateNeat may be called from several threads at once; each
// call works on its own data.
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
    // Of a common-item run (EquateNeat): conversions, neat_moments;
    // neat_fit with a bivariate model; bootstrap with a bootstrap.
    std::vector<Table> tables;
    // The report, as the command line writes it.
    std::string report;
    // The text files by suffix: "selection.txt", "kernel.txt", "bootstrap.txt"
    // (those the settings ask for; a common-item run has none).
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

// One group's table of a common-item run: the count of examinees with form
// score s (0..k_form) and anchor score v (0..k_anchor), row-major: cell
// (s, v) at counts[s * (k_anchor + 1) + v], (k_form + 1) * (k_anchor + 1)
// counts in all.
struct NeatGroup {
    int k_form = 0;
    int k_anchor = 0;
    std::vector<double> counts;
};

// Anchor internal (the anchor items count in the form scores) or external.
enum class Anchor { kInternal, kExternal };

// Every setting of a common-item run that changes its results, with the
// command line's defaults; the names follow the control file's lines and
// the options.
struct NeatSettings {
    Anchor anchor = Anchor::kInternal;   // Anchor
    std::optional<double> weight;        // Weight: w1, 0 to 1; none: N1 / (N1 + N2)
    // Methods: any of "tucker", "levine-observed", "levine-true",
    // "braun-holland", "chained-linear", "frequency-estimation",
    // "chained-equipercentile"; empty: all seven.
    std::vector<std::string> methods;
    std::vector<std::array<int, 3>> bivariate;  // Bivariate: the CX CV CXV triples; empty: no presmoothing
    // Postsmoothing: the S values of the cubic-spline postsmoothing of the
    // two equipercentile methods; needs a bootstrap (its standard errors
    // weight the splines). Empty: none.
    std::vector<double> postsmoothing;
    double limit = 0.005;                         // Limit
    // Scale: lowest, highest, increment; none: 0 to Form Y's k_form by 1
    // without y_scale, else 1 to 36 by 1.
    std::optional<std::array<double, 3>> scale;
    // Rawscale: Form Y's scale score of each raw score 0..k_form of Form Y;
    // none: the raw scores themselves.
    std::optional<std::vector<double>> y_scale;
    bool select = false;               // --select: the fit statistics of the bivariate fits
    int bootstrap = 0;                 // --bootstrap: 0 (none) or 2 to 100000
    std::optional<std::int32_t> seed;  // --seed; none: the command line's default, 0
    int threads = 0;                   // --threads: 0 (the hardware threads) or 1 to 1024
    // --kernel: not available in a common-item run; anything but kNone is
    // refused (stage "simulation", code 56).
    Kernel kernel = Kernel::kNone;
    // The names the report and the messages give the two tables, the
    // raw-to-scale table and the settings (read as the lines of a control
    // file of that name, in the order of this record's fields). Each is a
    // name of its own without double quotes or line breaks.
    std::string x_name = "new_group", y_name = "old_group", y_scale_name = "y_scale";
    std::string settings_name = "(settings)";
};

// Equates Form X, taken by the new-form group `x_group` with the anchor, to
// Form Y, taken by the old-form group `y_group` with the same anchor, as the
// command line does for a control file with these lines and tables. Throws
// Error for every input the command line refuses, with its code: a negative
// or impossible count, anchor lengths that differ, a bivariate model or a
// setting out of range, postsmoothing without a bootstrap, a kernel.
Result EquateNeat(const NeatGroup& x_group, const NeatGroup& y_group, const NeatSettings& settings = NeatSettings{});

// A common-item group's table file read as the command line reads it (lines
// "form-score anchor-score count"), with form scores 0..k_form and anchor
// scores 0..k_anchor. Throws Error when the command line refuses the file.
NeatGroup ReadBivariate(const std::string& path, int k_form, int k_anchor, Anchor anchor = Anchor::kInternal);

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
