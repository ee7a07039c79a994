// The text a reader sees in a piece of the HTML page: tags dropped and the
// character references the page writes resolved.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace moldanix::testing {

// `s` with the page's character references resolved (&amp; last, so that an
// escaped reference stays as text).
inline std::string HtmlUnescape(std::string s) {
    const std::pair<const char*, const char*> refs[] = {
        {"&lt;", "<"},         {"&gt;", ">"},  {"&quot;", "\""}, {"&#39;", "'"}, {"&minus;", "-"},
        {"&middot;", "\xc2\xb7"}, {"&amp;", "&"}};
    for (const auto& [from, to] : refs) {
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) {
            s.replace(at, std::string(from).size(), to);
        }
    }
    return s;
}

// The text of some HTML: tags dropped, character references resolved.
inline std::string HtmlText(const std::string& html) {
    std::string out;
    bool in_tag = false;
    for (char c : html) {
        if (c == '<') {
            in_tag = true;
        } else if (c == '>') {
            in_tag = false;
        } else if (!in_tag) {
            out.push_back(c);
        }
    }
    return HtmlUnescape(out);
}

}  // namespace moldanix::testing
