// Helpers for the CSV, SVG and command-line tests: small score data sets,
// a program run in a fresh working directory, a CSV reader, report tables
// and SVG path reading.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/ProgramEntry.h"
#include "export/Outputs.h"
#include "report/OutputFile.h"
#include "run/Analysis.h"
#include "run/RunSetup.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

namespace moldanix::outputs_test {

using testing::CallProgramMain;
using testing::CaptureFile;
using testing::RunOutcome;
using testing::ScopedChdir;
using testing::TempDir;

using testing::Fmt;
using testing::ReadFile;

// Two forms given as frequencies; the data file has one line per score of
// the longer form, with "*" where the shorter form has no score point.
struct ScoreData {
    std::vector<int> fx, fy;

    std::string DataFile() const {
        std::string text;
        const std::size_t n = std::max(fx.size(), fy.size());
        for (std::size_t i = 0; i < n; ++i) {
            text += i < fx.size() ? std::to_string(fx[i]) : "*";
            text += " ";
            text += i < fy.size() ? std::to_string(fy[i]) : "*";
            // Form Y scale scores rise by 2.5 per raw score from 1.
            text += " " + (i < fy.size() ? Fmt("%.1f", 1.0 + 2.5 * static_cast<double>(i)) : "*") + "\n";
        }
        return text;
    }
};

// Form X shorter than Form Y, and Form X longer than Form Y.
inline const ScoreData kShortX = {{2, 5, 11, 20, 31, 38, 36, 28, 17, 9, 4, 1},
                                  {1, 3, 6, 12, 20, 28, 33, 34, 30, 23, 15, 9, 5, 2, 1}};
inline const ScoreData kLongX = {{1, 2, 6, 10, 17, 25, 31, 35, 33, 27, 20, 13, 7, 3, 1},
                                 {3, 8, 16, 27, 35, 37, 31, 22, 13, 6, 2}};

// Two S values, degrees 1 to 3, and the pairs (2,3) and (3,3); the report
// goes to a sub-folder.
inline const std::string kControl =
    "Input data.txt\nOutput out/rep.txt\nPost 0.1 0.5\nNew 2 3\nOld 3\nScale 1 36 1\n";

// A fresh directory with the graph templates, the score data "data.txt",
// the control file "run.ctl" and a folder "out"; Run() runs the program with
// that directory as the working directory.
class RunDir {
public:
    explicit RunDir(const ScoreData& data, const std::string& control = kControl) {
        for (const char* t : {"template_pre.sas", "template_pre_eq.sas", "template_post.sas"}) {
            dir_.Write(t, ReadFile(std::filesystem::path(MOLDANIX_SOURCE_DIR) / "templates" / t));
        }
        dir_.Write("data.txt", data.DataFile());
        dir_.Write("run.ctl", control);
        std::filesystem::create_directory(dir_.path() / "out");
    }

    RunOutcome Run(const std::vector<std::string>& args) const {
        ScopedChdir cwd(dir_.path());
        return CallProgramMain(args);
    }

    std::string Read(const std::string& name) const { return ReadFile(dir_.path() / name); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir_.path() / name); }
    void Write(const std::string& name, const std::string& text) const { dir_.Write(name, text); }
    const std::filesystem::path& path() const { return dir_.path(); }

    // Names of the files in the directory and in "out", sorted.
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) {
            names.push_back(std::filesystem::relative(e.path(), dir_.path()).string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    TempDir dir_;
};

// The destinations of a run in memory, by name. A name in `refuse` cannot be
// created; one in `fail_finish` takes its bytes but fails to complete.
class MemoryFiles final : public SinkOpener {
public:
    std::unique_ptr<TextSink> Open(const std::string& name) override {
        opened.push_back(name);
        if (refuse.count(name)) return nullptr;
        return std::make_unique<Sink>(this, name);
    }

    std::vector<std::string> opened;         // in the order asked for
    std::map<std::string, std::string> done;  // completed outputs
    std::set<std::string> refuse, fail_finish;

private:
    class Sink final : public TextSink {
    public:
        Sink(MemoryFiles* files, std::string name) : files_(files), name_(std::move(name)) {}
        bool Put(std::string_view bytes) override {
            text_.append(bytes);
            return true;
        }
        bool Finish() override {
            if (files_->fail_finish.count(name_)) return false;
            files_->done[name_] = text_;
            return true;
        }

    private:
        MemoryFiles* files_;
        std::string name_, text_;
    };
};

// Writes the optional files `options` ask for beside the report `report`
// through `files`, as a run does; the files that could not be written.
inline std::vector<FailedOutput> WriteOptional(const SimOptions& options, const std::string& report,
                                               const RunData& run, const AnalysisResults& res, SinkOpener& files,
                                               const BootstrapResults* boot = nullptr,
                                               const std::function<void()>& before_bootstrap = {}) {
    const OutputPaths paths = MakeOutputPaths(report, options);
    WriterInput in;
    in.options = &options;
    in.run = &run;
    in.results = &res;
    in.bootstrap = boot;
    in.paths = &paths;
    in.data_file = "data.txt";
    std::vector<FailedOutput> failed;
    const bool ok = WriteOptionalOutputs(in, files, before_bootstrap, &failed);
    EXPECT_EQ(ok, failed.empty());
    return failed;
}

// A command line the program refuses: its one console line.
struct Refusal {
    std::vector<std::string> args;
    std::string message;
};

// Each command line ends the program with status 1 and exactly its one line
// on the console, nothing on standard error, before any file is read or
// written (a temp.ctl is there to be read by mistake).
inline void ExpectRefusedBeforeAnyFile(const std::vector<Refusal>& cases) {
    RunDir dir(kShortX);
    dir.Write("temp.ctl", "P 2\n");
    const auto before = dir.Listing();
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.message);
        const auto r = dir.Run(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.console, c.message);
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(dir.Listing(), before);
    }
}

