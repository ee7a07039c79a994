/*
 * Builds the HTML fragments a page is put together from: the style sheet, escaped text, headings,
 * tables and figures with inline SVG. The fragments are plain strings, either returned or appended
 * to a buffer the caller passes by pointer, so the order of calls is the order on the page. The
 * table, row and heading builders insert their strings as they stand, which lets callers pass
 * markup but leaves the escaping of plain text to them, through Esc. Class names written by the
 * builders are matched by selectors in the style sheet, so the two have to change together.
 */
#include "export/HtmlParts.h"

#include <limits>

#include "export/HtmlPage.h"
#include "report/Format.h"
#include "report/ProgramLine.h"

namespace moldanix::html {

// The print block has to stay last: a media query adds no specificity, so its plain rules, such as
// the visible overflow of .table-wrap, win over the screen rules only by coming later. In print
// each section starts a new page except #run and #summary, whose id selectors outrank the general
// rule; those ids must match the page's sections.
const char* const kStyle = R"css(
:root { color-scheme: light; }
* { box-sizing: border-box; }
body { margin: 0 auto; max-width: 1120px; padding: 1.5em 1.25em 3em; color: #1a1a1a; background: #ffffff;
  font-family: "DejaVu Sans", Arial, Helvetica, sans-serif; font-size: 15px; line-height: 1.45; }
header h1 { font-size: 1.6em; margin: 0 0 0.25em; }
header p { margin: 0; color: #444444; }
h2 { font-size: 1.3em; margin: 2.2em 0 0.6em; padding-bottom: 0.2em; border-bottom: 2px solid #2f4f6f; }
h3 { font-size: 1.08em; margin: 1.6em 0 0.5em; }
nav.toc { margin: 1.2em 0; padding: 0.6em 1em; border: 1px solid #c8d0d8; background: #f5f7f9; }
nav.toc h2 { border: 0; margin: 0 0 0.3em; font-size: 1.05em; }
nav.toc ol { margin: 0; padding-left: 1.4em; columns: 2; }
a { color: #1d4f91; }
code { font-family: "DejaVu Sans Mono", "Courier New", monospace; font-size: 0.92em; overflow-wrap: anywhere; }
.table-wrap { overflow-x: auto; margin: 0.6em 0 1.2em; }
.side-by-side { display: flex; flex-wrap: wrap; gap: 0 2.5em; align-items: flex-start; }
table { border-collapse: collapse; font-size: 0.86em; }
caption { caption-side: top; text-align: left; font-weight: bold; padding: 0.2em 0 0.35em; }
caption .note { font-weight: normal; }
th, td { border: 1px solid #c3c9cf; padding: 0.18em 0.5em; }
thead th { background: #e8edf2; text-align: center; vertical-align: bottom; }
table.data td { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
table.data tbody th { text-align: right; font-weight: normal; background: #f5f7f9; white-space: nowrap; }
table.named-rows tbody th { text-align: left; }
table.facts th { text-align: left; background: #f5f7f9; font-weight: normal; white-space: nowrap; }
table.facts td { text-align: left; }
td.closest, .sample.closest, td.recommended, .sample.recommended { background: #ffe08a; font-weight: bold; }
td.changed, .sample.changed { background: #cfe0f5; font-weight: bold; }
.flag { padding-left: 0.1em; }
.sample { padding: 0 0.25em; border: 1px solid #999999; }
.summary-box { border: 2px solid #2f4f6f; background: #f3f7fb; padding: 0.4em 1em 0.6em; display: flex;
  flex-wrap: wrap; gap: 0 2.5em; }
.summary-box h3 { margin-top: 0.6em; }
.summary-box .reason { max-width: 25em; margin: 0.2em 0 0; }
figure.plot { margin: 0.8em 0 1.2em; }
figure.plot svg { display: block; width: 100%; max-width: 900px; height: auto; border: 1px solid #dddddd; }
figcaption { font-size: 0.88em; color: #333333; margin-top: 0.3em; }
.legend { font-size: 0.9em; }
.lead { max-width: 52em; }
@media print {
  @page { margin: 14mm 12mm; }
  body { max-width: none; padding: 0; font-size: 9pt; line-height: 1.3; }
  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  nav.toc { break-inside: avoid; }
  nav.toc a { color: #000000; text-decoration: none; }
  h2, h3, caption, .legend { break-after: avoid; }
  p { orphans: 3; widows: 3; }
  h2 { margin-top: 0; }
  main > section { break-before: page; }
  main > section#run, main > section#summary { break-before: auto; }
  table { font-size: 0.85em; line-height: 1.15; }
  th, td { padding: 0.08em 0.45em; }
  thead { display: table-header-group; }
  tr, figure.plot, .figure-group, .keep, .summary-box .conversion { break-inside: avoid; }
  .table-wrap { overflow: visible; margin: 0.4em 0 0.8em; }
  figure.plot svg { width: 165mm; max-width: 100%; border: 0; }
}
)css";

std::string Esc(std::string_view text) { return HtmlEscape(text); }

std::string Fixed(int digits, double v) { return FixedOrMissing(0, digits, v); }

// An index past the end gives NaN instead of undefined behaviour, so columns of unequal length can
// be read with one row index. With 3 values, index 2 gives the last one and index 3 gives NaN.
double At(const std::vector<double>& v, std::size_t i) {
    return i < v.size() ? v[i] : std::numeric_limits<double>::quiet_NaN();
}

std::string ProgramLineText() {
    // A copy is trimmed, so the constant keeps its line ending. The loop also removes a CR LF pair
    // or several endings, and the empty test must come first because back() on an empty string is
    // undefined.
    std::string line = kProgramLine;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// The name is escaped before it is wrapped, so the result is finished markup; passing it through
// Esc again would show the tags as text.
std::string FileName(const std::string& name) { return "<code>" + Esc(name) + "</code>"; }

void Table::AppendTo(std::string* html) const {
    *html += "<div class=\"table-wrap";
    // The keep class forbids a page break inside the table when printed. Longer tables may split,
    // and their head is then repeated on the next page through the table-header-group rule.
    if (rows_.size() <= kKeepRows) *html += " keep";
    *html += "\">\n<table id=\"" + id_ + "\" class=\"data";
    if (named_rows_) *html += " named-rows";
    *html += "\">\n<caption>" + caption_;
    if (!note_.empty()) *html += "<br><span class=\"note\">" + note_ + "</span>";
    *html += "</caption>\n<thead><tr>";
    // A second head row is written only when there are both groups and heads, which also guards
    // heads_[0]. The first head spans both rows, and the groups cover the rest, so heads_ needs 1
    // + groups × group_span_ entries: 2 groups of 3 columns take 7 heads.
    if (groups_.empty() || heads_.empty()) {
        for (const std::string& h : heads_) *html += "<th scope=\"col\">" + h + "</th>";
    } else {
        *html += "<th scope=\"col\" rowspan=\"2\">" + heads_[0] + "</th>";
        for (const std::string& g : groups_) {
            *html += "<th scope=\"colgroup\" colspan=\"" + std::to_string(group_span_) + "\">" + g + "</th>";
        }
        *html += "</tr>\n<tr>";
        // Starts at 1 because heads_[0] already reaches down into this row.
        for (std::size_t k = 1; k < heads_.size(); ++k) *html += "<th scope=\"col\">" + heads_[k] + "</th>";
    }
    *html += "</tr></thead>\n<tbody>\n";
    for (const auto& row : rows_) {
        *html += "<tr><th scope=\"row\">" + row.head + "</th>";
        for (const Cell& c : row.cells) {
            // There is no default branch, so a new Mark needs its own case; without one the cell
            // would be dropped and the rest of the row would shift left. Three of the marks share
            // a single asterisk, and their title texts tell them apart.
            switch (c.mark) {
                case Mark::kNone: *html += "<td>" + c.text + "</td>"; break;
                case Mark::kClosest:
                    *html += "<td class=\"closest\" title=\"closest to Form Y\">" + c.text +
                             "<span class=\"flag\">*</span></td>";
                    break;
                case Mark::kRecommended:
                    *html += "<td class=\"recommended\" title=\"the recommended S\">" + c.text +
                             "<span class=\"flag\">*</span></td>";
                    break;
                case Mark::kChanged:
                    *html += "<td class=\"changed\" title=\"differs from the next column\">" + c.text +
                             "<span class=\"flag\">***</span></td>";
                    break;
                case Mark::kDiffers:
                    *html += "<td class=\"differs\" title=\"more than 2 SEED from the linear kernel "
                             "equivalent\">" + c.text + "<span class=\"flag\">*</span></td>";
                    break;
            }
        }
        *html += "</tr>\n";
    }
    *html += "</tbody>\n</table>\n</div>\n";
}
// Writes only the row; the caller opens and closes the table around it.
void FactRow(std::string* html, const std::string& name, const std::string& value) {
    *html += "<tr><th scope=\"row\">" + name + "</th><td>" + value + "</td></tr>\n";
}

// An empty id leaves the attribute out altogether, so several headings without a link target don't
// share an empty id.
std::string Heading(int level, const std::string& id, const std::string& text) {
    const std::string h = "h" + std::to_string(level);
    return "<" + h + (id.empty() ? "" : " id=\"" + id + "\"") + ">" + text + "</" + h + ">\n";
}

// The plot is taken by value because its description is overwritten here before rendering,
// whatever the caller had set. The lead goes in as ready markup inside the figure-group, which
// keeps it on the same printed page as the plot.
void Figure(std::string* html, SvgPlot plot, const std::string& what, const std::string& lead) {
    std::string names;
    for (std::size_t k = 0; k < plot.series.size(); ++k) {
        // Testing k == 0 first keeps a single label free of " and ". Labels A, B, C become "A, B
        // and C"; A, B become "A and B".
        names += (k == 0 ? "" : k + 1 == plot.series.size() ? " and " : ", ") + plot.series[k].label;
    }
    plot.description = what + " Lines: " + names + ". The numbers are in the tables of this section.";
    *html += "<div class=\"figure-group\">\n" + lead + "<figure class=\"plot\">\n" + RenderSvg(plot, SvgFrame::kInline) + "<figcaption>" + Esc(plot.title);
    // The full stops are added here, so a title or subtitle that ends with its own would show two.
    if (!plot.subtitle.empty()) *html += ". " + Esc(plot.subtitle);
    *html += ".</figcaption>\n</figure>\n</div>\n";
}

}  // namespace moldanix::html
