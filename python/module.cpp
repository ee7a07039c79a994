// The Python module moldanix: equate(), equate_neat(), read_scores() and
// read_bivariate() over the library's Equate, EquateNeat, ReadScores and
// ReadBivariate, tables as numpy arrays, refusals as moldanix.Error.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "moldanix/moldanix.h"

namespace py = pybind11;

namespace {

// moldanix.Error, a ValueError, made when the module is imported.
PyObject* g_error = nullptr;

// A message as a str: a file name in it need not be UTF-8 (a bytes path),
// and such bytes show as escapes instead of failing the message.
py::str Text(const std::string& s) {
    // PyUnicode_DecodeUTF8 returns a new reference, so it is stolen, not borrowed. A stray byte
    // 0xff comes out as the four characters \xff.
    return py::reinterpret_steal<py::str>(
        PyUnicode_DecodeUTF8(s.data(), static_cast<py::ssize_t>(s.size()), "backslashreplace"));
}

// Both ways of refusing, RaiseSetting and the exception translator, build their exception here, so
// Python code finds the same four attributes on it whichever one raised it. It makes Python
// objects, so the caller must hold the GIL.
py::object ErrorObject(const std::string& message, const std::string& stage, int code,
                       const std::string& console, const std::vector<std::string>& diagnostics) {
    // Borrowed, because g_error keeps its own reference: stealing it would drop one count of the
    // type with every error raised.
    py::object type = py::reinterpret_borrow<py::object>(g_error);
    py::object e = type(Text(message));
    e.attr("code") = code;
    e.attr("stage") = stage;
    e.attr("console_message") = Text(console);
    py::list lines;
    for (const std::string& d : diagnostics) lines.append(Text(d));
    e.attr("diagnostics") = lines;
    return e;
}

// A str, bytes or os.PathLike as the file system's bytes (a str's surrogate
// escapes as the bytes they stand for).
std::string PathOf(const py::object& path_like) {
    // os.fsencode raises TypeError for an object that is no path, and that error passes through to
    // the caller unchanged. This calls into Python, so it has to run before the GIL is released.
    return py::module_::import("os").attr("fsencode")(path_like).cast<std::string>();
}

// Refuses an argument before the library is called, in the form of the library's own refusals:
// stage "settings", code 0, and one line that serves as message, console message and sole
// diagnostic. It never returns, which is why KernelOf and AnchorOf can end with a call to it and
// why checks need no else branch.
[[noreturn]] void RaiseSetting(const std::string& text) {
    const std::string line = "moldanix: " + text;
    py::object e = ErrorObject(line, "settings", 0, line, {line});
    PyErr_SetObject(g_error, e.ptr());
    // error_already_set takes over the Python error that is pending when it is constructed, so
    // PyErr_SetObject must come first.
    throw py::error_already_set();
}

// Names match exactly, in lower case: "Gaussian" is refused, and so is an empty string. Only None
// means no kernel.
moldanix::Kernel KernelOf(const std::optional<std::string>& name) {
    if (!name) return moldanix::Kernel::kNone;
    if (*name == "gaussian") return moldanix::Kernel::kGaussian;
    if (*name == "logistic") return moldanix::Kernel::kLogistic;
    if (*name == "uniform") return moldanix::Kernel::kUniform;
    RaiseSetting("kernel takes None, \"gaussian\", \"logistic\" or \"uniform\", not \"" + *name + "\"");
}

py::dict TablesOf(const moldanix::Result& r) {
    py::dict tables;
    for (const moldanix::Table& t : r.tables) {
        py::dict columns;
        for (const moldanix::Column& c : t.columns) {
            if (c.is_text) {
                columns[py::str(c.name)] = py::cast(c.texts);
            } else {
                // Without a base object, array_t copies the numbers, so the arrays stay valid
                // after the Result is gone. The blank marks are not carried over; an empty CSV
                // field shows only as NaN.
                columns[py::str(c.name)] =
                    py::array_t<double>(static_cast<py::ssize_t>(c.numbers.size()), c.numbers.data());
            }
        }
        tables[py::str(t.name)] = columns;
    }
    return tables;
}

// Holds Python dicts, so it may be made, copied and destroyed only with the GIL held; the
// functions below declare theirs after the block that releases it.
struct PyResult {
    py::dict tables;
    std::string report;
    std::vector<std::string> warnings;
    py::dict texts;
};

// Turns the Python arguments into Settings, runs the library without the GIL, then turns the
// tables into Python objects with the GIL held again. Shape errors the Settings type cannot
// express are refused here; ranges are left to the library.
PyResult Equate(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& y_scale,
                const std::vector<double>& postsmoothing, double limit, const std::vector<int>& new_degrees,
                const std::vector<int>& old_degrees, const std::vector<double>& scale,
                const std::optional<std::string>& kernel, double kernel_penalty, bool select, int bootstrap,
                std::optional<std::int32_t> seed, std::optional<int> threads, const std::vector<std::string>& methods) {
    moldanix::Settings s;
    s.postsmoothing = postsmoothing;
    s.limit = limit;
    s.new_degrees = new_degrees;
    s.old_degrees = old_degrees;
    // Checked before the three elements are read, as a list of any length arrives here.
    if (scale.size() != 3) RaiseSetting("scale takes three numbers: the lowest, the highest and the increment");
    s.scale = {scale[0], scale[1], scale[2]};
    s.kernel = KernelOf(kernel);
    s.kernel_penalty = kernel_penalty;
    s.select = select;
    s.bootstrap = bootstrap;
    s.seed = seed;
    // In Settings 0 stands for the hardware threads, which Python spells None. An explicit 0 is
    // refused, so that None gives 0 below and 4 gives 4.
    if (threads && *threads == 0) RaiseSetting("threads takes None (the hardware threads) or 1 to 1024, not 0");
    s.threads = threads.value_or(0);
    s.methods = methods;
    moldanix::Result r;
    {
        // Other Python threads run during the computation. That works because x, y, y_scale and s
        // are plain C++ copies. The guard takes the GIL back at the end of the block, also when
        // Equate throws, so the translator can make Python objects.
        py::gil_scoped_release release;
        r = moldanix::Equate(x, y, y_scale, s);
    }
    PyResult out;
    out.tables = TablesOf(r);
    out.report = r.report;
    out.warnings = r.warnings;
    for (const auto& [name, text] : r.texts) out.texts[py::str(name)] = text;
    return out;
}

moldanix::Anchor AnchorOf(const std::string& name) {
    if (name == "internal") return moldanix::Anchor::kInternal;
    if (name == "external") return moldanix::Anchor::kExternal;
    RaiseSetting("anchor takes \"internal\" or \"external\", not \"" + name + "\"");
}

// A group's table: a 2-D array-like, rows the form scores 0..k_form,
// columns the anchor scores 0..k_anchor.
// The shape is checked before the counts are converted to doubles, so that
// a shape no form has is named as such and not copied, and a conversion
// that runs out of memory stays a MemoryError.
moldanix::NeatGroup GroupOf(const py::object& table, const char* what) {
    const std::string wrong = std::string(what) +
                              " takes a 2-D array of counts: rows the form scores 0..k_form, columns the anchor "
                              "scores 0..k_anchor";
    // ensure clears the Python error and returns an empty handle when the object cannot become an
    // array, so the null test has to come before ndim().
    const py::array given = py::array::ensure(table);
    if (!given || given.ndim() != 2) RaiseSetting(wrong);
    // A form or anchor of at most 32766 items: 32767 rows or columns.
    constexpr py::ssize_t kMaxScores = 32767;
    // Besides the message, this bound keeps the narrowing to int below within range.
    if (given.shape(0) > kMaxScores || given.shape(1) > kMaxScores) {
        RaiseSetting(std::string(what) + " has " + std::to_string(given.shape(0)) + " rows and " +
                     std::to_string(given.shape(1)) + " columns, but a form and an anchor have at most " +
                     std::to_string(kMaxScores) + " scores each");
    }
    // c_style and forcecast give contiguous row-major doubles whatever the layout or number type
    // of the input. The flat copy into counts depends on it: a transposed array is rearranged
    // first, so that cell (s, v) lands at s * (k_anchor + 1) + v.
    py::array_t<double, py::array::c_style | py::array::forcecast> a;
    try {
        a = py::array_t<double, py::array::c_style | py::array::forcecast>(given);
    } catch (py::error_already_set& e) {
        // Only running out of memory keeps its own type; another failed conversion, such as a cell
        // holding a word, gets the message about the shape and contents.
        if (e.matches(PyExc_MemoryError)) throw;
        RaiseSetting(wrong);
    }
    moldanix::NeatGroup g;
    // Scores start at 0, so the highest is one less than the number of rows or columns: a 31 by 11
    // array gives k_form 30, k_anchor 10 and 341 counts.
    g.k_form = static_cast<int>(a.shape(0)) - 1;
    g.k_anchor = static_cast<int>(a.shape(1)) - 1;
    g.counts.assign(a.data(), a.data() + a.size());
    return g;
}

// The Bivariate line's triples: a sequence of (CX, CV, CXV), or the line's
// numbers one after another.
std::vector<std::array<int, 3>> TriplesOf(const py::object& given) {
    std::vector<std::array<int, 3>> out;
    if (given.is_none()) return out;
    const std::string wrong = "bivariate takes triples (CX, CV, CXV), such as [(3, 3, 1)] or (3, 3, 1, 2, 2, 1)";
    // A str is a sequence too, so it is excluded by name; otherwise it would be walked character
    // by character.
    if (py::isinstance<py::str>(given) || !py::isinstance<py::sequence>(given)) RaiseSetting(wrong);
    const py::sequence items = given.cast<py::sequence>();
    std::vector<int> flat;
    // A number that is no whole number within int (3.5, 2**40, "3") is
    // refused as the rest are.
    const auto whole = [&](const py::handle v) {
        try {
            return v.cast<int>();
        } catch (const py::cast_error&) {
            RaiseSetting(wrong);
        }
    };
    for (const py::handle item : items) {
        if (py::isinstance<py::sequence>(item) && !py::isinstance<py::str>(item)) {
            const py::sequence triple = item.cast<py::sequence>();
            // The two spellings cannot be mixed: here a triple after loose numbers is refused, as
            // in [3, (3, 3, 1)], and the other branch refuses a loose number after a triple, as in
            // [(3, 3, 1), 2].
            if (triple.size() != 3 || !flat.empty()) RaiseSetting(wrong);
            out.push_back({whole(triple[0]), whole(triple[1]), whole(triple[2])});
        } else {
            if (!out.empty()) RaiseSetting(wrong);
            flat.push_back(whole(item));
        }
    }
    // Four loose numbers leave a remainder of 1 and are refused. Six, (3, 3, 1, 2, 2, 1), give {3,
    // 3, 1} at i = 0 and {2, 2, 1} at i = 3. An empty sequence passes and gives no triples.
    if (flat.size() % 3 != 0) RaiseSetting(wrong);
    for (std::size_t i = 0; i < flat.size(); i += 3) out.push_back({flat[i], flat[i + 1], flat[i + 2]});
    return out;
}

// Works like Equate above, with the two tables checked first. Arguments are checked one after
// another and the first wrong one raises, so a call with several mistakes reports only the
// earliest in this order.
PyResult EquateNeat(const py::object& x_group, const py::object& y_group, const std::string& anchor,
                    std::optional<double> weight, std::optional<std::vector<std::string>> methods,
                    const py::object& bivariate, const std::vector<double>& postsmoothing, double limit,
                    std::optional<std::vector<double>> scale, std::optional<std::vector<double>> y_scale, bool select,
                    int bootstrap, std::optional<std::int32_t> seed, std::optional<int> threads) {
    const moldanix::NeatGroup x = GroupOf(x_group, "x_group");
    const moldanix::NeatGroup y = GroupOf(y_group, "y_group");
    moldanix::NeatSettings s;
    s.anchor = AnchorOf(anchor);
    s.weight = weight;
    // None leaves the list empty, which the library reads as all seven methods; an empty list from
    // Python therefore means the same.
    if (methods) s.methods = *methods;
    s.bivariate = TriplesOf(bivariate);
    s.postsmoothing = postsmoothing;
    s.limit = limit;
    // None leaves the scale unset instead of filling in numbers, because the library's default
    // depends on whether y_scale is given.
    if (scale) {
        if (scale->size() != 3) RaiseSetting("scale takes three numbers: the lowest, the highest and the increment");
        s.scale = std::array<double, 3>{(*scale)[0], (*scale)[1], (*scale)[2]};
    }
    s.y_scale = std::move(y_scale);
    s.select = select;
    s.bootstrap = bootstrap;
    s.seed = seed;
    if (threads && *threads == 0) RaiseSetting("threads takes None (the hardware threads) or 1 to 1024, not 0");
    s.threads = threads.value_or(0);
    moldanix::Result r;
    {
        py::gil_scoped_release release;
        r = moldanix::EquateNeat(x, y, s);
    }
    PyResult out;
    // texts stays an empty dict, as a common-item run has no text files.
    out.tables = TablesOf(r);
    out.report = r.report;
    out.warnings = r.warnings;
    return out;
}

py::array_t<double> ReadBivariate(const py::object& path_like, int k_form, int k_anchor, const std::string& anchor) {
    // The path and the anchor are settled while the GIL is held, since both can raise Python
    // errors; the file is read without it.
    const std::string path = PathOf(path_like);
    const moldanix::Anchor a = AnchorOf(anchor);
    moldanix::NeatGroup g;
    {
        py::gil_scoped_release release;
        g = moldanix::ReadBivariate(path, k_form, k_anchor, a);
    }
    // One row and one column more than the highest scores: k_form 30 and k_anchor 10 give 31 by
    // 11. The new array is row-major like counts, so a flat copy puts each cell in place, provided
    // counts holds exactly that many numbers.
    py::array_t<double> table({static_cast<py::ssize_t>(g.k_form) + 1, static_cast<py::ssize_t>(g.k_anchor) + 1});
    std::copy(g.counts.begin(), g.counts.end(), table.mutable_data());
    return table;
}

py::tuple ReadScores(const py::object& path_like, const std::vector<int>& columns) {
    const std::string path = PathOf(path_like);
    // Must precede the indexing in the call below.
    if (columns.size() != 3) RaiseSetting("columns takes three column numbers: Form X, Form Y and the scale");
    moldanix::Scores s;
    {
        py::gil_scoped_release release;
        s = moldanix::ReadScores(path, {columns[0], columns[1], columns[2]});
    }
    py::module_ warnings = py::module_::import("warnings");
    for (const std::string& w : s.warnings) {
        // Under a filter that turns warnings into errors, warn raises; the exception then leaves
        // this function and no scores are returned.
        warnings.attr("warn")(Text(w), py::module_::import("builtins").attr("UserWarning"), 2);
    }
    // Copies, because s ends with this function. The arrays may differ in length, as each form has
    // its own number of scores.
    auto array = [](const std::vector<double>& v) {
        return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data());
    };
    return py::make_tuple(array(s.x), array(s.y), array(s.y_scale));
}

}  // namespace

