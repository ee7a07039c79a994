/*
 * Rebuilds, from the score table and the run options, what a report and its graph programs should
 * contain, and collects every difference it records as a line of text, so an empty list means
 * agreement. The report is first cut at its section titles; each section is then parsed into cells
 * and compared with reference values that carry their own error bounds, added to the rounding of
 * the printed format. Order matters: values printed in one section, such as the smoothed
 * distributions, become the reference for later ones, so a section that cannot be read and that
 * others depend on ends the check early. The graph programs are compared as whole strings, built
 * from template pieces and the report's own rows.
 */
#include "ReportCheck.h"

#include "support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace moldanix::e2e {

namespace {

using Vec = std::vector<double>;

// Half a unit in the last printed place of each number format.
constexpr double kHalf2 = 0.005;      // %.2f
constexpr double kHalf3 = 0.0005;     // %.3f
constexpr double kHalf4 = 0.00005;    // %.4f
constexpr double kHalf5 = 0.000005;   // %.5f
constexpr double kHalf6 = 0.0000005;  // %.6f
constexpr double kHalf7 = 0.00000005; // %.7f
// Slack for the last bits of double arithmetic done in a different order.
constexpr double kFp = 1e-9;
// The log-linear fits stop iterating when the deviance changes by less than
// 0.001, so their moments match the data only to about 2e-5 (in standard
// units) in the cases here; this allows five times that.
constexpr double kFitConvergence = 1e-4;
// The Beta4 likelihood-ratio statistic is taken on expected frequencies
// before the density is normalised; recomputed from the printed, normalised
// density it moves by 2 N |ln c| for a normalisation factor c. This allows
// |c - 1| up to 5e-7 (the bundled example needs 3e-7).
constexpr double kBetaChiPerPerson = 1e-6;
// Uncertainty of the postsmoothed equivalents of identical forms: the spline
// fit and the Newton inverse leave rounding-level noise only.
constexpr double kSplineIdentity = 2e-6;

// The attribute needs a declaration of its own, because it may not follow the parameter list of a
// definition. It makes the compiler check the arguments from the second on against the format
// string, as it does for printf.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    // Longer results are cut at 511 characters instead of overrunning the buffer. Texts that grow
    // with the number of columns, such as table headings, are therefore put together from several
    // short calls.
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

// Collects the problems of one check, with the place they were found.
class Problems {
public:
    // The list is borrowed, not owned: it must outlive this object. Several checks share one list,
    // so messages appear in the order the checks run.
    explicit Problems(std::vector<std::string>* sink) : sink_(sink) {}
    void Add(const std::string& what) {
        // Messages past the eightieth are dropped, so one shifted table cannot flood the output.
        // The size of the list is therefore a count only up to 80, while an empty list still means
        // that nothing was reported.
        if (sink_->size() < 80) sink_->push_back(what);
    }
    // Compares a printed number with a reference value. With got 1.235, want 1.2346 and tol 0.0005
    // the distance is 0.0004 and passes. A tolerance of 0 asks for exact equality, which suits
    // numbers that are read back from the same decimal text.
    void Near(const std::string& what, double got, double want, double tol) {
        if (std::isnan(want) && std::isnan(got)) return;
        // The difference of two equal infinities is NaN, so they have to be accepted before the
        // subtraction below.
        if (std::isinf(want) && got == want) return;
        // Written as a negated "within tolerance" so that a NaN on one side only, for which every
        // comparison is false, is reported instead of slipping through.
        if (!(std::fabs(got - want) <= tol)) {
            Add(Format("%s: printed %.9g, expected %.9g (tolerance %.3g)", what.c_str(), got, want,
                       tol));
        }
    }
    // The brackets make leading and trailing blanks visible in the message, which matters because
    // headings and labels are compared character by character.
    void Equal(const std::string& what, const std::string& got, const std::string& want) {
        if (got != want) Add(what + ": printed [" + got + "], expected [" + want + "]");
    }

private:
    std::vector<std::string>* sink_;
};

// One printed number with the marker that follows it.
struct Cell {
    // When ok is false, v may hold the value of a leading part of the token, or 0, and must not be
    // used. At most one of the two markers is set.
    double v = 0.0;
    bool star = false;    // "*"
    bool change = false;  // "***"
    bool ok = false;      // it was a number
};

// Reads a whole token as a number and returns false if anything is left over, so "12abc" is
// refused although 12 has already been stored in v.
bool ParseNumber(const std::string& tok, double* v) {
    if (tok == ".") {  // the report's missing value
        *v = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (tok == "nan" || tok == "-nan") {
        *v = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (tok == "inf" || tok == "-inf") {
        *v = tok[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    // An empty token must be refused here: strtod would stop at its start, which is also its end,
    // and the test below would take it for a complete number.
    if (tok.empty()) return false;
    char* end = nullptr;
    *v = std::strtod(tok.c_str(), &end);
    return end == tok.c_str() + tok.size();
}

// Strips the marker and parses the rest, so "12.5***" gives 12.5 with change set and "3.1*" gives
// 3.1 with star set. A bare "***" is too short for the first branch, loses one character in the
// second and then fails as a number.
Cell ParseCell(std::string tok) {
    Cell c;
    // The long marker has to be tested first, because it also ends in a single "*" and the other
    // branch would remove only one character of it.
    if (tok.size() > 3 && tok.compare(tok.size() - 3, 3, "***") == 0) {
        c.change = true;
        tok.resize(tok.size() - 3);
    } else if (!tok.empty() && tok.back() == '*') {
        c.star = true;
        tok.pop_back();
    }
    c.ok = ParseNumber(tok, &c.v);
    return c;
}

// Empty lines are left out, so every line count and line index in the checks below refers to
// non-empty lines. A line of blanks is kept, and so is a last line without a line feed.
std::vector<std::string> Lines(const std::string& body) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : body) {
        if (ch == '\n') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(ch);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Splits at any white space. Two printed values that run together without a blank become one
// token, which then shows up as a wrong number of cells or an unreadable number.
std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream s(line);
    std::string t;
    while (s >> t) out.push_back(t);
    return out;
}

// Removes blanks only, not tabs, and gives an empty string for a line of blanks.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    const auto e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// A table row: every token a number (markers allowed).
std::vector<Cell> RowCells(const std::string& line) {
    // Does no checking itself: ParseTable compares the number of cells with the expected width and
    // looks at the ok flag of each.
    std::vector<Cell> out;
    for (const std::string& t : Tokens(line)) out.push_back(ParseCell(t));
    return out;
}

// A moments row: a label, then four numbers with their markers.
struct MomentRow {
    std::string label;
    std::array<Cell, 4> m;
    bool ok = false;
};

// Works from the right end of the line, because a label may contain blanks. In "C=( 3, 2)"
// followed by four numbers, the label alone is three tokens; cutting at the fourth token from the
// end keeps it whole. The label comes back without its outer blanks, so callers compare it with a
// trimmed text.
MomentRow ParseMomentRow(const std::string& line) {
    MomentRow r;
    // Find the starts of the last four blank-separated tokens.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != ' ' && (i == 0 || line[i - 1] == ' ')) starts.push_back(i);
    }
    if (starts.size() < 4) return r;
    const std::size_t first = starts[starts.size() - 4];
    r.label = Trim(line.substr(0, first));
    const std::vector<std::string> toks = Tokens(line.substr(first));
    // The starts above are found by blanks alone while Tokens also splits at tabs, so the count is
    // checked again before the four cells are filled.
    if (toks.size() != 4) return r;
    r.ok = true;
    for (int j = 0; j < 4; ++j) {
        r.m[static_cast<std::size_t>(j)] = ParseCell(toks[static_cast<std::size_t>(j)]);
        r.ok = r.ok && r.m[static_cast<std::size_t>(j)].ok;
    }
    return r;
}

// Values known for one column, with a bound on how far the program's own
// values may lie from them.
struct Known {
    // v holds the values by score and e, at the same index, the largest error expected in each.
    // Both cover at least the Form X scores, which is as far as the checks read them.
    Vec v, e;
};

// For columns computed here from the input data, where only the order of the arithmetic can
// differ. The values may be shorter than mtot, since the reference equatings stop at the last Form
// X score; the rest is filled with zeros.
Known Exact(const Vec& v, int mtot) {
    Known k{v, Vec(static_cast<std::size_t>(mtot), kFp)};
    k.v.resize(static_cast<std::size_t>(mtot), 0.0);
    return k;
}

// Bound on the change of each moment when each value moves by up to ev[i]
// and each weight by up to ew, to first order (the sum of the absolute
// partial effects), with a safety factor.
std::array<double, 4> MomentSlack(const Vec& values, const Vec& w, int n, const Vec& ev, double ew) {
    // Moves one value or one weight at a time, recomputes the moments and adds up the absolute
    // changes, as if all errors pushed the same way. For values 1 and 2 with weights 0.5 and
    // errors of 0.01, the mean moves by 0.005 twice, giving 0.01 and, after the factor 1.5, a
    // slack of about 0.015.
    const std::array<double, 4> base = RefMoments(values, w, n);
    std::array<double, 4> slack{};
    Vec v = values, ww = w;
    for (int i = 0; i < n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        if (ev[u] > 0) {
            v[u] = values[u] + ev[u];
            const auto m = RefMoments(v, ww, n);
            for (std::size_t j = 0; j < 4; ++j) slack[j] += std::fabs(m[j] - base[j]);
            // Each value is put back before the next is moved; otherwise the changes would pile up
            // and every later step would measure the sum of them.
            v[u] = values[u];
        }
        if (ew > 0) {
            ww[u] = w[u] + ew;
            const auto m = RefMoments(v, ww, n);
            for (std::size_t j = 0; j < 4; ++j) slack[j] += std::fabs(m[j] - base[j]);
            ww[u] = w[u];
        }
    }
    for (double& s : slack) s = 1.5 * s + kFp;
    return slack;
}

// One group of equated columns; all the lists run parallel, one entry per column. The caller fills
// names and raw, and ConvertPhase derives the other three. Column 0 is the unsmoothed equating in
// each group built here, even where a printed table leaves it out.
struct Phase {
    std::vector<std::string> names;  // column labels for messages
    std::vector<Known> raw;          // equated raw scores
    std::vector<Known> scale;        // unrounded scale scores
    std::vector<Vec> rounded;        // rounded scale scores
    std::vector<std::vector<bool>> ambiguous;  // rounding not decidable
};

// The raw-to-scale conversion of every column, with its uncertainty.
void ConvertPhase(Phase* ph, const ScoreTable& d, const RunOptions& opts) {
    // Only the first ncat2 entries belong to Form Y. The score table is padded with zeros past
    // them, and taking those in would create a false steep step at the end and with it far too
    // wide error bounds.
    const Vec table(d.scale.begin(), d.scale.begin() + d.ncat2);
    double slope = 0.0;
    // The conversion is a chain of straight pieces, extended past both ends with the end pieces,
    // so an error in the raw score grows at most by the steepest piece. With a table of 100, 102,
    // 107 the slope is 5, and a raw error of 0.0005 becomes 0.0025.
    for (std::size_t k = 1; k < table.size(); ++k) slope = std::max(slope, std::fabs(table[k] - table[k - 1]));
    const auto m = static_cast<std::size_t>(d.mtot);
    ph->scale.clear();
    ph->rounded.clear();
    ph->ambiguous.clear();
    for (const Known& raw : ph->raw) {
        Known s{Vec(m, 0.0), Vec(m, 0.0)};
        Vec r(m, 0.0);
        std::vector<bool> amb(m, false);
        for (std::size_t i = 0; i < static_cast<std::size_t>(d.ncat1); ++i) {
            s.v[i] = RefScale(raw.v[i], table);
            s.e[i] = slope * raw.e[i] + kFp * (1.0 + std::fabs(s.v[i]));
            r[i] = RefRound(s.v[i], opts.scale[0], opts.scale[1], opts.scale[2]);
            // Rounding never decreases as its input grows, so if both ends of the error interval
            // round alike, every value between them does too. With increment 1, a scale score of
            // 104.499 and an error of 0.0025, the ends 104.4965 and 104.5015 give 104 and 105: the
            // score is marked ambiguous and its rounded value is not checked.
            amb[i] = RefRound(s.v[i] - s.e[i], opts.scale[0], opts.scale[1], opts.scale[2]) !=
                     RefRound(s.v[i] + s.e[i], opts.scale[0], opts.scale[1], opts.scale[2]);
        }
        ph->scale.push_back(s);
        ph->rounded.push_back(r);
        ph->ambiguous.push_back(amb);
    }
}

// The decimals a rounded scale score is expected with: none for a
// whole-number increment, else the fewest (at most 6) that write the
// increment, the minimum and the maximum (as decimal literals, checked on
// their own printed digits).
int ExpectedDecimals(const std::array<double, 3>& scale) {
    // A whole-number increment decides alone: the minimum and maximum are not looked at, even if
    // they have decimals.
    if (scale[2] == std::trunc(scale[2])) return 0;
    // For a scale of 100, 200 and 0.25, one decimal fails because 0.25 does not survive being
    // printed and read back, while two decimals reproduce all three numbers, so the answer is 2.
    // Six is returned without a test when one to five are not enough.
    for (int d = 1; d < 6; ++d) {
        bool exact = true;
        for (double v : scale) exact = exact && std::strtod(Format("%.*f", d, v).c_str(), nullptr) == v;
        if (exact) return d;
    }
    return 6;
}

// The value a rounded scale score reads back as from its printed text: the
// whole number toward zero, or the value at the scale's decimals.
double AsPrinted(double v, int decimals) {
    if (decimals == 0) {
        const double t = std::trunc(v);
        // Truncating -0.4 gives a negative zero, which is turned into a plain one here.
        return t == 0.0 ? 0.0 : t;
    }
    // Printing and reading back gives the very double that the report's token is parsed to, which
    // is what allows comparison with tolerance 0. Three steps of 0.1 give 0.30000000000000004 in
    // binary, but at one decimal both sides become 0.3.
    return std::strtod(Format("%.*f", decimals, v).c_str(), nullptr);
}

// A standard deviation this small against the mean leaves skewness and
// kurtosis without meaning (rounding noise over rounding noise).
bool Degenerate(const std::array<double, 4>& m) { return !(m[1] > 1e-6 * (1.0 + std::fabs(m[0]))); }

// Checks the moment markers of `rows` (printed) against moments computed
// here: exactly one "*" per moment among the candidate rows, none on the
// others, and on the closest candidate whenever it is clearly closest.
void CheckMarkers(Problems& P, const std::string& where, const std::vector<std::array<Cell, 4>>& rows,
                  const std::vector<std::array<double, 4>>& mine,
                  const std::vector<std::array<double, 4>>& slack, const std::vector<bool>& candidate,
                  const std::array<double, 4>& target, double target_slack) {
    // rows, mine, slack and candidate share one row index, and each of the four moments is judged
    // alone. The count of markers is checked first, since it needs no reference values; which row
    // should carry the marker is checked only where the error bounds allow a verdict.
    for (int j = 0; j < 4; ++j) {
        const auto uj = static_cast<std::size_t>(j);
        int stars = 0;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (!rows[r][uj].star) continue;
            ++stars;
            if (!candidate[r]) P.Add(Format("%s: moment %d marked on a row that is no candidate", where.c_str(), j + 1));
        }
        bool any = false;
        for (bool c : candidate) any = any || c;
        if (any && stars != 1) P.Add(Format("%s: moment %d has %d markers", where.c_str(), j + 1, stars));
        if (!any && stars != 0) P.Add(Format("%s: moment %d marked without candidates", where.c_str(), j + 1));
        // The clearly closest candidate, if there is one.
        int best = -1;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (!candidate[r] || std::isnan(mine[r][uj])) continue;
            // The strict comparison keeps the earlier row when two are equally close.
            if (best < 0 || std::fabs(mine[r][uj] - target[uj]) <
                                std::fabs(mine[static_cast<std::size_t>(best)][uj] - target[uj])) {
                best = static_cast<int>(r);
            }
        }
        // Nothing to decide when no row is a candidate or no candidate has a defined moment.
        if (best < 0) continue;
        bool degenerate = false;
        for (std::size_t r = 0; r < rows.size(); ++r) degenerate = degenerate || (candidate[r] && Degenerate(mine[r]));
        // Indexes 2 and 3 are skewness and kurtosis. One candidate with almost no spread is enough
        // to skip them for the whole group, as its noise could win or lose the contest by chance.
        if (j >= 2 && (degenerate || Degenerate(target))) continue;
        const auto ub = static_cast<std::size_t>(best);
        bool clear = true;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (!candidate[r] || r == ub) continue;
            // The lead of the best row must exceed what the errors of both rows and of the target
            // could undo. With distances 0.013 and 0.010 and slacks of 0.001 each, the gap of
            // 0.003 beats 0.002 and the marker is demanded; with slacks of 0.002 it does not, and
            // no verdict is given. An infinite slack or a NaN also ends up on the undecided side.
            const double gap = std::fabs(mine[r][uj] - target[uj]) - std::fabs(mine[ub][uj] - target[uj]);
            // Ties keep the earlier column: a row before the best must be clearly farther.
            if (!(gap > slack[r][uj] + slack[ub][uj] + 2 * target_slack)) clear = false;
        }
        if (clear && !rows[ub][uj].star) {
            P.Add(Format("%s: moment %d should be marked on candidate row %d", where.c_str(), j + 1, best));
        }
    }
}

