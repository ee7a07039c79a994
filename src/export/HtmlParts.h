// The pieces every HTML page of the program is built from: its style sheet,
// number and text formatting, data tables with markers, lists of facts,
// headings and inline plots.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "export/SvgPlots.h"
#include "report/ReportWriter.h"

namespace moldanix::html {

// The page's style sheet (the content of its <style> element).
extern const char* const kStyle;

// Tables with at most this many rows are kept on one printed page.
inline constexpr std::size_t kKeepRows = 45;

// Text for element content and attributes (HtmlEscape).
std::string Esc(std::string_view text);

// "%.Nf" with N = digits, as the report prints the number; the missing
// value for NaN, "inf" and "-inf" for infinities.
std::string Fixed(int digits, double v);

// v[i], NaN past the end.
double At(const std::vector<double>& v, std::size_t i);

// The program line of the report without its line end.
std::string ProgramLineText();

// A file name as code.
std::string FileName(const std::string& name);

enum class Mark { kNone, kClosest, kChanged, kRecommended, kDiffers };

struct Cell {
    std::string text;  // HTML-safe already
    Mark mark = Mark::kNone;
};

inline Cell Plain(std::string text) { return Cell{std::move(text), Mark::kNone}; }

// A table with a caption, one header row and rows that start with a row
// header; numbers are right-aligned.
class Table {
public:
    Table(std::string id, std::string caption) : id_(std::move(id)), caption_(std::move(caption)) {}

    // A second line of the caption (HTML).
    void Note(std::string note) { note_ = std::move(note); }
    // Row headers that are names, not scores.
    void NamedRows() { named_rows_ = true; }

    // Column heads, the first over the row headers (HTML-safe text).
    void Heads(std::vector<std::string> heads) { heads_ = std::move(heads); }
    // A header row above the heads (but the first) that names groups of
    // `span` columns each.
    void Groups(std::vector<std::string> names, int span) {
        groups_ = std::move(names);
        group_span_ = span;
    }
    void Row(std::string row_head, std::vector<Cell> cells) {
        rows_.push_back({std::move(row_head), std::move(cells)});
    }
    std::size_t rows() const { return rows_.size(); }

    void AppendTo(std::string* html) const;

private:
    struct RowData {
        std::string head;
        std::vector<Cell> cells;
    };
    std::string id_, caption_, note_;
    bool named_rows_ = false;
    std::vector<std::string> heads_, groups_;
    int group_span_ = 1;
    std::vector<RowData> rows_;
};

// Rows of a list of facts: a header cell and a text cell each.
void FactRow(std::string* html, const std::string& name, const std::string& value);

std::string Heading(int level, const std::string& id, const std::string& text);

// A plot as a figure: the inline SVG (with its text alternative) and a
// caption, kept on one printed page with the `lead` (HTML) before it.
void Figure(std::string* html, SvgPlot plot, const std::string& what, const std::string& lead);

// A page's sections: its id, its title, whether the page has it and its body.
template <class Input>
struct Section {
    const char* id;
    const char* title;
    bool (*present)(const Input& in);
    void (*body)(const Input& in, std::string* html);
};

// Writes a page from its head (`html`, through <body> and its header): a
// table of contents of the sections the page has, each of them, the end.
// Each section goes out as soon as it is formed.
template <class Input>
void WriteSections(const Input& in, const std::vector<Section<Input>>& sections, std::string html,
                   ReportWriter& out) {
    std::vector<const Section<Input>*> present;
    for (const Section<Input>& s : sections) {
        if (s.present(in)) present.push_back(&s);
    }
    html += "<nav class=\"toc\" aria-labelledby=\"toc-h\">\n<h2 id=\"toc-h\">Contents</h2>\n<ol>\n";
    for (const Section<Input>* s : present) {
        html += std::string("<li><a href=\"#") + s->id + "\">" + s->title + "</a></li>\n";
    }
    html += "</ol>\n</nav>\n<main>\n";
    out.write(html);
    for (const Section<Input>* s : present) {
        html.clear();
        html += std::string("<section id=\"") + s->id + "\" aria-labelledby=\"" + s->id + "-title\">\n";
        html += Heading(2, std::string(s->id) + "-title", s->title);
        s->body(in, &html);
        html += "</section>\n";
        out.write(html);
    }
    out.write("</main>\n</body>\n</html>\n");
}

}  // namespace moldanix::html
