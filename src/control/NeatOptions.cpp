/*
 * Decides from the Xgroup line which design a run has and refuses control lines that do not fit
 * it. CheckDesign goes through the recorded design lines itself for a random-groups run and hands
 * a common-item run to CheckCommonItem; both finish with CheckMethodsForDesign. Checking stops at
 * the first refusal, which Fail reports and turns into the returned Outcome. All lines must have
 * been read beforehand, since the checks compare values from different lines.
 */
#include "control/NeatOptions.h"

#include <algorithm>
#include <array>
#include <string>
#include <tuple>

namespace moldanix {

namespace {

std::string At(const LineRef& r) { return r.file + ":" + std::to_string(r.line); }

// Lets a check report and return in one statement. Without a `diag` the message is lost but the
// outcome is the same.
Outcome Fail(Diagnostics* diag, const LineRef& where, OutcomeId id, const std::string& text) {
    if (diag != nullptr) diag->Error(where.file, where.line, text);
    return Outcome::Of(id);
}

// Expects the Xgroup line to be present, as CheckDesign ensures, since most messages cite its
// position. The order matters: Ygroup and Anchor are known to be given before their values are
// compared.
Outcome CheckCommonItem(const SimOptions& options, Diagnostics* diag) {
    const NeatOptions& n = options.neat;
    const std::string xline = "the Xgroup line (" + At(n.xgroup) + ")";
    // Lines marked `neat` belong to this design and are skipped; the first other one ends the
    // check.
    for (const KeywordUse& u : options.design_lines) {
        if (u.neat) continue;
        const std::string what = std::string(u.word) == "--input" ? std::string("--input") :
                                 std::string("the ") + u.word + " line";
        // Score data named twice gets its own message, because the user must choose which design
        // to keep; the other keywords are simply out of place.
        if (std::string(u.word) == "Input" || std::string(u.word) == "--input") {
            return Fail(diag, u.where, OutcomeId::kDesignMixed,
                        what + " names the score data of a random-groups run, but " + xline +
                            " makes this a common-item run: a run is one or the other (remove the Input line, "
                            "or the Xgroup, Ygroup and Anchor lines)");
        }
        return Fail(diag, u.where, OutcomeId::kDesignMixed,
                    what + " belongs to a random-groups run, but " + xline +
                        " makes this a common-item run (its keywords: Xgroup, Ygroup, Anchor, Weight, Bivariate, "
                        "Rawscale, Methods, Postsmoothing, Limit, Scale, Output)");
    }
    if (!n.ygroup.given()) {
        return Fail(diag, n.xgroup, OutcomeId::kNeatLineRequired,
                    "a common-item run needs a Ygroup line beside " + xline +
                        ": the old-form group's table, such as \"Ygroup old_group.dat 30 10\"");
    }
    if (!n.anchor.given()) {
        return Fail(diag, n.xgroup, OutcomeId::kNeatLineRequired,
                    "a common-item run needs an Anchor line: \"Anchor internal\" when the anchor items count in "
                    "the form scores, \"Anchor external\" when they do not");
    }
    // Placed after the Ygroup check, so a missing line is reported as missing and not as a length
    // mismatch.
    if (n.kv_x != n.kv_y) {
        return Fail(diag, n.ygroup, OutcomeId::kAnchorLengthsDiffer,
                    "the Ygroup line's anchor length " + std::to_string(n.kv_y) + " differs from " + xline +
                        "'s " + std::to_string(n.kv_x) + ": both groups took the same anchor");
    }
    // Internal anchor items are part of the form score, so the anchor cannot have more items than
    // either form. Equal lengths pass, and an external anchor skips this test.
    if (n.internal_anchor) {
        for (const auto& [k, where, form] : {std::tuple{n.kx, n.xgroup, "Form X"}, std::tuple{n.ky, n.ygroup, "Form Y"}}) {
            if (n.kv_x > k) {
                return Fail(diag, where, OutcomeId::kGroupInvalid,
                            "an internal anchor (" + At(n.anchor) + ") of length " + std::to_string(n.kv_x) +
                                " is longer than " + form + "'s length " + std::to_string(k) +
                                ": its items count in the form score");
            }
        }
    }
    // Each model is held to the shorter form, so its degrees suit both groups. With kx 40, ky 36
    // and kv_x 12, the model 38 4 2 is refused because 38 is above 36, while 6 4 2 passes.
    const int kform = std::min(n.kx, n.ky);
    for (const std::array<int, 3>& m : n.models) {
        std::string why;
        // The chain keeps only the first reason, in the order CX, CV, CXV. The cross degree is
        // held to the smaller of the form and anchor lengths.
        if (m[0] > kform) why = "CX " + std::to_string(m[0]) + " is above the shorter form's length " + std::to_string(kform);
        else if (m[1] > n.kv_x) why = "CV " + std::to_string(m[1]) + " is above the anchor's length " + std::to_string(n.kv_x);
        else if (m[2] > std::min(kform, n.kv_x)) {
            why = "CXV " + std::to_string(m[2]) + " is above the anchor's or the shorter form's length";
        }
        if (!why.empty()) {
            return Fail(diag, n.bivariate, OutcomeId::kBivariateInvalid,
                        "the Bivariate model " + std::to_string(m[0]) + " " + std::to_string(m[1]) + " " +
                            std::to_string(m[2]) + " cannot be fitted: " + why);
        }
    }
    return CheckMethodsForDesign(options, Design::kCommonItem, diag);
}

}  // namespace

Design DesignOf(const SimOptions& options) {
    return options.neat.xgroup.given() ? Design::kCommonItem : Design::kRandomGroups;
}

// Mirrors the common-item check: without an Xgroup line, the first line marked `neat` is refused,
// even if Ygroup and Anchor are both there. Method names are checked last, once the lines agree on
// a design.
Outcome CheckDesign(const SimOptions& options, Diagnostics* diag) {
    if (DesignOf(options) == Design::kCommonItem) return CheckCommonItem(options, diag);
    for (const KeywordUse& u : options.design_lines) {
        if (!u.neat) continue;
        return Fail(diag, u.where, OutcomeId::kDesignMixed,
                    std::string("the ") + u.word +
                        " line belongs to a common-item run, but this control file has no Xgroup line: it is a "
                        "random-groups run (a common-item run needs Xgroup, Ygroup and Anchor lines and no Input "
                        "line)");
    }
    return CheckMethodsForDesign(options, Design::kRandomGroups, diag);
}

}  // namespace moldanix
