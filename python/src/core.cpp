// npgc._core: the thin compiled layer of the Python package npgc.
//
// It converts nothing itself: the package hands it C-contiguous float64
// arrays (copies it owns), plain ints and floats, and a progress callable or
// None. Each scan runs with the interpreter's lock released; the lock is
// taken back only inside the progress callback, which the library calls on
// the scanning thread between chunks of replicates, to check for signals
// (Ctrl-C) and to call the user's callable. A Python exception raised there
// leaves as a C++ exception (pybind11's error_already_set), which the library
// rethrows unchanged once its threads have stopped, and which turns back into
// the same Python exception here.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <Python.h>

#include <cxxabi.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "npgc/npgc.h"

namespace py = pybind11;

namespace {

using series_array = py::array_t<double, py::array::c_style>;

// The exception classes of npgc._errors, looked up once when the module is
// loaded and kept for the life of the process.
PyObject *input_error_class = nullptr;
PyObject *cancelled_class = nullptr;

std::span<const double> as_span(const series_array &a) {
    if (a.ndim() != 1) throw std::invalid_argument("npgc._core: a series must be one-dimensional");
    return {a.data(), static_cast<std::size_t>(a.shape(0))};
}

bool interpreter_exiting() {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#else
    return _Py_IsFinalizing() != 0;
#endif
}

// Thrown from the progress callback when the interpreter is shutting down
// under a scan in a daemon thread: the scan stops its threads and ends.
struct interpreter_exit {};

// work() with the interpreter's lock released. The lock is taken back only
// when no exception is on its way: a daemon thread that takes it while the
// interpreter shuts down is ended by Python (a forced unwind), which must
// not meet a destructor or a second exception.
template <class Work>
auto without_lock(Work &&work) -> decltype(work()) {
    PyThreadState *state = PyEval_SaveThread();
    std::exception_ptr failure;
    decltype(work()) done{};
    try {
        done = work();
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind &) {
        throw;
#endif
    } catch (...) {
        failure = std::current_exception();
    }
    PyEval_RestoreThread(state);
    if (failure) std::rethrow_exception(failure);
    return done;
}

// What the library's progress callback reaches. It lives on the stack of the
// call that scans; the std::function holds only its address, so copying the
// function never touches a Python object without the lock.
struct progress_bridge {
    py::object callable;  // None: only the signal check
};

npgc::options make_options(int replicates, int max_lag, double epsilon,
                           double restart_probability, int threads,
                           progress_bridge *bridge) {
    npgc::options opts;
    opts.replicates = replicates;
    opts.max_lag = max_lag;
    opts.epsilon = epsilon;
    opts.restart_probability = restart_probability;
    opts.threads = threads;
    opts.progress = [bridge](const npgc::progress_info &p) -> bool {
        if (interpreter_exiting()) throw interpreter_exit{};
        py::gil_scoped_acquire lock;
        // Runs the Python handler of a pending signal (SIGINT raises
        // KeyboardInterrupt) on the main thread; elsewhere it does nothing.
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (bridge->callable.is_none()) return true;
        py::object answer = bridge->callable(
            py::arg("lags_done") = p.lags_done, py::arg("lag_count") = p.lag_count,
            py::arg("replicates_done") = p.replicates_done,
            py::arg("replicates_total") = p.replicates_total);
        return answer.ptr() != Py_False;  // only False cancels
    };
    return opts;
}

// A result as the package's Result takes it: (lags, p_values, statistics,
// defined_replicates, lines).
py::tuple to_python(const npgc::result &r) {
    const auto count = static_cast<py::ssize_t>(r.lags.size());
    py::array_t<std::int64_t> lags(count), defined(count);
    py::array_t<double> p_values(count), statistics(count);
    auto l = lags.mutable_unchecked<1>();
    auto v = defined.mutable_unchecked<1>();
    auto p = p_values.mutable_unchecked<1>();
    auto s = statistics.mutable_unchecked<1>();
    py::list lines;
    for (py::ssize_t i = 0; i < count; ++i) {
        const npgc::lag_result &one = r.lags[static_cast<std::size_t>(i)];
        l(i) = one.lag;
        p(i) = one.p_value;
        s(i) = one.statistic;
        v(i) = one.defined_replicates;
        lines.append(py::str(npgc::result_line(one)));
    }
    return py::make_tuple(lags, p_values, statistics, defined, lines);
}

py::tuple scan(const series_array &x, const series_array &y, std::int32_t seed, int replicates,
               int max_lag, double epsilon, double restart_probability, int threads,
               py::object progress) {
    progress_bridge bridge{std::move(progress)};
    const npgc::options opts =
        make_options(replicates, max_lag, epsilon, restart_probability, threads, &bridge);
    const std::span<const double> first = as_span(x), second = as_span(y);
    const npgc::result r = without_lock([&] { return npgc::scan(first, second, seed, opts); });
    return to_python(r);
}

void check(const series_array &x, const series_array &y, int replicates, int max_lag,
           double epsilon, double restart_probability, int threads) {
    progress_bridge bridge{py::none()};
    const npgc::options opts =
        make_options(replicates, max_lag, epsilon, restart_probability, threads, &bridge);
    npgc::check(as_span(x), as_span(y), opts);
}

// npgc::scanner for Python: one scan at a time (a lock, taken with the
// interpreter's lock released, so a waiting thread never blocks a scanning
// one's progress callback), and refused in a process forked from the one
// that made it, whose threads it no longer has.
class python_scanner {
public:
    explicit python_scanner(int threads) : made_in_(getpid()) {
        py::gil_scoped_release unlocked;
        scanner_ = std::make_unique<npgc::scanner>(threads);
    }
    python_scanner(const python_scanner &) = delete;
    python_scanner &operator=(const python_scanner &) = delete;

