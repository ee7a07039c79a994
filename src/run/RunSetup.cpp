/*
 * Turns the parsed options and one score data file into the RunData that the equating methods and
 * the report work from. SetupRun drives it: CheckOptions looks for a problem first, then the
 * options are copied, the data file is read, and DeriveDistributions turns the frequencies into
 * sample sizes and proportions. The order matters, since the test for scores inside the limits
 * reads those derived values. A refusal travels back as an Outcome, while the text for the user
 * goes to the optional Diagnostics. When a step refuses, the run keeps whatever the earlier steps
 * had already filled in.
 */
#include "run/RunSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "control/MethodNames.h"
#include "postsmoothing/EquateSpline2.h"
#include "postsmoothing/eqsmooth.h"
#include "scoredata/read_dist.h"
#include "text/NumberFormat.h"

namespace moldanix {

namespace {

// Cuts toward zero, so callers that want rounding add 0.5 first: 99.5 becomes 100.0 and gives 100,
// while 0.4 becomes 0.9 and gives 0.
long TruncToLong(double v) { return static_cast<long>(std::trunc(v)); }

// printf into a string of any length, through the program's one formatter.
[[gnu::format(printf, 1, 0)]] std::string VFormat(const char* format, std::va_list args) {
    // The argument list belongs to the caller, which must start it before this call and end it
    // afterwards, as Format does.
    std::string text;
    (void)AppendFormatV(text, format, args);
    return text;
}

// The format attribute lets the compiler check each argument against its conversion, so a new
// message with a wrong type is reported at build time.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    return text;
}

// Makes a problem with an outcome and no diagnostic. The checks on list lengths and degrees return
// it like this, so SetupRun has nothing to add to the diagnostics for them; the other checks wrap
// it in At.
OptionProblem Problem(OutcomeId id, std::initializer_list<MessageArg> args = {}) {
    return OptionProblem{Outcome::Of(id, args), std::nullopt};
}

// The problem with the standard-error line `text` about control-file line `line`.
OptionProblem At(OptionProblem p, const std::string& file, long line, std::string text) {
    p.diagnostic = Diagnostic{Diagnostic::Kind::kError, file, line, std::move(text)};
    return p;
}

// Both texts are sentence fragments that go in through a %s in the middle of longer messages, so
// they start without a lead-in and end without a full stop. Each serves two messages, so a change
// of wording must fit both.
constexpr const char* kWhatS =
    "S is the mean squared difference, in standard errors, allowed between the smoothed and the "
    "unsmoothed equivalents (with 0 each direction's spline passes through its unsmoothed equivalents)";
constexpr const char* kWhatLimit =
    "Limit is a proportion: 0.005 is half a percent, and the Form X scores whose percentile rank is at "
    "or below it, or at or above 1 minus it, lie outside the spline";

// True when some Form X score lies inside the percentile-rank limits, as the
// postsmoothing finds them: ranks from the rounded sample size's counts
// (each raised by the spline's floor), inside when above the limit and below
// 1 minus it.
bool AnyScoreInsideLimits(const RunData& run) {
    // Form X has ncat1 score points, which can be fewer than mtot, so the work vectors stop there
    // and the zero padding of sprop1 stays out of the ranks.
    const auto n = static_cast<std::size_t>(run.ncat1);
    std::vector<double> f(n), rf(n), rcf(n), pr(n);
    // These counts add up to the rounded size, not to the frequencies as read: with a total of
    // 99.6 they sum to 100.
    for (std::size_t i = 0; i < n; ++i) f[i] = static_cast<double>(run.ssamp1) * run.sprop1[i];
    double total = 0.0;
    freq(f, rf, rcf, pr, &total, 0, run.ncat1 - 1);
    // This is the limit with kLimitOffset already added, not the value the user wrote, so it must
    // come from the run and not from the options.
    const double slim = run.smoothlimit;
    for (std::size_t i = 0; i < n; ++i) {
        // Both comparisons are strict. With a limit of 0.25, ranks of 0.25 and 0.75 are outside
        // and 0.5 is inside.
        if (pr[i] > slim && pr[i] < 1.0 - slim) return true;
    }
    return false;
}

// The report labels each S with two decimals ("S=%4.2f"): S values that
// print alike there are named, since their columns cannot be told apart in
// the report (the CSV and selection files hold them in full).
void WarnAboutSLabelsAlike(const SimOptions& options, Diagnostics* diag) {
    // The warning is the whole purpose here, so without a receiver there is nothing to compute.
    if (diag == nullptr) return;
    const std::vector<double>& s = options.smoothpara;
    // Each S is compared with the ones before it, so the first has no partner and a list of one or
    // none passes straight through.
    for (std::size_t j = 1; j < s.size(); ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            const std::string a = Format("%4.2f", s[i]);
            // Equal S values are skipped, because their columns do not differ by label or by S.
            // 0.101 and 0.104 both print as 0.10 and are reported; 0.1 given twice is not.
            if (a != Format("%4.2f", s[j]) || s[i] == s[j]) continue;
            diag->Warning(options.lines.Where(options.lines.postsmoothing_file), options.lines.postsmoothing,
                          Format("the S values %g and %g both print as S=%s in the report, whose labels have two "
                                 "decimals, so their columns cannot be told apart there (the CSV and selection "
                                 "files hold them in full)",
                                 s[i], s[j], a.c_str()));
            // One warning per later S is enough. With 0.101, 0.102 and 0.103 the second and the
            // third are each reported against the first, and the third is not reported again
            // against the second.
            break;
        }
    }
}

}  // namespace