PYBIND11_MODULE(moldanix, m) {
    m.doc() = "Observed-score equating of two test forms: random groups (equate) and common items (equate_neat).";
    // Made before anything that can refuse an input, since RaiseSetting and the translator both
    // use it. The global keeps this reference for the life of the process, and the module
    // attribute takes one of its own.
    g_error = PyErr_NewException("moldanix.Error", PyExc_ValueError, nullptr);
    m.attr("Error") = py::reinterpret_borrow<py::object>(g_error);
    m.attr("__version__") = moldanix::Version();
    // Catches moldanix::Error alone; another C++ exception escapes the rethrow and goes on to
    // pybind11's other translators, so std::bad_alloc still becomes MemoryError. The lambda
    // captures nothing, as pybind11 takes a plain function pointer, and so reaches the type
    // through g_error.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const moldanix::Error& e) {
            py::object err = ErrorObject(e.what(), e.stage(), e.code(), e.console_message(), e.diagnostics());
            PyErr_SetObject(g_error, err.ptr());
        }
    });

    // No constructor is bound, so Python gets a Result only from a run. Registering it before the
    // functions lets their generated signatures show the Python name.
    py::class_<PyResult>(m, "Result", "The tables, the report and the warnings of one run.")
        .def_readonly("tables", &PyResult::tables,
                      "CSV suffix -> {column: numpy array of doubles, or list of str}")
        .def_readonly("report", &PyResult::report)
        .def_readonly("warnings", &PyResult::warnings)
        .def_readonly("texts", &PyResult::texts, "the text files by suffix: selection.txt, kernel.txt, ...")
        .def("__repr__", [](const PyResult& r) {
            // Prints the view of the keys, such as dict_keys(['conversions', 'fit']), not the
            // tables themselves.
            return "<moldanix.Result tables=" + py::repr(r.tables.attr("keys")()).cast<std::string>() + ">";
        });

    // The py::arg entries follow the order of Equate's parameters; "new" and "old" feed
    // new_degrees and old_degrees. The defaults repeat those of moldanix::Settings and every field
    // is overwritten from them, so a default changed there must be changed here too.
    m.def("equate", &Equate, py::arg("x"), py::arg("y"), py::arg("y_scale"), py::kw_only(),
          py::arg("postsmoothing") = std::vector<double>{0.25}, py::arg("limit") = 0.005,
          py::arg("new") = std::vector<int>{}, py::arg("old") = std::vector<int>{},
          py::arg("scale") = std::vector<double>{1.0, 36.0, 1.0}, py::arg("kernel") = py::none(),
          py::arg("kernel_penalty") = 0.0, py::arg("select") = false, py::arg("bootstrap") = 0,
          py::arg("seed") = py::none(), py::arg("threads") = py::none(),
          py::arg("methods") = std::vector<std::string>{},
          "Equates Form X (frequencies x) to Form Y (frequencies y, scale scores y_scale) as the command\n"
          "line does (methods: the small-sample methods of a Methods line, such as [\"mean\",\n"
          "\"circle-arc\"]); raises moldanix.Error (a ValueError) with .code, .stage and .diagnostics for every\n"
          "input the command line refuses.");
    // The None defaults arrive as empty optionals and leave the matching NeatSettings fields
    // alone; the empty tuple for bivariate gives no presmoothing.
    m.def("equate_neat", &EquateNeat, py::arg("x_group"), py::arg("y_group"), py::kw_only(),
          py::arg("anchor") = "internal", py::arg("weight") = py::none(), py::arg("methods") = py::none(),
          py::arg("bivariate") = py::tuple(), py::arg("postsmoothing") = std::vector<double>{},
          py::arg("limit") = 0.005, py::arg("scale") = py::none(), py::arg("y_scale") = py::none(),
          py::arg("select") = false, py::arg("bootstrap") = 0, py::arg("seed") = py::none(),
          py::arg("threads") = py::none(),
          "Equates Form X, taken by the new-form group (x_group: counts, rows the Form X scores, columns the\n"
          "anchor scores), to Form Y, taken by the old-form group (y_group), as a common-item run of the\n"
          "command line does (anchor \"internal\" or \"external\"; weight None: N1 / (N1 + N2); methods None:\n"
          "all seven; bivariate: (CX, CV, CXV) triples; postsmoothing needs bootstrap); raises moldanix.Error\n"
          "for every input the command line refuses.");
    // Unlike the two equating functions, the readers take all their arguments by position or by
    // keyword.
    m.def("read_bivariate", &ReadBivariate, py::arg("path"), py::arg("k_form"), py::arg("k_anchor"),
          py::arg("anchor") = "internal",
          "Reads a common-item group's table file (lines \"form-score anchor-score count\") as the command line\n"
          "does: a 2-D numpy array, rows the form scores 0..k_form, columns the anchor scores 0..k_anchor.");
    m.def("read_scores", &ReadScores, py::arg("path"), py::arg("columns") = std::vector<int>{1, 2, 3},
          "Reads a score data file as the command line does: (x, y, y_scale); its warnings as UserWarning.");
}
