// An independent check of a complete report: the numbers the program prints
// are recomputed here from the score data by separate, from-scratch
// implementations (percentile-rank equipercentile equating, linear equating
// from means and standard deviations, the standard error of an equipercentile
// equivalent, scale conversion by interpolation, moments, the data table),
// and the model columns that cannot be recomputed from the data alone are
// held to the properties that define them (log-linear fits: log-polynomial
// shape and moment matching; every smoothed equating: the equipercentile
// equating of the smoothed distributions the report prints; every scale
// column: the conversion of its printed raw column).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace moldanix::e2e {

// The score data as the program should see them.
struct ScoreTable {
    int mtot = 0;    // records
    int ncat1 = 0;   // numeric Form X frequencies
    int ncat2 = 0;   // numeric Form Y frequencies
    std::vector<double> fx, fy, scale;  // mtot entries; 0 for placeholders
};

// Reads a data file's text: one record per line with enough fields (a CR
// ends a line's fields), three columns counted from 1, a field that does not
// start with a digit or a point being a placeholder.
ScoreTable ParseScoreTable(const std::string& text, std::array<int, 3> cols);

// What a control file asks for, stated independently of the program.
struct RunOptions {
    std::string input;
    std::string output;
    std::array<int, 3> cols{1, 2, 3};
    double limit = 0.005;
    std::vector<double> S{0.25};
    std::vector<int> newdeg, olddeg;
    std::array<double, 3> scale{1.0, 36.0, 1.0};
};

// The 19 section titles, in report order.
const std::vector<std::string>& SectionTitles();

// Splits a report into its header and the bodies of the 19 sections; false
// (with the reason in `problem`) when a title is missing or out of order.
bool SplitReport(const std::string& report, std::string* header, std::vector<std::string>* bodies,
                 std::string* problem);

// Reference computations (weights need not sum to 1).
// Equipercentile equivalents on the Form Y raw scale of each Form X score,
// by the percentile-rank definition with the upper-real-limit inverse; a
// distribution flat above its lowest score is first mixed with 1e-6 of the
// uniform distribution. `segment`, when given, receives the Form Y score
// whose interval holds each equivalent.
std::vector<double> RefEquipercentile(const std::vector<double>& fx, const std::vector<double>& fy,
                                      std::vector<int>* segment = nullptr);
// Linear equivalents: equal standardised deviates.
std::vector<double> RefLinear(const std::vector<double>& px, const std::vector<double>& py);
// Standard error of each unsmoothed equivalent for independent random groups
// of the given (rounded) sizes.
std::vector<double> RefStandardErrors(const std::vector<double>& px, const std::vector<double>& py,
                                      double nx, double ny);
// Interpolated scale score of each raw score (end segments extended), and
// rounding to the scale.
double RefScale(double raw, const std::vector<double>& table);
double RefRound(double x, double smin, double smax, double sinc);
// Mean, standard deviation, skewness and kurtosis (entries 0..3).
std::array<double, 4> RefMoments(const std::vector<double>& values, const std::vector<double>& w,
                                 int n);

// Checks a complete report against the score data and the options. With
// `identical_forms` (Form X and Form Y with the same frequencies, and only
// same-degree pairs) every equated column must be the identity. Returns the
// problems found, empty when the report passes.
std::vector<std::string> VerifyReport(const std::string& report, const RunOptions& opts,
                                      const ScoreTable& data, bool identical_forms);

// Checks the four graph programs against the templates they were built from
// and the report's (verified) tables. `templates` are the texts of
// template_pre.sas, template_pre_eq.sas, template_post.sas; `graphs` those of
// graph_pre_x.sas, graph_pre_y.sas, graph_pre_eq.sas, graph_post.sas.
std::vector<std::string> VerifyGraphFiles(const std::string& report, const RunOptions& opts,
                                          const ScoreTable& data,
                                          const std::array<std::string, 3>& templates,
                                          const std::array<std::string, 4>& graphs);

}  // namespace moldanix::e2e
