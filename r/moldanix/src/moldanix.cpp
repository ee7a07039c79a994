// The R package's calls into the library: equate, equate_neat,
// read_scores and read_bivariate, each
// returning a list; a refusal comes back as a list with `error` set, which
// the R side raises as a condition of class moldanix_error.
#include <Rcpp.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <moldanix/moldanix.h>

namespace {

// The first element, error, is true here and false in the lists of successful calls, so R can test
// it before it touches anything else. The other elements keep the parts of the Error apart:
// message is the single-line text, console_message the text as the command line prints it.
Rcpp::List ErrorList(const moldanix::Error& e) {
    return Rcpp::List::create(Rcpp::Named("error") = true, Rcpp::Named("message") = std::string(e.what()),
                              Rcpp::Named("code") = e.code(), Rcpp::Named("stage") = e.stage(),
                              Rcpp::Named("console_message") = e.console_message(),
                              Rcpp::Named("diagnostics") = Rcpp::wrap(e.diagnostics()));
}

// The match is exact and case-sensitive. Each other name, "none" among them, gives kNone and
// raises nothing.
moldanix::Kernel KernelOf(const std::string& name) {
    if (name == "gaussian") return moldanix::Kernel::kGaussian;
    if (name == "logistic") return moldanix::Kernel::kLogistic;
    if (name == "uniform") return moldanix::Kernel::kUniform;
    return moldanix::Kernel::kNone;
}

// A table's columns: numeric vectors (NA where the CSV field is empty) or
// character vectors.
Rcpp::List Columns(const moldanix::Table& t) {
    // Both vectors get their full length at once and are filled by index, since appending to an
    // Rcpp vector copies it each time.
    Rcpp::List cols(t.columns.size());
    Rcpp::CharacterVector names(t.columns.size());
    for (std::size_t k = 0; k < t.columns.size(); ++k) {
        const moldanix::Column& c = t.columns[k];
        names[k] = c.name;
        if (c.is_text) {
            cols[k] = Rcpp::wrap(c.texts);
        } else {
            Rcpp::NumericVector v(c.numbers.begin(), c.numbers.end());
            // The loop runs over blank, not numbers, so a column that carries no flags keeps its
            // numbers as they are. Numbers 1, 0, 3 with flags 0, 1, 0 become 1, NA, 3. The flags
            // may not outnumber the numbers, since r indexes v as well.
            for (std::size_t r = 0; r < c.blank.size(); ++r) {
                if (c.blank[r] != 0) v[r] = NA_REAL;
            }
            cols[k] = v;
        }
    }
    cols.attr("names") = names;
    return cols;
}

// Builds the list for both equate and equate_neat, so the two hand R the same shape. Tables and
// texts are named lists, which lets R pick one by name rather than by position.
Rcpp::List ResultList(const moldanix::Result& r) {
    Rcpp::List tables(r.tables.size());
    Rcpp::CharacterVector names(r.tables.size());
    for (std::size_t k = 0; k < r.tables.size(); ++k) {
        tables[k] = Columns(r.tables[k]);
        names[k] = r.tables[k].name;
    }
    tables.attr("names") = names;
    Rcpp::List texts;
    // Assigning to a name the list does not have yet appends an element with that name, so the
    // list can start empty.
    for (const auto& [name, text] : r.texts) texts[name] = text;
    return Rcpp::List::create(Rcpp::Named("error") = false, Rcpp::Named("tables") = tables,
                              Rcpp::Named("report") = r.report, Rcpp::Named("texts") = texts,
                              Rcpp::Named("warnings") = Rcpp::wrap(r.warnings));
}

// The seed, a whole number of 32 bits the R side has checked, as a double
// (R's integers do not hold -2147483648).
std::int32_t SeedOf(SEXP seed) { return static_cast<std::int32_t>(Rcpp::as<double>(seed)); }

// Only the exact text "external" gives kExternal; the rest is taken as internal, so the name has
// to be checked before it gets here.
moldanix::Anchor AnchorOf(const std::string& name) {
    return name == "external" ? moldanix::Anchor::kExternal : moldanix::Anchor::kInternal;
}

}  // namespace

