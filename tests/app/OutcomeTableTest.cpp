// Every row of the outcome table, reached through the program entry: each
// failure's case prints the row's message and code line and ends with exit
// status 1, and a row without a case fails the test.
#include "text/Outcome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TestSupport.h"

namespace moldanix {
namespace {

namespace fs = std::filesystem;
using testing::CallProgramMain;
using testing::RunOutcome;
using testing::ScopedChdir;
using testing::TempDir;

using enum OutcomeId;

// Drives the program into its failures one at a time and compares the end of the console text with
// the message built from the outcome table. The table is what is walked, with the case looked up
// by id, so a new row needs a new case. A case supplies lines to follow this common head, or a
// complete common-item control file through Neat(), plus data, arguments and file tricks. Further
// tests check that codes are unique within a stage, that notices do not stop a run, and that
// message values fit their formats.
const std::string kHead = "Input scores.dat\nOutput r.out\nScale 1 36 1\n";

// Ten Form X and Form Y frequencies and the scale scores 1 to 10.
std::string GoodData() {
    // The remainders keep the Form X frequencies within 3 to 7 and those of Form Y within 2 to 5,
    // so no score has a zero frequency. The first two rows are "3 2 1" and "5 5 2".
    std::string data;
    for (int i = 0; i < 10; ++i) {
        data += std::to_string(3 + (i * 7) % 5) + " " + std::to_string(2 + (i * 3) % 4) + " " +
                std::to_string(i + 1) + "\n";
    }
    return data;
}

// Used to step just past a maximum: 16 values where 15 are allowed, or 32768 data rows where 32767
// are.
std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// One way to reach one outcome. The code and stage are written out here rather than taken from the
// table, so a renumbered row is noticed. Members from `args` on have defaults, and an empty {} in
// a case keeps the normal behaviour: no arguments, GoodData(), no setup.
struct Case {
    OutcomeId id;
    int code;           // as the README lists it; 0: no code line
    const char* stage;  // "control", "simulation", "" for none
    // May repeat a keyword of kHead: the cases with a second Output or Input line expect the
    // failure to concern the later name.
    std::string control_tail;                 // after kHead in run.ctl
    // Must agree in number and kind with the row's format, since MessageOf throws otherwise.
    std::vector<MessageArg> message_args;     // the row's message values
    std::vector<std::string> args = {};       // before the control file's name
    std::optional<std::string> data = std::nullopt;  // scores.dat; none: GoodData()
    // Runs after run.ctl and scores.dat are written and before the program starts, so it can add
    // to the folder or replace what is there.
    std::function<void(const fs::path&)> setup = {};
    std::string control_name = "run.ctl";
    bool throw_out_of_memory = false;  // the run asks for memory it cannot have
};

// Gives a device an ordinary file name in the run's folder. /dev/full refuses writes as if the
// disk were full, and /dev/zero can be read without end. Note that create_symlink takes the target
// first and the link second.
void Link(const fs::path& dir, const char* name, const char* target) { fs::create_symlink(target, dir / name); }

// A common-item table of a 4-item form with a 2-item internal anchor: 5 at
// every possible cell.
std::string GroupTable() {
    std::string t;
    for (int x = 0; x <= 4; ++x) {
        for (int v = 0; v <= 2; ++v) {
            // The anchor score cannot exceed the total, and the two items outside the anchor add
            // at most 2. Total 3 with anchor 0 is left out, for example, since it would need 3
            // from those two items; 9 cells remain.
            if (v <= x && x - v <= 2) t += std::to_string(x) + " " + std::to_string(v) + " 5\n";
        }
    }
    return t;
}

// A common-item case: neat.ctl of the lines `lines` (nothing replaced:
// the default lines), with both tables beside it.
Case Neat(OutcomeId id, int code, const char* stage, const std::string& lines, std::vector<MessageArg> message_args,
          std::vector<std::string> args = {}, std::string new_table = GroupTable()) {
    // The control tail stays empty because these cases run neat.ctl; the run.ctl that the test
    // still writes is not named on their command line.
    Case c{id, code, stage, "", std::move(message_args), std::move(args)};
    c.control_name = "neat.ctl";
    // Captures copies, because the function is called after Neat() has returned and its parameters
    // are gone.
    c.setup = [lines, new_table](const fs::path& d) {
        // The braced list needs one type for all its pairs, a name and a std::string, which is why
        // the last text is wrapped in std::string. Only new.dat can be varied by a case; old.dat
        // is always the good table.
        for (const auto& [name, text] : {std::pair{"neat.ctl", lines}, std::pair{"new.dat", new_table},
                                         std::pair{"old.dat", GroupTable()}, std::pair{"bad.sc", std::string("0 1\n0 2\n")}}) {
            std::ofstream(d / name, std::ios::binary) << text;
        }
    };
    return c;
}

// Leaves out the Anchor line, so it serves both the case where that line is required and the one
// where it is wrong.
const std::string kNeatGroups = "Xgroup new.dat 4 2\nYgroup old.dat 4 2\nOutput r.out\n";
// Has to stay below kNeatGroups: objects at this level are initialised in order of definition, and
// this one is built from the other.
const std::string kNeatHead = kNeatGroups + "Anchor internal\n";

// The cases follow the order of Case's members, so inserting a member in the middle shifts the
// values after it. A code may occur twice here if the stages differ: 2 is kLimitMissing in
// "control" and kTooFewEntries in "simulation".
std::vector<Case> Cases() {
    // The mark and 1,048,576 letters make a single line of 1,048,577 characters before its line
    // break.
    const std::string long_line = "#" + std::string(std::size_t{1} << 20, 'x') + "\n";
    return {
        {kControlOpenFailed, 1, "control", "", {"absent.ctl"}, {}, {}, {}, "absent.ctl"},
        {kLimitMissing, 2, "control", "Limit\n", {}},
        {kLimitNotNumber, 3, "control", "Limit x\n", {}},
        {kPostsmoothingMissing, 4, "control", "Postsmoothing\n", {}},
        {kPostsmoothingNotNumber, 5, "control", "Postsmoothing x\n", {}},
        {kDegreesMissing, 6, "control", "Degrees\n", {}},
        {kDegreesNotNumber, 7, "control", "Degrees x\n", {}},
        {kNewMissing, 8, "control", "New\n", {}},
        {kNewNotNumber, 9, "control", "New x\n", {}},
        {kColumnsCount, 10, "control", "Columns 1 2\n", {}},
        {kColumnsNotNumber, 11, "control", "Columns 1 2 x\n", {}},
        {kInputMissing, 12, "control", "Input\n", {}},
        {kOutputMissing, 13, "control", "Output\n", {}},
        {kOldMissing, 14, "control", "Old\n", {}},
        {kOldNotNumber, 15, "control", "Old x\n", {}},
        {kScaleCount, 16, "control", "Scale 1 2\n", {}},
        {kScaleNotNumber, 17, "control", "Scale 1 2 x\n", {}},
        {kUnknownKeyword, 18, "control", "Smoothing 1\n", {}},
        {kColumnNamedTwice, 19, "control", "Columns 1 1 3\n", {}},
        {kInvalidFileName, 32, "control", "Input two words\n", {}},
        {kControlLineTooLong, 37, "control", long_line, {}},
        {kMethodsMissing, 41, "control", "Methods\n", {}},
        {kUnknownMethod, 42, "control", "Methods mean tucker\n", {}},
        {kFirstSAboveOne, 0, "", "Postsmoothing 2\n", {}},
        {kTooManyS, 20, "simulation", "Postsmoothing" + Repeat(" 0.1", 16) + "\n", {16, 15}},
        {kTooManyNew, 21, "simulation", "New" + Repeat(" 2", 16) + "\nOld 2\n", {16, 15}},
        {kTooManyOld, 22, "simulation", "New 2\nOld" + Repeat(" 2", 16) + "\n", {16, 15}},
        {kDegreeTooLarge, 23, "simulation", "New 16\nOld 2\n", {16, 15}},
        {kPairsNotTogether, 24, "simulation", "New 2\n", {}},
        {kDegreeTooSmall, 25, "simulation", "New 0\nOld 2\n", {0, 1}},
        {kScaleIncrementNotPositive, 26, "simulation", "Scale 1 36 0\n", {0.0}},
        {kScaleMinimumNotBelowMaximum, 33, "simulation", "Scale 36 1 1\n", {36.0, 1.0}},
        {kNegativeS, 34, "simulation", "Postsmoothing 0.5 -1\n", {-1.0}},
        {kLimitOutOfRange, 35, "simulation", "Limit 0.7\n", {0.7}},
        {kNoScoreInsideLimits, 36, "simulation", "Limit 0.3\n", {}, {}, "5 1 1\n5 2 2\n0 3 3\n0 4 4\n"},
        {kInvalidDataFile, 10, "simulation", "", {}, {}, "3 2 10\n1,5 1 31\n"},
        {kCannotOpenDataFile, 11, "simulation", "Input absent.dat\n", {}},
        {kTooManyColumns, 12, "simulation", "Columns 1 2 30\n", {}},
        {kTooManyScorePoints, 27, "simulation", "", {32767}, {}, Repeat("1 1 1\n", 32768)},
        {kTooFewEntries, 2, "simulation", "", {}, {}, "1 1 1\n1 1 2\n1 1 3\n"},
        {kOutOfMemory, 5, "simulation", "", {}, {}, {}, {}, "run.ctl", true},
        {kTemplateTooLong, 38, "simulation", "", {"template_pre.sas"}, {}, {},
         [](const fs::path& d) { Link(d, "template_pre.sas", "/dev/zero"); }},
        {kCannotCreateReport, 13, "simulation", "Output no/such/dir/r.out\n", {"no/such/dir/r.out"}},
        {kWritingReportFailed, 28, "simulation", "Output /dev/full\n", {"/dev/full"}},
        {kWritingGraphFailed, 29, "simulation", "", {"graph_pre_x.sas"}, {}, {},
         [](const fs::path& d) { Link(d, "graph_pre_x.sas", "/dev/full"); }},
        {kWritingOutputFailed, 30, "simulation", "", {"r_conversions.csv"}, {"--csv"}, {},
         [](const fs::path& d) { Link(d, "r_conversions.csv", "/dev/full"); }},
        {kSameFile, 31, "simulation", "Output run.ctl\n", {"run.ctl", "run.ctl"}},
        {kNotAFileNeedsStem, 39, "simulation", "Output /dev/null\n", {"/dev/null"}, {"--csv"}},
        {kStrictWarnings, 40, "simulation", "", {}, {"--strict", "--seed", "3"}},
        Neat(kGroupInvalid, 45, "control", "Xgroup new.dat 4\n", {}),
        Neat(kAnchorInvalid, 46, "control", kNeatGroups + "Anchor inside\n", {}),
        Neat(kNeatLineRequired, 47, "control", kNeatGroups, {}),
        Neat(kWeightInvalid, 48, "control", kNeatHead + "Weight 1.5\n", {}),
        Neat(kBivariateInvalid, 49, "control", kNeatHead + "Bivariate 3 3\n", {}),
        Neat(kRawscaleMissing, 50, "control", kNeatHead + "Rawscale\n", {}),
        {kDesignMixed, 51, "control", "Anchor internal\n", {}},
        Neat(kAnchorLengthsDiffer, 52, "control", "Xgroup new.dat 4 2\nYgroup old.dat 4 1\nAnchor internal\n", {}),
        Neat(kPostsmoothingNeedsBootstrap, 55, "simulation", kNeatHead + "Postsmoothing 0.5\n", {}),
        Neat(kKernelNotCommonItem, 56, "simulation", kNeatHead, {}, {"--kernel", "gaussian"}),
        Neat(kCannotOpenGroupFile, 57, "simulation", "Xgroup absent.dat 4 2\nYgroup old.dat 4 2\nAnchor internal\n",
             {"absent.dat"}),
        Neat(kInvalidGroupFile, 58, "simulation", kNeatHead, {"new.dat"}, {}, "0 0 5\n0 0 6\n"),
        Neat(kCannotOpenRawscale, 59, "simulation", kNeatHead + "Rawscale absent.sc\n", {"absent.sc"}),
        Neat(kInvalidRawscale, 60, "simulation", kNeatHead + "Rawscale bad.sc\n", {"bad.sc"}),
    };
}

TEST(OutcomeTable, EveryRowHasItsOwnStageCodeAndAMessage) {
    // Holds the pair of stage and code, because a code need only be unique within its stage.
    std::set<std::pair<Stage, int>> seen;
    for (const OutcomeRow& row : OutcomeTable()) {
        // Compares addresses, so the lookup must return the table's own row and not a copy.
        EXPECT_EQ(&RowOf(row.id), &row);
        if (row.id == kOk) {
            EXPECT_EQ(row.code, 0);
            continue;
        }
        EXPECT_NE(std::string(row.format), "") << static_cast<int>(row.id);
        // Code 0 means that no code line is printed, so rows with it are kept out of the
        // uniqueness check.
        if (row.code != 0) {
            // The insert reports false in `second` when the pair is already there, which marks the
            // later of two clashing rows.
            EXPECT_TRUE(seen.insert({row.stage, row.code}).second)
                << StageName(row.stage) << " code " << row.code << " is in two rows";
        }
    }
}

TEST(OutcomeTable, EveryRowIsReachedByItsCase) {
    // Several cases depend on these devices; on a system without them the whole test is skipped,
    // not just those cases.
    if (!fs::exists("/dev/full") || !fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/full or /dev/zero";
    const std::vector<Case> cases = Cases();
    for (const OutcomeRow& row : OutcomeTable()) {
        if (row.id == kOk) continue;
        const Case* found = nullptr;
        // Does not stop at the first match, so if two cases share an id the later one is run and
        // the earlier one is not.
        for (const Case& c : cases) found = c.id == row.id ? &c : found;
        if (found == nullptr) {
            // Records the failure and goes on, so one run of the test names all the rows that lack
            // a case.
            ADD_FAILURE() << "no case reaches the row of code " << row.code << ": " << row.format;
            continue;
        }
        const Case& c = *found;
        SCOPED_TRACE(row.format);
        EXPECT_EQ(row.code, c.code);
        EXPECT_EQ(std::string(StageName(row.stage)), c.stage);

        TempDir dir;
        // Declared after the folder and so destroyed before it: the working directory is given up
        // before the folder object goes.
        ScopedChdir cd(dir.path());
        // Both files are written for all cases, even those that name another control file;
        // `control_name` alone decides which one is read.
        dir.Write("run.ctl", kHead + c.control_tail);
        dir.Write("scores.dat", c.data.value_or(GoodData()));
        if (c.setup) c.setup(dir.path());
        std::vector<std::string> args = c.args;
        args.push_back(c.control_name);
        // Stays empty except in the out-of-memory case, where the replacement throws
        // std::bad_alloc at once and no memory has to be used up.
        RunFunction run;
        if (c.throw_out_of_memory) {
            run = [](const RunRequest&, Diagnostics*) -> Outcome { throw std::bad_alloc(); };
        }
        const RunOutcome r = CallProgramMain(args, "", run);
        EXPECT_EQ(r.status, 1);
        // The expected text comes from the table's own format, so rewording a message needs no
        // change here; what is tested is that this row's message is the one printed, with these
        // values.
        std::string tail = MessageOf(row.id, std::span<const MessageArg>(c.message_args));
        // For kTooFewEntries this adds a line break, " (code 2)(simulation)" and another line
        // break; a row of code 0 must end with its message.
        if (c.code != 0) tail += "\n (code " + std::to_string(c.code) + ")(" + c.stage + ")\n";
        // Without this check the unsigned subtraction below would wrap on a short console text and
        // substr would throw.
        ASSERT_GE(r.console.size(), tail.size()) << r.console;
        // Only the end is compared, as the run may print other text before it fails.
        EXPECT_EQ(r.console.substr(r.console.size() - tail.size()), tail) << r.errors;
        // Only a failure after the report leaves one.
        EXPECT_EQ(fs::exists(dir.path() / "r.out"), row.id == kWritingGraphFailed || row.id == kWritingOutputFailed);
    }
}

// The notices of a run that goes on: a graph template that cannot be read,
// a graph program that cannot be created.
TEST(OutcomeTable, NoticesOfARunThatGoesOn) {
    TempDir dir;
    ScopedChdir cd(dir.path());
    dir.Write("run.ctl", kHead);
    dir.Write("scores.dat", GoodData());
    // A directory under the graph program's name cannot be opened as a file for writing, which
    // brings on the second notice. The templates are simply absent from the folder.
    fs::create_directory(dir.path() / "graph_post.sas");
    const RunOutcome r = CallProgramMain({"run.ctl"});
    EXPECT_EQ(r.status, 0);
    const std::string unreadable = NoticeText(Notice::kTemplateUnreadable);
    EXPECT_EQ(unreadable, "error in reading template");
    EXPECT_EQ(std::string(NoticeText(Notice::kGraphProgramNotCreated)), "error in creating sas outfile");
    // The three template notices and the creation notice must follow one another directly, with
    // nothing printed between them.
    EXPECT_NE(r.console.find(unreadable + unreadable + unreadable + "error in creating sas outfile"),
              std::string::npos)
        << r.console;
}

// A message value of the wrong kind, a missing one or one too many is the
// caller's fault, never a misread value.
TEST(OutcomeTable, MessageValuesMustMatchTheirDirectives) {
    EXPECT_EQ(MessageOf(kTooManyS, {16, 15}), "\n\a ERROR-->too many postsmooth parameters, 16 (Maximum is 15)\n");
    // A fractional value is printed with two decimals, so -0.5 appears as -0.50.
    EXPECT_EQ(MessageOf(kScaleIncrementNotPositive, {-0.5}), "\n\a ERROR-->scale increment must be positive, -0.50\n");
    // The four throwing calls are one value too few, one too many, a floating-point number where a
    // whole one belongs, and a number where a file name belongs.
    EXPECT_THROW(MessageOf(kTooManyS, {16}), std::logic_error);
    EXPECT_THROW(MessageOf(kTooManyS, {16, 15, 14}), std::logic_error);
    EXPECT_THROW(MessageOf(kTooManyS, {16.0, 15}), std::logic_error);
    EXPECT_THROW(MessageOf(kSameFile, {"a", 2}), std::logic_error);
    // A default-constructed Outcome is success and has no code line.
    const Outcome ok;
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.CodeLine(), "");
    EXPECT_EQ(Outcome::Of(kFirstSAboveOne).CodeLine(), "");
    // The same layout that the case test above puts together by hand, here taken from Outcome
    // itself.
    EXPECT_EQ(Outcome::Of(kTooFewEntries).CodeLine(), "\n (code 2)(simulation)\n");
}

}  // namespace
}  // namespace moldanix
