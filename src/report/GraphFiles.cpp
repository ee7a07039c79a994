/*
 * Reads a graph template into memory and writes it out again with the run's numbers inserted at
 * its split lines. Loading records a failure in the GraphTemplate rather than reporting it, and
 * separate functions turn that record into a warning or a refusal. Each writer then walks the text
 * with one TemplateCursor, alternating between copying a segment and printing data. The cursor
 * only moves forward, so the copy calls must follow the order of the segments. With an empty
 * template the copies write nothing and only the data comes out.
 */
#include "report/GraphFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "report/Report.h"

namespace moldanix {

GraphTemplate LoadGraphTemplate(const std::string& name, InputSource& source) {
    GraphTemplate tpl;
    // Cleared so that a value left by an earlier call is not taken for the reason Open failed; if
    // errno is still 0 afterwards, the error becomes -1.
    errno = 0;
    const InputFile file = source.Open(name);
    std::FILE* in = file.get();
    if (in == nullptr) {
        tpl.error = errno != 0 ? errno : -1;
        return tpl;
    }
    struct stat st {};
    // st_size is relied on only for a regular file. The comparison is strict, so exactly 16777216
    // bytes are still accepted.
    if (fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uintmax_t>(st.st_size) > kMaxTemplateBytes) {
        tpl.too_long = true;
    } else {
        // Anything else (a pipe, a device) is read up to one byte past the limit.
        char buf[4096];
        std::size_t n = 0;
        errno = 0;
        while (!tpl.too_long && (n = std::fread(buf, 1, sizeof buf, in)) > 0) {
            tpl.text.append(buf, n);
            tpl.too_long = tpl.text.size() > kMaxTemplateBytes;
        }
        // A name that opens but cannot be read (a folder, say) is no template.
        if (!tpl.too_long && std::ferror(in) && tpl.text.empty()) tpl.error = errno != 0 ? errno : -1;
    }
    // Keeps the rule that a template with error or too_long set has no text, so a partly read one
    // is never copied to the output.
    if (tpl.too_long || tpl.error != 0) tpl.text = std::string();
    return tpl;
}

bool ReportGraphTemplate(const GraphTemplate& tpl, const std::string& name, const char* programs,
                         Diagnostics* diag) {
    // A template that is too long has error 0 and so returns false here; callers have to test
    // too_long themselves.
    if (tpl.error == 0) return false;
    if (diag) {
        // Names are relative to the working directory.
        std::error_code ec;
        // The name is made absolute first because a bare file name has no parent folder of its
        // own. The error_code overloads report failure through ec instead of throwing.
        std::filesystem::path folder = std::filesystem::absolute(name, ec).parent_path();
        if (ec) folder = std::filesystem::current_path(ec);
        diag->Warning(name, 0,
                      "graph template cannot be read (" +
                          std::string(tpl.error > 0 ? std::strerror(tpl.error) : "unknown reason") +
                          ") in the folder searched, " + folder.string() + "; " + programs +
                          " will hold only the run's data");
    }
    return true;
}

Outcome RefuseLongTemplate(const std::string& name, Diagnostics* diag) {
    if (diag) {
        diag->Error(name, 0,
                    "the graph template is longer than 16 MiB (16777216 bytes) and is not read: a template "
                    "is a SAS program of a few kilobytes; nothing was written");
    }
    return Outcome::Of(OutcomeId::kTemplateTooLong, {name});
}

GraphTemplate ReadGraphTemplate(const std::string& name, const char* programs, Diagnostics* diag) {
    GraphTemplate tpl = LoadGraphTemplate(name);
    (void)ReportGraphTemplate(tpl, name, programs, diag);
    return tpl;
}

// Must be called with text left, as CopyThrough ensures, so a piece is never empty. A line of 300
// characters and its line feed comes out as pieces of 255 and 46, and the second is tested for a
// split like the start of a line.
std::string_view TemplateCursor::NextPiece() {
    const std::size_t rest = text_.size() - at_;
    std::size_t len = std::min<std::size_t>(rest, 255);
    const std::size_t lf = text_.substr(at_, len).find('\n');
    if (lf != std::string_view::npos) len = lf + 1;
    const std::string_view piece = text_.substr(at_, len);
    at_ += len;
    return piece;
}

// The piece is written before it is tested, so the split line itself is copied and the next call
// starts right after it. If no piece matches, the whole rest is copied and later calls write
// nothing.
template <class Stop>
void TemplateCursor::CopyThrough(ReportWriter& out, Stop stop) {
    while (at_ < text_.size()) {
        const std::string_view piece = NextPiece();
        out.write(piece);
        if (stop(piece)) return;
    }
}

void TemplateCursor::CopyThroughPercentLine(ReportWriter& out) {
    CopyThrough(out, [](std::string_view p) { return p[0] == '%'; });
}

void TemplateCursor::CopyThroughFifthL(ReportWriter& out) {
    // The length test guards p[4]: a blank line is a piece of one character.
    CopyThrough(out, [](std::string_view p) { return p.size() >= 5 && p[4] == 'l'; });
}

void TemplateCursor::CopyRest(ReportWriter& out) {
    CopyThrough(out, [](std::string_view) { return false; });
}

namespace {

// Segment 1, the degree count, segment 2, the degree list, segment 3.
void DegreeLines(const RunData& run, TemplateCursor& tpl, ReportWriter& out) {
    // For a degreenum of 3 the inserted lines are "3" and "1 2 3 ", the second with a trailing
    // space.
    tpl.CopyThroughPercentLine(out);
    out.print("%d\n", run.degreenum);
    tpl.CopyThroughPercentLine(out);
    for (int d = 1; d <= run.degreenum; ++d) out.print("%d ", d);
    out.print("\n");
    tpl.CopyThroughFifthL(out);
}

}  // namespace

void WritePostGraph(const RunData& run, const AnalysisResults& res, const GraphTemplate& tpl, ReportWriter& out) {
    TemplateCursor cur(tpl.text);
    cur.CopyThroughPercentLine(out);
    out.print("%d\n", run.smoothnum());
    cur.CopyThroughPercentLine(out);
    // Each value is followed by a space, so 0.05 and 0.3 give " 0.05  0.30 ".
    for (double s : run.smooth_para) out.print("%5.2f ", s);
    out.print("\n");
    cur.CopyThroughFifthL(out);
    for (std::size_t i = 0; i < run.formx_points(); ++i) out.write(PostsmoothingRawRow(res, i));
    cur.CopyRest(out);
}

void WritePreEqGraph(const RunData& run, const AnalysisResults& res, const GraphTemplate& tpl, ReportWriter& out) {
    TemplateCursor cur(tpl.text);
    DegreeLines(run, cur, out);
    for (std::size_t i = 0; i < run.formx_points(); ++i) {
        // The line feed comes before the row, not after it, so the last row is left open and the
        // print after the loop ends it. seX and every column of pre.raw need at least
        // formx_points() entries.
        out.field("\n%10d", static_cast<int>(i));
        out.field("%10.4f", res.seX[i]);
        for (const std::vector<double>& col : res.pre.raw) out.field("%10.5f", col[i]);
    }
    out.print("\n");
    cur.CopyRest(out);
}

void WriteDistributionGraph(const RunData& run, const std::vector<double>& observed,
                            const std::vector<std::vector<double>>& smoothed, const GraphTemplate& tpl,
                            ReportWriter& out) {
    TemplateCursor cur(tpl.text);
    DegreeLines(run, cur, out);
    // One row per score from 0 to mtot - 1. mtot must not be negative, since the cast would make
    // it a huge count.
    for (std::size_t i = 0; i < static_cast<std::size_t>(run.mtot); ++i) {
        out.write(DistributionRow(observed, smoothed, i));
    }
    out.print("\n");
    cur.CopyRest(out);
}

}  // namespace moldanix
