// Bootstrap result files: STEM_bootstrap.csv and STEM_bootstrap.txt.
#include "export/BootstrapFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace moldanix {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

namespace {

// A file written through checked calls: the first failure is remembered and
// every later write is skipped.
class CheckedFile {
public:
    explicit CheckedFile(const std::string& path) : f_(std::fopen(path.c_str(), "w")), ok_(f_ != nullptr) {}
    ~CheckedFile() {
        if (f_ != nullptr) std::fclose(f_);
    }
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;

    void Put(const std::string& s) {
        if (ok_ && std::fputs(s.c_str(), f_) < 0) ok_ = false;
    }

    // Closes the file; true when every write and the close succeeded.
    bool Close() {
        if (f_ == nullptr) return false;
        const bool flushed = std::fflush(f_) == 0 && !std::ferror(f_);
        const bool closed = std::fclose(f_) == 0;
        f_ = nullptr;
        return ok_ && flushed && closed;
    }

private:
    std::FILE* f_;
    bool ok_;
};

// snprintf into a std::string.
[[gnu::format(printf, 1, 2)]] std::string Printf(const char* fmt, ...) {
    char buf[128];
    std::va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

// A number for the CSV: shortest round-trip form, "nan", "inf" or "-inf".
std::string CsvNumber(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return Printf("%.17g", v);
}

// One CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char ch : s) {
        if (ch == '"') q += '"';
        q += ch;
    }
    return q + "\"";
}

// A table value in a ten-wide column.
std::string TableValue(double v) {
    if (std::isnan(v)) return Printf("%10s", "nan");
    if (std::isinf(v)) return Printf("%10s", v > 0 ? "inf" : "-inf");
    return Printf("%10.4f", v);
}

// The report's name of a method column.
std::string HeadLabel(const RunData& run, const ColumnLabel& label) {
    if (label.method == "unsmoothed") return "NoSmooth";
    if (label.method == "linear") return "Linear";
    if (label.method == "beta4") return "Beta4";
    if (label.method == "cubic_spline") {
        if (label.row >= 1 && label.row <= run.smooth_para.size()) {
            return Printf("S=%4.2f", run.smooth_para[label.row - 1]);
        }
        return "S=" + label.parameter;
    }
    if (label.phase == "pairs") return "C=(" + label.parameter + ")";
    return "C=" + label.parameter;
}

std::string CsvText(const BootstrapResults& res) {
    std::string s = "phase,method,parameter,x_score,estimate,se_raw,bias_raw,se_scale_unrounded,"
                    "se_scale_rounded\n";
    for (const BootstrapColumn& col : res.columns) {
        const std::string head = CsvField(col.label.phase) + "," + CsvField(col.label.method) + "," +
                                 CsvField(col.label.parameter) + ",";
        for (std::size_t i = 0; i < col.estimate.size(); ++i) {
            s += head + std::to_string(i) + "," + CsvNumber(col.estimate[i]) + "," +
                 CsvNumber(col.se_raw[i]) + "," + CsvNumber(col.bias_raw[i]) + "," +
                 CsvNumber(col.se_scale_unrounded[i]) + "," + CsvNumber(col.se_scale_rounded[i]) +
                 "\n";
        }
    }
    return s;
}

// One table: a title, the column heads and one row per Form X score.
std::string TableText(const RunData& run, const BootstrapResults& res, const std::string& phase,
                      const std::string& title, std::vector<double> BootstrapColumn::*values) {
    std::string s = "\n\n" + title + "\n" + Printf("%10s", "X Score");
    std::vector<const BootstrapColumn*> cols;
    for (const BootstrapColumn& col : res.columns) {
        if (col.label.phase == phase) cols.push_back(&col);
    }
    for (const BootstrapColumn* col : cols) s += Printf("%10s", HeadLabel(run, col->label).c_str());
    const auto ncat1 = static_cast<std::size_t>(std::max(run.ncat1, 0));
    for (std::size_t i = 0; i < ncat1; ++i) {
        s += Printf("\n%10ld", static_cast<long>(i));
        for (const BootstrapColumn* col : cols) {
            const std::vector<double>& v = col->*values;
            s += TableValue(i < v.size() ? v[i] : kNaN);
        }
    }
    return s;
}

std::string TxtText(const RunData& run, const BootstrapResults& res) {
    std::string s = "Bootstrap Standard Errors.\n";
    s += Printf("Replications: %ld\n", static_cast<long>(res.nrep));
    s += Printf("Seed: %ld\n", static_cast<long>(res.seed));
    // The thread count stands alone on this line: it is the only line that
    // depends on it.
    s += Printf("Threads: %ld\n", static_cast<long>(res.threads));
    struct Phase {
        const char* key;
        const char* name;
    };
    const Phase phases[] = {{"postsmoothing", "Postsmoothing"},
                            {"presmoothing", "Presmoothing"},
                            {"pairs", "Paired-Degree Presmoothing"}};
    for (const Phase& ph : phases) {
        s += TableText(run, res, ph.key,
                       std::string("Bootstrap SE of Raw-to-Raw Score Conversion for ") + ph.name + ".",
                       &BootstrapColumn::se_raw);
        s += TableText(run, res, ph.key,
                       std::string("Bootstrap SE of Rounded Raw-to-Scale Score Conversion for ") +
                           ph.name + ".",
                       &BootstrapColumn::se_scale_rounded);
    }
    return s + "\n";
}

}  // namespace

bool WriteBootstrapFiles(const RunData& run, const BootstrapResults& res, const std::string& stem,
                         std::vector<std::string>* failed) {
    bool ok = true;
    const std::pair<std::string, std::string> files[] = {
        {stem + "_bootstrap.csv", CsvText(res)},
        {stem + "_bootstrap.txt", TxtText(run, res)},
    };
    for (const auto& [path, text] : files) {
        CheckedFile f(path);
        f.Put(text);
        if (!f.Close()) {
            ok = false;
            if (failed != nullptr) failed->push_back(path);
        }
    }
    return ok;
}

}  // namespace moldanix