// The unrounded and rounded scale columns of one phase against the known
// conversions; `group_end` is one past the last column that carries the
// change marker, columns from `first`.
void CheckScaleTables(Problems& P, const std::string& where, const Phase& ph, const ScoreTable& d,
                      const std::vector<std::vector<Cell>>& unr, const std::vector<std::vector<Cell>>& rnd,
                      std::size_t first, std::size_t group_end, const std::array<double, 3>& scale) {
    // Cells and columns are numbered differently: cell 0 of a row is the score, and the table
    // starts with phase column `first`. That is 0 where the unsmoothed column is printed and 1
    // where it is not, so in both cases the first printed column is cell 1.
    const std::size_t ncols = ph.raw.size();
    const int decimals = ExpectedDecimals(scale);
    for (std::size_t i = 0; i < static_cast<std::size_t>(d.ncat1); ++i) {
        for (std::size_t k = first; k < ncols; ++k) {
            const std::size_t c = k - first + 1;
            const std::string at = Format("%s score %zu column %s", where.c_str(), i, ph.names[k].c_str());
            P.Near("unrounded " + at, unr[i][c].v, ph.scale[k].v[i], kHalf2 + ph.scale[k].e[i]);
            // Where the error interval crosses a rounding boundary either neighbour would be
            // right, so neither is demanded. Elsewhere the value must match exactly.
            if (!ph.ambiguous[k][i]) {
                P.Near("rounded " + at, rnd[i][c].v, AsPrinted(ph.rounded[k][i], decimals), 0.0);
            }
            // A marker says that a column differs from the next one, so the last column of a group
            // can have none. With three S values group_end is 4: columns 0 to 2 are compared with
            // their right neighbour, while column 3, the last S, and column 4, the linear one,
            // must be unmarked.
            const bool in_group = k + 1 < group_end;
            if (!in_group) {
                if (rnd[i][c].change) P.Add("change marker after the last column of its group: " + at);
            } else if (!ph.ambiguous[k][i] && !ph.ambiguous[k + 1][i]) {
                // The comparison is on the printed values, so two scores that differ only below
                // the printed decimals do not count as a change. Both neighbours must be free of
                // rounding doubt.
                const bool differs = AsPrinted(ph.rounded[k][i], decimals) != AsPrinted(ph.rounded[k + 1][i], decimals);
                if (differs != rnd[i][c].change) P.Add("change marker wrong: " + at);
            }
        }
    }
}

// Parses a table section of `rows` rows, each of `width` numbers, after
// `head_lines` heading lines that must read `heads`.
bool ParseTable(Problems& P, const std::string& where, const std::string& body,
                const std::vector<std::string>& heads, int rows, std::size_t width,
                std::vector<std::vector<Cell>>* out) {
    // width counts the score column too. A wrong heading is reported but does not stop the
    // parsing; a wrong number of lines or an unreadable row does. Only when true is returned may a
    // caller index every row and cell, as out is empty or partly filled otherwise.
    const std::vector<std::string> lines = Lines(body);
    if (lines.size() != heads.size() + static_cast<std::size_t>(rows)) {
        P.Add(Format("%s: %zu lines, expected %zu", where.c_str(), lines.size(),
                     heads.size() + static_cast<std::size_t>(rows)));
        return false;
    }
    for (std::size_t h = 0; h < heads.size(); ++h) P.Equal(where + " head", lines[h], heads[h]);
    out->clear();
    for (int i = 0; i < rows; ++i) {
        const std::string& line = lines[heads.size() + static_cast<std::size_t>(i)];
        std::vector<Cell> cells = RowCells(line);
        bool ok = cells.size() == width;
        for (const Cell& c : cells) ok = ok && c.ok;
        if (!ok) {
            P.Add(Format("%s: row %d unreadable: [%s]", where.c_str(), i, line.c_str()));
            return false;
        }
        // Row i has to start with score i, counted from 0, which catches rows that are missing,
        // doubled or out of order while the total number is right.
        if (cells[0].v != i) P.Add(Format("%s: row %d has score %g", where.c_str(), i, cells[0].v));
        out->push_back(std::move(cells));
    }
    return true;
}

