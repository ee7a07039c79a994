// The paragraph that ends STEM_selection.txt: each choice and the rule
// behind it, with and without log-linear degrees, on hand-built results.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "export/SelectionFiles.h"
#include "report/OutputFile.h"
#include "report/ReportWriter.h"
#include "run/Analysis.h"

namespace moldanix {
namespace {

// Selection results with every number chosen by hand: Form X with five
// degrees (AIC 3, BIC 2, CAIC 2, stepwise 4, adjusted stepwise 3), Form Y
// with one (AIC 4, BIC 3, CAIC 1, stepwise 2), the AIC pair (3,4) as the
// control file's second pair, S = 0.5 recommended over the scores 2 to 17.
SelectionResults Chosen() {
    SelectionResults sel;
    sel.computed = true;
    sel.has_degrees = true;
    // Form X has 3 score points, matching ncat1 and the three conversion rows below, while the
    // range 2 to 17 only has to appear in the text, so the numbers need not agree.
    sel.x.score_points = 3;
    sel.x.sample_size = 1200;
    // Five fitted degrees make four successive tests, 1 against 2 up to 4 against 5. That is the 4
    // in the expected text and the root in the adjusted level.
    sel.x.loglin.assign(5, FitSelection{});
    sel.x.choice_status = SelectionStatus::kOk;
    sel.x.choices.aic = 3;
    sel.x.choices.bic = 2;
    sel.x.choices.caic = 2;
    sel.x.choices.stepwise = 4;
    sel.x.choices.stepwise_adjusted = 3;
    sel.x.choices.adjusted_alpha = 0.0127414550;  // 1 - 0.95^(1/4)
    sel.x.choices.beta4_beats_aic = false;
    sel.y.score_points = 3;
    sel.y.sample_size = 950;
    // A single degree leaves nothing to adjust for, so stepwise_adjusted is not set here and the
    // expected Form Y text has no adjusted-level sentence.
    sel.y.loglin.assign(1, FitSelection{});
    sel.y.choice_status = SelectionStatus::kOk;
    sel.y.choices.aic = 4;
    sel.y.choices.bic = 3;
    sel.y.choices.caic = 1;
    sel.y.choices.stepwise = 2;
    sel.y.choices.beta4_beats_aic = true;
    sel.inside = ScoreRange{2, 17};
    sel.advice.checks.assign(3, SmoothingCheck{});
    sel.advice.checks[0].s = 0.25;
    // Five decimals, so that the expected 1.2346 shows the rounding. This ratio is quoted only
    // when no S lies inside the band.
    sel.advice.checks[0].max_ratio = 1.23456;
    sel.advice.checks[0].max_ratio_score = 7;
    sel.advice.checks[1].s = 0.5;
    sel.advice.checks[2].s = 1.0;
    // An index into checks, not an S: entry 1 holds s = 0.5, which recommended_s repeats. A case
    // that moves one must move the other.
    sel.advice.recommended = 1;
    sel.recommended_s = 0.5;
    const ConversionRows rows{{0.5, 1.5, 2.5}, {1.5, 2.5, 3.5}, {2, 3, 4}};
    sel.through_s = rows;
    sel.post_row = 2;
    sel.through_aic = rows;
    sel.aic_degree_x = 3;
    sel.aic_degree_y = 4;
    // Counted from 1, since 0 stands for a pair the control file does not name.
    sel.aic_pair_column = 2;
    return sel;
}

// Ends in a space so that the next sentence can be appended directly.
const std::string kFormX =
    "For Form X, AIC (G2 plus twice the number of parameters) is smallest at degree 3, BIC (G2 plus ln N "
    "times the parameters, N = 1200) at degree 2 and CAIC (G2 plus ln N + 1 times the parameters) at degree "
    "2. Stepping up from degree 1 while the likelihood-ratio test of a degree against the next one rejects it "
    "at the 0.05 level stops at degree 4; at the adjusted level 0.012741, which keeps the chance of any false "
    "rejection among the 4 tests at 0.05, it stops at degree 3. The Beta4 fit does not have a smaller AIC "
    "than degree 3. ";
// Stops before the Beta4 sentence, which one case removes by resetting beta4_beats_aic.
const std::string kFormYStart =
    "For Form Y, AIC (G2 plus twice the number of parameters) is smallest at degree 4, BIC (G2 plus ln N "
    "times the parameters, N = 950) at degree 3 and CAIC (G2 plus ln N + 1 times the parameters) at degree "
    "1. Stepping up from degree 1 while the likelihood-ratio test of a degree against the next one rejects it "
    "at the 0.05 level stops at degree 2. ";
// Left without closing punctuation, because each case goes on with a semicolon and says whether
// the pair is a column of the report.
const std::string kPair =
    "The conversion through the AIC choices equates Form X through its degree 3 fit and Form Y through its "
    "degree 4 fit, with the equipercentile equating and the scale conversion of the report";
const std::string kNoDegrees =
    "The control file has no New and Old lines, so no log-linear degree is fitted: only the postsmoothing "
    "advice is given. ";
const std::string kInside =
    "The recommended S is 0.5, the largest S whose smoothed equivalents stay within one standard error of "
    "the unsmoothed equivalents at every Form X score from 2 to 17, the scores inside the percentile-rank "
    "limits; compare also its moment differences from Form Y in the table.";

// The selection text of `sel` and its last paragraph with the line feeds
// of its wrapping taken out.
struct Written {
    std::string text, paragraph;
};

// Fills just enough of the run for the paragraph to be written: the selection under test and the
// number of score points. Everything else keeps its defaults.
Written Write(const SelectionResults& sel) {
    RunData run;
    run.ncat1 = 3;
    AnalysisResults res;
    res.selection = sel;
    StringSink sink;
    ReportWriter out(&sink);
    WriteSelectionText(run, res, "data.txt", out);
    // The writer is closed before the sink is read, and a failed write shows up here rather than
    // as a puzzling text difference.
    EXPECT_TRUE(out.close());
    Written w;
    w.text = sink.text;
    // The last blank line marks where the paragraph starts, so the paragraph must itself contain
    // none.
    const std::size_t at = w.text.rfind("\n\n");
    // Without a blank line the paragraph stays empty and the comparison in the test fails.
    if (at == std::string::npos) return w;
    w.paragraph = w.text.substr(at + 2);
    // The final line feed goes first; otherwise the loop below would turn it into a trailing
    // space.
    if (!w.paragraph.empty() && w.paragraph.back() == '\n') w.paragraph.pop_back();
    // Wrapping puts a line feed in place of a space, so swapping it back restores the unwrapped
    // sentence whatever the line breaks were.
    for (char& c : w.paragraph) c = c == '\n' ? ' ' : c;
    return w;
}

TEST(SelectionParagraph, StatesEachChoiceAndItsRuleWithAndWithoutDegrees) {
    struct Case {
        const char* what;
        // Null means the results of Chosen() are used unchanged.
        std::function<void(SelectionResults*)> change;
        std::string paragraph;
    };
    const Case cases[] = {
        {"degrees, the pair named, an S inside the band", nullptr,
         kFormX + kFormYStart + "The Beta4 fit has a smaller AIC than degree 4. " + kPair +
             "; it is the report's paired-degree column 2. " + kInside},
        {"the pair not named, no Beta4 statistics for Form Y, no S inside the band",
         [](SelectionResults* s) {
             s->aic_pair_column = 0;
             s->y.choices.beta4_beats_aic.reset();
             s->advice.none_inside = true;
             // Entry 0 has s = 0.25 and the ratio 1.23456 at score 7, the values the expected
             // sentence quotes.
             s->advice.recommended = 0;
             s->recommended_s = 0.25;
         },
         kFormX + kFormYStart + kPair +
             "; the control file does not name this pair. No S keeps its smoothed equivalents within one "
             "standard error of the unsmoothed equivalents at every Form X score from 2 to 17, the scores "
             "inside the percentile-rank limits; the recommended S is 0.25, the one whose largest ratio "
             "|e_S(x) - e(x)| / SE(x) is smallest (1.2346 at score 7)."},
        {"Form Y without a choice: no conversion through the AIC choices",
         [](SelectionResults* s) {
             // One failed form replaces only its own sentences; Form X keeps its text. The
             // conversion needs a choice for both forms, so its result is removed as well.
             s->y.choice_status = SelectionStatus::kInvalidSampleSize;
             s->through_aic.reset();
         },
         kFormX + "For Form Y no degree can be chosen (a sample size below 1). " + kInside},
        {"no degrees",
         [](SelectionResults* s) {
             // The choices of both forms stay filled in, which shows that has_degrees alone
             // silences them.
             s->has_degrees = false;
             s->through_aic.reset();
         },
         kNoDegrees + kInside},
        {"no degrees and no advice",
         [](SelectionResults* s) {
             s->has_degrees = false;
             s->through_aic.reset();
             s->through_s.reset();
             s->advice_status = SelectionStatus::kNoScoresInside;
         },
         kNoDegrees + "No postsmoothing advice can be given: no score inside the percentile-rank limits."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built afresh for each case, so no change carries over to the next.
        SelectionResults sel = Chosen();
        if (c.change) c.change(&sel);
        const Written w = Write(sel);
        EXPECT_EQ(w.paragraph, c.paragraph);
        // Wrapped at spaces into lines of at most 78 characters.
        const std::string tail = w.text.substr(w.text.rfind("\n\n") + 2);
        std::size_t start = 0;
        while (start < tail.size()) {
            const std::size_t nl = tail.find('\n', start);
            // Every line, the last included, must end in a line feed. This has to be an ASSERT:
            // npos + 1 wraps to 0 and the loop would start over forever.
            ASSERT_NE(nl, std::string::npos);
            EXPECT_LE(nl - start, 78u) << tail.substr(start, nl - start);
            // A leading space would mean that the space at the break was kept as well as the line
            // feed.
            EXPECT_NE(tail[start], ' ');
            start = nl + 1;
        }
    }
}

}  // namespace
}  // namespace moldanix
