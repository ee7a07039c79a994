#include "run/RunSetup.h"

#include <algorithm>
#include <cmath>

#include "scoredata/read_dist.h"

namespace moldanix {

namespace {
long TruncToLong(double v) { return static_cast<long>(std::trunc(v)); }
}  // namespace

void DeriveDistributions(RunData* run) {
    const auto m = static_cast<std::size_t>(run->mtot);
    run->psamp1 = 0.0;
    run->psamp2 = 0.0;
    run->scores.assign(m, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
        run->psamp1 += run->freq_pop1[i];
        run->psamp2 += run->freq_pop2[i];
        run->scores[i] = static_cast<double>(i);
    }
    run->ssamp1 = TruncToLong(run->psamp1 + 0.5);
    run->ssamp2 = TruncToLong(run->psamp2 + 0.5);
    run->sprop1.assign(m, 0.0);
    run->sprop2.assign(m, 0.0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(run->ncat1); ++i) {
        run->sprop1[i] = run->freq_pop1[i] / run->psamp1;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(run->ncat2); ++i) {
        run->sprop2[i] = run->freq_pop2[i] / run->psamp2;
    }
}

int16_t SetupRun(const SimOptions& options, const std::string& inputFile, std::FILE* console,
                 RunData* run, Diagnostics* diag) {
    run->scaleprop = options.scaleprop;
    run->smoothlimit = options.smoothlimit + 1e-09;
    const int smoothnum = options.smoothnum;
    const int newnum = options.newnum;
    const int oldnum = options.oldnum;
    if (smoothnum > kMaxSmoothParams) {
        std::fprintf(console, "\n\a ERROR-->too many postsmooth parameters, %d (Maximum is %d)\n",
                     smoothnum, kMaxSmoothParams);
        return 20;
    }
    if (newnum > kMaxDegrees) {
        std::fprintf(console, "\n\a ERROR-->too many New Form parameters, %d (Maximum is %d)\n",
                     newnum, kMaxDegrees);
        return 21;
    }
    if (oldnum > kMaxDegrees) {
        std::fprintf(console, "\n\a ERROR-->too many Old Form parameters, %d (Maximum is %d)\n",
                     oldnum, kMaxDegrees);
        return 22;
    }
    run->smooth_para.assign(options.smoothpara.begin(),
                            options.smoothpara.begin() + std::max(smoothnum, 0));
    std::vector<int> newpara(options.newpara.begin(), options.newpara.begin() + std::max(newnum, 0));
    std::vector<int> oldpara(options.oldpara.begin(), options.oldpara.begin() + std::max(oldnum, 0));

    int degreenum = 0;
    for (int d : newpara) degreenum = std::max(degreenum, d);
    for (int d : oldpara) degreenum = std::max(degreenum, d);
    if (degreenum > kMaxDegree) {
        std::fprintf(console,
                     "\n\a ERROR-->presmoothing parameter is too large, %d (Maximum is %d)\n",
                     degreenum, kMaxDegree);
        return 23;
    }
    run->degreenum = degreenum;

    // A pair list needs both lists; every degree names a fitted row.
    if (newpara.empty() != oldpara.empty()) {
        std::fprintf(console, "\n\a ERROR-->New Form and Old Form parameters must be given together\n");
        return 24;
    }
    if (!newpara.empty()) {
        const int smallest = std::min(*std::min_element(newpara.begin(), newpara.end()),
                                      *std::min_element(oldpara.begin(), oldpara.end()));
        if (smallest < 1) {
            std::fprintf(console, "\n\a ERROR-->presmoothing parameter is too small, %d (Minimum is %d)\n",
                         smallest, 1);
            return 25;
        }
    }
    if (!(run->scaleprop[2] > 0.0)) {
        std::fprintf(console, "\n\a ERROR-->scale increment must be positive, %-.2lf\n",
                     run->scaleprop[2]);
        return 26;
    }

    // Pair filling: the shorter list is extended with its own last degree.
    const std::size_t npairs = std::max(newpara.size(), oldpara.size());
    while (!newpara.empty() && newpara.size() < npairs) newpara.push_back(newpara.back());
    while (!oldpara.empty() && oldpara.size() < npairs) oldpara.push_back(oldpara.back());
    run->newpara = std::move(newpara);
    run->oldpara = std::move(oldpara);

    run->cols = options.datacols;
    int16_t ncat1 = 0;
    int16_t ncat2 = 0;
    ScoreData data;
    const int32_t result = read_dist(inputFile, run->cols, &ncat1, &ncat2, &data, diag);
    if (result == 0) {
        std::fprintf(console, "\n \a ERROR-->Invalid data file or invalid columns parameter.");
        return 10;
    }
    if (result == -1) {
        std::fprintf(console, "\n \a ERROR-->Cannot open data file.");
        return 11;
    }
    if (result == -2) {
        std::fprintf(console, "\n \a ERROR-->Too many columns (should be less than 25).");
        return 12;
    }
    if (result > kMaxRecords) {
        if (diag) diag->Error(inputFile, 0, std::to_string(result) + " score points, but at most 32767 are allowed");
        std::fprintf(console, "\n \a ERROR-->Too many score points in data file (Maximum is %d).",
                     kMaxRecords);
        return 27;
    }
    run->mtot = result;
    run->ncat1 = ncat1;
    run->ncat2 = ncat2;
    const auto m = static_cast<std::size_t>(result);
    run->freq_pop1.assign(data.pdist1.begin(), data.pdist1.begin() + static_cast<long>(m));
    run->freq_pop2.assign(data.pdist2.begin(), data.pdist2.begin() + static_cast<long>(m));
    run->oldscale.assign(data.equfunc.begin(), data.equfunc.begin() + static_cast<long>(m));

    double sum1 = 0.0, sum2 = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        sum1 += run->freq_pop1[i];
        sum2 += run->freq_pop2[i];
    }
    if (ncat1 <= 3 || ncat2 <= 3 || !(sum1 > 0.0) || !(sum2 > 0.0)) {
        DiagnoseTooFewEntries(ncat1, ncat2, sum1, sum2, run->cols, inputFile, diag);
        std::fprintf(console, "\n \a ERROR-->Too few valid entries in data file.");
        return 2;
    }
    CheckScoreData(data, ncat1, ncat2, run->cols, run->scaleprop, options.scalegiven, inputFile, diag);
    DeriveDistributions(run);
    return 0;
}

}  // namespace moldanix