// A scale score moments section: Form Y rows, then for each column a label
// and its unrounded and rounded rows.
struct ScaleMoments {
    // yu and yr are the unrounded and rounded Form Y rows. The three lists hold one entry per
    // equated column, in printed order.
    std::array<Cell, 4> yu, yr;
    std::vector<std::string> labels;
    std::vector<std::array<Cell, 4>> un, ro;
};

bool ParseScaleMoments(Problems& P, const std::string& where, const std::string& body,
                       std::size_t ncols, ScaleMoments* out) {
    const std::vector<std::string> lines = Lines(body);
    const std::string head = Format("%-12s%10s%10s%10s%10s", "Test Form", "Mean", "SE", "sk", "ku");
    if (lines.size() != 5 + 3 * ncols) {
        P.Add(Format("%s: %zu lines, expected %zu", where.c_str(), lines.size(), 5 + 3 * ncols));
        return false;
    }
    P.Equal(where + " head", lines[0], head);
    P.Equal(where, lines[1], "Form Y:");
    P.Equal(where, lines[4], "Form x Equated to Form Y Scale for");
    const MomentRow yu = ParseMomentRow(lines[2]);
    const MomentRow yr = ParseMomentRow(lines[3]);
    if (!yu.ok || !yr.ok || yu.label != "unrounded" || yr.label != "rounded") {
        P.Add(where + ": Form Y rows unreadable");
        return false;
    }
    out->yu = yu.m;
    out->yr = yr.m;
    for (std::size_t k = 0; k < ncols; ++k) {
        // The label is stored as printed, with its trailing blanks, and compared later by the
        // caller, who knows which columns to expect.
        out->labels.push_back(lines[5 + 3 * k]);
        const MomentRow u = ParseMomentRow(lines[6 + 3 * k]);
        const MomentRow r = ParseMomentRow(lines[7 + 3 * k]);
        if (!u.ok || !r.ok || u.label != "unrounded" || r.label != "rounded") {
            P.Add(Format("%s: rows of column %zu unreadable", where.c_str(), k));
            return false;
        }
        out->un.push_back(u.m);
        out->ro.push_back(r.m);
    }
    return true;
}

void NearMoments(Problems& P, const std::string& where, const std::array<Cell, 4>& got,
                 const std::array<double, 4>& want, const std::array<double, 4>& slack, double half) {
    static const char* names[4] = {"mean", "sd", "skewness", "kurtosis"};
    // When the expected standard deviation is next to nothing, only mean and deviation are
    // compared, since the other two would compare noise with noise.
    for (std::size_t j = 0; j < (Degenerate(want) ? 2u : 4u); ++j) {
        P.Near(where + " " + names[j], got[j].v, want[j], half + slack[j]);
    }
}

bool AnyTrue(const std::vector<bool>& v) {
    for (bool b : v) {
        if (b) return true;
    }
    return false;
}

// The scale score moments of a phase: Form Y rows, then each column's
// unrounded and rounded rows under the observed Form X distribution, and the
// markers over the candidate columns.
void CheckScaleMoments(Problems& P, const std::string& where, const std::string& body, const Phase& ph,
                       const ScoreTable& d, const Vec& sprop1, const Vec& sprop2,
                       const std::vector<std::string>& labels, const std::vector<bool>& candidate,
                       const std::array<double, 3>& scale) {
    ScaleMoments sm;
    if (!ParseScaleMoments(P, where, body, ph.raw.size(), &sm)) return;
    const Vec oldscale(d.scale.begin(), d.scale.end());
    Vec rold(oldscale.size(), 0.0);
    // Form Y's table rounded to the scale like every equated column.
    for (std::size_t i = 0; i < static_cast<std::size_t>(d.ncat2); ++i) {
        // The rounded table is used for the Form Y row only. The markers of both the unrounded and
        // the rounded rows are judged against the moments of the unrounded table.
        rold[i] = RefRound(oldscale[i], scale[0], scale[1], scale[2]);
    }
    const auto ty = RefMoments(oldscale, sprop2, d.ncat2);
    const std::array<double, 4> none{kFp, kFp, kFp, kFp};
    NearMoments(P, where + " Form Y unrounded", sm.yu, ty, none, kHalf4);
    NearMoments(P, where + " Form Y rounded", sm.yr, RefMoments(rold, sprop2, d.ncat2), none, kHalf4);
    std::vector<std::array<double, 4>> mu, su, mr, sr;
    for (std::size_t k = 0; k < ph.raw.size(); ++k) {
        P.Equal(where + " label", sm.labels[k], labels[k]);
        mu.push_back(RefMoments(ph.scale[k].v, sprop1, d.ncat1));
        su.push_back(MomentSlack(ph.scale[k].v, sprop1, d.ncat1, ph.scale[k].e, 0.0));
        NearMoments(P, where + " " + ph.names[k] + " unrounded", sm.un[k], mu.back(), su.back(), kHalf4);
        mr.push_back(RefMoments(ph.rounded[k], sprop1, d.ncat1));
        sr.push_back(none);
        const bool decidable = !AnyTrue(ph.ambiguous[k]);
        // One undecidable score is enough to make the rounded moments of the whole column unknown,
        // as each score enters all of them. The column's rounded moments are then not compared at
        // all.
        if (decidable) {
            NearMoments(P, where + " " + ph.names[k] + " rounded", sm.ro[k], mr.back(), sr.back(), kHalf4);
        } else {
            // An infinite slack keeps CheckMarkers from calling any other row clearly closer or
            // farther than this one, while the number of markers is still checked.
            for (double& s : sr.back()) s = HUGE_VAL;  // no marker conclusion from this row
        }
    }
    CheckMarkers(P, where + " unrounded", sm.un, mu, su, candidate, ty, kFp);
    CheckMarkers(P, where + " rounded", sm.ro, mr, sr, candidate, ty, kFp);
}

// A raw score moments section (Form Y, Form X, the unsmoothed row, then the
// smoothing rows with markers, then optional plain trailing rows).
void CheckRawMoments(Problems& P, const std::string& where, const std::string& body, const ScoreTable& d,
                     const Vec& scores, const Vec& sprop1, const Vec& sprop2, const Known& unsmoothed,
                     const std::vector<std::string>& labels, const std::vector<Known>& cols,
                     const std::vector<Vec>& weights, const std::vector<double>& weight_err,
                     const std::string& trailing_label, const Known* trailing) {
    const std::vector<std::string> lines = Lines(body);
    const std::size_t expected = 5 + cols.size() + (trailing ? 1 : 0);
    if (lines.size() != expected) {
        P.Add(Format("%s: %zu lines, expected %zu", where.c_str(), lines.size(), expected));
        return;
    }
    P.Equal(where + " head", lines[0], Format("%-10s%10s%10s%10s%10s", "Test Form", "Mean", "SE", "sk", "ku"));
    P.Equal(where, lines[3], "Form X Equated to Form Y Scale");
    const std::array<double, 4> none{kFp, kFp, kFp, kFp};
    const auto ty = RefMoments(scores, sprop2, d.ncat2);
    // Checks a row that takes no part in the marker contest: besides its label and its numbers, it
    // must carry no "*".
    auto plain = [&](const std::string& line, const std::string& label, const std::array<double, 4>& want,
                     const std::array<double, 4>& slack) {
        const MomentRow r = ParseMomentRow(line);
        if (!r.ok) {
            P.Add(where + ": unreadable row [" + line + "]");
            return;
        }
        P.Equal(where + " label", r.label, label);
        for (const Cell& c : r.m) {
            if (c.star) P.Add(where + ": marker on the plain row " + label);
        }
        NearMoments(P, where + " " + label, r.m, want, slack, kHalf4);
    };
    plain(lines[1], "Form Y:", ty, none);
    plain(lines[2], "Form X:", RefMoments(scores, sprop1, d.ncat1), none);
    plain(lines[4], "Unsmth:", RefMoments(unsmoothed.v, sprop1, d.ncat1),
          MomentSlack(unsmoothed.v, sprop1, d.ncat1, unsmoothed.e, 0.0));
    std::vector<std::array<Cell, 4>> rows;
    std::vector<std::array<double, 4>> mine, slack;
    for (std::size_t k = 0; k < cols.size(); ++k) {
        const MomentRow r = ParseMomentRow(lines[5 + k]);
        if (!r.ok) {
            P.Add(where + ": unreadable row [" + lines[5 + k] + "]");
            return;
        }
        P.Equal(where + " label", r.label, labels[k]);
        rows.push_back(r.m);
        // Each column brings its own weights: the postsmoothing rows use the observed Form X
        // distribution, while the presmoothing rows use the smoothed one of the same degree. The
        // latter is known only as printed, hence the separate weight error for each column.
        mine.push_back(RefMoments(cols[k].v, weights[k], d.ncat1));
        slack.push_back(MomentSlack(cols[k].v, weights[k], d.ncat1, cols[k].e, weight_err[k]));
        NearMoments(P, where + " " + labels[k], r.m, mine.back(), slack.back(), kHalf4);
    }
    CheckMarkers(P, where, rows, mine, slack, std::vector<bool>(cols.size(), true), ty, kFp);
    if (trailing) {
        plain(lines[5 + cols.size()], trailing_label, RefMoments(trailing->v, sprop1, d.ncat1),
              MomentSlack(trailing->v, sprop1, d.ncat1, trailing->e, 0.0));
    }
}

// Relies on ParseTable having accepted the rows, so that each has a cell c. The result has one
// entry per printed row, which can be fewer than mtot.
Vec Column(const std::vector<std::vector<Cell>>& rows, std::size_t c) {
    Vec v;
    for (const auto& r : rows) v.push_back(r[c].v);
    return v;
}

