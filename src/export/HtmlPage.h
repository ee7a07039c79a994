// The run as one self-contained HTML page: styles inline, plots as inline
// SVG, no script and no resource outside the file, printable.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bootstrap/Bootstrap.h"
#include "control/SimOptions.h"
#include "export/Outputs.h"
#include "report/ReportWriter.h"
#include "run/Analysis.h"
#include "run/RunSetup.h"

namespace moldanix {

// Everything the page shows: what every optional file's writer is handed
// (export/Outputs.h).
using HtmlPageInput = WriterInput;

// The whole page: the head with its style sheet, the table of contents of
// the sections present, then each of them. Numbers are the doubles of the
// results, formatted with the report's precision; the report's moment
// markers ("*": the candidate closest to Form Y) and change markers ("***":
// the rounded scale score differs from the next column's) are kept and
// highlighted.
void WriteHtmlPage(const HtmlPageInput& in, ReportWriter& out);

// Text for HTML element content and double-quoted attributes: &, <, >, " and
// ' as character references; bytes that are not valid UTF-8, and control
// characters other than tab, line feed and carriage return, as U+FFFD.
std::string HtmlEscape(std::string_view text);

}  // namespace moldanix