// Needs both totals above zero, because the proportions divide by them; SetupRun refuses other
// data before it calls this.
void DeriveDistributions(RunData* run) {
    const auto m = static_cast<std::size_t>(run->mtot);
    // The sums start from zero again, so a second call on the same run does not add to the first
    // call's totals.
    run->psamp1 = 0.0;
    run->psamp2 = 0.0;
    run->scores.assign(m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
        run->psamp1 += run->freq_pop1[i];
        run->psamp2 += run->freq_pop2[i];
        run->scores[i] = static_cast<double>(i);
    }
    // Rounds half up: a total of 0.5 gives 1, and 0.4 gives 0, the case SetupRun warns about.
    run->ssamp1 = TruncToLong(run->psamp1 + 0.5);
    run->ssamp2 = TruncToLong(run->psamp2 + 0.5);
    // Filling all mtot entries with zero first is what leaves 0 past the shorter form's score
    // range, since the loops below stop at ncat1 and ncat2.
    run->sprop1.assign(m, 0.0);
    run->sprop2.assign(m, 0.0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(run->ncat1); ++i) {
        // Divides by the unrounded total, so the proportions add up to 1 even when the frequencies
        // are not whole numbers. Frequencies 1 and 3 give 0.25 and 0.75.
        run->sprop1[i] = run->freq_pop1[i] / run->psamp1;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(run->ncat2); ++i) {
        run->sprop2[i] = run->freq_pop2[i] / run->psamp2;
    }
}

std::vector<SmallSampleMethod> SmallSampleMethods(const std::vector<std::string>& names) {
    // The Methods line's names of the small-sample methods, in column order.
    static constexpr struct {
        const char* name;
        SmallSampleMethod method;
    } kOrder[] = {{"identity", SmallSampleMethod::kIdentity},
                  {"mean", SmallSampleMethod::kMean},
                  {"circle-arc", SmallSampleMethod::kCircleArc},
                  {"circle-arc-symmetric", SmallSampleMethod::kCircleArcSymmetric}};
    std::vector<SmallSampleMethod> out;
    // The table is the outer loop, so its order decides the result's order and not the order of
    // the names. The names mean, identity, mean give identity and then mean.
    for (const auto& m : kOrder) {
        for (const std::string& name : names) {
            const std::optional<MethodEntry> entry = FindMethod(name);
            // The name is looked up first and the entry's own name is compared, so the table here
            // must spell each name as the method list does. A name that FindMethod does not find
            // is passed over.
            if (entry && std::string(entry->name) == m.name) {
                out.push_back(m.method);
                // Stops at the first match, so a method named twice still gets one column.
                break;
            }
        }
    }
    return out;
}