// Copies each R argument into Settings, then runs the library. The conversions stand outside the
// try block: an argument of the wrong type throws an Rcpp exception, which END_RCPP turns into an
// ordinary R error rather than a list. Adding or removing a parameter also means changing the
// count in kCalls.
extern "C" SEXP moldanix_equate(SEXP x, SEXP y, SEXP y_scale, SEXP postsmoothing, SEXP limit, SEXP new_degrees,
                                SEXP old_degrees, SEXP scale, SEXP kernel, SEXP kernel_penalty, SEXP select,
                                SEXP bootstrap, SEXP seed, SEXP threads, SEXP methods) {
    BEGIN_RCPP
    moldanix::Settings s;
    s.postsmoothing = Rcpp::as<std::vector<double>>(postsmoothing);
    s.limit = Rcpp::as<double>(limit);
    s.new_degrees = Rcpp::as<std::vector<int>>(new_degrees);
    s.old_degrees = Rcpp::as<std::vector<int>>(old_degrees);
    const auto sc = Rcpp::as<std::vector<double>>(scale);
    // at() throws when fewer than three numbers arrive, and END_RCPP reports that as an R error;
    // numbers past the third are ignored.
    s.scale = {sc.at(0), sc.at(1), sc.at(2)};
    s.kernel = KernelOf(Rcpp::as<std::string>(kernel));
    s.kernel_penalty = Rcpp::as<double>(kernel_penalty);
    s.select = Rcpp::as<bool>(select);
    s.bootstrap = Rcpp::as<int>(bootstrap);
    // NULL leaves the seed unset, which the library replaces by 0, so a call without a seed gives
    // the same draws as a call with seed 0.
    if (!Rf_isNull(seed)) s.seed = SeedOf(seed);
    s.threads = Rcpp::as<int>(threads);
    s.methods = Rcpp::as<std::vector<std::string>>(methods);
    // Error is a std::runtime_error, so without this inner catch END_RCPP would turn it into a
    // plain R error and the code, stage and diagnostics would be lost.
    try {
        return ResultList(moldanix::Equate(Rcpp::as<std::vector<double>>(x), Rcpp::as<std::vector<double>>(y),
                                           Rcpp::as<std::vector<double>>(y_scale), s));
    } catch (const moldanix::Error& e) {
        return ErrorList(e);
    }
    END_RCPP
}

extern "C" SEXP moldanix_read_scores(SEXP path, SEXP columns) {
    BEGIN_RCPP
    const auto cols = Rcpp::as<std::vector<int>>(columns);
    try {
        // columns counts from 1 and names, in order, the columns of x, y and y_scale. ReadScores
        // refuses a number below 1 or a column named twice.
        const moldanix::Scores s = moldanix::ReadScores(Rcpp::as<std::string>(path), {cols.at(0), cols.at(1), cols.at(2)});
        // x can differ in length from y, while y_scale goes with y, so the three are returned as
        // separate vectors and not as one table.
        return Rcpp::List::create(Rcpp::Named("error") = false, Rcpp::Named("x") = Rcpp::wrap(s.x),
                                  Rcpp::Named("y") = Rcpp::wrap(s.y), Rcpp::Named("y_scale") = Rcpp::wrap(s.y_scale),
                                  Rcpp::Named("warnings") = Rcpp::wrap(s.warnings));
    } catch (const moldanix::Error& e) {
        return ErrorList(e);
    }
    END_RCPP
}