// The options of a small run: two S values, degrees 1 to 3, the pairs (2,3)
// and (3,3), scale 1 to 36 by 1.
inline SimOptions SmallRunOptions() {
    SimOptions o;
    o.smoothpara = {0.1, 0.5};
    o.newpara = {2, 3};
    o.oldpara = {3};
    return o;
}

// The run data and complete results of that small run; the data file is
// written to `dir`.
inline void SmallRun(const ScoreData& data, const TempDir& dir, RunData* run, AnalysisResults* res) {
    const SimOptions o = SmallRunOptions();
    const std::string path = dir.Write("data.txt", data.DataFile());
    ASSERT_EQ(SetupRun(o, path, run).text, "");
    ComputeAnalysis(*run, res);
}

// An RFC 4180 table: records end at a line feed outside quotes; a quoted
// field may hold commas, line feeds and doubled quotes.
struct CsvTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    bool well_formed = true;  // every record had the header's field count, quotes closed

    const std::string& Get(std::size_t row, const std::string& column) const {
        for (std::size_t c = 0; c < header.size(); ++c) {
            if (header[c] == column) return rows.at(row).at(c);
        }
        static const std::string kNone = "<no such column>";
        return kNone;
    }
};

inline CsvTable ParseCsv(const std::string& text) {
    CsvTable t;
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false, in_quotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_quotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                in_quotes = false;
            } else {
                field.push_back(c);
            }
        } else if (c == '"' && field.empty() && !quoted) {
            in_quotes = quoted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
            quoted = false;
        } else if (c == '\n') {
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            quoted = false;
        } else {
            field.push_back(c);
        }
    }
    if (in_quotes || !field.empty() || !record.empty() || records.empty()) t.well_formed = false;
    if (records.empty()) return t;
    t.header = records[0];
    for (std::size_t r = 1; r < records.size(); ++r) {
        if (records[r].size() != t.header.size()) t.well_formed = false;
        t.rows.push_back(records[r]);
    }
    return t;
}

// A CSV number: the whole field must convert.
inline double Num(const std::string& field) {
    char* end = nullptr;
    const double v = std::strtod(field.c_str(), &end);
    EXPECT_TRUE(!field.empty() && *end == '\0') << "not a number: \"" << field << "\"";
    return v;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) return lines;
        start = nl + 1;
    }
}

// Index of the `occurrence`-th (from 0) line equal to `title`, or lines.size().
inline std::size_t FindLine(const std::vector<std::string>& lines, const std::string& title, int occurrence) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == title && occurrence-- == 0) return i;
    }
    return lines.size();
}

// The column-head line and the rows after it of a report table.
struct ReportTable {
    std::string head;
    std::vector<std::string> rows;
};

inline ReportTable TableAfter(const std::vector<std::string>& lines, const std::string& title, int occurrence,
                              std::size_t count) {
    ReportTable t;
    const std::size_t at = FindLine(lines, title, occurrence);
    if (at + 1 + count >= lines.size()) return t;
    t.head = lines[at + 1];
    t.rows.assign(lines.begin() + static_cast<std::ptrdiff_t>(at + 2),
                  lines.begin() + static_cast<std::ptrdiff_t>(at + 2 + count));
    return t;
}

// True when xmllint can be run.
inline bool HaveXmllint() {
    return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

// xmllint --noout on a file: true when the file is well-formed XML.
inline bool XmlWellFormed(const std::filesystem::path& p) {
    const std::string cmd = "xmllint --noout '" + p.string() + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// The elements of an SVG document that start with `open` (e.g. "<path
// class=\"series\""), each up to its closing "/>".
inline std::vector<std::string> Elements(const std::string& svg, const std::string& open) {
    std::vector<std::string> out;
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
        const std::size_t end = svg.find("/>", at);
        out.push_back(svg.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at));
    }
    return out;
}

// The value of attribute `name` in one element, or "<absent>".
inline std::string Attr(const std::string& element, const std::string& name) {
    const std::string key = " " + name + "=\"";
    const std::size_t at = element.find(key);
    if (at == std::string::npos) return "<absent>";
    const std::size_t start = at + key.size();
    return element.substr(start, element.find('"', start) - start);
}

// The points of path data made of "M x y", "L x y", "h0" and "Z"; each "M"
// starts a new piece.
using Points = std::vector<std::pair<double, double>>;
inline std::vector<Points> PathPieces(const std::string& d) {
    std::vector<Points> pieces;
    std::size_t i = 0;
    while (i < d.size()) {
        const char c = d[i];
        if (c == 'M' || c == 'L') {
            if (c == 'M') pieces.emplace_back();
            char* end = nullptr;
            const double x = std::strtod(d.c_str() + i + 1, &end);
            const double y = std::strtod(end, &end);
            if (!pieces.empty()) pieces.back().emplace_back(x, y);
            i = static_cast<std::size_t>(end - d.c_str());
        } else {
            ++i;
        }
    }
    return pieces;
}

}  // namespace moldanix::outputs_test