DegreePairs PairDegrees(const SimOptions& options) {
    DegreePairs pairs;
    pairs.newpara.assign(options.newpara.begin(), options.newpara.end());
    pairs.oldpara.assign(options.oldpara.begin(), options.oldpara.end());
    // The maximum starts at 0, so a negative degree does not show in it; CheckOptions looks for
    // degrees below 1 separately. Filling repeats degrees already seen, so taking the maximum
    // before it changes nothing.
    for (int d : pairs.newpara) pairs.highest = std::max(pairs.highest, d);
    for (int d : pairs.oldpara) pairs.highest = std::max(pairs.highest, d);
    // Pair filling: the shorter list is extended with its own last degree.
    const std::size_t npairs = std::max(pairs.newpara.size(), pairs.oldpara.size());
    while (!pairs.newpara.empty() && pairs.newpara.size() < npairs) pairs.newpara.push_back(pairs.newpara.back());
    while (!pairs.oldpara.empty() && pairs.oldpara.size() < npairs) pairs.oldpara.push_back(pairs.oldpara.back());
    // Lists of 2 3 4 and 5 come out as 2 3 4 and 5 5 5. When just one list is empty it stays
    // empty, and the lengths differ; CheckOptions refuses that case, so later code can index both
    // lists by one pair number.
    return pairs;
}

