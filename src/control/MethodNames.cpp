/*
 * Ties each equating method's name to the design it belongs to, in one constant table behind
 * lookup, listing and checking. CheckMethodsForDesign passes each requested name to FindMethod,
 * stops at the first one it refuses, and uses MethodList to tell the user what the run accepts.
 */
#include "control/MethodNames.h"

#include "text/Quote.h"

namespace moldanix {

namespace {

// Names must be lower case with hyphens, because FindMethod converts its input to that form and
// then compares exactly. MethodList keeps this order.
constexpr MethodEntry kNames[] = {
    {"identity", Design::kRandomGroups},
    {"mean", Design::kRandomGroups},
    {"circle-arc", Design::kRandomGroups},
    {"circle-arc-symmetric", Design::kRandomGroups},
    {"tucker", Design::kCommonItem},
    {"levine-observed", Design::kCommonItem},
    {"levine-true", Design::kCommonItem},
    {"braun-holland", Design::kCommonItem},
    {"chained-linear", Design::kCommonItem},
    {"frequency-estimation", Design::kCommonItem},
    {"chained-equipercentile", Design::kCommonItem},
};

const char* DesignName(Design design) {
    return design == Design::kRandomGroups ? "a random-groups run" : "a common-item (Xgroup) run";
}

}  // namespace

std::span<const MethodEntry> MethodEntries() { return kNames; }

std::optional<MethodEntry> FindMethod(const std::string& text) {
    std::string canonical;
    for (char c : text) {
        // Folds only A to Z, independent of the locale: "Braun_Holland" becomes "braun-holland"
        // and matches.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        canonical.push_back(c == '_' ? '-' : c);
    }
    for (const MethodEntry& m : kNames) {
        if (canonical == m.name) return m;
    }
    return std::nullopt;
}

std::string MethodList(Design design) {
    std::string list;
    for (const MethodEntry& m : kNames) {
        if (m.design != design) continue;
        if (!list.empty()) list += ' ';
        list += m.name;
    }
    return list;
}

// An empty method list passes. A null `diag` drops the message, but the refusal is still returned.
Outcome CheckMethodsForDesign(const SimOptions& options, Design design, Diagnostics* diag) {
    for (const std::string& name : options.methods) {
        const std::optional<MethodEntry> m = FindMethod(name);
        // A name passes only when it is in the table and its design matches the run's.
        if (m && m->design == design) continue;
        if (diag != nullptr) {
            diag->Error(options.lines.Where(options.lines.methods_file), options.lines.methods,
                        "the method " + Quote(name) + " is a method of " +
                            DesignName(m ? m->design : design == Design::kRandomGroups ? Design::kCommonItem
                                                                                         : Design::kRandomGroups) +
                            ", not of " + DesignName(design) + ": " + DesignName(design) +
                            " accepts the methods " + MethodList(design));
        }
        return Outcome::Of(OutcomeId::kUnknownMethod);
    }
    return {};
}

}  // namespace moldanix