    ~python_scanner() { close(); }

    int threads() {
        usable();
        return scanner_->threads();
    }

    bool closed() const { return scanner_ == nullptr; }

    void close() {
        // A forked child has the scanner's memory but not its threads:
        // joining them would wait for ever, so the child leaves it alone.
        if (getpid() != made_in_) {
            (void)scanner_.release();
            return;
        }
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> hold(mutex_);
        scanner_.reset();
    }

    py::tuple scan(const series_array &x, const series_array &y, std::int32_t seed,
                   int replicates, int max_lag, double epsilon, double restart_probability,
                   py::object progress) {
        usable();
        progress_bridge bridge{std::move(progress)};
        const npgc::options opts =
            make_options(replicates, max_lag, epsilon, restart_probability, 0, &bridge);
        const std::span<const double> first = as_span(x), second = as_span(y);
        const npgc::result r = without_lock([&] {
            std::lock_guard<std::mutex> hold(mutex_);
            if (!scanner_) throw std::runtime_error("this npgc.Scanner is closed");
            return scanner_->scan(first, second, seed, opts);
        });
        return to_python(r);
    }

    // pairs: a list of (x, y, seed) with x and y as scan takes them.
    py::list scan_many(const py::list &pairs, int replicates, int max_lag, double epsilon,
                       double restart_probability, py::object progress) {
        usable();
        std::vector<series_array> keep;  // the arrays the spans point into
        std::vector<npgc::pair_input> inputs;
        keep.reserve(2 * pairs.size());
        inputs.reserve(pairs.size());
        for (py::handle item : pairs) {
            auto pair = item.cast<py::tuple>();
            keep.push_back(pair[0].cast<series_array>());
            keep.push_back(pair[1].cast<series_array>());
            inputs.push_back({as_span(keep[keep.size() - 2]), as_span(keep.back()),
                              pair[2].cast<std::int32_t>()});
        }
        progress_bridge bridge{std::move(progress)};
        const npgc::options opts =
            make_options(replicates, max_lag, epsilon, restart_probability, 0, &bridge);
        const std::vector<npgc::result> results = without_lock([&] {
            std::lock_guard<std::mutex> hold(mutex_);
            if (!scanner_) throw std::runtime_error("this npgc.Scanner is closed");
            return scanner_->scan_many(inputs, opts);
        });
        py::list out;
        for (const npgc::result &r : results) out.append(to_python(r));
        return out;
    }

private:
    void usable() const {
        if (getpid() != made_in_) {
            throw std::runtime_error(
                "this npgc.Scanner was made in another process: its threads did not survive "
                "the fork; make a new Scanner in this process");
        }
        if (!scanner_) throw std::runtime_error("this npgc.Scanner is closed");
    }