std::optional<OptionProblem> CheckOptions(const SimOptions& options, OptionChecks checks) {
    const long post_line = options.lines.postsmoothing;
    // Made for the program entry alone and ahead of all other checks. A caller that passes kRun,
    // as SetupRun does, can go on with a first S above 1.0.
    if (checks == OptionChecks::kProgram && options.smoothtype == 1 && !options.smoothpara.empty() &&
        options.smoothpara[0] > 1.0) {
        return At(Problem(OutcomeId::kFirstSAboveOne), options.lines.Where(options.lines.postsmoothing_file), post_line,
                  Format("the first S of the Postsmoothing line, %g, is above 1.0, but the first S must not "
                         "exceed 1.0: %s, such as \"Postsmoothing 0.1 0.25 0.5\"",
                         options.smoothpara[0], kWhatS));
    }
    // The lengths are those of the lists as given, before pair filling, so a message names the
    // number the user wrote.
    const int smoothnum = static_cast<int>(options.smoothpara.size());
    const int newnum = static_cast<int>(options.newpara.size());
    const int oldnum = static_cast<int>(options.oldpara.size());
    if (smoothnum > kMaxSmoothParams) {
        return Problem(OutcomeId::kTooManyS, {smoothnum, kMaxSmoothParams});
    }
    if (newnum > kMaxDegrees) {
        return Problem(OutcomeId::kTooManyNew, {newnum, kMaxDegrees});
    }
    if (oldnum > kMaxDegrees) {
        return Problem(OutcomeId::kTooManyOld, {oldnum, kMaxDegrees});
    }
    const DegreePairs pairs = PairDegrees(options);
    const std::vector<int>& newpara = pairs.newpara;
    const std::vector<int>& oldpara = pairs.oldpara;
    if (pairs.highest > kMaxDegree) {
        return Problem(OutcomeId::kDegreeTooLarge, {pairs.highest, kMaxDegree});
    }
    // A pair list needs both lists; every degree names a fitted row.
    if (newpara.empty() != oldpara.empty()) {
        return Problem(OutcomeId::kPairsNotTogether);
    }
    if (!newpara.empty()) {
        // Either both lists are empty or neither is, by the check above, so min_element has an
        // element to point to in both.
        const int smallest = std::min(*std::min_element(newpara.begin(), newpara.end()),
                                      *std::min_element(oldpara.begin(), oldpara.end()));
        // Fits are stored with degree d at index d - 1, so degree 0 would have no row.
        if (smallest < 1) {
            return Problem(OutcomeId::kDegreeTooSmall, {smallest, 1});
        }
    }
    const double scale_min = options.scaleprop[0];
    const double scale_max = options.scaleprop[1];
    const double scale_inc = options.scaleprop[2];
    const long scale_line = options.lines.scale;
    // Written as a negated comparison so that a NaN is refused too; a plain test for zero or less
    // would let it through.
    if (!(scale_inc > 0.0)) {
        return At(Problem(OutcomeId::kScaleIncrementNotPositive, {scale_inc}), options.lines.Where(options.lines.scale_file),
                  scale_line,
                  Format("the increment of the Scale line, %g, is not positive: it is the step between "
                         "rounded scale scores (1 for whole scores, 0.5 for halves), such as \"Scale 1 36 1\"",
                         scale_inc));
    }
    // Equal ends are refused as well as reversed ones, and a NaN in either place fails the
    // comparison.
    if (!(scale_min < scale_max)) {
        return At(Problem(OutcomeId::kScaleMinimumNotBelowMaximum, {scale_min, scale_max}),
                  options.lines.Where(options.lines.scale_file), scale_line,
                  Format("the minimum of the Scale line, %g, is not below its maximum, %g: the values are the "
                         "lowest scale score, the highest and the increment, such as \"Scale 1 36 1\"",
                         scale_min, scale_max));
    }
    for (int k = 0; k < smoothnum; ++k) {
        const double s = options.smoothpara[static_cast<std::size_t>(k)];
        if (s < 0.0) {
            // The message counts values from 1 while k counts from 0, so a negative third S is
            // reported as value 3. The first negative value ends the check.
            return At(Problem(OutcomeId::kNegativeS, {s}),
                      options.lines.Where(options.lines.postsmoothing_file), post_line,
                      Format("value %d of the Postsmoothing line, %g, is negative: %s, so it is 0 or "
                             "more, such as \"Postsmoothing 0.1 0.25 0.5\"",
                             k + 1, s, kWhatS));
        }
    }
    const double limit = options.smoothlimit;
    // At 0.5 the limit and 1 minus the limit meet, and no rank could lie strictly between them.
    // The negated form refuses a NaN as well.
    if (!(limit >= 0.0 && limit < 0.5)) {
        // A limit written as a percentage reads as 100 times too large.
        const std::string percent =
            limit >= 0.5 && limit < 50.0 ? Format("; for %g percent write %g", limit, limit / 100.0) : "";
        // A limit of 2 ends with the hint "for 2 percent write 0.02". Negative values and values
        // of 50 or more get no hint, as they make no sense as a percentage here.
        return At(Problem(OutcomeId::kLimitOutOfRange, {limit}),
                  options.lines.Where(options.lines.limit_file), options.lines.limit,
                  Format("the Limit line's %g is not from 0 to below 0.5: %s, such as \"Limit 0.005\"%s", limit,
                         kWhatLimit, percent.c_str()));
    }
    return std::nullopt;
}