// A smoothed equating column known through the printed smoothed
// distributions: the equipercentile equating of those, uncertain by the
// printing of the distributions (seven decimals).
Known FromPrintedDistributions(const Vec& px, const Vec& py, const ScoreTable& d) {
    const Vec x(px.begin(), px.begin() + d.ncat1), y(py.begin(), py.begin() + d.ncat2);
    std::vector<int> seg;
    const Vec eq = RefEquipercentile(x, y, &seg);
    Known k{Vec(static_cast<std::size_t>(d.mtot), 0.0), Vec(static_cast<std::size_t>(d.mtot), 0.0)};
    for (std::size_t i = 0; i < eq.size(); ++i) {
        // The equated score is a position inside the interval of Form Y score seg[i], found by
        // dividing by the proportion there. An error in the cumulative proportion is therefore
        // divided by the same number, and thinly populated scores are the uncertain ones.
        const double g = py[static_cast<std::size_t>(seg[i])];
        // Percentile ranks and cumulative proportions are off by at most the
        // printing error summed over the points; a distribution that printed
        // a zero may or may not have been mixed (1e-6).
        const double cum_err = (d.ncat1 + d.ncat2) * kHalf7 + 2e-6;
        k.v[i] = eq[i];
        // With 41 scores on each form the cumulative error is 82 * 5e-8 + 2e-6 = 6.1e-6, so at a
        // proportion of 0.02 the equated score may be off by about 0.0003. The bound is capped at
        // one score point, which is also used where the printed proportion is zero.
        k.e[i] = g > 0 ? std::min(cum_err / g, 1.0) : 1.0;
    }
    return k;
}

// Equating a form to one with the same distribution must return each score unchanged, so the
// expected column is known beforehand, and far more closely than the printed distributions would
// give it.
Known Identity(const ScoreTable& d, double err) {
    Known k{Vec(static_cast<std::size_t>(d.mtot), 0.0), Vec(static_cast<std::size_t>(d.mtot), 0.0)};
    for (std::size_t i = 0; i < static_cast<std::size_t>(d.ncat1); ++i) {
        k.v[i] = static_cast<double>(i);
        k.e[i] = err;
    }
    return k;
}

// Takes the printed column itself as the reference, each value uncertain by half its last place.
// The worth of this lies in the later sections: the scale scores and moments must follow from the
// raw scores that the report shows.
Known FromPrinted(const Vec& printed, double half, const ScoreTable& d) {
    Known k{printed, Vec(printed.size(), 0.0)};
    for (std::size_t i = 0; i < static_cast<std::size_t>(d.ncat1); ++i) k.e[i] = half;
    return k;
}

// Despite its name, mtot is the number of scores to compare. The callers pass ncat1, because the
// raw-to-raw tables end at the last Form X score.
void CheckRawColumn(Problems& P, const std::string& where, const Vec& printed, const Known& known,
                    double half, int mtot) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(mtot); ++i) {
        P.Near(Format("%s score %zu", where.c_str(), i), printed[i], known.v[i], half + known.e[i]);
    }
}

// The fit table of one form (section 7): Beta4 line, then the log-linear
// degrees from the highest down.
void CheckFitTable(Problems& P, const std::string& where, const std::vector<std::string>& lines,
                   int ncat, const Vec& obs, double psamp, long ssamp, const Vec& freq,
                   const std::vector<Vec>& fitted /* by degree-1, then Beta4 */, int degreenum,
                   const Vec& scores) {
    // Expects a heading, the Beta4 line, the "Log-linear" line and then one row per degree. fitted
    // holds the printed smoothed distributions, degree d at index d - 1 and Beta4 last, so this
    // table is checked for agreement with the distribution sections.
    const std::size_t n = static_cast<std::size_t>(ncat);
    if (lines.size() != static_cast<std::size_t>(3 + degreenum)) {
        P.Add(Format("%s: %zu lines, expected %d", where.c_str(), lines.size(), 3 + degreenum));
        return;
    }
    P.Equal(where + " head", lines[0],
            Format("%10s%10s%10s%10s%10s%12s%4s%12s", "Method  ", "Mean  ", "SE  ", "sk  ", "ku  ",
                   "Chi-Squared", "df", "Difference"));
    P.Equal(where, lines[2], "Log-linear");
    const std::array<double, 4> om = RefMoments(scores, obs, ncat);
    const Vec no_err(n, 0.0);

    // Beta4.
    {
        const std::vector<std::string> t = Tokens(lines[1]);
        // Beta4, four moments, chi-square, df, then the parameters.
        std::array<double, 6> v{};
        // Eight tokens are the name, six checked numbers and at least one parameter; the
        // parameters are not compared with anything.
        bool ok = t.size() >= 8 && t[0] == "Beta4";
        for (std::size_t j = 0; ok && j < 6; ++j) ok = ParseNumber(t[j + 1], &v[j]);
        if (!ok) {
            P.Add(where + ": Beta4 line unreadable [" + lines[1] + "]");
        } else {
            const Vec& dens = fitted.back();
            const auto fm = RefMoments(scores, dens, ncat);
            const auto sl = MomentSlack(scores, dens, ncat, no_err, kHalf7);
            for (std::size_t j = 0; j < 4; ++j) {
                P.Near(Format("%s Beta4 moment %zu", where.c_str(), j + 1), v[j], fm[j], kHalf6 + sl[j]);
            }
            double chi = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                // Sums 2 f ln(f / expected). A frequency of 30 where 1000 * 0.025 = 25 are
                // expected adds 60 * ln 1.2, about 10.94. Scores nobody reached add nothing, and a
                // printed proportion of zero is left out because the logarithm would be infinite.
                if (freq[i] > 0 && dens[i] > 0) chi += 2.0 * freq[i] * std::log(freq[i] / (psamp * dens[i]));
            }
            P.Near(where + " Beta4 chi-square", v[4], chi, kHalf3 + kFp + kBetaChiPerPerson * psamp);
            const int df = static_cast<int>(v[5]);
            // Turns the printed degrees of freedom back into the number of moments the fit kept:
            // with 41 scores and df 36 it is 40 - 36 = 4. Only then are the fitted moments held
            // against the data; with fewer, some may rightly differ.
            const int matched = (ncat - 1) - df;
            if (matched < 0 || matched > 4) P.Add(Format("%s: Beta4 df %d out of range", where.c_str(), df));
            if (matched == 4) {
                // All four moments fitted: the fitted moments are the observed ones.
                for (std::size_t j = 0; j < 4; ++j) {
                    P.Near(Format("%s Beta4 moment %zu matches the data", where.c_str(), j + 1), v[j], om[j],
                           kHalf6 + kFitConvergence * (1.0 + std::fabs(om[j])));
                }
            }
        }
    }

    // Log-linear degrees, highest first.
    std::vector<double> dev(static_cast<std::size_t>(degreenum) + 2, 0.0);
    // Goes from the highest degree down, as printed, so that the deviance of degree d + 1 is
    // already in dev when the row of degree d needs it for its difference.
    for (int r = 0; r < degreenum; ++r) {
        const int d = degreenum - r;
        const std::string& line = lines[3 + static_cast<std::size_t>(r)];
        int deg = 0, pos = 0;
        // %n stores how many characters were read and is not counted in the return value, so
        // success is 1. The position then lets the rest of the row be split into numbers without
        // the "C=" label.
        if (std::sscanf(line.c_str(), " C=%d%n", &deg, &pos) != 1 || deg != d) {
            P.Add(where + ": degree row unreadable or out of order [" + line + "]");
            continue;
        }
        const std::vector<std::string> t = Tokens(line.substr(static_cast<std::size_t>(pos)));
        // Four moments, deviance and df, then the difference to the next higher degree, which the
        // highest degree cannot have.
        const std::size_t want = d == degreenum ? 6 : 7;
        std::array<double, 7> v{};
        bool ok = t.size() == want;
        for (std::size_t j = 0; ok && j < want; ++j) ok = ParseNumber(t[j], &v[j]);
        if (!ok) {
            P.Add(where + ": degree row unreadable [" + line + "]");
            continue;
        }
        const std::string at = Format("%s C=%d", where.c_str(), d);
        const Vec& p = fitted[static_cast<std::size_t>(d - 1)];
        const auto fm = RefMoments(scores, p, ncat);
        const auto sl = MomentSlack(scores, p, ncat, no_err, kHalf7);
        for (std::size_t j = 0; j < 4; ++j) {
            P.Near(Format("%s moment %zu", at.c_str(), j + 1), v[j], fm[j], kHalf6 + sl[j]);
        }
        // A log-linear fit of degree d reproduces the first d moments.
        for (std::size_t j = 0; j < std::min<std::size_t>(static_cast<std::size_t>(d), 4); ++j) {
            P.Near(Format("%s moment %zu matches the data", at.c_str(), j + 1), v[j], om[j],
                   kHalf6 + sl[j] + kFitConvergence * (1.0 + std::fabs(om[j])));
        }
        // Deviance on the counts scaled to the rounded sample size.
        double g2 = 0.0, g2_slack = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double raw = static_cast<double>(ssamp) * obs[i];
            const double fit = static_cast<double>(ssamp) * p[i];
            // The term is 2 [raw ln(raw / fit) - (raw - fit)]. For 1000 persons, an observed 0.03
            // and a fitted 0.025 it is 10.94 - 10 = 0.94. With raw = 0 the logarithm drops out and
            // only 2 * fit remains.
            if (raw != 0.0 && fit != 0.0) g2 += 2.0 * raw * std::log(raw / fit);
            g2 -= 2.0 * (raw - fit);
            // The deviance changes by 2 (1 - raw / fit) for each unit of fit, and the fit is known
            // to the sample size times half the seventh decimal. In the example with raw 30 and
            // fit 25 that is 2 * 0.2 * 0.00005 = 0.00002.
            if (fit > 0) g2_slack += 2.0 * std::fabs(1.0 - raw / fit) * static_cast<double>(ssamp) * kHalf7;
        }
        P.Near(at + " deviance", v[4], g2,
               kHalf3 + 1.5 * g2_slack + kFp);
        dev[static_cast<std::size_t>(d)] = v[4];
        // The form's own score points.
        P.Near(at + " df", v[5], ncat - 1 - d, 0.0);
        if (d < degreenum) {
            // Three separately rounded numbers meet here. Deviances of 10.0004 and 5.0006 print as
            // 10.000 and 5.001 and their difference 4.9998 as 5.000, while the printed values give
            // 4.999. One whole unit in the third decimal, 2 * kHalf3, must therefore be allowed.
            P.Near(at + " difference", v[6], v[4] - dev[static_cast<std::size_t>(d) + 1], 2 * kHalf3 + kFp);
        }
    }
}

