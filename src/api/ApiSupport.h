// What the library's entries share: their refusals as Error, the decimal
// text of the numbers they hand the program's readers, and the tables and
// texts of their results.
#pragma once

#include <string>
#include <vector>

#include "export/CsvTable.h"
#include "moldanix/moldanix.h"
#include "report/ReportWriter.h"
#include "text/Diagnostics.h"
#include "text/Outcome.h"

namespace moldanix::api {

// Each diagnostic as the command line prints it; the warnings only.
std::vector<std::string> Lines(const Diagnostics& diag);
std::vector<std::string> Warnings(const Diagnostics& diag);

// The outcome's refusal, with the diagnostics so far.
[[noreturn]] void Fail(const Outcome& outcome, const Diagnostics& diag);

// A setting the command line would refuse as it parses it (stage "settings").
[[noreturn]] void FailSetting(const std::string& text);

// Memory, anywhere in a call, as the command line's code 5.
[[noreturn]] void OutOfMemory();

// The shortest decimal text that reads back as the same double, without an
// exponent (the program's readers take decimals); "nan", "inf" otherwise,
// which they refuse.
std::string DecimalText(double v);

// A table of the run as the library hands it out.
Table Convert(const std::string& name, const CsvTable& t);

// The text `write` formats, in memory.
template <class Write>
std::string Text(Write write) {
    StringSink sink;
    ReportWriter out(&sink);
    write(out);
    if (!out.close()) throw std::runtime_error("moldanix: a text could not be formatted in memory");
    return sink.text;
}

}  // namespace moldanix::api
