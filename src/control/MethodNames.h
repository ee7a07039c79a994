// The equating methods a Methods line can name, by design: the small-sample
// methods of a random-groups run and the methods of a common-item run.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "control/SimOptions.h"
#include "text/Diagnostics.h"
#include "text/Outcome.h"

namespace moldanix {

enum class Design { kRandomGroups, kCommonItem };

struct MethodEntry {
    const char* name;  // as the Methods line writes it
    Design design;
};

// Every method name, those of a random-groups run first.
std::span<const MethodEntry> MethodEntries();

// The method `text` names (letter case aside, '_' read as '-'), or none.
std::optional<MethodEntry> FindMethod(const std::string& text);

// The names a run of `design` accepts, separated by blanks.
std::string MethodList(Design design);

// A run of `design` takes the methods of its Methods line: one of the other
// design is refused (kUnknownMethod) with the line's FILE:LINE and the names
// the run accepts. kOk without a Methods line.
Outcome CheckMethodsForDesign(const SimOptions& options, Design design, Diagnostics* diag);

}  // namespace moldanix