// Properties of one smoothed distribution column.
void CheckSmoothedDistribution(Problems& P, const std::string& where, const Vec& p, int ncat, int mtot,
                               const Vec& obs, const Vec& scores, int degree /* 0 for Beta4 */) {
    // Checks what must hold whatever the data: no negative proportion, nothing past the form's
    // last score although the table runs to mtot, and a total of 1 within the rounding of all
    // rows. The log-linear columns then have to meet stricter conditions.
    const std::size_t n = static_cast<std::size_t>(ncat);
    double sum = 0.0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(mtot); ++i) {
        if (p[i] < 0) P.Add(Format("%s: negative proportion at %zu", where.c_str(), i));
        if (i >= n && p[i] != 0.0) P.Add(Format("%s: proportion past the score range at %zu", where.c_str(), i));
        sum += p[i];
    }
    P.Near(where + " total", sum, 1.0, mtot * kHalf7 + kFp);
    if (degree == 0) return;
    // A polynomial of degree ncat - 1 can pass through all ncat points, so from there on the fit
    // has to equal the observed distribution, and no finite difference of the next order is left
    // to test.
    if (degree >= ncat - 1) {
        // Saturated: the fit is the data.
        for (std::size_t i = 0; i < n; ++i) P.Near(Format("%s saturated at %zu", where.c_str(), i), p[i], obs[i], kHalf7 + kFp);
        return;
    }
    // The logarithm of the fit is a polynomial of the degree: its next
    // finite difference vanishes.
    const int order = degree + 1;
    // Builds the binomial coefficients for the finite difference. Degree 2 needs the third
    // difference, with coefficients 1, 3, 3, 1, and the alternating sign below makes it -ln p0 + 3
    // ln p1 - 3 ln p2 + ln p3.
    std::vector<double> binom(static_cast<std::size_t>(order) + 1, 1.0);
    for (int k = 1; k <= order; ++k) binom[static_cast<std::size_t>(k)] = binom[static_cast<std::size_t>(k) - 1] * (order - k + 1) / k;
    for (int i = 0; i + order < ncat; ++i) {
        double diff = 0.0, slack = 0.0;
        bool usable = true;
        for (int k = 0; k <= order; ++k) {
            const double pk = p[static_cast<std::size_t>(i + k)];
            // Below ten times the printing error the logarithm of a printed proportion says
            // little, and at zero it is infinite. The sum is still formed in that case, but the
            // window is not judged.
            if (!(pk > 10 * kHalf7)) usable = false;
            const double sign = ((order - k) % 2 == 0) ? 1.0 : -1.0;
            diff += sign * binom[static_cast<std::size_t>(k)] * std::log(pk);
            // An error of half a last place changes ln p by about that error divided by p. For p =
            // 0.001 this is 5e-8 / 0.001, with the factor 1.5 about 0.000075, times the
            // coefficient of the term.
            slack += binom[static_cast<std::size_t>(k)] * 1.5 * kHalf7 / pk;
        }
        if (usable) P.Near(Format("%s log-polynomial difference at %d", where.c_str(), i), diff, 0.0, slack + 1e-9);
    }
    // Maximum likelihood: the fitted power moments up to the degree are the
    // observed ones (in the standardised score, to keep them well scaled).
    const auto om = RefMoments(scores, obs, ncat);
    // With no spread in the data the standardised score would divide by zero.
    if (!(om[1] > 0)) return;
    for (int k = 1; k <= degree; ++k) {
        double fit = 0.0, data = 0.0, scale = 0.0, print = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            // All powers up to the degree are compared, beyond the fourth as well, which the fit
            // table does not show. Standardising first keeps high powers of large scores from
            // swamping the tolerance.
            const double z = std::pow((scores[i] - om[0]) / om[1], k);
            fit += p[i] * z;
            data += obs[i] * z;
            scale += obs[i] * std::fabs(z);
            print += std::fabs(z) * kHalf7;
        }
        P.Near(Format("%s power moment %d matches the data", where.c_str(), k), fit, data,
               print + kFitConvergence * (1.0 + scale));
    }
}

}  // namespace

// Reads the data file's text into parallel lists with one entry per accepted line. ncat1 and ncat2
// only count the lines with a number for each form, and later code takes the first ncat1 or ncat2
// entries, so a shorter form must end early and not have gaps.
ScoreTable ParseScoreTable(const std::string& text, std::array<int, 3> cols) {
    ScoreTable t;
    // Column numbers start at 1, so the largest of them is the fewest fields a line must have.
    const int needed = std::max({cols[0], cols[1], cols[2]});
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const auto cr = line.find('\r');
        if (cr != std::string::npos) line.resize(cr);
        const std::vector<std::string> f = Tokens(line);
        // Blank and short lines are skipped entirely: they take no score point and do not shift
        // the count.
        if (static_cast<int>(f.size()) < needed) continue;
        // Looks at the first character only: a digit or a point. Signs and words fail the test.
        // Tokens never returns an empty string, so s[0] exists.
        auto numeric = [](const std::string& s) { return (s[0] >= '0' && s[0] <= '9') || s[0] == '.'; };
        const std::string& a = f[static_cast<std::size_t>(cols[0] - 1)];
        const std::string& b = f[static_cast<std::size_t>(cols[1] - 1)];
        const std::string& c = f[static_cast<std::size_t>(cols[2] - 1)];
        double x = 0, y = 0, s = 0;
        if (numeric(a)) {
            x = std::strtod(a.c_str(), nullptr);
            ++t.ncat1;
        }
        // The Form Y column decides for the scale column as well, whose own text is not tested.
        // With columns 1, 2, 3 and the lines "5 7 100" and "x 3 101", ncat1 is 1, ncat2 is 2 and
        // the second Form X frequency is stored as 0.
        if (numeric(b)) {
            y = std::strtod(b.c_str(), nullptr);
            s = std::strtod(c.c_str(), nullptr);
            ++t.ncat2;
        }
        t.fx.push_back(x);
        t.fy.push_back(y);
        t.scale.push_back(s);
        ++t.mtot;
    }
    return t;
}

// The order is that of the report, and section n has its body at index n - 1. The titles of
// sections 8 to 12 come again as sections 15 to 19, so a title alone does not identify a section.
const std::vector<std::string>& SectionTitles() {
    static const std::vector<std::string> titles = {
        "\nRaw-to-Raw Score Conversion for Postsmoothing.\n",
        "\n\nRaw Score Moments for Postsmoothing:",
        "\n\nUnrounded Raw-to-Scale Score Conversion for Postsmoothing.\n",
        "\n\nRounded Raw-to-Scale Score Conversion for Postsmoothing.\n",
        "\n\nScale Score Moments for Postsmoothing:",
        "\n\nData for Form Y and Form X:",
        "\n\n Moments and Fit Statistics for Presmoothing.\nForm Y:",
        "\n\nRaw-to-Raw Score Conversion for Presmoothing.\n",
        "\n\nRaw Score Moments for Presmoothing:",
        "\n\nUnrounded Raw-to-Scale Score Conversion for Presmoothing.\n",
        "\n\nRounded Raw-to-Scale Score Conversion for Presmoothing.\n",
        "\n\nScale Score Moments for Presmoothing:",
        "\n\nSmoothed distribution Data for Form X:",
        "\n\nSmoothed distribution Data for Form Y:",
        "\n\nRaw-to-Raw Score Conversion for Presmoothing.\n",
        "\n\nRaw Score Moments for Presmoothing:",
        "\n\nUnrounded Raw-to-Scale Score Conversion for Presmoothing.\n",
        "\n\nRounded Raw-to-Scale Score Conversion for Presmoothing.\n",
        "\n\nScale Score Moments for Presmoothing:",
    };
    return titles;
}

// Finds the titles one after another and takes the text between them as the bodies; what precedes
// the first title is the header. On a missing title it returns false with a message, and header
// and bodies are left as they were.
bool SplitReport(const std::string& report, std::string* header, std::vector<std::string>* bodies,
                 std::string* problem) {
    const auto& titles = SectionTitles();
    std::vector<std::size_t> at;
    std::size_t from = 0;
    for (std::size_t s = 0; s < titles.size(); ++s) {
        // Searching from the end of the previous title is what tells the repeated titles apart:
        // the second raw-to-raw presmoothing title can only be found after the smoothed
        // distributions.
        const std::size_t p = report.find(titles[s], from);
        if (p == std::string::npos) {
            *problem = Format("section %zu title missing", s + 1);
            return false;
        }
        at.push_back(p);
        from = p + titles[s].size();
    }
    *header = report.substr(0, at[0]);
    bodies->clear();
    for (std::size_t s = 0; s < titles.size(); ++s) {
        const std::size_t b = at[s] + titles[s].size();
        const std::size_t e = s + 1 < titles.size() ? at[s + 1] : report.size();
        if (e < b) {
            *problem = Format("section %zu overlaps the next", s + 1);
            return false;
        }
        bodies->push_back(report.substr(b, e - b));
    }
    return true;
}

// Gives each Form X score the Form Y score with the same percentile rank. Both lists need at least
// one entry and a positive total; they need not add up to 1. If segment is given, it receives the
// Form Y score whose interval the result fell in, which FromPrintedDistributions uses for its
// error bound.
std::vector<double> RefEquipercentile(const std::vector<double>& fx, const std::vector<double>& fy,
                                      std::vector<int>* segment) {
    // Cumulative proportions, after mixing a distribution that is flat at
    // some score above its lowest with a little of the uniform.
    auto cumulative = [](Vec w) {
        double total = 0.0;
        for (double v : w) total += v;
        for (double& v : w) v /= total;
        bool flat = false;
        double run = w[0];
        for (std::size_t k = 1; k < w.size() && !flat; ++k) {
            const double next = run + w[k];
            // Compares the running sum with itself, not the proportion with zero, so a proportion
            // too small to change the sum counts as flat as well.
            flat = next == run;
            run = next;
        }
        if (flat) {
            // With four scores each gets 2.5e-7 while the old proportions shrink by one millionth,
            // so the total stays 1 and the cumulative curve rises at every score.
            const double share = 1e-6 / static_cast<double>(w.size());
            for (double& v : w) v = (1.0 - 1e-6) * v + share;
        }
        Vec c(w.size());
        double s = 0.0;
        for (std::size_t k = 0; k < w.size(); ++k) {
            s += w[k];
            c[k] = s;
        }
        // Sets the end to exactly 1, which rounding in the sum may miss by a few last bits.
        c.back() = 1.0;
        return c;
    };
    const Vec F = cumulative(fx), G = cumulative(fy);
    Vec eq(F.size());
    if (segment) segment->assign(F.size(), 0);
    for (std::size_t i = 0; i < F.size(); ++i) {
        const double below = i == 0 ? 0.0 : F[i - 1];
        // For Form X proportions 0.2, 0.6, 0.2 and Form Y 0.5, 0.3, 0.2, score 0 has rank 0.1,
        // lies a fifth of the way into the first interval and becomes -0.5 + 0.2 = -0.3. Score 2
        // has rank 0.9, halfway between 0.8 and 1, and becomes 1.5 + 0.5 = 2. Results below 0 are
        // thus normal.
        const double pr = below + (F[i] - below) / 2.0;  // percentile rank
        // Form Y's percentile-rank function rises linearly over the interval
        // [j - 0.5, j + 0.5] from G(j-1) to G(j); take the upper end of the
        // scores whose percentile rank is pr.
        std::size_t j = 0;
        while (j + 1 < G.size() && !(G[j] > pr)) ++j;
        const double lo = j == 0 ? 0.0 : G[j - 1];
        const double width = G[j] - lo;
        const double t = width == 0.0 ? 0.0 : (pr - lo) / width;
        eq[i] = static_cast<double>(j) - 0.5 + t;
        if (segment) (*segment)[i] = static_cast<int>(j);
    }
    return eq;
}

