// Run setup: option checks, the score data and the derived distributions.
//
// Names used across the run: the new form is Form X, the form being equated,
// read from the data file's first frequency column ("new" in the control
// file's New line; suffix 1 or X: ncat1, sprop1, seX, fitsX). The old form is
// Form Y, whose raw and scale scores are the target ("old", the Old line;
// suffix 2 or Y: ncat2, sprop2, fitsY). The long-standing names of the
// methods' routines and fields (ncat1, smoothnum, read_dist, EPEquate) stay
// as they are; names new to this code base are upper camel case for types and
// functions, kName for constants, lower case with underscores for fields, and
// test files are named after what they test (ReadDistTest.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "control/SimOptions.h"
#include "equating/SmallSample.h"
#include "scoredata/read_dist.h"
#include "text/Diagnostics.h"
#include "text/InputSource.h"
#include "text/Outcome.h"

namespace moldanix {

// Capacities of one run.
inline constexpr int kMaxSmoothParams = 15;
inline constexpr int kMaxDegrees = 15;
inline constexpr int kMaxDegree = 15;
inline constexpr int kMaxRecords = kMaxScorePoints;  // the data reader's limit

// Everything the methods and the report need from the options and the data.
// Every per-score vector has mtot entries, 0 past a form's score range.
struct RunData {
    std::array<double, 3> scaleprop{};
    std::vector<double> smooth_para;  // the S values, in control-file order
    double smoothlimit = 0.0;         // the option value plus kLimitOffset
    int degreenum = 0;                // highest degree named, 0 when none
    std::vector<int> newpara;         // npairs entries after pair filling
    std::vector<int> oldpara;
    std::array<int16_t, 3> cols{};
    KernelChoice kernel;              // kernel equating: off, or its kernel and penalty
    // The small-sample methods of the Methods line (SmallSampleMethods);
    // empty: none.
    std::vector<SmallSampleMethod> small_sample;

    long mtot = 0;
    int ncat1 = 0;
    int ncat2 = 0;
    double psamp1 = 0.0, psamp2 = 0.0;  // sample sizes
    long ssamp1 = 0, ssamp2 = 0;        // sample sizes rounded
    std::vector<double> freq_pop1, freq_pop2;  // raw frequencies
    std::vector<double> sprop1, sprop2;        // observed proportions
    std::vector<double> oldscale;              // Form Y scale scores
    std::vector<double> scores;                // 0, 1, ..., mtot - 1

    int smoothnum() const { return static_cast<int>(smooth_para.size()); }
    int npairs() const { return static_cast<int>(newpara.size()); }
    // Rows of a conversion table: Form X's own score points (a shorter Form X
    // has no scores past its last one).
    std::size_t formx_points() const {
        const long n = std::min<long>(std::max(ncat1, 0), std::max<long>(mtot, 0));
        return static_cast<std::size_t>(n);
    }
};

// A reason why the options cannot be run.
struct OptionProblem {
    // A simulation-stage outcome (codes 20 to 26, 33 to 35), or the program
    // entry's check of the first S value, which has a message and no code.
    Outcome outcome;
    // What the value means, naming its control-file line, for standard error.
    std::optional<Diagnostic> diagnostic;
};

// The presmoothing degrees as the run uses them, derived once from the New
// and Old lines: the shorter list extended with its own last degree (an empty
// list stays empty), and the highest degree named (0 when none).
struct DegreePairs {
    std::vector<int> newpara;
    std::vector<int> oldpara;
    int highest = 0;
};
DegreePairs PairDegrees(const SimOptions& options);

// The small-sample methods among the Methods line's names, each once, in the
// fixed order identity, mean, circle-arc, symmetric circle-arc (the order of
// their columns); names of other methods are left out.
std::vector<SmallSampleMethod> SmallSampleMethods(const std::vector<std::string>& names);

// Which checks CheckOptions makes.
enum class OptionChecks {
    kProgram,  // all of them: the program entry's check of the first S value, then the run's
    kRun,      // the run's only (codes 20 to 26, 33 to 35), for a caller that starts the run itself
};

// The one place where the options are checked: returns the first problem, in
// the order the program meets them, or nothing when the options can be run.
// The command-line values are checked as they are parsed.
std::optional<OptionProblem> CheckOptions(const SimOptions& options,
                                          OptionChecks checks = OptionChecks::kProgram);

// Checks the options (the run's checks), reads the data file and derives the
// run data. Returns the outcome of a failure, or kOk. Diagnostics about the
// options and the data file go to `diag` when it is not null. A run in which
// no Form X score lies inside the postsmoothing limits is refused
// (kNoScoreInsideLimits) once the data are read.
// The data file is opened through `source`.
Outcome SetupRun(const SimOptions& options, const std::string& inputFile, RunData* run,
                 Diagnostics* diag = nullptr, InputSource& source = FileSystem());

// Derives sample sizes and proportions from the raw frequencies already in
// run->freq_pop1/freq_pop2 (mtot entries each; ncat1, ncat2 set).
void DeriveDistributions(RunData* run);

}  // namespace moldanix
