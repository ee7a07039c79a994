// Properties of the common-item methods: what they must reduce to when the
// groups are alike, symmetry, a worked external-anchor example, and the
// cases in which a method cannot be given.
#include "equating/neat/Neat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "equating/epequate.h"
#include "equating/linequate.h"
#include "scoredata/BivariateTable.h"
#include "support/NeatExample.h"
#include "support/StatusWords.h"

namespace moldanix {
namespace {

using testing::NeatExample;

NeatTable View(const BivariateTable& t) { return {t.k_form, t.k_anchor, t.counts}; }

std::vector<double> Marginal(const NeatTable& t) {
    std::vector<double> m(static_cast<std::size_t>(t.k_form) + 1, 0.0);
    const std::size_t nv = static_cast<std::size_t>(t.k_anchor) + 1;
    for (std::size_t i = 0; i < t.counts.size(); ++i) m[i / nv] += t.counts[i];
    return m;
}

// The random-groups equatings of the two forms' marginal distributions.
struct RandomGroups {
    std::vector<double> linear;
    std::vector<double> equipercentile;
};

RandomGroups OfMarginals(const NeatTable& x, const NeatTable& y) {
    const std::vector<double> f = Marginal(x);
    const std::vector<double> g = Marginal(y);
    double nf = 0.0, ng = 0.0;
    for (double c : f) nf += c;
    for (double c : g) ng += c;
    std::vector<double> pf(f), pg(g);
    for (double& p : pf) p /= nf;
    for (double& p : pg) p /= ng;
    RandomGroups r;
    r.linear.assign(f.size(), 0.0);
    r.equipercentile.assign(f.size(), 0.0);
    const int n1 = static_cast<int>(f.size());
    const int n2 = static_cast<int>(g.size());
    EXPECT_EQ(LinearEquate(n1, n2, pf, pg, 0, r.linear), EquateStatus::kOk);
    EXPECT_EQ(RawEquate(n1, n2, f, g, r.equipercentile), EquateStatus::kOk);
    return r;
}

void ExpectSame(const std::vector<double>& got, const std::vector<double>& want, double tol,
                const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " x=" << i;
}

const char* Name(NeatMethod m) {
    static const char* names[] = {"Tucker", "Levine observed", "Levine true", "Braun-Holland",
                                  "chained linear", "frequency estimation", "chained equipercentile"};
    return names[static_cast<std::size_t>(m)];
}

TEST(NeatMethods, IdenticalGroupsGiveTheRandomGroupsEquatingOfTheMarginals) {
    const BivariateTable t = NeatExample("new_group.dat");
    const RandomGroups rg = OfMarginals(View(t), View(t));
    for (double w1 : {1.0, 0.5, 0.25, 0.0}) {
        NeatResults r;
        ASSERT_EQ(NeatEquate({View(t), View(t), true, w1}, &r), NeatStatus::kOk);
        EXPECT_DOUBLE_EQ(r.anchor_effect_size, 0.0);
        for (NeatMethod m : kAllNeatMethods) {
            const bool equipercentile =
                m == NeatMethod::kFrequencyEstimation || m == NeatMethod::kChainedEquipercentile;
            EXPECT_EQ(r.Of(m).status, NeatMethodStatus::kOk) << Name(m);
            ExpectSame(r.Of(m).equivalents, equipercentile ? rg.equipercentile : rg.linear, 1e-10,
                       std::string(Name(m)) + " w1=" + std::to_string(w1));
        }
    }
}

// Group 2's table re-weighted so that its anchor distribution is group 1's:
// n2'(y, v) = n2(y, v) / n2(., v) * n1(., v).
std::vector<double> WithAnchorOf(const BivariateTable& y, const BivariateTable& x) {
    const std::size_t nv = static_cast<std::size_t>(y.k_anchor) + 1;
    std::vector<double> h1(nv, 0.0), h2(nv, 0.0);
    for (std::size_t i = 0; i < x.counts.size(); ++i) h1[i % nv] += x.counts[i];
    for (std::size_t i = 0; i < y.counts.size(); ++i) h2[i % nv] += y.counts[i];
    std::vector<double> out(y.counts.size(), 0.0);
    for (std::size_t i = 0; i < y.counts.size(); ++i) {
        const std::size_t v = i % nv;
        EXPECT_GT(h2[v], 0.0);
        out[i] = y.counts[i] / h2[v] * h1[v];
    }
    return out;
}

TEST(NeatMethods, GroupsWithTheSameAnchorDistributionNeedNoAdjustment) {
    // With h1 = h2 the synthetic population is the two groups' own
    // distributions, whatever the weight, and the anchor means and
    // variances are equal: Tucker, Levine observed, Braun-Holland and chained
    // linear are the linear equating of the marginals, frequency estimation
    // and chained equipercentile the equipercentile equating.
    const BivariateTable x = NeatExample("new_group.dat");
    const BivariateTable y = NeatExample("old_group.dat");
    const std::vector<double> y_counts = WithAnchorOf(y, x);
    const NeatTable yv{30, 10, y_counts};
    const RandomGroups rg = OfMarginals(View(x), yv);
    for (double w1 : {1.0, 0.5, 0.0}) {
        NeatResults r;
        ASSERT_EQ(NeatEquate({View(x), yv, true, w1}, &r), NeatStatus::kOk);
        EXPECT_NEAR(r.anchor_effect_size, 0.0, 1e-12);
        for (NeatMethod m : {NeatMethod::kTucker, NeatMethod::kLevineObserved,
                             NeatMethod::kBraunHolland, NeatMethod::kChainedLinear}) {
            ExpectSame(r.Of(m).equivalents, rg.linear, 1e-9, Name(m));
        }
        for (NeatMethod m : {NeatMethod::kFrequencyEstimation, NeatMethod::kChainedEquipercentile}) {
            ExpectSame(r.Of(m).equivalents, rg.equipercentile, 1e-9, Name(m));
        }
        // The synthetic moments are the groups' own.
        const NeatMethodResult& t = r.Of(NeatMethod::kTucker);
        EXPECT_NEAR(t.mean_x_s, r.x_group.form_moments.mean, 1e-12);
        EXPECT_NEAR(t.var_x_s, r.x_group.form_moments.variance(), 1e-10);
        EXPECT_NEAR(t.mean_y_s, r.y_group.form_moments.mean, 1e-12);
        EXPECT_NEAR(t.var_y_s, r.y_group.form_moments.variance(), 1e-10);
    }
}

// An external anchor 0..4 whose distributions differ between the groups but
// have the same mean (2) and variance (2): 1:1:1:1:1 and 2:3:1:3:2; form
// scores 0..6 with conditional distributions that differ by anchor score.
std::vector<double> Table(const std::vector<double>& anchor, int shift) {
    std::vector<double> t(7 * 5, 0.0);
    for (int v = 0; v <= 4; ++v) {
        double row = 0.0;
        std::vector<double> c(7);
        for (int s = 0; s <= 6; ++s) {
            c[static_cast<std::size_t>(s)] = 1.0 + ((s * (v + shift) + 3 * v) % 7) + (s == v + 1 ? 6.0 : 0.0);
            row += c[static_cast<std::size_t>(s)];
        }
        for (int s = 0; s <= 6; ++s) {
            t[static_cast<std::size_t>(s * 5 + v)] = 60.0 * anchor[static_cast<std::size_t>(v)] *
                                                     c[static_cast<std::size_t>(s)] / row;
        }
    }
    return t;
}

TEST(NeatMethods, EqualAnchorMeansAndVariancesGiveTheLineOfTheGroupsOwnMoments) {
    const std::vector<double> x = Table({1, 1, 1, 1, 1}, 1);
    const std::vector<double> y = Table({2, 3, 1, 3, 2}, 2);
    const NeatTable tx{6, 4, x};
    const NeatTable ty{6, 4, y};
    const RandomGroups rg = OfMarginals(tx, ty);
    for (double w1 : {1.0, 0.6, 0.0}) {
        NeatResults r;
        ASSERT_EQ(NeatEquate({tx, ty, false, w1}, &r), NeatStatus::kOk);
        EXPECT_NEAR(r.x_group.anchor_moments.mean, 2.0, 1e-12);
        EXPECT_NEAR(r.y_group.anchor_moments.variance(), 2.0, 1e-12);
        // Tucker, Levine observed and chained linear use only the anchor's
        // mean and variance. (Braun-Holland and Levine true score do not
        // reduce to this line: the one uses the whole anchor distribution,
        // the other the ratio of the gammas.)
        for (NeatMethod m :
             {NeatMethod::kTucker, NeatMethod::kLevineObserved, NeatMethod::kChainedLinear}) {
            ExpectSame(r.Of(m).equivalents, rg.linear, 1e-12, Name(m));
        }
        EXPECT_GT(std::fabs(r.Of(NeatMethod::kBraunHolland).equivalents[6] - rg.linear[6]), 1e-3);
    }
}

TEST(NeatMethods, SwappingTheGroupsGivesTheInverseLine) {
    const BivariateTable x = NeatExample("new_group.dat");
    const BivariateTable y = NeatExample("old_group.dat");
    NeatResults forward, back;
    ASSERT_EQ(NeatEquate({View(x), View(y), true, 0.3}, &forward), NeatStatus::kOk);
    ASSERT_EQ(NeatEquate({View(y), View(x), true, 0.7}, &back), NeatStatus::kOk);
    for (NeatMethod m : {NeatMethod::kTucker, NeatMethod::kLevineObserved, NeatMethod::kLevineTrue,
                         NeatMethod::kBraunHolland, NeatMethod::kChainedLinear}) {
        const NeatMethodResult& f = forward.Of(m);
        const NeatMethodResult& b = back.Of(m);
        EXPECT_NEAR(b.slope, 1.0 / f.slope, 1e-12) << Name(m);
        EXPECT_NEAR(b.intercept, -f.intercept / f.slope, 1e-11) << Name(m);
    }
}

TEST(NeatMethods, LevineWithAnExternalAnchorOnAWorkedExample) {
    // Group 1 (X 0..2, V 0..1): cells (0,0) 3, (1,0) 2, (1,1) 1, (2,1) 2;
    // mu(X) = 7/8, mu(V) = 3/8, var(X) = 39/64, var(V) = 15/64, cov = 19/64.
    // Group 2: (0,0) 1, (1,0) 1, (1,1) 2, (2,1) 2; mu(Y) = 7/6, mu(V) = 2/3,
    // var(Y) = 17/36, var(V) = 2/9, cov = 2/9. Levine external gammas:
    // (39/64 + 19/64)/(15/64 + 19/64) = 29/17 and (17/36 + 8/36)/(8/36 + 8/36)
    // = 25/16. With w1 = 1/2: mu_s(X) = 917/816, var_s(X) = 435191/665856,
    // mu_s(Y) = 721/768, var_s(Y) = 317903/589824.
    const std::vector<double> g1 = {3, 0, 2, 1, 0, 2};
    const std::vector<double> g2 = {1, 0, 1, 2, 0, 2};
    NeatResults r;
    ASSERT_EQ(NeatEquate({{2, 1, g1}, {2, 1, g2}, false, 0.5}, &r), NeatStatus::kOk);
    EXPECT_NEAR(r.x_group.covariance, 19.0 / 64.0, 1e-15);
    EXPECT_NEAR(r.y_group.covariance, 2.0 / 9.0, 1e-15);
    EXPECT_NEAR(r.x_group.correlation, 19.0 / std::sqrt(39.0 * 15.0), 1e-15);
    EXPECT_NEAR(r.anchor_effect_size, (3.0 / 8.0 - 2.0 / 3.0) / std::sqrt((15.0 / 64.0 + 2.0 / 9.0) / 2.0),
                1e-15);
    EXPECT_EQ(r.x_group.n, 8.0);
    EXPECT_NEAR(r.y_group.form_moments.mean, 7.0 / 6.0, 1e-15);
    const NeatMethodResult& lo = r.Of(NeatMethod::kLevineObserved);
    EXPECT_NEAR(lo.gamma1, 29.0 / 17.0, 1e-14);
    EXPECT_NEAR(lo.gamma2, 25.0 / 16.0, 1e-14);
    EXPECT_NEAR(lo.mean_x_s, 917.0 / 816.0, 1e-14);
    EXPECT_NEAR(lo.var_x_s, 435191.0 / 665856.0, 1e-14);
    EXPECT_NEAR(lo.mean_y_s, 721.0 / 768.0, 1e-14);
    EXPECT_NEAR(lo.var_y_s, 317903.0 / 589824.0, 1e-14);
    ExpectSame(lo.equivalents, {-0.0817037137881439, 0.8264017719818948, 1.7345072577519334}, 1e-13,
               "Levine observed");
    // Levine true score: (25/16)/(29/17) (x - 7/8) + 7/6 + 25/16 (3/8 - 2/3).
    ExpectSame(r.Of(NeatMethod::kLevineTrue).equivalents,
               {-0.09051724137931035, 0.8254310344827587, 1.7413793103448276}, 1e-13, "Levine true");
    // Tucker: gamma = cov / var(V): 19/15 and 1.
    EXPECT_NEAR(r.Of(NeatMethod::kTucker).gamma1, 19.0 / 15.0, 1e-14);
    EXPECT_NEAR(r.Of(NeatMethod::kTucker).gamma2, 1.0, 1e-14);
    // The internal gammas are var(S) / cov: 39/19 and 17/8.
    ASSERT_EQ(NeatEquate({{2, 1, g1}, {2, 1, g2}, true, 0.5}, &r), NeatStatus::kOk);
    EXPECT_NEAR(r.Of(NeatMethod::kLevineObserved).gamma1, 39.0 / 19.0, 1e-14);
    EXPECT_NEAR(r.Of(NeatMethod::kLevineTrue).gamma2, 17.0 / 8.0, 1e-14);
}

TEST(NeatMethods, ChainingThroughAnAnchorThatIsTheOldFormIsTheFirstLinkAlone) {
    // In group 2 every examinee's Form Y score is the anchor score, so the V
    // to Y link is the identity on the continuous scale and the chain is the
    // equipercentile equating of X onto V in group 1.
    const BivariateTable x = NeatExample("new_group.dat");
    const BivariateTable y = NeatExample("old_group.dat");
    std::vector<double> diagonal(11 * 11, 0.0);
    for (int v = 0; v <= 10; ++v) {
        double h = 0.0;
        for (int s = 0; s <= 30; ++s) h += y.At(s, v);
        diagonal[static_cast<std::size_t>(v * 11 + v)] = h;
    }
    NeatResults r;
    ASSERT_EQ(NeatEquate({View(x), {10, 10, diagonal}, true, 1.0}, &r), NeatStatus::kOk);
    std::vector<double> f(31, 0.0), h1(11, 0.0), want(31, 0.0);
    for (int s = 0; s <= 30; ++s) {
        for (int v = 0; v <= 10; ++v) {
            f[static_cast<std::size_t>(s)] += x.At(s, v);
            h1[static_cast<std::size_t>(v)] += x.At(s, v);
        }
    }
    ASSERT_EQ(RawEquate(31, 11, f, h1, want), EquateStatus::kOk);
    ExpectSame(r.Of(NeatMethod::kChainedEquipercentile).equivalents, want, 1e-12, "chained");
}

TEST(NeatMethods, AnUndefinedConditionalDistributionIsNamedAndItsMethodsNotGiven) {
    // External anchor 0..3. Group 1 has nobody at anchor score 2, group 2
    // nobody at anchor score 0.
    const std::vector<double> g1 = {4, 1, 0, 0, /**/ 2, 3, 0, 1, /**/ 0, 2, 0, 5};
    const std::vector<double> g2 = {0, 2, 1, 1, /**/ 0, 1, 4, 2, /**/ 0, 0, 2, 3};
    struct Case {
        double w1;
        std::vector<int> undefined_x, undefined_y;
    };
    const std::vector<Case> cases = {
        {0.5, {2}, {0}},
        {1.0, {}, {0}},  // f_s is f1 itself
        {0.0, {2}, {}},  // g_s is g2 itself
    };
    for (const Case& c : cases) {
        NeatResults r;
        ASSERT_EQ(NeatEquate({{2, 3, g1}, {2, 3, g2}, false, c.w1}, &r), NeatStatus::kOk);
        EXPECT_EQ(r.synthetic.undefined_x, c.undefined_x) << c.w1;
        EXPECT_EQ(r.synthetic.undefined_y, c.undefined_y) << c.w1;
        for (NeatMethod m : kAllNeatMethods) {
            const bool needs_synthetic =
                m == NeatMethod::kBraunHolland || m == NeatMethod::kFrequencyEstimation;
            const NeatMethodResult& got = r.Of(m);
            EXPECT_EQ(got.status, needs_synthetic ? NeatMethodStatus::kConditionalUndefined
                                                  : NeatMethodStatus::kOk)
                << Name(m) << " w1=" << c.w1;
            ASSERT_EQ(got.equivalents.size(), 3u);
            for (double e : got.equivalents) EXPECT_EQ(std::isnan(e), needs_synthetic) << Name(m);
        }
    }
    // Every anchor score of group 2 present in group 1: defined with w1 = 1.
    NeatSynthetic s;
    ASSERT_EQ(ComputeSyntheticPopulation({{2, 3, g2}, {2, 3, g2}, false, 0.5}, &s), NeatStatus::kOk);
    EXPECT_TRUE(s.defined());
}

TEST(NeatMethods, TheSyntheticPopulationIsWeightedByProportions) {
    // External anchor 0..1, form scores 0..1. Group 1: f1(x|v=0) = (3/4, 1/4),
    // f1(x|v=1) = (1/4, 3/4), h1 = (1/2, 1/2), so f1 = (1/2, 1/2). Group 2
    // (three times as many): h2 = (1/4, 3/4), g2(y|v=0) = (1, 0),
    // g2(y|v=1) = (1/3, 2/3). With w1 = 0.2:
    // f_s(0) = 0.2 * 1/2 + 0.8 * (3/4 * 1/4 + 1/4 * 3/4) = 0.4,
    // g_s(0) = 0.2 * (1 * 1/2 + 1/3 * 1/2) + 0.8 * (1/4 + 1/4) = 8/15.
    const std::vector<double> g1 = {3, 1, 1, 3};
    const std::vector<double> g2 = {6, 6, 0, 12};
    NeatSynthetic s;
    ASSERT_EQ(ComputeSyntheticPopulation({{1, 1, g1}, {1, 1, g2}, false, 0.2}, &s), NeatStatus::kOk);
    EXPECT_NEAR(s.f_s[0], 0.4, 1e-15);
    EXPECT_NEAR(s.f_s[1], 0.6, 1e-15);
    EXPECT_NEAR(s.g_s[0], 8.0 / 15.0, 1e-15);
    EXPECT_NEAR(s.g_s[1], 7.0 / 15.0, 1e-15);
    EXPECT_DOUBLE_EQ(NeatDefaultWeight(8.0, 24.0), 0.25);
}

TEST(NeatMethods, AMethodThatDividesByAZeroVarianceIsDegenerate) {
    // Everyone in group 1 has anchor score 0: var1(V) = 0 and cov1 = 0. The
    // anchor then tells nothing about the groups: Levine true score and
    // chained linear would give a flat line, not an equating.
    const std::vector<double> g1 = {3, 0, 4, 0, 2, 0};
    const std::vector<double> g2 = {1, 1, 2, 3, 1, 4};
    NeatResults r;
    ASSERT_EQ(NeatEquate({{2, 1, g1}, {2, 1, g2}, false, 0.5}, &r), NeatStatus::kOk);
    for (NeatMethod m : {NeatMethod::kTucker, NeatMethod::kLevineObserved, NeatMethod::kLevineTrue,
                         NeatMethod::kChainedLinear}) {
        EXPECT_EQ(r.Of(m).status, NeatMethodStatus::kDegenerate) << Name(m);
        for (double e : r.Of(m).equivalents) EXPECT_TRUE(std::isnan(e)) << Name(m);
    }
    // The equipercentile chain still has its anchor distributions.
    EXPECT_EQ(r.Of(NeatMethod::kChainedEquipercentile).status, NeatMethodStatus::kOk);
}

TEST(NeatMethods, AFormWhoseScoresDoNotVaryGivesNoMethodAndNoInfinities) {
    // Tables of k_form 2 by k_anchor 1, cells (s, v) at s * 2 + v.
    const std::vector<double> varied = {1, 1, 2, 3, 1, 4};
    const std::vector<double> x_at_one = {0, 0, 3, 5, 0, 0};      // every X is 1; V varies
    const std::vector<double> v_at_one = {2, 0, 3, 0, 1, 0};      // every V is 0; X varies
    const std::vector<double> v_uncorrelated = {1, 1, 2, 2, 1, 1};  // cov(X, V) = 0
    struct Case {
        const char* name;
        std::vector<double> g1, g2;
        bool internal;
        bool every_method;  // no method at all can be given
    };
    const std::vector<Case> cases = {
        {"Form X at one score", x_at_one, varied, false, true},
        {"Form Y at one score", varied, x_at_one, false, true},
        {"both forms at one score", x_at_one, x_at_one, true, true},
        {"anchor at one score, internal (a Levine gamma divides by cov = 0)", v_at_one, varied, true, false},
        {"X and V uncorrelated, internal", v_uncorrelated, varied, true, false},
    };
    for (const Case& c : cases) {
        NeatResults r;
        ASSERT_EQ(NeatEquate({{2, 1, c.g1}, {2, 1, c.g2}, c.internal, 0.5}, &r), NeatStatus::kOk) << c.name;
        for (const NeatMethodResult& m : r.methods) {
            if (!c.every_method && m.status == NeatMethodStatus::kOk) continue;
            if (c.every_method) {
                EXPECT_EQ(m.status, NeatMethodStatus::kDegenerate) << c.name << ": " << Name(m.method);
            }
            for (double e : m.equivalents) EXPECT_TRUE(std::isnan(e)) << c.name << ": " << Name(m.method);
            // No line is given, and nothing that divided by 0 is infinite.
            EXPECT_TRUE(std::isnan(m.slope) && std::isnan(m.intercept)) << c.name << ": " << Name(m.method);
            for (double q : {m.gamma1, m.gamma2, m.mean_x_s, m.var_x_s, m.mean_y_s, m.var_y_s}) {
                EXPECT_FALSE(std::isinf(q)) << c.name << ": " << Name(m.method);
            }
        }
        if (!c.every_method) {
            EXPECT_EQ(r.Of(NeatMethod::kLevineObserved).status, NeatMethodStatus::kDegenerate) << c.name;
        }
    }
}

TEST(NeatMethods, RefusesUnusableInput) {
    const std::vector<double> good = {1, 2, 3, 4};
    const std::vector<double> short_table = {1, 2, 3};
    const std::vector<double> negative = {1, -2, 3, 4};
    const std::vector<double> not_finite = {1, NAN, 3, 4};
    const std::vector<double> empty = {0, 0, 0, 0};
    const std::vector<double> wide = {1, 2, 3, 4, 5, 6};
    const double nan = std::nan("");
    struct Case {
        const char* name;
        NeatInput in;
    };
    const std::vector<Case> cases = {
        {"weight above 1", {{1, 1, good}, {1, 1, good}, true, 1.5}},
        {"weight below 0", {{1, 1, good}, {1, 1, good}, true, -0.1}},
        {"weight not a number", {{1, 1, good}, {1, 1, good}, true, nan}},
        {"a table too short", {{1, 1, short_table}, {1, 1, good}, true, 1.0}},
        {"a negative count", {{1, 1, good}, {1, 1, negative}, true, 1.0}},
        {"a count not a number", {{1, 1, not_finite}, {1, 1, good}, true, 1.0}},
        {"no examinees", {{1, 1, good}, {1, 1, empty}, true, 1.0}},
        {"anchors of different lengths", {{1, 1, good}, {1, 2, wide}, true, 1.0}},
        {"a form without items", {{0, 3, good}, {1, 1, good}, true, 1.0}},
    };
    for (const Case& c : cases) {
        NeatResults r;
        r.anchor_effect_size = 42.0;
        EXPECT_EQ(NeatEquate(c.in, &r), NeatStatus::kInvalidArguments) << c.name;
        EXPECT_EQ(r.anchor_effect_size, 42.0) << c.name;
    }
}

TEST(PercentileRank, ContinuousRankAndItsInverse) {
    // Proportions 0.1, 0.2, 0.3, 0.4 at the scores 0..3.
    const std::vector<double> cum = {0.1, 0.3, 0.6, 1.0};
    struct Case {
        double u, p;
    };
    const std::vector<Case> cases = {
        {-1.0, 0.0},  {-0.5, 0.0},  {0.0, 0.05},  {0.25, 0.075}, {1.0, 0.2},
        {1.5, 0.3},   {1.75, 0.375}, {2.0, 0.45}, {3.0, 0.8},   {3.5, 1.0}, {4.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(PercentileRankAt(cum, c.u), c.p, 1e-15) << c.u;
        if (c.u >= -0.5 && c.u <= 3.5) {
            EXPECT_NEAR(PercentileRankInverse(cum, c.p), c.u, 1e-14) << c.u;
        }
    }
    // Where the rank is flat (a score nobody had) the inverse takes the
    // upper real limit rule: the smallest score whose cumulative exceeds p.
    const std::vector<double> gap = {0.5, 0.5, 1.0};
    EXPECT_DOUBLE_EQ(PercentileRankInverse(gap, 0.5), 1.5);
    EXPECT_TRUE(std::isnan(PercentileRankAt(cum, NAN)));
}

TEST(NeatStatus, EachIsDescribed) {
    testing::ExpectEachStatusDescribed({NeatStatus::kOk, NeatStatus::kInvalidArguments, NeatStatus::kNoMemory});
    testing::ExpectEachStatusDescribed(
        {NeatMethodStatus::kOk, NeatMethodStatus::kConditionalUndefined, NeatMethodStatus::kDegenerate});
}

}  // namespace
}  // namespace moldanix