// Matches mean and standard deviation. With mean 20 and deviation 5 on Form X and 22 and 6 on Form
// Y, score 25 lies one deviation up and becomes 28. The proportions must add up to 1, as the means
// are not divided by a total, and Form X must have some spread.
std::vector<double> RefLinear(const std::vector<double>& px, const std::vector<double>& py) {
    auto mean_sd = [](const Vec& p) {
        double m = 0.0;
        for (std::size_t k = 0; k < p.size(); ++k) m += static_cast<double>(k) * p[k];
        double v = 0.0;
        for (std::size_t k = 0; k < p.size(); ++k) v += (static_cast<double>(k) - m) * (static_cast<double>(k) - m) * p[k];
        return std::array<double, 2>{m, std::sqrt(v)};
    };
    const auto x = mean_sd(px), y = mean_sd(py);
    Vec eq(px.size());
    // Equal standardised deviates: (e - mean_y)/sd_y = (i - mean_x)/sd_x.
    for (std::size_t i = 0; i < px.size(); ++i) eq[i] = y[0] + y[1] * (static_cast<double>(i) - x[0]) / x[1];
    return eq;
}

// Returns the standard error of the unsmoothed equating at each Form X score. nx and ny are the
// sample sizes that turn the proportions back into frequencies.
std::vector<double> RefStandardErrors(const std::vector<double>& px, const std::vector<double>& py,
                                      double nx, double ny) {
    // Frequencies with the small addition that keeps every point positive.
    auto prep = [](const Vec& p, double n, Vec* rel, Vec* cum, double* total) {
        Vec f(p.size());
        *total = 0.0;
        for (std::size_t k = 0; k < p.size(); ++k) {
            // The addition also enters the total, so proportions are taken relative to the raised
            // sum and that sum serves as the sample size below.
            f[k] = n * p[k] + 1e-9;
            *total += f[k];
        }
        rel->resize(p.size());
        cum->resize(p.size());
        double c = 0.0;
        for (std::size_t k = 0; k < p.size(); ++k) {
            (*rel)[k] = f[k] / *total;
            c += (*rel)[k];
            (*cum)[k] = c;
        }
    };
    Vec rx, cx, ry, cy;
    double tx = 0, ty = 0;
    prep(px, nx, &rx, &cx, &tx);
    prep(py, ny, &ry, &cy, &ty);
    Vec se(px.size());
    for (std::size_t i = 0; i < px.size(); ++i) {
        const double P = (i == 0 ? 0.0 : cx[i - 1]) + rx[i] / 2.0;
        std::size_t j = 0;
        while (j + 1 < cy.size() && !(cy[j] >= P)) ++j;
        const double g = ry[j], G = cy[j];
        // Lord's variance: var = [P(1-P)(1/Nx + 1/Ny) - (G-P)(P-(G-g))/(Ny g)] / g^2,
        // with the small-value replacements when P or g vanish.
        const double Pp = P < 1e-9 ? 1.0 / (2.0 * tx) : P;
        // A Form Y score with almost no persons would make the variance explode; half a person's
        // share is put in its place. Pp does the same for the rank, while the condition further
        // down still looks at the original values.
        const double gp = g < 1e-9 ? 1.0 / (2.0 * ty) : g;
        double var = Pp * (1.0 - Pp) * (1.0 / tx + 1.0 / ty) / (gp * gp);
        // For P = 0.5, g = 0.1, G = 0.55 and 1000 persons on each form, the first term is 0.25 *
        // 0.002 / 0.01 = 0.05 and this one takes off 0.0025 / 1 = 0.0025, so the standard error is
        // the root of 0.0475, about 0.218. The correction is left out when one of its parts
        // vanishes, as it divides by the cube of g.
        if (P > 1e-9 && G > 1e-9 && g > 1e-9) {
            var -= (G - P) * (P - (G - g)) / (ty * g * g * g);
        } else if (var < 1e-9) {
            var = 0.0;
        }
        se[i] = std::sqrt(var);
    }
    return se;
}

double RefScale(double raw, const std::vector<double>& table) {
    const std::size_t n = table.size();
    std::size_t k;
    if (raw >= static_cast<double>(n - 1)) {
        k = n - 2;
    } else if (raw <= 0.0) {
        k = 0;
    } else {
        k = static_cast<std::size_t>(std::floor(raw));
    }
    return table[k] + (raw - static_cast<double>(k)) * (table[k + 1] - table[k]);
}

// Rounds to the nearest multiple of sinc, halves upward: with increment 0.5, 104.3 becomes 104.5.
// Values at or past a limit return the limit itself, even if it is no multiple. sinc must not be
// zero.
double RefRound(double x, double smin, double smax, double sinc) {
    if (x >= smax) return smax;
    if (x <= smin) return smin;
    // Multiples are counted from zero, not from the minimum, so the nearest one can lie outside
    // the range: with minimum 101 and increment 5, the value 101.5 rounds to 100 and is brought
    // back to 101.
    return std::clamp(sinc * std::floor(x / sinc + 0.5), smin, smax);
}

// Drops the first of the five values the test support returns; the four that stay are compared as
// mean, standard deviation, skewness and kurtosis.
std::array<double, 4> RefMoments(const std::vector<double>& values, const std::vector<double>& w, int n) {
    const std::array<double, 5> m = testing::RefMoments(values, w, n);
    return {m[1], m[2], m[3], m[4]};
}

