/*
 * Turns the identity of an outcome into the text a user sees, by looking up one constant table of
 * stage, code and printf format. MessageOf gets the row through RowOf, copies the format's plain
 * characters, and has Directive cut out each conversion so that AppendFormat can format it with
 * the next argument. CodeLine builds the line that follows a message from the same row, with the
 * stage's name from StageName. A missing row, or arguments that do not fit the format, is a
 * programming error and throws std::logic_error.
 */
#include "text/Outcome.h"

#include <stdexcept>
#include <string_view>

#include "text/NumberFormat.h"

namespace moldanix {

namespace {

using enum OutcomeId;
constexpr Stage kC = Stage::kControl;
constexpr Stage kS = Stage::kSimulation;

// Shared by the rows whose values are not numbers, so the printed text is the same for them and
// only the code tells which line of the control file was at fault.
constexpr const char* kConversionFailed = "\n \a\a INTERNAL ERROR-->sscanf failed. Unknown reason.";

// A code identifies an outcome only together with its stage: 10 is kColumnsCount under kControl
// and kInvalidDataFile under kSimulation. RowOf searches by id, so a row may stand anywhere, but
// an id without a row throws when it is looked up. A format may use only conversions that
// Directive recognises and MessageOf has a branch for, and the callers must pass its values in the
// same order.
constexpr OutcomeRow kRows[] = {
    {kOk, Stage::kNone, 0, ""},
    {kControlOpenFailed, kC, 1, "\n \a\a ERROR-->Openning %s failed"},  // the control file's name
    {kLimitMissing, kC, 2, "\n \a\a ERROR-->Postsmoothing Limit parameter missing!"},
    {kLimitNotNumber, kC, 3, kConversionFailed},
    {kPostsmoothingMissing, kC, 4, "\n\a\a ERROR-->Postsmoothing parameters missing or too many"},
    {kPostsmoothingNotNumber, kC, 5, kConversionFailed},
    {kDegreesMissing, kC, 6, "\n\a\a ERROR-->Presmoothing parameters missing or too many"},
    {kDegreesNotNumber, kC, 7, kConversionFailed},
    {kNewMissing, kC, 8, "\n\a\a ERROR-->Presmoothing New Form parameters missing or too many"},
    {kNewNotNumber, kC, 9, kConversionFailed},
    {kColumnsCount, kC, 10, "\n\a\a ERROR-->The number of columns to read is not exactly 3 (new, old, scale). "},
    {kColumnsNotNumber, kC, 11, kConversionFailed},
    {kInputMissing, kC, 12, "\n \a\a ERROR-->Input file missing!"},
    {kOutputMissing, kC, 13, "\n \a\a ERROR-->Output file missing!"},
    {kOldMissing, kC, 14, "\n\a\a ERROR-->Presmoothing Old Form parameters missing or too many"},
    {kOldNotNumber, kC, 15, kConversionFailed},
    {kScaleCount, kC, 16, "\n\a\a ERROR-->The number of columns to read is not exactly 3 (min, max, step). "},
    {kScaleNotNumber, kC, 17, kConversionFailed},
    {kUnknownKeyword, kC, 18, "\n\a\a ERROR-->Unknown keyword (its first three letters are not those of a keyword)."},
    {kColumnNamedTwice, kC, 19, "\n\a\a ERROR-->A column is named twice in the Columns line (new, old, scale). "},
    {kInvalidFileName, kC, 32, "\n \a\a ERROR-->Invalid file name (write a name with blanks in double quotes)."},
    {kControlLineTooLong, kC, 37, "\n\a\a ERROR-->A line of the control file is too long (Maximum is 1 MiB)."},
    {kMethodsMissing, kC, 41, "\n\a\a ERROR-->Methods parameters missing"},
    {kUnknownMethod, kC, 42, "\n\a\a ERROR-->Unknown method in the Methods line."},
    {kGroupInvalid, kC, 45, "\n\a\a ERROR-->Xgroup or Ygroup parameters missing or invalid (FILE K KV)."},
    {kAnchorInvalid, kC, 46, "\n\a\a ERROR-->Anchor parameter missing or invalid (internal or external)."},
    {kNeatLineRequired, kC, 47, "\n\a\a ERROR-->A common-item run needs Xgroup, Ygroup and Anchor lines."},
    {kWeightInvalid, kC, 48, "\n\a\a ERROR-->Weight parameter missing or invalid (from 0 to 1)."},
    {kBivariateInvalid, kC, 49, "\n\a\a ERROR-->Bivariate parameters missing or invalid (CX CV CXV ...)."},
    {kRawscaleMissing, kC, 50, "\n \a\a ERROR-->Rawscale file missing!"},
    {kDesignMixed, kC, 51, "\n\a\a ERROR-->A keyword of the other design (random groups or common items)."},
    {kAnchorLengthsDiffer, kC, 52, "\n\a\a ERROR-->The anchor lengths of Xgroup and Ygroup differ."},
    {kFirstSAboveOne, Stage::kCheck, 0, "Invalid parameter for smoothing.\n"},
    // The count of S values, the maximum.
    {kTooManyS, kS, 20, "\n\a ERROR-->too many postsmooth parameters, %d (Maximum is %d)\n"},
    {kTooManyNew, kS, 21, "\n\a ERROR-->too many New Form parameters, %d (Maximum is %d)\n"},
    {kTooManyOld, kS, 22, "\n\a ERROR-->too many Old Form parameters, %d (Maximum is %d)\n"},
    {kDegreeTooLarge, kS, 23, "\n\a ERROR-->presmoothing parameter is too large, %d (Maximum is %d)\n"},
    {kPairsNotTogether, kS, 24, "\n\a ERROR-->New Form and Old Form parameters must be given together\n"},
    {kDegreeTooSmall, kS, 25, "\n\a ERROR-->presmoothing parameter is too small, %d (Minimum is %d)\n"},
    {kScaleIncrementNotPositive, kS, 26, "\n\a ERROR-->scale increment must be positive, %-.2lf\n"},
    {kScaleMinimumNotBelowMaximum, kS, 33, "\n\a ERROR-->scale minimum must be below the maximum, %-.2lf %-.2lf\n"},
    {kNegativeS, kS, 34, "\n\a ERROR-->postsmoothing parameter is negative, %g (Minimum is 0)\n"},
    {kLimitOutOfRange, kS, 35, "\n\a ERROR-->postsmoothing limit is out of range, %g (at least 0, below 0.5)\n"},
    {kNoScoreInsideLimits, kS, 36, "\n \a ERROR-->No Form X score lies inside the postsmoothing limits."},
    {kTemplateTooLong, kS, 38, "\n \a ERROR-->Graph template %s is too long (Maximum is 16 MiB)."},
    {kInvalidDataFile, kS, 10, "\n \a ERROR-->Invalid data file or invalid columns parameter."},
    {kCannotOpenDataFile, kS, 11, "\n \a ERROR-->Cannot open data file."},
    {kTooManyColumns, kS, 12, "\n \a ERROR-->Too many columns (should be less than 25)."},
    {kTooManyScorePoints, kS, 27, "\n \a ERROR-->Too many score points in data file (Maximum is %d)."},
    {kTooFewEntries, kS, 2, "\n \a ERROR-->Too few valid entries in data file."},
    {kOutOfMemory, kS, 5, "\n \a ERROR-->Allocating memory failed"},
    {kCannotCreateReport, kS, 13, "\n \a ERROR-->Cannot create output file %s."},
    {kWritingReportFailed, kS, 28, "\n \a ERROR-->Writing output file %s failed."},
    {kWritingGraphFailed, kS, 29, "\n \a ERROR-->Writing graph file %s failed."},
    {kWritingOutputFailed, kS, 30, "\n \a ERROR-->Writing output file %s failed."},
    // The output, the file it is the same as.
    {kSameFile, kS, 31, "\n \a ERROR-->Output file %s is the same file as %s."},
    {kNotAFileNeedsStem, kS, 39, "\n \a ERROR-->Output file %s is not a file: the optional files need --stem PATH."},
    {kStrictWarnings, kS, 40, "\n \a ERROR-->Warnings are errors with --strict: no file was written."},
    {kPostsmoothingNeedsBootstrap, kS, 55, "\n \a ERROR-->Postsmoothing in a common-item run needs --bootstrap N."},
    {kKernelNotCommonItem, kS, 56, "\n \a ERROR-->Kernel equating is not available in a common-item run."},
    {kCannotOpenGroupFile, kS, 57, "\n \a ERROR-->Cannot open group data file %s."},
    {kInvalidGroupFile, kS, 58, "\n \a ERROR-->Invalid group data file %s."},
    {kCannotOpenRawscale, kS, 59, "\n \a ERROR-->Cannot open raw-to-scale file %s."},
    {kInvalidRawscale, kS, 60, "\n \a ERROR-->Invalid raw-to-scale file %s."},
};

// The directive at format[i] ('%'), through its conversion letter; i is left past it.
std::string Directive(const char* format, std::size_t* i) {
    // The scan starts after the opening percent sign, which is itself in the list of conversion
    // letters and would end the search at once. For "%%" it therefore stops at the second sign.
    std::size_t end = *i + 1;
    // Flags, width, precision and length modifiers are stepped over because they are not in the
    // list: "%-.2lf" passes '-', '.', '2' and 'l', stops at 'f' and yields six characters.
    while (format[end] != '\0' && std::string_view("diufFeEgGsc%").find(format[end]) == std::string_view::npos) {
        ++end;
    }
    // Without this stop the copy would take in the terminating NUL and i would be left beyond it,
    // so the caller's loop would read past the format.
    if (format[end] == '\0') throw std::logic_error("an unfinished directive in an outcome message");
    // The length counts both ends, the percent sign and the conversion letter. The copy must be
    // made before i moves, since i still marks the start.
    std::string d(format + *i, end - *i + 1);
    *i = end + 1;
    return d;
}

}  // namespace

// The span refers to the constant array itself, so it stays valid for the whole run.
std::span<const OutcomeRow> OutcomeTable() { return kRows; }

// A linear search that returns a reference into the constant table, which the caller may keep. If
// an id stood in two rows, the first would win.
const OutcomeRow& RowOf(OutcomeId id) {
    for (const OutcomeRow& row : kRows) {
        if (row.id == id) return row;
    }
    throw std::logic_error("an outcome without a row in the outcome table");
}

const char* StageName(Stage stage) {
    // There is no default label, so a compiler that checks switches over enums can point out a
    // stage that was added without a name.
    switch (stage) {
        case Stage::kControl: return "control";
        case Stage::kSimulation: return "simulation";
        case Stage::kNone:
        case Stage::kCheck: break;
    }
    return "";
}

// The directives are formatted one at a time, each with a value of the kind
// its conversion takes, so that no value is read as another type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string MessageOf(OutcomeId id, std::span<const MessageArg> args) {
    const char* format = RowOf(id).format;
    std::string text;
    auto next = args.begin();
    // The loop header has no increment: the plain-character branch advances i by one, and
    // Directive moves it past a whole conversion.
    for (std::size_t i = 0; format[i] != '\0';) {
        if (format[i] != '%') {
            text.push_back(format[i++]);
            continue;
        }
        const std::string d = Directive(format, &i);
        const char conv = d.back();
        // A literal percent sign takes no argument, so it must be handled before the check for a
        // remaining one.
        if (conv == '%') {
            text.push_back('%');
            continue;
        }
        if (next == args.end()) throw std::logic_error("an outcome message without its value");
        const MessageArg& a = *next++;
        bool done = false;
        // The text is a borrowed pointer, taken by MessageArg from the caller's string, which must
        // live until this call returns.
        if (conv == 's' && a.kind == MessageArg::Kind::kText) {
            done = AppendFormat(text, d.c_str(), a.text);
        } else if ((conv == 'd' || conv == 'i') && a.kind == MessageArg::Kind::kWhole &&
                   d.find('l') == std::string::npos) {
            // The value is stored as long long, but %d reads an int from the variable arguments,
            // so it is converted first. A directive with an 'l' would read a wider type; the
            // condition above sends it to the throw below.
            done = AppendFormat(text, d.c_str(), static_cast<int>(a.whole));
        } else if (std::string_view("fFeEgG").find(conv) != std::string_view::npos &&
                   a.kind == MessageArg::Kind::kNumber) {
            // An 'l' needs no test here, because printf reads a double for both %f and %lf.
            done = AppendFormat(text, d.c_str(), a.number);
        } else {
            throw std::logic_error("an outcome message value of the wrong kind");
        }
        // AppendFormat leaves the text as it was when it fails, so going on would drop a value
        // from the message unnoticed.
        if (!done) throw std::logic_error("an outcome message that cannot be formatted");
    }
    // Leftover arguments mean that the caller and the table disagree about the message, just as
    // missing ones do.
    if (next != args.end()) throw std::logic_error("an outcome message with a value too many");
    return text;
}
#pragma GCC diagnostic pop

// Notices stand outside the outcome table: they have no code and no directives, so their text is
// returned as it is, without MessageOf.
const char* NoticeText(Notice notice) {
    switch (notice) {
        case Notice::kTemplateUnreadable: return "error in reading template";
        case Notice::kGraphProgramNotCreated: return "error in creating sas outfile";
    }
    return "";
}

// For kPostsmoothingMissing this gives "\n (code 4)(control)\n". Code 0, as for kOk and
// kFirstSAboveOne, gives an empty string, so the caller can print the result without testing for
// it.
std::string Outcome::CodeLine() const {
    const OutcomeRow& row = RowOf(id);
    if (row.code == 0) return "";
    return "\n (code " + std::to_string(row.code) + ")(" + StageName(row.stage) + ")\n";
}

}  // namespace moldanix
