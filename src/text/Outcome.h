// Every way a run can end, in one table: its stage, its code and its console
// message. The readers, the run setup and the run return an Outcome; only the
// program entry prints its text and the code line and chooses the exit status.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>

namespace moldanix {

// The stage a code belongs to, printed after it: "(code 4)(control)".
enum class Stage {
    kNone,        // a completed run
    kControl,     // the control-file reader
    kCheck,       // the program entry's check of the first S value: a message without a code
    kSimulation,  // the run: its option checks, the data, the outputs
};

enum class OutcomeId {
    kOk,
    // The control file.
    kControlOpenFailed,
    kLimitMissing,
    kLimitNotNumber,
    kPostsmoothingMissing,
    kPostsmoothingNotNumber,
    kDegreesMissing,
    kDegreesNotNumber,
    kNewMissing,
    kNewNotNumber,
    kColumnsCount,
    kColumnsNotNumber,
    kInputMissing,
    kOutputMissing,
    kOldMissing,
    kOldNotNumber,
    kScaleCount,
    kScaleNotNumber,
    kUnknownKeyword,
    kColumnNamedTwice,
    kInvalidFileName,
    kControlLineTooLong,
    kMethodsMissing,
    kUnknownMethod,
    // The control file of a common-item run.
    kGroupInvalid,
    kAnchorInvalid,
    kNeatLineRequired,
    kWeightInvalid,
    kBivariateInvalid,
    kRawscaleMissing,
    kDesignMixed,
    kAnchorLengthsDiffer,
    // The program entry's check.
    kFirstSAboveOne,
    // The run's option checks.
    kTooManyS,
    kTooManyNew,
    kTooManyOld,
    kDegreeTooLarge,
    kPairsNotTogether,
    kDegreeTooSmall,
    kScaleIncrementNotPositive,
    kScaleMinimumNotBelowMaximum,
    kNegativeS,
    kLimitOutOfRange,
    // The data file.
    kNoScoreInsideLimits,
    kInvalidDataFile,
    kCannotOpenDataFile,
    kTooManyColumns,
    kTooManyScorePoints,
    kTooFewEntries,
    // Memory, anywhere in the run.
    kOutOfMemory,
    // The outputs.
    kTemplateTooLong,
    kCannotCreateReport,
    kWritingReportFailed,
    kWritingGraphFailed,
    kWritingOutputFailed,
    kSameFile,
    kNotAFileNeedsStem,
    kStrictWarnings,
    // A common-item run.
    kPostsmoothingNeedsBootstrap,
    kKernelNotCommonItem,
    kCannotOpenGroupFile,
    kInvalidGroupFile,
    kCannotOpenRawscale,
    kInvalidRawscale,
};

// One row: the outcome, its stage and code, and its console message as a
// printf format (its arguments are named in the comment of its row).
struct OutcomeRow {
    OutcomeId id;
    Stage stage;
    int16_t code;        // 0: none (a completed run, or the first S check)
    const char* format;  // exactly as printed before the code line
};

// The table, in the order of the README's list of messages.
std::span<const OutcomeRow> OutcomeTable();
const OutcomeRow& RowOf(OutcomeId id);
// "control", "simulation"; "" for a stage without codes.
const char* StageName(Stage stage);

// A value handed to a message: a whole number (%d), a number (%g, %f) or a
// text (%s).
struct MessageArg {
    enum class Kind { kWhole, kNumber, kText };
    Kind kind;
    long long whole = 0;
    double number = 0.0;
    const char* text = "";

    template <class T>
        requires std::is_integral_v<T>
    MessageArg(T v) : kind(Kind::kWhole), whole(v) {}  // NOLINT: implicit by design
    MessageArg(double v) : kind(Kind::kNumber), number(v) {}
    MessageArg(const char* v) : kind(Kind::kText), text(v) {}
    MessageArg(const std::string& v) : kind(Kind::kText), text(v.c_str()) {}
};

// The row's message with `args` put in, one per directive in order. A
// directive whose argument is missing or of another kind is a fault of the
// caller and throws std::logic_error.
std::string MessageOf(OutcomeId id, std::span<const MessageArg> args);
inline std::string MessageOf(OutcomeId id, std::initializer_list<MessageArg> args = {}) {
    return MessageOf(id, std::span<const MessageArg>(args.begin(), args.size()));
}

// How a stage ended: the outcome, and the console text that goes before its
// code line (its own message, after any messages that led to it).
struct Outcome {
    OutcomeId id = OutcomeId::kOk;
    std::string text;

    Outcome() = default;
    Outcome(OutcomeId outcome, std::string console) : id(outcome), text(std::move(console)) {}
    // The outcome with its own message.
    static Outcome Of(OutcomeId id, std::initializer_list<MessageArg> args = {}) {
        return {id, MessageOf(id, args)};
    }

    bool ok() const { return id == OutcomeId::kOk; }
    int16_t code() const { return RowOf(id).code; }
    Stage stage() const { return RowOf(id).stage; }
    // "\n (code N)(STAGE)\n"; empty for an outcome without a code.
    std::string CodeLine() const;
};

// Console notices of a run that goes on: a graph template that cannot be
// read, a graph program that cannot be created.
enum class Notice { kTemplateUnreadable, kGraphProgramNotCreated };
const char* NoticeText(Notice notice);

}  // namespace moldanix