// Set `identical` only when both forms have the same distribution: the smoothed equatings are then
// expected to return every score unchanged. Most sections are checked even if an earlier one
// failed; the early returns are for a report that cannot be split and for tables whose printed
// numbers serve as reference further on.
std::vector<std::string> VerifyReport(const std::string& report, const RunOptions& opts, const ScoreTable& d,
                                      bool identical) {
    std::vector<std::string> problems;
    Problems P(&problems);
    std::string header, why;
    std::vector<std::string> body;
    if (!SplitReport(report, &header, &body, &why)) {
        P.Add(why);
        return problems;
    }
    if (!report.empty() && report.back() == '\n') P.Add("the report ends with a line feed");

    const auto m = static_cast<std::size_t>(d.mtot);
    const int n1 = d.ncat1, n2 = d.ncat2;
    const std::size_t nS = opts.S.size();
    Vec scores(m);
    for (std::size_t i = 0; i < m; ++i) scores[i] = static_cast<double>(i);
    double psamp1 = 0, psamp2 = 0;
    for (std::size_t i = 0; i < m; ++i) {
        psamp1 += d.fx[i];
        psamp2 += d.fy[i];
    }
    // Rounds half up, so 1000.5 persons count as 1001. The rounded sizes go into the header, the
    // standard errors and the log-linear deviance, while proportions and the Beta4 chi-square use
    // the unrounded totals.
    const long ssamp1 = static_cast<long>(psamp1 + 0.5), ssamp2 = static_cast<long>(psamp2 + 0.5);
    Vec sprop1(m, 0.0), sprop2(m, 0.0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(n1); ++i) sprop1[i] = d.fx[i] / psamp1;
    for (std::size_t i = 0; i < static_cast<std::size_t>(n2); ++i) sprop2[i] = d.fy[i] / psamp2;
    // The padded proportions serve the tables that run to mtot. The equating needs the trimmed
    // ones: trailing zeros would look like a flat distribution and cause it to be mixed with the
    // uniform.
    const Vec x1(sprop1.begin(), sprop1.begin() + n1), y2(sprop2.begin(), sprop2.begin() + n2);

    // Degree pairs and the fitted degrees.
    std::vector<int> newp = opts.newdeg, oldp = opts.olddeg;
    // The shorter list is filled up with its own last value: new degrees 2 3 4 with the single old
    // degree 2 give the pairs 2,2 and 3,2 and 4,2.
    const std::size_t npairs = std::max(newp.size(), oldp.size());
    while (!newp.empty() && newp.size() < npairs) newp.push_back(newp.back());
    while (!oldp.empty() && oldp.size() < npairs) oldp.push_back(oldp.back());
    int D = 0;
    for (int v : opts.newdeg) D = std::max(D, v);
    for (int v : opts.olddeg) D = std::max(D, v);
    const auto uD = static_cast<std::size_t>(D);

    // Header.
    {
        std::string h = "MOLDANIX 3.22 (September 20, 2005)\n\n";
        h += "Input file:\t" + opts.input + "\n";
        h += "Output file:\t" + opts.output + "\n";
        h += Format("Columns read (new, old, scale):\t%d\t%d\t%d\n", opts.cols[0], opts.cols[1], opts.cols[2]);
        // The small addition makes an exact tie round up: a limit of 0.0625 is expected as 0.063,
        // where the plain value would be printed with the even digit as 0.062.
        h += Format("PostSmoothing limit: %5.3f\n", opts.limit + 1e-9);
        h += "PostSmoothing parameter:";
        for (double s : opts.S) h += Format("\t%5.2f", s);
        h += "\nPreSmoothing parameter Pairs (new, old):";
        for (std::size_t p = 0; p < npairs; ++p) h += Format("\n\t\t\t\t%d,%d", newp[p], oldp[p]);
        h += Format("\n\nScale: min=%-.2f, max=%-.2f, inc=%-.2f\n", opts.scale[0], opts.scale[1], opts.scale[2]);
        h += Format("Sample sizes: new=%ld, old=%ld\n", ssamp1, ssamp2);  // rounded half up
        P.Equal("header", header, h);
    }

    // Reference postsmoothing columns.
    const Vec eq0 = RefEquipercentile(x1, y2);
    const Vec lin = RefLinear(x1, y2);
    const Vec se = RefStandardErrors(x1, y2, static_cast<double>(ssamp1), static_cast<double>(ssamp2));
    // The same unsmoothed column is column 0 of all three phases below, so they are tied to one
    // reference.
    const Known unsmoothed = Exact(eq0, d.mtot);
    auto pad = [&](Vec v) {
        v.resize(m, 0.0);
        return v;
    };

    // Section 1.
    Phase post;
    std::vector<std::vector<Cell>> s1;
    {
        std::string head = Format("%10s%10s%10s", "X Score", "SE", "NoSmooth");
        for (double s : opts.S) head += Format("    S=%4.2f", s);
        head += Format("%10s", "linear");
        // The four fixed columns are score, standard error, unsmoothed and linear. This table has
        // to be readable, because the S columns are taken from it for sections 2 to 5.
        if (!ParseTable(P, "postsmoothing raw-to-raw", body[0], {head}, d.ncat1, 4 + nS, &s1)) return problems;
        const Vec sep = pad(se);
        for (std::size_t i = 0; i < static_cast<std::size_t>(n1); ++i) P.Near(Format("standard error score %zu", i), s1[i][1].v, sep[i], kHalf4 + 1e-7);
        post.names.push_back("NoSmooth");
        post.raw.push_back(unsmoothed);
        for (std::size_t k = 0; k < nS; ++k) {
            post.names.push_back(Format("S=%4.2f", opts.S[k]));
            // The S columns have no independent reference here unless the forms are identical.
            // Cell 3 + k skips score, standard error and the unsmoothed column.
            post.raw.push_back(identical ? Identity(d, kSplineIdentity) : FromPrinted(Column(s1, 3 + k), kHalf3, d));
        }
        post.names.push_back("linear");
        post.raw.push_back(Exact(pad(lin), d.mtot));
        for (std::size_t k = 0; k < post.raw.size(); ++k) {
            CheckRawColumn(P, "postsmoothing raw-to-raw " + post.names[k], Column(s1, 2 + k), post.raw[k], kHalf3, d.ncat1);
        }
        ConvertPhase(&post, d, opts);
    }

    // Section 2.
    {
        std::vector<std::string> labels;
        std::vector<Known> cols;
        std::vector<Vec> weights;
        std::vector<double> werr;
        for (std::size_t k = 0; k < nS; ++k) {
            labels.push_back(Format("S=%-4.2f:", opts.S[k]));
            cols.push_back(post.raw[1 + k]);
            weights.push_back(sprop1);
            werr.push_back(0.0);
        }
        CheckRawMoments(P, "postsmoothing raw moments", body[1], d, scores, sprop1, sprop2, unsmoothed, labels, cols,
                        weights, werr, "Linear:", &post.raw.back());
    }

    // Sections 3 and 4.
    {
        std::string head = Format("%10s%10s", "X Score", "NoSmooth");
        for (double s : opts.S) head += Format("    S=%4.2f", s);
        // "Linear" has a capital here and none in the heading of section 1; headings are compared
        // exactly, so the two texts cannot be shared.
        head += Format("%10s", "Linear");
        std::vector<std::vector<Cell>> unr, rnd;
        if (ParseTable(P, "postsmoothing unrounded", body[2], {head}, d.ncat1, 3 + nS, &unr) &&
            ParseTable(P, "postsmoothing rounded", body[3], {head}, d.ncat1, 3 + nS, &rnd)) {
            CheckScaleTables(P, "postsmoothing", post, d, unr, rnd, 0, 1 + nS, opts.scale);
        }
    }

    // Section 5.
    {
        std::vector<std::string> labels{"Unsmoothed"};
        std::vector<bool> cand{false};
        for (double s : opts.S) {
            labels.push_back(Format("S=%4.2f", s));
            cand.push_back(true);
        }
        labels.push_back("Linear");
        cand.push_back(false);
        CheckScaleMoments(P, "postsmoothing scale moments", body[4], post, d, sprop1, sprop2, labels, cand, opts.scale);
    }

    // Section 6.
    {
        std::vector<std::vector<Cell>> t;
        const std::string head = Format("%10s%10s%10s%10s%10s%10s%10s%10s%10s%10s%10s", "Score", "Ny*g(y)", "Ny*G(y)",
                                        "g(y)", "G(y)", "Q(y)", "Nx*f(x)", "Nx*F(x)", "f(x)", "F(x)", "P(x)");
        if (ParseTable(P, "data", body[5], {head}, d.mtot, 11, &t)) {
            // The frequencies as read and their running sums, printed with the
            // fewest decimals (at most 6) that write every frequency.
            int fd = 0;
            // Raises the decimals only as far as the frequencies need and never lowers them again:
            // 3, then 2.5, then 1.25 lead from 0 over 1 to 2.
            for (std::size_t i = 0; i < m; ++i) {
                for (double f : {d.fx[i], d.fy[i]}) {
                    while (fd < 6 && std::strtod(Format("%.*f", fd, f).c_str(), nullptr) != f) ++fd;
                }
            }
            // Whole-number frequencies and their sums must match exactly. With decimals, half a
            // last place is allowed, for instance 0.005 at two decimals.
            const double slack = fd == 0 ? 0.0 : 0.5 * std::pow(10.0, -fd) + kFp;
            double cy = 0, cx = 0;
            double gy = 0, gx = 0;
            for (std::size_t i = 0; i < m; ++i) {
                const double fy = d.fy[i], fx = d.fx[i];
                cy += fy;
                cx += fx;
                // The percentile rank needs the cumulative proportion before this score, so it is
                // kept before the sums are advanced. With 0.2 before and 0.6 at the score the rank
                // is 100 * (0.2 + 0.3) = 50.
                const double prev_y = gy, prev_x = gx;
                gy += sprop2[i];
                gx += sprop1[i];
                const std::string at = Format("data score %zu", i);
                P.Near(at + " Ny*g(y)", t[i][1].v, fy, slack);
                P.Near(at + " Ny*G(y)", t[i][2].v, cy, slack);
                P.Near(at + " g(y)", t[i][3].v, sprop2[i], kHalf4 + kFp);
                P.Near(at + " G(y)", t[i][4].v, gy, kHalf4 + kFp);
                P.Near(at + " Q(y)", t[i][5].v, 100 * (prev_y + sprop2[i] / 2), kHalf2 + kFp);
                P.Near(at + " Nx*f(x)", t[i][6].v, fx, slack);
                P.Near(at + " Nx*F(x)", t[i][7].v, cx, slack);
                P.Near(at + " f(x)", t[i][8].v, sprop1[i], kHalf4 + kFp);
                P.Near(at + " F(x)", t[i][9].v, gx, kHalf4 + kFp);
                P.Near(at + " P(x)", t[i][10].v, 100 * (prev_x + sprop1[i] / 2), kHalf2 + kFp);
            }
        }
    }

    // Sections 13 and 14 first: the smoothed distributions that the
    // presmoothing columns are checked through.
    std::vector<Vec> smx, smy;  // by degree - 1, then Beta4
    {
        std::string head = Format("%-10s%10s", "Score", "Raw");
        for (int dd = 1; dd <= D; ++dd) head += Format("    C=%-4d", dd);
        head += "    Beta4 ";
        std::vector<std::vector<Cell>> tx, ty;
        if (!ParseTable(P, "smoothed distributions X", body[12], {head}, d.mtot, 3 + uD, &tx) ||
            !ParseTable(P, "smoothed distributions Y", body[13], {head}, d.mtot, 3 + uD, &ty)) {
            return problems;
        }
        for (std::size_t i = 0; i < m; ++i) {
            P.Near(Format("smoothed X raw score %zu", i), tx[i][1].v, sprop1[i], kHalf7 + kFp);
            P.Near(Format("smoothed Y raw score %zu", i), ty[i][1].v, sprop2[i], kHalf7 + kFp);
        }
        // Runs one past the highest degree: the last column is Beta4, passed on as degree 0 so
        // that only the general checks apply to it. Cells 0 and 1 are the score and the raw
        // proportion.
        for (std::size_t k = 0; k <= uD; ++k) {
            smx.push_back(Column(tx, 2 + k));
            smy.push_back(Column(ty, 2 + k));
            const int degree = k < uD ? static_cast<int>(k) + 1 : 0;
            const std::string name = degree ? Format("C=%d", degree) : std::string("Beta4");
            CheckSmoothedDistribution(P, "smoothed X " + name, smx.back(), n1, d.mtot, sprop1, scores, degree);
            CheckSmoothedDistribution(P, "smoothed Y " + name, smy.back(), n2, d.mtot, sprop2, scores, degree);
        }
    }

    // Section 7.
    {
        const std::vector<std::string> lines = Lines(body[6]);
        // The Form Y heading is part of the section title, so the body begins with the Form Y rows
        // and only the Form X heading is left to split at.
        const auto split = std::find(lines.begin(), lines.end(), " Form X:");
        if (split == lines.end()) {
            P.Add("fit statistics: no Form X part");
        } else {
            const std::vector<std::string> ylines(lines.begin(), split), xlines(split + 1, lines.end());
            CheckFitTable(P, "fit statistics Y", ylines, n2, sprop2, psamp2, ssamp2, d.fy, smy, D, scores);
            CheckFitTable(P, "fit statistics X", xlines, n1, sprop1, psamp1, ssamp1, d.fx, smx, D, scores);
        }
    }

    // Sections 8 to 12: presmoothed equating.
    Phase pre;
    pre.names.push_back("Unsmoothed");
    pre.raw.push_back(unsmoothed);
    for (std::size_t k = 0; k <= uD; ++k) {
        pre.names.push_back(k < uD ? Format("C=%zu", k + 1) : std::string("Beta4"));
        pre.raw.push_back(identical ? Identity(d, 1e-7) : FromPrintedDistributions(smx[k], smy[k], d));
    }
    ConvertPhase(&pre, d, opts);
    {
        std::string head = Format("%10s", "X Score");
        for (int dd = 1; dd <= D; ++dd) head += Format("    C=%-4d", dd);
        head += "    Beta4 ";
        std::vector<std::vector<Cell>> t;
        if (ParseTable(P, "presmoothing raw-to-raw", body[7], {head}, d.ncat1, 2 + uD, &t)) {
            // This table has no unsmoothed column, so cell k after the score lines up with phase
            // column k without any shift.
            for (std::size_t k = 1; k < pre.raw.size(); ++k) {
                CheckRawColumn(P, "presmoothing raw-to-raw " + pre.names[k], Column(t, k), pre.raw[k], kHalf5, d.ncat1);
            }
        }
    }
    {
        std::vector<std::string> labels;
        std::vector<Known> cols;
        std::vector<Vec> weights;
        std::vector<double> werr;
        for (std::size_t k = 1; k < pre.raw.size(); ++k) {
            labels.push_back(k <= uD ? Format("C=%-4zu:", k) : std::string("Beta4 :"));
            cols.push_back(pre.raw[k]);
            weights.push_back(smx[k - 1]);
            werr.push_back(kHalf7);
        }
        CheckRawMoments(P, "presmoothing raw moments", body[8], d, scores, sprop1, sprop2, unsmoothed, labels, cols,
                        weights, werr, "", nullptr);
    }
    {
        std::string head = Format("%10s", "X Score");
        // The rounded table starts with a seven-wide, left-aligned score heading and the unrounded
        // one with a ten-wide, right-aligned one, so two headings are built side by side.
        std::string rhead = Format("%-7s", "X Score");
        for (int dd = 1; dd <= D; ++dd) {
            head += Format("      C=%-2d", dd);
            rhead += Format("      C=%-2d", dd);
        }
        head += "     Beta4";
        rhead += "     Beta4";
        std::vector<std::vector<Cell>> unr, rnd;
        if (ParseTable(P, "presmoothing unrounded", body[9], {head}, d.ncat1, 2 + uD, &unr) &&
            ParseTable(P, "presmoothing rounded", body[10], {rhead}, d.ncat1, 2 + uD, &rnd)) {
            // Starts at column 1 and ends the marker group before Beta4: with three degrees,
            // columns 1 and 2 may be marked, and column 3 and Beta4 may not.
            CheckScaleTables(P, "presmoothing", pre, d, unr, rnd, 1, 1 + uD, opts.scale);
        }
    }
    {
        std::vector<std::string> labels{"Unsmoothed"};
        std::vector<bool> cand{false};
        for (int dd = 1; dd <= D; ++dd) {
            labels.push_back(Format("C=%-4d", dd));
            cand.push_back(true);
        }
        labels.push_back("Beta4 ");
        // Beta4 is no candidate; without degrees its rows hold the initial marks.
        cand.push_back(D == 0);
        CheckScaleMoments(P, "presmoothing scale moments", body[11], pre, d, sprop1, sprop2, labels, cand, opts.scale);
    }

    // Sections 15 to 19: the named degree pairs.
    Phase pairs;
    pairs.names.push_back("Unsmoothed");
    pairs.raw.push_back(unsmoothed);
    std::string pair_heads;
    for (std::size_t p = 0; p < npairs; ++p) {
        pair_heads += Format(" C=(%2d,%2d)", newp[p], oldp[p]);
        pairs.names.push_back(Format("(%d,%d)", newp[p], oldp[p]));
        const auto rx = static_cast<std::size_t>(newp[p] - 1), ry = static_cast<std::size_t>(oldp[p] - 1);
        // Identical forms equate to themselves only if both were smoothed with the same degree; a
        // pair such as 3,2 compares two different curves and goes through the printed
        // distributions.
        const bool same = identical && newp[p] == oldp[p];
        pairs.raw.push_back(same ? Identity(d, 1e-7) : FromPrintedDistributions(smx[rx], smy[ry], d));
    }
    ConvertPhase(&pairs, d, opts);
    {
        std::vector<std::vector<Cell>> t;
        if (ParseTable(P, "paired raw-to-raw", body[14], {Format("%10s", "X Score") + pair_heads}, d.ncat1, 1 + npairs,
                       &t)) {
            for (std::size_t k = 1; k < pairs.raw.size(); ++k) {
                CheckRawColumn(P, "paired raw-to-raw " + pairs.names[k], Column(t, k), pairs.raw[k], kHalf5, d.ncat1);
            }
        }
    }
    {
        // The pair rows print ten-wide values after the label.
        std::vector<std::string> labels;
        std::vector<Known> cols;
        std::vector<Vec> weights;
        std::vector<double> werr;
        for (std::size_t p = 0; p < npairs; ++p) {
            labels.push_back(Format("C=(%2d,%2d)", newp[p], oldp[p]));
            cols.push_back(pairs.raw[p + 1]);
            // The new form's degree picks the weights, since the moments are taken over Form X
            // scores. Degrees start at 1 and the lists at 0, hence the shift.
            weights.push_back(smx[static_cast<std::size_t>(newp[p] - 1)]);
            werr.push_back(kHalf7);
        }
        CheckRawMoments(P, "paired raw moments", body[15], d, scores, sprop1, sprop2, unsmoothed, labels, cols,
                        weights, werr, "", nullptr);
    }
    {
        std::vector<std::vector<Cell>> unr, rnd;
        if (ParseTable(P, "paired unrounded", body[16], {Format("%10s", "X Score") + pair_heads}, d.ncat1, 1 + npairs,
                       &unr) &&
            ParseTable(P, "paired rounded", body[17], {Format("%-7s", "X Score") + pair_heads}, d.ncat1, 1 + npairs,
                       &rnd)) {
            CheckScaleTables(P, "paired", pairs, d, unr, rnd, 1, 1 + npairs, opts.scale);
        }
    }
    {
        std::vector<std::string> labels{"Unsmoothed"};
        std::vector<bool> cand{false};
        for (std::size_t p = 0; p < npairs; ++p) {
            // The trailing blank belongs to the label: in this section labels are compared as
            // printed, while in the raw moments section they come trimmed.
            labels.push_back(Format("C=(%2d,%2d) ", newp[p], oldp[p]));
            cand.push_back(true);
        }
        CheckScaleMoments(P, "paired scale moments", body[18], pairs, d, sprop1, sprop2, labels, cand, opts.scale);
    }
    return problems;
}

