// The library's one run: the settings as the options record, the
// distributions as an in-memory data file read by the program's own reader,
// the command line's computation of a run (ComputeRun), then the run's
// tables, report and text files from those results, by the routines the
// command line writes its files with, into memory.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "api/ApiSupport.h"
#include "api/ComputeRun.h"
#include "control/MethodNames.h"
#include "control/SimOptions.h"
#include "export/CsvTable.h"
#include "export/Outputs.h"
#include "moldanix/moldanix.h"
#include "report/OutputFile.h"
#include "report/Report.h"
#include "report/ReportWriter.h"
#include "run/RunSetup.h"
#include "text/Diagnostics.h"
#include "text/InputSource.h"
#include "text/Outcome.h"
#include "text/Quote.h"

namespace moldanix {

// The base class is initialised before the members, so the lambda still sees console_message and
// diagnostics whole; the moves into console_ and diagnostics_ come after it.
Error::Error(std::string stage, int code, std::string console_message, std::vector<std::string> diagnostics)
    : std::runtime_error([&] {
          // The console message on one line: no bells, each run of blanks
          // and line feeds one blank.
          std::string what;
          // A blank is kept only after a character that is not one, which leaves at most one at
          // the end for the pop_back below. A bell, a blank, "A", two blanks, "error" and a line
          // feed become "A error".
          for (char c : console_message) {
              if (c == '\a') continue;
              const bool blank = c == ' ' || c == '\n';
              if (blank && (what.empty() || what.back() == ' ')) continue;
              what.push_back(blank ? ' ' : c);
          }
          if (!what.empty() && what.back() == ' ') what.pop_back();
          // A message of blanks and bells alone would leave what() empty, so the first diagnostic
          // takes its place.
          if (what.empty() && !diagnostics.empty()) what = diagnostics.front();
          return what;
      }()),
      stage_(std::move(stage)),
      code_(code),
      console_(std::move(console_message)),
      diagnostics_(std::move(diagnostics)) {}

// Returns the first column of that name. The reference points into this table and ends with it, so
// it must not be taken from a temporary.
const Column& Table::column(const std::string& wanted) const {
    for (const Column& c : columns) {
        if (c.name == wanted) return c;
    }
    throw std::out_of_range("moldanix: the table " + name + " has no column " + wanted);
}

// The same search over the tables, with the same limit on how long the reference lasts.
const Table& Result::table(const std::string& wanted) const {
    for (const Table& t : tables) {
        if (t.name == wanted) return t;
    }
    throw std::out_of_range("moldanix: the result has no table " + wanted);
}

const char* Version() { return "3.22"; }

namespace {

using api::DecimalText;
using api::Fail;
using api::FailSetting;
using api::OutOfMemory;
using api::Text;
using api::Warnings;

// Translates Settings into the record the command line's parser would fill. It refuses what that
// record cannot hold or the parser would not accept, and stops at the first such value. The
// remaining rules on the options are left to CheckOptions, which Run calls afterwards.
SimOptions OptionsOf(const Settings& s) {
    SimOptions o;
    // The control file's Postsmoothing line needs a value.
    if (s.postsmoothing.empty()) {
        const Outcome missing = Outcome::Of(OutcomeId::kPostsmoothingMissing);
        throw Error(StageName(missing.stage()), missing.code(), missing.text + missing.CodeLine(),
                    {"moldanix: the postsmoothing S values are empty: give at least one, such as 0.25"});
    }
    // A value the control file's reader would not take as a number is
    // refused with the code of its line, before any range check could let
    // NaN through or name it as out of range.
    const auto finite = [](double v, OutcomeId line, const std::string& what, const char* expected) {
        if (std::isfinite(v)) return;
        const Outcome refusal = Outcome::Of(line);
        throw Error(StageName(refusal.stage()), refusal.code(), refusal.text + refusal.CodeLine(),
                    {"moldanix: " + what + " is " + DecimalText(v) + ", not a finite number: " + expected});
    };
    for (std::size_t i = 0; i < s.postsmoothing.size(); ++i) {
        finite(s.postsmoothing[i], OutcomeId::kPostsmoothingNotNumber, "postsmoothing[" + std::to_string(i) + "]",
               "an S value is a number of 0 or more");
    }
    finite(s.limit, OutcomeId::kLimitNotNumber, "the limit", "a percentile rank as a proportion, such as 0.005");
    for (std::size_t i = 0; i < s.scale.size(); ++i) {
        finite(s.scale[i], OutcomeId::kScaleNotNumber, "scale[" + std::to_string(i) + "]",
               "the scale is its lowest, highest and increment, such as {1, 36, 1}");
    }
    o.smoothpara = s.postsmoothing;
    o.smoothlimit = s.limit;
    auto degrees = [](const std::vector<int>& in, const char* line) {
        std::vector<int16_t> out;
        // The options hold degrees in 16 bits. Without this test the cast would turn 65537 into 1,
        // and the run would go on with a degree nobody asked for.
        for (int d : in) {
            if (d < std::numeric_limits<int16_t>::min() || d > std::numeric_limits<int16_t>::max()) {
                FailSetting(std::string("the ") + line + " degree " + std::to_string(d) + " is out of range");
            }
            out.push_back(static_cast<int16_t>(d));
        }
        return out;
    };
    o.newpara = degrees(s.new_degrees, "New");
    o.oldpara = degrees(s.old_degrees, "Old");
    o.scaleprop = s.scale;
    o.scalegiven = true;
    switch (s.kernel) {
        case Kernel::kNone: o.kernel.method = KernelMethod::kNone; break;
        case Kernel::kGaussian: o.kernel.method = KernelMethod::kGaussian; break;
        case Kernel::kLogistic: o.kernel.method = KernelMethod::kLogistic; break;
        case Kernel::kUniform: o.kernel.method = KernelMethod::kUniform; break;
        // An enum can hold a value outside its enumerators after a cast from an integer, and such
        // a value ends here.
        default: FailSetting("the kernel is not one of none, gaussian, logistic, uniform");
    }
    // Written as a negated comparison because each comparison with NaN is false: a plain penalty <
    // 0 would let NaN through. Infinity passes the first test and is caught by the second.
    if (!(s.kernel_penalty >= 0.0) || !std::isfinite(s.kernel_penalty)) {
        FailSetting("--kernel-penalty takes a number of 0 or more, not " + DecimalText(s.kernel_penalty));
    }
    o.kernel.penalty = s.kernel_penalty;
    o.outputs.select = s.select;
    o.outputs.csv = true;
    // 0 skips the range test and later skips the bootstrap, which ComputeRun runs only for nrep
    // above 0. A lower bound of 2 is needed because the standard errors divide by n - 1.
    if (s.bootstrap != 0 && (s.bootstrap < kMinBootstrap || s.bootstrap > kMaxBootstrap)) {
        FailSetting("--bootstrap takes a whole number from 2 to 100000, not \"" + std::to_string(s.bootstrap) +
                    "\" (0: no bootstrap)");
    }
    o.nrep = s.bootstrap;
    // Without a seed the run uses 0, not a random one, so repeated calls agree.
    o.seed = s.seed.value_or(0);
    if (s.threads != 0 && (s.threads < kMinThreads || s.threads > kMaxThreads)) {
        FailSetting("--threads takes a whole number from 1 to 1024, not \"" + std::to_string(s.threads) +
                    "\" (0: the hardware threads)");
    }
    o.threads = s.threads;
    o.methods = s.methods;
    return o;
}

// The three columns as the lines of a data file: a form shorter than the
// other has placeholders past its last score.
std::string DataText(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& y_scale,
                     const std::string& name) {
    // This test has to come first: the loop that writes the lines checks i only against y.size()
    // before it reads y_scale[i].
    if (y_scale.size() != y.size()) {
        FailSetting(name + ": Form Y has " + std::to_string(y.size()) + " score points but " +
                    std::to_string(y_scale.size()) + " scale scores; give one scale score per Form Y score");
    }
    Diagnostics diag;
    // The reader would take "nan" or a negative number for a placeholder
    // and say so in the terms of a data file: named here as the values they are.
    for (const auto& [form, v] : {std::pair{"x", &x}, std::pair{"y", &y}}) {
        // The loops add one diagnostic per bad value and go on, so the caller learns of all of
        // them in one refusal. NaN is not below 0, which is why the finite test is needed too.
        for (std::size_t i = 0; i < v->size(); ++i) {
            const double f = (*v)[i];
            if (f < 0.0 || !std::isfinite(f)) {
                diag.Error(name, 0,
                           std::string(form) + "[" + std::to_string(i) + "] is " + DecimalText(f) +
                               ": a frequency is a finite number, 0 or more");
            }
        }
    }
    // Only finiteness is asked of a scale score; unlike a frequency, it may be negative.
    for (std::size_t i = 0; i < y_scale.size(); ++i) {
        if (!std::isfinite(y_scale[i])) {
            diag.Error(name, 0,
                       "y_scale[" + std::to_string(i) + "] is " + DecimalText(y_scale[i]) +
                           ": every Form Y score needs a finite scale score");
        }
    }
    if (!diag.empty()) Fail(Outcome::Of(OutcomeId::kInvalidDataFile), diag);
    std::string text;
    const std::size_t n = std::max(x.size(), y.size());
    // One line per score, as long as the longer form. With x {3, 5}, y {4} and y_scale {10} the
    // text is "3 4 10" and then "5 * *". DecimalText reads back as the same double, so the detour
    // through text changes no value.
    for (std::size_t i = 0; i < n; ++i) {
        text += i < x.size() ? DecimalText(x[i]) : "*";
        text += ' ';
        text += i < y.size() ? DecimalText(y[i]) : "*";
        text += ' ';
        text += i < y.size() ? DecimalText(y_scale[i]) : "*";
        text += '\n';
    }
    return text;
}

// Checks the settings, writes the vectors as a data file in memory, computes the run and formats
// its results. One Diagnostics collects the messages of each step, so a refusal carries the
// warnings that came before it, and a result carries the warnings of the whole run.
Result Run(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& y_scale,
           const Settings& settings) {
    const SimOptions options = OptionsOf(settings);
    Diagnostics diag;
    // A name of no method at all, as the control file's reader refuses it
    // (the design's check would call it a method of the other design).
    for (const std::string& m : options.methods) {
        // The first unknown name ends the call, so the diagnostics never list a second one.
        if (FindMethod(m)) continue;
        diag.Error("", 0,
                   "the method " + Quote(m) + " is not a method: a random-groups run accepts " +
                       MethodList(Design::kRandomGroups) + "; a common-item run accepts " +
                       MethodList(Design::kCommonItem));
        Fail(Outcome::Of(OutcomeId::kUnknownMethod), diag);
    }
    if (Outcome methods = CheckMethodsForDesign(options, Design::kRandomGroups, &diag); !methods.ok()) {
        Fail(methods, diag);
    }
    // CheckOptions returns a problem only when it finds one, and its diagnostic is optional: some
    // refusals have nothing to add to the outcome's own text.
    if (auto problem = CheckOptions(options, OptionChecks::kProgram)) {
        if (problem->diagnostic) diag.Add(*problem->diagnostic);
        Fail(problem->outcome, diag);
    }
    const std::string& name = settings.data_name;
    MemorySource source;
    // The text is stored under the same name that ComputeRun is given to open; the two must match
    // for the reader to find it.
    source.files[name] = DataText(x, y, y_scale, name);
    RunResults model;
    RunSinks sinks;
    sinks.diag = &diag;
    if (Outcome setup = ComputeRun(options, name, source, sinks, &model); !setup.ok()) Fail(setup, diag);
    // ComputeRun keeps the bootstrap's diagnostics apart from diag. They have to be added before
    // Warnings(diag) below, or the result would lack the bootstrap's warnings.
    PassOnBootstrapDiagnostics(model, &diag);

    // The writer input only points at options, model and name, so it is valid no longer than they
    // are. A null bootstrap means the run had none.
    WriterInput in;
    in.options = &options;
    in.run = &model.run;
    in.results = &model.analysis;
    in.bootstrap = model.bootstrap ? &*model.bootstrap : nullptr;
    in.data_file = name;
    Result r;
    // The report, tables and texts are formatted from the one model, so no method runs again for
    // them.
    r.report = Text([&](ReportWriter& out) { WriteReport(model.run, model.analysis, name, std::string(), out); });
    for (const RunTable& t : RunTables(in)) r.tables.push_back(api::Convert(t.name, t.table));
    for (auto& [suffix, text] : RunTexts(in)) r.texts[suffix] = std::move(text);
    r.warnings = Warnings(diag);
    return r;
}

}  // namespace

// Both empty handlers lead to OutOfMemory, which does not return. length_error counts as memory
// because the standard containers throw it for a size they cannot hold. An Error from Run is a
// runtime_error, matches neither handler and reaches the caller unchanged.
Result Equate(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& y_scale,
              const Settings& settings) {
    try {
        return Run(x, y, y_scale, settings);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    OutOfMemory();
}

// Checks the three column numbers, lets read_dist parse the file, then cuts its arrays to the
// scores found. The vectors come back in the form Equate takes. The columns are tested before the
// file is opened, so a bad number is reported even when the path is wrong too.
Scores ReadScores(const std::string& path, const std::array<int, 3>& columns) {
    try {
        std::array<int16_t, 3> cols{};
        for (std::size_t k = 0; k < 3; ++k) {
            // Columns count from 1. The upper bound keeps the cast to 16 bits from changing the
            // number.
            if (columns[k] < 1 || columns[k] > std::numeric_limits<int16_t>::max()) {
                FailSetting("column " + std::to_string(columns[k]) + " is not a column of the data file (1 or more)");
            }
            cols[k] = static_cast<int16_t>(columns[k]);
        }
        // As the Columns line: three different columns.
        static const char* const kWhat[] = {"the Form X frequency", "the Form Y frequency", "the scale score"};
        // Compares the pairs 0-1, 0-2 and 1-2 and stops at the first match. For {1, 3, 1} that is
        // i = 0 and j = 2: column 1 is named twice, for the Form X frequency and for the scale
        // score.
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = i + 1; j < 3; ++j) {
                if (cols[i] != cols[j]) continue;
                const Outcome twice = Outcome::Of(OutcomeId::kColumnNamedTwice);
                throw Error(StageName(twice.stage()), twice.code(), twice.text + twice.CodeLine(),
                            {"moldanix: columns names column " + std::to_string(cols[i]) + " twice, for " + kWhat[i] +
                             " and for " + kWhat[j] + ": each needs a column of its own, such as {1, 2, 3}"});
            }
        }
        Diagnostics diag;
        int16_t ncat1 = 0, ncat2 = 0;
        ScoreData data;
        const int32_t n = read_dist(path, cols, &ncat1, &ncat2, &data, &diag);
        // The arrays and counts are used only once this gives kOk. Too many score points is
        // handled apart because its text also takes the limit, kMaxRecords.
        if (const OutcomeId read = DataFileOutcome(n); read != OutcomeId::kOk) {
            if (read == OutcomeId::kTooManyScorePoints) Fail(Outcome::Of(read, {kMaxRecords}), diag);
            Fail(Outcome::Of(read), diag);
        }
        Scores s;
        // Keeps the first count values. The cap at the vector's own size stops the end iterator
        // from passing the end: a count of 40 on 36 values gives 36.
        const auto take = [](const std::vector<double>& v, int count) {
            return std::vector<double>(v.begin(), v.begin() + std::min<long>(count, static_cast<long>(v.size())));
        };
        s.x = take(data.pdist1, ncat1);
        s.y = take(data.pdist2, ncat2);
        // Scale scores belong to Form Y, so they are cut to ncat2, which gives y_scale the length
        // of y that Equate insists on.
        s.y_scale = take(data.equfunc, ncat2);
        s.warnings = Warnings(diag);
        return s;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Reached only from the two memory handlers, as in Equate.
    OutOfMemory();
}

}  // namespace moldanix