Outcome SetupRun(const SimOptions& options, const std::string& inputFile, RunData* run, Diagnostics* diag,
                 InputSource& source) {
    if (auto problem = CheckOptions(options, OptionChecks::kRun)) {
        // The diagnostic is optional on its own, so a problem can return an outcome without adding
        // any text.
        if (diag != nullptr && problem->diagnostic) diag->Add(*problem->diagnostic);
        return std::move(problem->outcome);
    }
    WarnAboutSLabelsAlike(options, diag);
    run->scaleprop = options.scaleprop;
    // The shifted limit is for computing. Messages further down use options.smoothlimit, so the
    // user sees the number as written.
    run->smoothlimit = options.smoothlimit + kLimitOffset;
    run->smooth_para = options.smoothpara;
    DegreePairs pairs = PairDegrees(options);
    run->degreenum = pairs.highest;
    run->newpara = std::move(pairs.newpara);
    run->oldpara = std::move(pairs.oldpara);

    run->cols = options.datacols;
    run->kernel = options.kernel;
    run->small_sample = SmallSampleMethods(options.methods);
    int16_t ncat1 = 0;
    int16_t ncat2 = 0;
    ScoreData data;
    // The result has two uses, a failure code or the number of records, and it must go through
    // DataFileOutcome before it is taken as a count.
    const int32_t result = read_dist(inputFile, run->cols, &ncat1, &ncat2, &data, diag, source);
    if (const OutcomeId read = DataFileOutcome(result); read != OutcomeId::kOk) {
        // Just the excess of records gets its message and its argument here; any other read
        // failure goes back as the bare outcome.
        if (read != OutcomeId::kTooManyScorePoints) return Outcome::Of(read);
        if (diag) {
            diag->Error(inputFile, 0,
                        "more than 32767 score points (records), but at most 32767 are allowed; the file was read "
                        "no further");
        }
        return Outcome::Of(read, {kMaxRecords});
    }
    run->mtot = result;
    run->ncat1 = ncat1;
    run->ncat2 = ncat2;
    const auto m = static_cast<std::size_t>(result);
    // Takes the first m entries of each column, so every vector of the run has the same length
    // mtot.
    run->freq_pop1.assign(data.pdist1.begin(), data.pdist1.begin() + static_cast<long>(m));
    run->freq_pop2.assign(data.pdist2.begin(), data.pdist2.begin() + static_cast<long>(m));
    run->oldscale.assign(data.equfunc.begin(), data.equfunc.begin() + static_cast<long>(m));

    double sum1 = 0.0, sum2 = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        sum1 += run->freq_pop1[i];
        sum2 += run->freq_pop2[i];
    }
    // Four score points per form are the least that pass. The tests on the sums keep zero totals
    // away from the divisions in DeriveDistributions.
    if (ncat1 <= 3 || ncat2 <= 3 || !(sum1 > 0.0) || !(sum2 > 0.0)) {
        DiagnoseTooFewEntries(ncat1, ncat2, sum1, sum2, run->cols, inputFile, diag);
        return Outcome::Of(OutcomeId::kTooFewEntries);
    }
    // Nothing is returned to test here, so whatever it reports, the run goes on.
    CheckScoreData(data, ncat1, ncat2, run->cols, run->scaleprop, options.scalegiven, inputFile, diag);
    // Must come after mtot, ncat1, ncat2 and the frequencies are set, and before the limit test,
    // which reads ssamp1 and sprop1.
    DeriveDistributions(run);
    // The spline needs a Form X score inside the limits; without one the
    // postsmoothed columns would be a straight line that smooths nothing.
    if (!AnyScoreInsideLimits(*run)) {
        if (diag != nullptr) {
            const double limit = options.smoothlimit;
            const std::string text =
                Format("no Form X score has a percentile rank above %g and below %g, so the spline has no "
                       "score to smooth: make the limit smaller (%s)",
                       limit, 1.0 - limit, kWhatLimit);
            // The Limit line when there is one; else the data, with the default limit.
            if (options.lines.limit != 0) {
                diag->Error(options.lines.Where(options.lines.limit_file), options.lines.limit, Format("with the Limit line's %g, ", limit) + text);
            } else {
                diag->Error(inputFile, 0, text);
            }
        }
        return Outcome::Of(OutcomeId::kNoScoreInsideLimits);
    }
    // The standard errors, the postsmoothing and the log-linear fits work on
    // counts: the proportions times the rounded sample size. A total below
    // 0.5 leaves them no counts at all; the run goes on, and says so.
    if (diag != nullptr) {
        const struct {
            const char* form;
            double total;
            long rounded;
        } forms[] = {{"Form X", run->psamp1, run->ssamp1}, {"Form Y", run->psamp2, run->ssamp2}};
        for (const auto& f : forms) {
            // Depends on the rounding: a total of 0.3 is reported, one of 0.5 rounds to 1 and is
            // not.
            if (f.rounded != 0) continue;
            diag->Warning(inputFile, 0,
                          Format("the frequencies of %s add up to %g, a sample size that rounds "
                                 "to 0: its standard errors, the postsmoothing and its log-linear "
                                 "fits have no counts to work on and show no result of the data",
                                 f.form, f.total));
        }
    }
    return {};
}

}  // namespace moldanix