// x_counts, y_counts: each group's counts row by row (form score by anchor
// score) with its k_form and k_anchor; the R side checks the shapes and the
// anchor's name and gives the optional settings as NULL when not given.
extern "C" SEXP moldanix_equate_neat(SEXP x_counts, SEXP x_k, SEXP y_counts, SEXP y_k, SEXP anchor, SEXP weight,
                                     SEXP methods, SEXP bivariate, SEXP postsmoothing, SEXP limit, SEXP scale,
                                     SEXP y_scale, SEXP select, SEXP bootstrap, SEXP seed, SEXP threads) {
    BEGIN_RCPP
    const auto xk = Rcpp::as<std::vector<int>>(x_k), yk = Rcpp::as<std::vector<int>>(y_k);
    // The braces fill the group in the order form, anchor, counts, so x_k and y_k must hold k_form
    // first and k_anchor second.
    const moldanix::NeatGroup x{xk.at(0), xk.at(1), Rcpp::as<std::vector<double>>(x_counts)};
    const moldanix::NeatGroup y{yk.at(0), yk.at(1), Rcpp::as<std::vector<double>>(y_counts)};
    moldanix::NeatSettings s;
    s.anchor = AnchorOf(Rcpp::as<std::string>(anchor));
    // For weight, scale, y_scale and seed, NULL leaves the member as NeatSettings initialises it.
    // The other arguments are converted whatever they hold.
    if (!Rf_isNull(weight)) s.weight = Rcpp::as<double>(weight);
    s.methods = Rcpp::as<std::vector<std::string>>(methods);
    const auto flat = Rcpp::as<std::vector<int>>(bivariate);
    // The flat vector holds one triple after another. Seven values give the triples from 0 and 3
    // and drop the seventh, because 6 + 2 is not below 7. The test adds to i instead of
    // subtracting from size(), which is unsigned and would wrap around for an empty vector.
    for (std::size_t i = 0; i + 2 < flat.size(); i += 3) s.bivariate.push_back({flat[i], flat[i + 1], flat[i + 2]});
    s.postsmoothing = Rcpp::as<std::vector<double>>(postsmoothing);
    s.limit = Rcpp::as<double>(limit);
    if (!Rf_isNull(scale)) {
        const auto sc = Rcpp::as<std::vector<double>>(scale);
        s.scale = std::array<double, 3>{sc.at(0), sc.at(1), sc.at(2)};
    }
    if (!Rf_isNull(y_scale)) s.y_scale = Rcpp::as<std::vector<double>>(y_scale);
    s.select = Rcpp::as<bool>(select);
    s.bootstrap = Rcpp::as<int>(bootstrap);
    if (!Rf_isNull(seed)) s.seed = SeedOf(seed);
    s.threads = Rcpp::as<int>(threads);
    try {
        return ResultList(moldanix::EquateNeat(x, y, s));
    } catch (const moldanix::Error& e) {
        return ErrorList(e);
    }
    END_RCPP
}

// Returns the counts together with k_form and k_anchor, the parts from which moldanix_equate_neat
// builds a group, so a table read here can be passed on to it.
extern "C" SEXP moldanix_read_bivariate(SEXP path, SEXP k_form, SEXP k_anchor, SEXP anchor) {
    BEGIN_RCPP
    try {
        const moldanix::NeatGroup g = moldanix::ReadBivariate(Rcpp::as<std::string>(path), Rcpp::as<int>(k_form),
                                                              Rcpp::as<int>(k_anchor),
                                                              AnchorOf(Rcpp::as<std::string>(anchor)));
        return Rcpp::List::create(Rcpp::Named("error") = false, Rcpp::Named("counts") = Rcpp::wrap(g.counts),
                                  Rcpp::Named("k_form") = g.k_form, Rcpp::Named("k_anchor") = g.k_anchor);
    } catch (const moldanix::Error& e) {
        return ErrorList(e);
    }
    END_RCPP
}

// The number in each row is the routine's count of SEXP parameters. R checks a .Call against it,
// so it must change with the signature. The row of nulls ends the table.
static const R_CallMethodDef kCalls[] = {
    {"moldanix_equate_neat", reinterpret_cast<DL_FUNC>(&moldanix_equate_neat), 16},
    {"moldanix_read_bivariate", reinterpret_cast<DL_FUNC>(&moldanix_read_bivariate), 4},
    {"moldanix_equate", reinterpret_cast<DL_FUNC>(&moldanix_equate), 15},
    {"moldanix_read_scores", reinterpret_cast<DL_FUNC>(&moldanix_read_scores), 2},
    {nullptr, nullptr, 0},
};

// R looks for this function by the name R_init_ plus the library's name when it loads the package.
// With dynamic symbols off, .Call finds only the routines in kCalls.
extern "C" void R_init_moldanix(DllInfo* dll) {
    R_registerRoutines(dll, nullptr, kCalls, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
}