namespace {

// A template cut at its split lines, read in pieces of at most 255
// characters through a line feed.
std::array<std::string, 4> Segments(const std::string& text) {
    // The piece that triggers a split stays at the end of the segment it closes, so joining the
    // four segments gives the template back. The first two splits need a piece starting with "%",
    // the third one with "l" as its fifth character; after that the rest goes into the last
    // segment.
    std::array<std::string, 4> seg;
    std::size_t pos = 0, s = 0;
    while (pos < text.size()) {
        std::size_t len = 0;
        // A line of 300 characters becomes pieces of 255 and 45, and the second piece is tested
        // for a split as if it were a line of its own.
        while (pos + len < text.size() && len < 255) {
            ++len;
            if (text[pos + len - 1] == '\n') break;
        }
        const std::string piece = text.substr(pos, len);
        pos += len;
        seg[s] += piece;
        const bool split = (s < 2 && piece[0] == '%') || (s == 2 && piece.size() >= 5 && piece[4] == 'l');
        if (split) ++s;
    }
    return seg;
}

}  // namespace

// Templates are expected in the order pre, pre_eq, post, and graphs in the order pre_x, pre_y,
// pre_eq, post. The rows are taken from the report as text, so this shows that the files agree
// with the report; whether its numbers are right is for VerifyReport to say.
std::vector<std::string> VerifyGraphFiles(const std::string& report, const RunOptions& opts, const ScoreTable& d,
                                          const std::array<std::string, 3>& templates,
                                          const std::array<std::string, 4>& graphs) {
    std::vector<std::string> problems;
    Problems P(&problems);
    std::string header, why;
    std::vector<std::string> body;
    if (!SplitReport(report, &header, &body, &why)) {
        P.Add(why);
        return problems;
    }
    int D = 0;
    for (int v : opts.newdeg) D = std::max(D, v);
    for (int v : opts.olddeg) D = std::max(D, v);
    const auto pre = Segments(templates[0]), pre_eq = Segments(templates[1]), post = Segments(templates[2]);
    // Removes the heading line, so the body must have at least one line.
    auto rows = [](const std::string& b) {
        std::vector<std::string> l = Lines(b);
        l.erase(l.begin());  // the head
        return l;
    };
    std::string degree_list;
    for (int k = 1; k <= D; ++k) degree_list += Format("%d ", k);
    degree_list += "\n";

    // graph_post.sas: the report's postsmoothing raw-to-raw rows.
    {
        std::string g = post[0] + Format("%d\n", static_cast<int>(opts.S.size())) + post[1];
        for (double s : opts.S) g += Format("%5.2f ", s);
        g += "\n" + post[2];
        // Each row is preceded by its line feed, so none follows the last one here. The
        // presmoothing files do add one before their closing segment.
        for (const std::string& r : rows(body[0])) g += "\n" + r;
        g += post[3];
        P.Equal("graph_post.sas", graphs[3], g);
    }
    // graph_pre_eq.sas: score, standard error, unsmoothed, each degree, Beta4.
    {
        const std::vector<std::string> r1 = rows(body[0]), r8 = rows(body[7]);
        Vec sprop1(static_cast<std::size_t>(d.ncat1)), sprop2(static_cast<std::size_t>(d.ncat2));
        double t1 = 0, t2 = 0;
        for (int i = 0; i < d.mtot; ++i) {
            t1 += d.fx[static_cast<std::size_t>(i)];
            t2 += d.fy[static_cast<std::size_t>(i)];
        }
        for (std::size_t i = 0; i < sprop1.size(); ++i) sprop1[i] = d.fx[i] / t1;
        for (std::size_t i = 0; i < sprop2.size(); ++i) sprop2[i] = d.fy[i] / t2;
        Vec eq0 = RefEquipercentile(sprop1, sprop2);
        eq0.resize(static_cast<std::size_t>(d.mtot), 0.0);
        std::string g = pre_eq[0] + Format("%d\n", D) + pre_eq[1] + degree_list + pre_eq[2];
        // If the two tables differ in length the rows are left out, and the comparison below then
        // reports the file as different instead of reading past the shorter table.
        if (r1.size() == r8.size()) {
            for (std::size_t i = 0; i < r1.size(); ++i) {
                // Joins fields by position: the score is printed anew, characters 10 to 19 of the
                // postsmoothing row are its standard error, the unsmoothed equivalent is computed
                // here since the report shows it with only three decimals, and everything after
                // the score of the presmoothing row follows unchanged.
                g += Format("\n%10zu", i) + r1[i].substr(10, 10) + Format("%10.5f", eq0[i]) + r8[i].substr(10);
            }
        }
        g += "\n" + pre_eq[3];
        P.Equal("graph_pre_eq.sas", graphs[2], g);
    }
    // graph_pre_x.sas and graph_pre_y.sas: the smoothed distribution rows.
    for (int form = 0; form < 2; ++form) {
        std::string g = pre[0] + Format("%d\n", D) + pre[1] + degree_list + pre[2];
        // The bodies at 12 and 13 are the smoothed distributions of Form X and Form Y, in the same
        // order as the first two graphs, so one index serves both.
        for (const std::string& r : rows(body[12 + static_cast<std::size_t>(form)])) g += "\n" + r;
        g += "\n" + pre[3];
        P.Equal(form == 0 ? "graph_pre_x.sas" : "graph_pre_y.sas", graphs[static_cast<std::size_t>(form)], g);
    }
    return problems;
}

}  // namespace moldanix::e2e