    std::unique_ptr<npgc::scanner> scanner_;
    std::mutex mutex_;
    pid_t made_in_;
};

void translate(std::exception_ptr thrown) {
    try {
        if (thrown) std::rethrow_exception(thrown);
    } catch (const npgc::error &e) {
        if (e.kind == npgc::error_kind::out_of_memory) {
            PyErr_SetString(PyExc_MemoryError, e.what());
            return;
        }
        PyObject *cls = e.kind == npgc::error_kind::cancelled ? cancelled_class : input_error_class;
        py::object instance = py::reinterpret_borrow<py::object>(cls)(
            e.what(), npgc::error_kind_name(e.kind), e.series,
            static_cast<std::int64_t>(e.index));
        PyErr_SetObject(cls, instance.ptr());
    }
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The compiled layer of npgc; use the package npgc, not this module.";

    py::module_ errors = py::module_::import("npgc._errors");
    input_error_class = py::object(errors.attr("InputError")).release().ptr();
    cancelled_class = py::object(errors.attr("Cancelled")).release().ptr();
    py::register_exception_translator(&translate);

    m.def("version", [] { return std::string(npgc::version()); });
    m.attr("REPLICATES_MIN") = npgc::REPLICATES_MIN;
    m.attr("REPLICATES_MAX") = npgc::REPLICATES_MAX;
    m.attr("MAX_LAG_MIN") = npgc::MAX_LAG_MIN;
    m.attr("MAX_LAG_MAX") = npgc::MAX_LAG_MAX;
    m.attr("THREADS_MAX") = npgc::THREADS_MAX;
    m.attr("SERIES_LENGTH_MAX") = npgc::SERIES_LENGTH_MAX;
    m.attr("DEFAULT_REPLICATES") = npgc::DEFAULT_REPLICATES;
    m.attr("DEFAULT_MAX_LAG") = npgc::DEFAULT_MAX_LAG;
    m.attr("DEFAULT_EPSILON") = npgc::DEFAULT_EPSILON;
    m.attr("DEFAULT_RESTART_PROBABILITY") = npgc::DEFAULT_RESTART_PROBABILITY;

    m.def("scan", &scan, py::arg("x"), py::arg("y"), py::arg("seed"), py::arg("replicates"),
          py::arg("max_lag"), py::arg("epsilon"), py::arg("restart_probability"),
          py::arg("threads"), py::arg("progress"));
    m.def("check", &check, py::arg("x"), py::arg("y"), py::arg("replicates"),
          py::arg("max_lag"), py::arg("epsilon"), py::arg("restart_probability"),
          py::arg("threads"));

    py::class_<python_scanner>(m, "Scanner")
        .def(py::init<int>(), py::arg("threads"))
        .def_property_readonly("threads", &python_scanner::threads)
        .def_property_readonly("closed", &python_scanner::closed)
        .def("close", &python_scanner::close)
        .def("scan", &python_scanner::scan, py::arg("x"), py::arg("y"), py::arg("seed"),
             py::arg("replicates"), py::arg("max_lag"), py::arg("epsilon"),
             py::arg("restart_probability"), py::arg("progress"))
        .def("scan_many", &python_scanner::scan_many, py::arg("pairs"), py::arg("replicates"),
             py::arg("max_lag"), py::arg("epsilon"), py::arg("restart_probability"),
             py::arg("progress"));
}
