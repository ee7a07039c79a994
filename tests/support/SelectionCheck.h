// Checks of the model-selection columns of STEM_fit.csv and
// STEM_distributions.csv against statistics recomputed here, in their
// textbook forms, from the proportions STEM_distributions.csv holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/OutputFixtures.h"

namespace moldanix::selection_test {

using outputs_test::CsvTable;
using outputs_test::Num;

struct RefFit {
    double g2 = 0, pearson = 0, ft = 0, cr = 0, max_r = 0;
    std::vector<double> r;
};

// Observed counts n and fitted counts m with the same total.
inline RefFit Reference(const std::vector<double>& n, const std::vector<double>& m) {
    const double lambda = 2.0 / 3.0;
    RefFit f;
    for (std::size_t j = 0; j < n.size(); ++j) {
        if (n[j] > 0) {
            f.g2 += 2.0 * n[j] * std::log(n[j] / m[j]);
            f.cr += n[j] * (std::pow(n[j] / m[j], lambda) - 1.0);
        }
        f.pearson += (n[j] - m[j]) * (n[j] - m[j]) / m[j];
        const double r = std::sqrt(n[j]) + std::sqrt(n[j] + 1.0) - std::sqrt(4.0 * m[j] + 1.0);
        f.r.push_back(r);
        f.ft += r * r;
        f.max_r = std::max(f.max_r, std::fabs(r));
    }
    f.cr *= 2.0 / (lambda * (lambda + 1.0));
    return f;
}

// Relative agreement to `rel`, with an absolute floor for values near 0.
inline void ExpectClose(double actual, double expected, const std::string& what, double rel = 1e-8) {
    EXPECT_NEAR(actual, expected, rel * std::max(1.0, std::fabs(expected))) << what;
}

// The proportions of one form and method in STEM_distributions.csv, by
// parameter ("" for observed and beta4), with the rows they came from.
struct Distribution {
    std::vector<double> p;
    std::vector<std::size_t> rows;
};

inline std::map<std::string, Distribution> Distributions(const CsvTable& d, const std::string& form,
                                                         const std::string& method) {
    std::map<std::string, Distribution> out;
    for (std::size_t r = 0; r < d.rows.size(); ++r) {
        if (d.Get(r, "form") != form || d.Get(r, "method") != method) continue;
        Distribution& dist = out[d.Get(r, "parameter")];
        dist.p.push_back(Num(d.Get(r, "proportion")));
        dist.rows.push_back(r);
    }
    return out;
}

// The columns --select adds for one form, against the recomputation: the
// log-linear rows from the observed and fitted proportions times N (the
// form's rounded sample size), the Beta4 row from the frequencies `freq`
// against the fitted proportions times their total. Returns the AIC of each
// log-linear degree (degree d at d - 1).
inline std::vector<double> ExpectSelectionColumns(const CsvTable& fit, const CsvTable& dist, const std::string& form,
                                                  const std::vector<double>& freq, long n_rounded) {
    SCOPED_TRACE("Form " + form);
    const Distribution obs = Distributions(dist, form, "observed")[""];
    const std::vector<double>& observed = obs.p;
    const std::size_t J = freq.size();
    EXPECT_EQ(observed.size(), J);
    double total = 0;
    for (double f : freq) total += f;
    const double N = static_cast<double>(n_rounded);
    std::vector<double> counts(J);
    for (std::size_t j = 0; j < J; ++j) counts[j] = N * observed[j];
    // The observed rows carry no residual.
    for (std::size_t r : obs.rows) EXPECT_EQ(dist.Get(r, "ft_residual"), "");

    const auto loglin = Distributions(dist, form, "loglinear");
    const auto beta = Distributions(dist, form, "beta4");
    std::vector<double> aic;
    double g2_previous = 0;
    for (std::size_t r = 0; r < fit.rows.size(); ++r) {
        if (fit.Get(r, "form") != form) continue;
        const std::string method = fit.Get(r, "method"), parameter = fit.Get(r, "parameter");
        SCOPED_TRACE(method + " " + parameter);
        const bool is_beta = method == "beta4";
        const Distribution& q = is_beta ? beta.at("") : loglin.at(parameter);
        EXPECT_EQ(q.p.size(), J);
        std::vector<double> n(J), m(J);
        for (std::size_t j = 0; j < J; ++j) {
            n[j] = is_beta ? freq[j] : counts[j];
            m[j] = q.p[j] * (is_beta ? total : N);
        }
        const RefFit ref = Reference(n, m);
        int p = 0;
        if (is_beta) {
            const int code = std::stoi(fit.Get(r, "fit_code"));
            p = code >= 3 ? 5 : code == 2 ? 3 : code == 1 ? 2 : 1;
        } else {
            p = std::min(std::stoi(parameter) + 1, static_cast<int>(J));
        }
        EXPECT_EQ(fit.Get(r, "parameters"), std::to_string(p));
        ExpectClose(Num(fit.Get(r, "pearson")), ref.pearson, "pearson");
        ExpectClose(Num(fit.Get(r, "freeman_tukey")), ref.ft, "freeman_tukey");
        ExpectClose(Num(fit.Get(r, "cressie_read")), ref.cr, "cressie_read");
        ExpectClose(Num(fit.Get(r, "aic")), ref.g2 + 2.0 * p, "aic");
        ExpectClose(Num(fit.Get(r, "bic")), ref.g2 + std::log(N) * p, "bic");
        ExpectClose(Num(fit.Get(r, "caic")), ref.g2 + (std::log(N) + 1.0) * p, "caic");
        ExpectClose(Num(fit.Get(r, "max_ft_residual")), ref.max_r, "max_ft_residual");
        // G2 is the report's likelihood-ratio chi-square.
        ExpectClose(Num(fit.Get(r, "chi_square")), ref.g2, "chi_square", 1e-6);
        for (std::size_t j = 0; j < J; ++j) {
            ExpectClose(Num(dist.Get(q.rows[j], "ft_residual")), ref.r[j], "ft_residual " + std::to_string(j));
        }
        if (is_beta || parameter == "1") {
            EXPECT_EQ(fit.Get(r, "lr_delta"), "");
            EXPECT_EQ(fit.Get(r, "lr_p"), "");
        } else {
            const double delta = g2_previous - ref.g2;
            ExpectClose(Num(fit.Get(r, "lr_delta")), delta, "lr_delta", 1e-7);
            // The upper tail of chi-square with 1 df: 2 (1 - Phi(sqrt(delta))).
            const double tail = delta <= 0 ? 1.0 : std::erfc(std::sqrt(delta) / std::sqrt(2.0));
            EXPECT_NEAR(Num(fit.Get(r, "lr_p")), tail, 1e-7 * std::max(tail, 1e-300) + 1e-300) << "lr_p";
        }
        if (!is_beta) {
            g2_previous = ref.g2;
            aic.push_back(ref.g2 + 2.0 * p);
        }
    }
    return aic;
}

// The degree (1..) with the smallest value, the first on a tie.
inline int ArgMin(const std::vector<double>& v) {
    return static_cast<int>(std::min_element(v.begin(), v.end()) - v.begin()) + 1;
}

}  // namespace moldanix::selection_test
