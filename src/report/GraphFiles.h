// The four graph programs, built from templates with the run's data put in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "report/ReportWriter.h"
#include "run/Analysis.h"
#include "run/RunSetup.h"
#include "text/Diagnostics.h"
#include "text/InputSource.h"
#include "text/Outcome.h"

namespace moldanix {

// The longest graph template read: a template is a SAS program of a few
// kilobytes, so a longer file is no template and is refused unread.
inline constexpr std::size_t kMaxTemplateBytes = std::size_t{16} << 20;

// A template's text, read whole before any output is written.
struct GraphTemplate {
    std::string text;
    int error = 0;          // why it could not be read (an errno value; -1: unknown); 0 when read
    bool too_long = false;  // longer than kMaxTemplateBytes: not read, and the run is refused
};

// Reads the template `name` quietly: at most kMaxTemplateBytes of it (a
// regular file longer than that is not read at all). A template that cannot
// be read, or is too long, is empty with `error` or `too_long` set. The
// template is opened through `source`.
GraphTemplate LoadGraphTemplate(const std::string& name, InputSource& source = FileSystem());

// For a template that could not be read (not one that is too long): warns
// through `diag` (may be null) with the folder that was searched, and returns
// true (the run then prints Notice::kTemplateUnreadable). `programs` names
// the graph programs built from it, for the warning.
bool ReportGraphTemplate(const GraphTemplate& tpl, const std::string& name, const char* programs,
                         Diagnostics* diag);

// For a template that is too long: the error through `diag` (may be null),
// and the refusal (kTemplateTooLong).
Outcome RefuseLongTemplate(const std::string& name, Diagnostics* diag);

// LoadGraphTemplate, then ReportGraphTemplate.
GraphTemplate ReadGraphTemplate(const std::string& name, const char* programs, Diagnostics* diag);

// A template read in the pieces that split lines are recognised in: at most
// 255 characters, through a line feed.
class TemplateCursor {
public:
    explicit TemplateCursor(std::string_view text) : text_(text) {}

    // Copies pieces to `out` up to and including the next split line (first
    // character "%"), or the end of the template.
    void CopyThroughPercentLine(ReportWriter& out);
    // The same, up to the next piece whose fifth character is "l".
    void CopyThroughFifthL(ReportWriter& out);
    // Copies the rest of the template.
    void CopyRest(ReportWriter& out);

private:
    std::string_view NextPiece();
    template <class Stop>
    void CopyThrough(ReportWriter& out, Stop stop);

    std::string_view text_;
    std::size_t at_ = 0;
};

// "graph_post.sas" from its template: segment 1, the count of S values,
// segment 2, the S values, segment 3, the rows of section 1, segment 4.
void WritePostGraph(const RunData& run, const AnalysisResults& res, const GraphTemplate& tpl, ReportWriter& out);

// "graph_pre_eq.sas": the degree count and list, then per Form X score the SE, the
// unsmoothed column, each degree and Beta4, a line feed, segment 4.
void WritePreEqGraph(const RunData& run, const AnalysisResults& res, const GraphTemplate& tpl, ReportWriter& out);

// "graph_pre_x.sas" and "graph_pre_y.sas": the degree count and list, the
// rows of the form's smoothed-distribution section, a line feed, segment 4.
void WriteDistributionGraph(const RunData& run, const std::vector<double>& observed,
                            const std::vector<std::vector<double>>& smoothed, const GraphTemplate& tpl,
                            ReportWriter& out);

}  // namespace moldanix
