/*
 * Builds one JSON object by appending text to a string, with no JSON library, so the order of the
 * appends is the order of the fields. The record function writes keys and punctuation itself and
 * sends free text through the quoting helper, which escapes it and copies a multi-byte sequence
 * only after the UTF-8 check has accepted it. The message cleaner is separate: the record function
 * does not call it, so a caller applies it beforehand.
 */
#include "app/JsonRecord.h"

#include <cstdio>

namespace moldanix {

namespace {

// The length of the UTF-8 sequence at text[i]; 0 when it is not one.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    unsigned min = 0;
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before the loop reads past it.
    if (i + n > text.size()) return 0;
    // Keeps the payload bits of the lead byte: for E2 82 AC, n is 3, the mask is 0x0F, and the
    // loop builds 0x2, 0x82, then 0x20AC.
    unsigned cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto d = static_cast<unsigned char>(text[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800), surrogates and values past the
    // Unicode range.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

void PutString(std::string& out, const std::string& text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (u < 0x20 || u == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else if (u >= 0x80) {
            const std::size_t n = Utf8Length(text, i);
            if (n == 0) {
                out += "\xef\xbf\xbd";
                // Steps one byte only, so a valid character right after the faulty byte is still
                // found.
                ++i;
                continue;
            }
            out.append(text, i, n);
            i += n;
            continue;
        } else {
            out += c;
        }
        ++i;
    }
    out += '"';
}

void PutOptional(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        PutString(out, *text);
    } else {
        out += "null";
    }
}

}  // namespace

std::string PlainMessage(const std::string& console_text) {
    std::string s;
    for (char c : console_text) {
        if (c != '\a') s += c;
    }
    const std::size_t first = s.find_first_not_of(" \n");
    // Text of nothing but blanks and line feeds ends here, so the search from the end always finds
    // a character.
    if (first == std::string::npos) return "";
    const std::size_t last = s.find_last_not_of(" \n");
    return s.substr(first, last - first + 1);
}

std::string JsonRecordLine(const JsonRun& run) {
    std::string out = "{\"status\":";
    out += run.ok ? "\"ok\"" : "\"error\"";
    out += ",\"exit_status\":" + std::to_string(run.exit_status);
    out += ",\"stage\":";
    // After success the stage, code and message are null, even if the caller filled them in.
    PutOptional(out, run.ok ? std::nullopt : std::optional<std::string>(run.stage));
    out += ",\"code\":";
    out += run.code && !run.ok ? std::to_string(*run.code) : "null";
    out += ",\"message\":";
    PutOptional(out, run.ok ? std::nullopt : std::optional<std::string>(run.message));
    out += ",\"control_file\":";
    PutOptional(out, run.control_file);
    out += ",\"diagnostics\":[";
    for (std::size_t i = 0; i < run.diagnostics.size(); ++i) {
        const Diagnostic& d = run.diagnostics[i];
        out += i > 0 ? ",{\"file\":" : "{\"file\":";
        PutOptional(out, d.file.empty() ? std::nullopt : std::optional<std::string>(d.file));
        out += ",\"line\":";
        out += d.line > 0 ? std::to_string(d.line) : "null";
        out += ",\"severity\":";
        out += d.kind == Diagnostic::Kind::kWarning ? "\"warning\"" : "\"error\"";
        out += ",\"message\":";
        PutString(out, d.text);
        out += '}';
    }
    out += "],\"outputs\":[";
    for (std::size_t i = 0; i < run.outputs.size(); ++i) {
        if (i > 0) out += ',';
        PutString(out, run.outputs[i]);
    }
    out += "],\"sample_sizes\":";
    out += run.sample_sizes ? "[" + std::to_string(run.sample_sizes->first) + "," +
                                  std::to_string(run.sample_sizes->second) + "]"
                            : "null";
    // The only raw line feed in the record, since those inside strings are escaped; this keeps one
    // record to a line.
    out += "}\n";
    return out;
}

}  // namespace moldanix
