// The Python module moldanix: equate() and read_scores() over the library's
// Equate and ReadScores, tables as numpy arrays, refusals as moldanix.Error.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "moldanix/moldanix.h"

namespace py = pybind11;

namespace {

// moldanix.Error, a ValueError, made when the module is imported.
PyObject* g_error = nullptr;

py::object ErrorObject(const std::string& message, const std::string& stage, int code,
                       const std::string& console, const std::vector<std::string>& diagnostics) {
    py::object type = py::reinterpret_borrow<py::object>(g_error);
    py::object e = type(message);
    e.attr("code") = code;
    e.attr("stage") = stage;
    e.attr("console_message") = console;
    e.attr("diagnostics") = diagnostics;
    return e;
}

[[noreturn]] void RaiseSetting(const std::string& text) {
    const std::string line = "moldanix: " + text;
    py::object e = ErrorObject(line, "settings", 0, line, {line});
    PyErr_SetObject(g_error, e.ptr());
    throw py::error_already_set();
}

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
                columns[py::str(c.name)] =
                    py::array_t<double>(static_cast<py::ssize_t>(c.numbers.size()), c.numbers.data());
            }
        }
        tables[py::str(t.name)] = columns;
    }
    return tables;
}

struct PyResult {
    py::dict tables;
    std::string report;
    std::vector<std::string> warnings;
    py::dict texts;
};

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
    if (scale.size() != 3) RaiseSetting("scale takes three numbers: the lowest, the highest and the increment");
    s.scale = {scale[0], scale[1], scale[2]};
    s.kernel = KernelOf(kernel);
    s.kernel_penalty = kernel_penalty;
    s.select = select;
    s.bootstrap = bootstrap;
    s.seed = seed;
    if (threads && *threads == 0) RaiseSetting("threads takes None (the hardware threads) or 1 to 1024, not 0");
    s.threads = threads.value_or(0);
    s.methods = methods;
    moldanix::Result r;
    {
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

py::tuple ReadScores(const py::object& path_like, const std::vector<int>& columns) {
    // A str, bytes or os.PathLike.
    const std::string path = py::module_::import("os").attr("fspath")(path_like).cast<std::string>();
    if (columns.size() != 3) RaiseSetting("columns takes three column numbers: Form X, Form Y and the scale");
    moldanix::Scores s;
    {
        py::gil_scoped_release release;
        s = moldanix::ReadScores(path, {columns[0], columns[1], columns[2]});
    }
    py::module_ warnings = py::module_::import("warnings");
    for (const std::string& w : s.warnings) warnings.attr("warn")(w, py::module_::import("builtins").attr("UserWarning"), 2);
    auto array = [](const std::vector<double>& v) {
        return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data());
    };
    return py::make_tuple(array(s.x), array(s.y), array(s.y_scale));
}

}  // namespace

PYBIND11_MODULE(moldanix, m) {
    m.doc() = "Observed-score equating of two test forms given to random groups.";
    g_error = PyErr_NewException("moldanix.Error", PyExc_ValueError, nullptr);
    m.attr("Error") = py::reinterpret_borrow<py::object>(g_error);
    m.attr("__version__") = moldanix::Version();
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const moldanix::Error& e) {
            py::object err = ErrorObject(e.what(), e.stage(), e.code(), e.console_message(), e.diagnostics());
            PyErr_SetObject(g_error, err.ptr());
        }
    });

    py::class_<PyResult>(m, "Result", "The tables, the report and the warnings of one run.")
        .def_readonly("tables", &PyResult::tables,
                      "CSV suffix -> {column: numpy array of doubles, or list of str}")
        .def_readonly("report", &PyResult::report)
        .def_readonly("warnings", &PyResult::warnings)
        .def_readonly("texts", &PyResult::texts, "the text files by suffix: selection.txt, kernel.txt, ...")
        .def("__repr__", [](const PyResult& r) {
            return "<moldanix.Result tables=" + py::repr(r.tables.attr("keys")()).cast<std::string>() + ">";
        });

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
    m.def("read_scores", &ReadScores, py::arg("path"), py::arg("columns") = std::vector<int>{1, 2, 3},
          "Reads a score data file as the command line does: (x, y, y_scale); its warnings as UserWarning.");
}
