// The library's common-item run: the settings as the lines of a control
// file and the tables as group files, both in memory and read by the
// program's own readers (so that every refusal is the command line's), the
// command line's computation of the run (ComputeNeat), then the run's
// tables and report from those results by the routines the command line
// writes its files with, into memory.
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/ApiSupport.h"
#include "api/ComputeNeat.h"
#include "control/NeatOptions.h"
#include "control/ReadControlFile.h"
#include "control/SimOptions.h"
#include "export/NeatOutputs.h"
#include "moldanix/moldanix.h"
#include "report/NeatReport.h"
#include "run/RunSetup.h"
#include "scoredata/BivariateTable.h"
#include "text/Diagnostics.h"
#include "text/InputSource.h"
#include "text/Outcome.h"

namespace moldanix {

namespace {

using api::DecimalText;
using api::Fail;
using api::FailSetting;

// A name as a control line's file name: in double quotes, which it may not
// hold, nor a line break.
std::string QuotedName(const std::string& name, const char* what) {
    if (name.empty() || name.find_first_of("\"\n\r") != std::string::npos || name.find('\0') != std::string::npos) {
        FailSetting(std::string("the ") + what + " \"" + name +
                    "\" is not a name of its own: give one without double quotes or line breaks");
    }
    return "\"" + name + "\"";
}

// The settings as a control file's lines, in the order of NeatSettings.
std::string ControlText(const NeatGroup& x, const NeatGroup& y, const NeatSettings& s) {
    std::string t;
    t += "Xgroup " + QuotedName(s.x_name, "x_name") + " " + std::to_string(x.k_form) + " " +
         std::to_string(x.k_anchor) + "\n";
    t += "Ygroup " + QuotedName(s.y_name, "y_name") + " " + std::to_string(y.k_form) + " " +
         std::to_string(y.k_anchor) + "\n";
    t += std::string("Anchor ") + (s.anchor == Anchor::kExternal ? "external" : "internal") + "\n";
    if (s.weight) t += "Weight " + DecimalText(*s.weight) + "\n";
    if (!s.methods.empty()) {
        t += "Methods";
        for (const std::string& m : s.methods) {
            // One name a field: a blank would make two of it.
            if (m.empty() || m.find_first_of(" \t\n\r#\"") != std::string::npos || m.find('\0') != std::string::npos) {
                FailSetting("the method \"" + m + "\" is not one name: give each method as its own string, such as "
                            "\"tucker\"");
            }
            t += " " + m;
        }
        t += "\n";
    }
    if (!s.bivariate.empty()) {
        t += "Bivariate";
        for (const std::array<int, 3>& m : s.bivariate) {
            for (int c : m) t += " " + std::to_string(c);
        }
        t += "\n";
    }
    if (!s.postsmoothing.empty()) {
        t += "Postsmoothing";
        for (double v : s.postsmoothing) t += " " + DecimalText(v);
        t += "\n";
    }
    t += "Limit " + DecimalText(s.limit) + "\n";
    if (s.scale) {
        t += "Scale " + DecimalText((*s.scale)[0]) + " " + DecimalText((*s.scale)[1]) + " " +
             DecimalText((*s.scale)[2]) + "\n";
    }
    if (s.y_scale) t += "Rawscale " + QuotedName(s.y_scale_name, "y_scale_name") + "\n";
    return t;
}

// A group's counts as its file's lines "s v count" (cells of count 0 left
// out, as a file may). A count below 0 or not finite is refused here, naming
// its cell, as the reader refuses its line.
std::string GroupText(const NeatGroup& g, const std::string& name, const char* which) {
    const std::size_t cells = (static_cast<std::size_t>(g.k_form) + 1) * (static_cast<std::size_t>(g.k_anchor) + 1);
    if (g.counts.size() != cells) {
        FailSetting(std::string(which) + " has " + std::to_string(g.counts.size()) + " counts, but k_form " +
                    std::to_string(g.k_form) + " and k_anchor " + std::to_string(g.k_anchor) + " make " +
                    std::to_string(cells) + " cells ((k_form + 1) x (k_anchor + 1), row by row)");
    }
    // A table larger than the reader takes is refused by its size before any
    // line is read: its lines are not made.
    if (cells > kBivariateMaxCells) return {};
    const std::size_t w = static_cast<std::size_t>(g.k_anchor) + 1;
    Diagnostics diag;
    std::string t;
    for (std::size_t i = 0; i < cells; ++i) {
        const double c = g.counts[i];
        const std::string cell = std::to_string(i / w) + " " + std::to_string(i % w);
        if (!(c >= 0.0) || std::isinf(c)) {
            diag.Error(name, 0,
                       "the count of the cell " + cell + " is " + DecimalText(c) +
                           (std::isnan(c) || std::isinf(c) ? ", not a number: a count is a finite number"
                                                           : ", negative: a count is 0 or more"));
            Fail(Outcome::Of(OutcomeId::kInvalidGroupFile, {name}), diag);
        }
        if (c == 0.0) continue;
        t += cell + " " + DecimalText(c) + "\n";
    }
    return t;
}

std::string ScaleText(const std::vector<double>& scale) {
    std::string t;
    for (std::size_t i = 0; i < scale.size(); ++i) t += std::to_string(i) + " " + DecimalText(scale[i]) + "\n";
    return t;
}

Result Run(const NeatGroup& x, const NeatGroup& y, const NeatSettings& s) {
    // The options of the command line, then the control file's lines.
    SimOptions options;
    if (s.bootstrap != 0 && (s.bootstrap < kMinBootstrap || s.bootstrap > kMaxBootstrap)) {
        FailSetting("--bootstrap takes a whole number from 2 to 100000, not \"" + std::to_string(s.bootstrap) +
                    "\" (0: no bootstrap)");
    }
    if (s.threads != 0 && (s.threads < kMinThreads || s.threads > kMaxThreads)) {
        FailSetting("--threads takes a whole number from 1 to 1024, not \"" + std::to_string(s.threads) +
                    "\" (0: the hardware threads)");
    }
    options.nrep = s.bootstrap;
    options.seed = s.seed.value_or(0);
    options.threads = s.threads;
    options.outputs.csv = true;
    options.outputs.select = s.select;
    switch (s.kernel) {
        case Kernel::kNone: break;
        case Kernel::kGaussian: options.kernel.method = KernelMethod::kGaussian; break;
        case Kernel::kLogistic: options.kernel.method = KernelMethod::kLogistic; break;
        case Kernel::kUniform: options.kernel.method = KernelMethod::kUniform; break;
        default: FailSetting("the kernel is not one of none, gaussian, logistic, uniform");
    }

    const std::string& control = s.settings_name;
    (void)QuotedName(control, "settings_name");
    if (s.x_name == s.y_name || (s.y_scale && (s.y_scale_name == s.x_name || s.y_scale_name == s.y_name)) ||
        control == s.x_name || control == s.y_name || (s.y_scale && control == s.y_scale_name)) {
        FailSetting("x_name, y_name, y_scale_name and settings_name name four different things: give each its own "
                    "name");
    }
    MemorySource source;
    source.files[control] = ControlText(x, y, s);
    Diagnostics diag;
    std::string ifile, ofile;
    if (Outcome o = ReadControlFile(control, &options, &ifile, &ofile, &diag, source); !o.ok()) Fail(o, diag);
    if (Outcome o = CheckDesign(options, &diag); !o.ok()) Fail(o, diag);
    if (auto problem = CheckOptions(options, OptionChecks::kProgram)) {
        if (problem->diagnostic) diag.Add(*problem->diagnostic);
        Fail(problem->outcome, diag);
    }
    source.files[s.x_name] = GroupText(x, s.x_name, "x_group");
    source.files[s.y_name] = GroupText(y, s.y_name, "y_group");
    if (s.y_scale) source.files[s.y_scale_name] = ScaleText(*s.y_scale);

    NeatModel model;
    NeatSinks sinks;
    sinks.diag = &diag;
    if (Outcome o = ComputeNeat(options, control, source, sinks, &model); !o.ok()) Fail(o, diag);

    Result r;
    r.report = api::Text([&](ReportWriter& out) { WriteNeatReport(model.run, model.results, std::string(), out); });
    const NeatWriterInput in{&model.run, &model.results, nullptr};
    for (const RunTable& t : NeatRunTables(in)) r.tables.push_back(api::Convert(t.name, t.table));
    r.warnings = api::Warnings(diag);
    return r;
}

}  // namespace

Result EquateNeat(const NeatGroup& x_group, const NeatGroup& y_group, const NeatSettings& settings) {
    try {
        return Run(x_group, y_group, settings);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    api::OutOfMemory();
}

NeatGroup ReadBivariate(const std::string& path, int k_form, int k_anchor, Anchor anchor) {
    try {
        Diagnostics diag;
        BivariateTable table;
        switch (ReadBivariateTable(path, k_form, k_anchor, anchor == Anchor::kInternal, &table, &diag)) {
            case BivariateReadStatus::kOk: break;
            case BivariateReadStatus::kCannotOpen: Fail(Outcome::Of(OutcomeId::kCannotOpenGroupFile, {path}), diag);
            case BivariateReadStatus::kNoMemory: throw std::bad_alloc();
            case BivariateReadStatus::kInvalid:
            case BivariateReadStatus::kInvalidArguments:
                Fail(Outcome::Of(OutcomeId::kInvalidGroupFile, {path}), diag);
        }
        NeatGroup g;
        g.k_form = table.k_form;
        g.k_anchor = table.k_anchor;
        g.counts = table.counts;
        return g;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    api::OutOfMemory();
}

}  // namespace moldanix
