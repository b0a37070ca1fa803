// npgc._core: the thin compiled layer of the Python package npgc.
//
// The package hands it C-contiguous float64 arrays (copies it owns), seeds
// as signed 32-bit values, one Options value (the library's npgc::options,
// converted from a dict of Python values once, in options_from) and a
// progress callable or None. Each scan runs with the interpreter's lock
// released; the lock is taken back only inside the progress callback, which
// the library calls on the scanning thread between chunks of replicates, to
// check for signals (Ctrl-C) and to call the user's callable. A Python
// exception raised there leaves as a C++ exception (pybind11's
// error_already_set), which the library rethrows unchanged once its threads
// have stopped, and which turns back into the same Python exception here.
//
// An npgc::error becomes npgc.InputError carrying every field of the error,
// its message worded by npgc::describe for Python's subjects ('x' and 'y').
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <Python.h>

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <unistd.h>

#include "npgc/npgc.h"

namespace py = pybind11;

namespace {

using series_array = py::array_t<double, py::array::c_style>;

// Classes looked up once when the module is loaded and kept for the life of
// the process: npgc._errors' exceptions, numpy.bool_ and numbers.Real.
PyObject *input_error_class = nullptr;
PyObject *cancelled_class = nullptr;
PyObject *numpy_bool_class = nullptr;
PyObject *real_class = nullptr;

std::span<const double> as_span(const series_array &a) {
    if (a.ndim() != 1) throw py::value_error("npgc._core: a series must be one-dimensional");
    return {a.data(), static_cast<std::size_t>(a.shape(0))};
}

// ---------------------------------------------------------------- options

// A value as an error shows it: its str(), cut after 40 characters.
std::string shown(py::handle value) {
    std::string text = py::str(value);
    return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

bool is_bool(py::handle value) {
    return PyBool_Check(value.ptr()) || PyObject_IsInstance(value.ptr(), numpy_bool_class) == 1;
}

[[noreturn]] void wrong_type(const char *name, const char *wanted, py::handle value) {
    throw py::type_error(std::string(name) + " must be " + wanted + ", not " +
                         (is_bool(value) ? std::string("a bool") : std::string(Py_TYPE(value.ptr())->tp_name)));
}

// An integer option: a Python int or anything with __index__ (numpy's
// integers), never a bool. One its field cannot hold gets the error check()
// would give for it.
int int_option(const char *name, py::handle value) {
    if (is_bool(value) || !PyIndex_Check(value.ptr())) wrong_type(name, "an integer", value);
    py::int_ whole = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!whole) throw py::error_already_set();
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0 || v < INT_MIN || v > INT_MAX) throw npgc::option_error(name, shown(whole));
    return static_cast<int>(v);
}

// A real option: any numbers.Real but a bool, as a double. One beyond the
// doubles (10**400) gets the error check() would give for it.
double real_option(const char *name, py::handle value) {
    if (is_bool(value) || PyObject_IsInstance(value.ptr(), real_class) != 1) wrong_type(name, "a real number", value);
    const double v = PyFloat_AsDouble(value.ptr());
    if (v == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
        PyErr_Clear();
        throw npgc::option_error(name, shown(value));
    }
    return v;
}

// A transform, by the name every front end spells it ("none", "diff",
// "log-diff"); any other text gets the library's error.
npgc::transform transform_option(const char *name, py::handle value) {
    if (!PyUnicode_Check(value.ptr())) wrong_type(name, "a str ('none', 'diff' or 'log-diff')", value);
    return npgc::parse_transform(value.cast<std::string>());
}

// A null, by the name every front end spells it ("source", "residual");
// any other text gets the library's error.
npgc::null_model null_option(const char *name, py::handle value) {
    if (!PyUnicode_Check(value.ptr())) wrong_type(name, "a str ('source' or 'residual')", value);
    return npgc::parse_null(value.cast<std::string>());
}

template <class T>
T option_from_python(const char *name, py::handle value) {
    if constexpr (std::is_same_v<T, int>) return int_option(name, value);
    else if constexpr (std::is_same_v<T, double>) return real_option(name, value);
    else if constexpr (std::is_same_v<T, npgc::transform>) return transform_option(name, value);
    else if constexpr (std::is_same_v<T, npgc::null_model>) return null_option(name, value);
    else static_assert(sizeof(T) == 0, "an option of a type the binding does not convert");
}

// A field of the library's options or results as Python holds it.
template <class T>
py::object to_python_value(const T &value) {
    if constexpr (std::is_same_v<T, npgc::transform>) return py::str(npgc::transform_name(value));
    else if constexpr (std::is_same_v<T, npgc::null_model>) return py::str(npgc::null_name(value));
    else return py::cast(value);
}

// One option as Python names it (as the header spells its field), how a
// Python value sets the field, and how the field reads back.
struct option_field {
    const char *name;
    void (*set)(npgc::options &, const char *name, py::handle value);
    py::object (*get)(const npgc::options &);
};

template <auto member>
option_field field(const char *name) {
    return {name,
            [](npgc::options &o, const char *n, py::handle value) {
                using T = std::remove_reference_t<decltype(o.*member)>;
                o.*member = option_from_python<T>(n, value);
            },
            [](const npgc::options &o) { return to_python_value(o.*member); }};
}

// The options a Python call may give, one line each, in the order help()
// lists them; their defaults are npgc::options' own.
const option_field OPTION_FIELDS[] = {
    field<&npgc::options::replicates>("replicates"),
    field<&npgc::options::max_lag>("max_lag"),
    field<&npgc::options::epsilon>("epsilon"),
    field<&npgc::options::restart_probability>("restart_probability"),
    field<&npgc::options::transform>("transform"),
    field<&npgc::options::threads>("threads"),
    field<&npgc::options::stop_after>("stop_after"),
    field<&npgc::options::null>("null"),
};

// The options of a dict of Python values, every one converted before the
// library checks them all (so a wrong type is named before a wrong value).
npgc::options options_from(const py::dict &given) {
    npgc::options opts;
    for (auto [key, value] : given) {
        const std::string name = py::str(key);
        const option_field *f = nullptr;
        for (const option_field &candidate : OPTION_FIELDS)
            if (name == candidate.name) f = &candidate;
        if (f == nullptr) throw py::type_error("npgc has no option '" + name + "'");
        f->set(opts, f->name, value);
    }
    npgc::check(opts);
    return opts;
}

py::dict options_to_dict(const npgc::options &opts) {
    py::dict out;
    for (const option_field &f : OPTION_FIELDS) out[f.name] = f.get(opts);
    return out;
}

// ---------------------------------------------------------------- results

template <auto member>
py::array column(const npgc::result &r) {
    using T = std::remove_cvref_t<decltype(r.lags.front().*member)>;
    using stored = std::conditional_t<std::is_same_v<T, bool>, bool,
                                      std::conditional_t<std::is_integral_v<T>, std::int64_t, double>>;
    py::array_t<stored> out(static_cast<py::ssize_t>(r.lags.size()));
    auto o = out.template mutable_unchecked<1>();
    for (std::size_t i = 0; i < r.lags.size(); ++i) o(static_cast<py::ssize_t>(i)) = r.lags[i].*member;
    return out;
}

// The per-lag figures Python's Result holds, one line each: its attribute
// and the lag_result field it reads (integers as int64, reals as float64,
// flags as bool).
struct lag_column {
    const char *name;
    py::array (*read)(const npgc::result &);
};

const lag_column LAG_COLUMNS[] = {
    {"lags", column<&npgc::lag_result::lag>},
    {"p_values", column<&npgc::lag_result::p_value>},
    {"statistics", column<&npgc::lag_result::statistic>},
    {"defined_replicates", column<&npgc::lag_result::defined_replicates>},
    {"replicates_used", column<&npgc::lag_result::replicates_used>},
    {"has_null", column<&npgc::lag_result::has_null>},
};

template <auto member>
py::object figure(const npgc::result &r) {
    return to_python_value(r.*member);
}

// The figures of the whole scan Python's Result holds, one line each: its
// attribute and the result field it reads.
struct result_figure {
    const char *name;
    py::object (*read)(const npgc::result &);
};

const result_figure RESULT_FIGURES[] = {
    {"transform", figure<&npgc::result::transform>},
    {"tested_length", figure<&npgc::result::tested_length>},
    {"kpss_x", figure<&npgc::result::kpss_first>},
    {"kpss_y", figure<&npgc::result::kpss_second>},
    {"null", figure<&npgc::result::null>},
    {"autocorrelation_x", figure<&npgc::result::autocorrelation_first>},
    {"autocorrelation_y", figure<&npgc::result::autocorrelation_second>},
    {"correlation", figure<&npgc::result::correlation>},
};

// A result as the package's Result takes it: a dict of the columns and
// figures above, and "lines", the tool's line for each lag.
py::dict to_python(const npgc::result &r) {
    py::dict out;
    for (const lag_column &c : LAG_COLUMNS) out[c.name] = c.read(r);
    for (const result_figure &f : RESULT_FIGURES) out[f.name] = f.read(r);
    py::list lines;
    for (const npgc::lag_result &one : r.lags) lines.append(py::str(npgc::result_line(one)));
    out["lines"] = lines;
    return out;
}

// ---------------------------------------------------------------- errors

// Python's names for what the library calls series 1 and 2.
const char *const FIRST_SUBJECT = "'x'";
const char *const SECOND_SUBJECT = "'y'";

// The message of e in Python: describe()'s sentence for Python's subjects,
// for a pair of scan_many prefixed as Python indexes it ("pairs[3]: ").
// first and second: the series' subjects where the caller names them
// otherwise ("'DAX'"), empty for Python's own.
std::string python_message(const npgc::error &e, const std::string &position = {}, const std::string &option = {},
                           const std::string &first = {}, const std::string &second = {}) {
    const npgc::wording w{first.empty() ? FIRST_SUBJECT : first, second.empty() ? SECOND_SUBJECT : second, position,
                          option};
    const std::string prefix = e.pair >= 0 ? "pairs[" + std::to_string(e.pair) + "]: " : std::string();
    return prefix + npgc::describe(e, w);
}

// The fields of an npgc::error, as npgc.InputError keeps them.
py::dict error_fields(const npgc::error &e) {
    py::dict f;
    f["kind"] = npgc::error_kind_name(e.kind);
    f["series"] = e.series;
    f["index"] = static_cast<std::int64_t>(e.index);
    f["pair"] = static_cast<std::int64_t>(e.pair);
    f["option"] = e.option;
    f["value"] = e.value;
    f["range"] = e.range;
    f["offending"] = e.offending;
    f["length"] = static_cast<std::int64_t>(e.length);
    f["limit"] = static_cast<std::int64_t>(e.limit);
    f["mean"] = e.mean;
    f["standard_deviation"] = e.standard_deviation;
    f["transform"] = npgc::transform_name(e.transform);
    return f;
}

// An npgc::error again from the fields of an npgc.InputError, so that the
// package can have the library word it for another position.
npgc::error error_from_python(py::handle given) {
    const std::string kind_name = py::str(given.attr("kind"));
    npgc::error_kind kind = npgc::error_kind::bad_option;
    bool known = false;
    // Every kind the library names (error_kind_name gives "unknown" past the last).
    for (int k = 0; !known && std::string(npgc::error_kind_name(static_cast<npgc::error_kind>(k))) != "unknown"; ++k) {
        if (kind_name == npgc::error_kind_name(static_cast<npgc::error_kind>(k)))
            kind = static_cast<npgc::error_kind>(k), known = true;
    }
    if (!known) throw py::value_error("npgc._core.describe: no error kind '" + kind_name + "'");
    npgc::error e(kind, py::str(given), given.attr("series").cast<int>(),
                  given.attr("index").cast<std::ptrdiff_t>(), given.attr("mean").cast<double>(),
                  given.attr("standard_deviation").cast<double>());
    e.pair = given.attr("pair").cast<std::ptrdiff_t>();
    e.option = given.attr("option").cast<std::string>();
    e.value = given.attr("value").cast<std::string>();
    e.range = given.attr("range").cast<std::string>();
    e.offending = given.attr("offending").cast<double>();
    e.length = given.attr("length").cast<std::ptrdiff_t>();
    e.limit = given.attr("limit").cast<std::ptrdiff_t>();
    e.transform = npgc::parse_transform(given.attr("transform").cast<std::string>());
    return e;
}

std::string describe_for_python(py::handle error, const std::string &position, const std::string &option,
                                const std::string &first, const std::string &second) {
    return python_message(error_from_python(error), position, option, first, second);
}

void translate(std::exception_ptr thrown) {
    try {
        if (thrown) std::rethrow_exception(thrown);
    } catch (const npgc::error &e) {
        if (e.kind == npgc::error_kind::out_of_memory) {
            PyErr_SetString(PyExc_MemoryError, e.what());
            return;
        }
        if (e.kind == npgc::error_kind::cancelled) {
            py::object instance = py::reinterpret_borrow<py::object>(cancelled_class)();
            PyErr_SetObject(cancelled_class, instance.ptr());
            return;
        }
        py::object instance =
            py::reinterpret_borrow<py::object>(input_error_class)(python_message(e), **error_fields(e));
        PyErr_SetObject(input_error_class, instance.ptr());
    } catch (const std::logic_error &e) {
        // The library's word for a call it cannot take now (a scanner's
        // scan entered again from another thread while it scans).
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
}

// The library's errors for the lengths alone (lengths_differ, too_short,
// too_long; the options were checked when they were made), for a caller that
// knows the lengths before it has converted the values: so that a series too
// long for any scan is refused before the package copies it. Within the
// longest series a scan takes, it is the library's own check() on zeros,
// which refuses lengths before it reads a value, and whose errors about the
// values are not this function's. Beyond it the lengths are refused either
// way: as lengths_differ when they differ, else as too_long, the check that
// check() makes of them. The tests hold these against check() itself.
void check_lengths(std::int64_t first, std::int64_t second, const npgc::options &opts) {
    if (first <= npgc::SERIES_LENGTH_MAX && second <= npgc::SERIES_LENGTH_MAX) {
        const std::vector<double> zeros(static_cast<std::size_t>(std::max<std::int64_t>(first, second)));
        try {
            npgc::check(std::span<const double>(zeros.data(), static_cast<std::size_t>(first)),
                        std::span<const double>(zeros.data(), static_cast<std::size_t>(second)), opts);
        } catch (const npgc::error &e) {
            if (e.kind == npgc::error_kind::lengths_differ || e.kind == npgc::error_kind::too_short ||
                e.kind == npgc::error_kind::too_long)
                throw;
        }
        return;
    }
    npgc::error e(first != second ? npgc::error_kind::lengths_differ : npgc::error_kind::too_long, std::string());
    e.length = static_cast<std::ptrdiff_t>(first);
    e.limit = static_cast<std::ptrdiff_t>(first != second ? second : npgc::SERIES_LENGTH_MAX);
    npgc::error worded(e.kind, npgc::describe(e));
    worded.length = e.length;
    worded.limit = e.limit;
    throw worded;
}

// ---------------------------------------------------------------- adjusted p-values

// The corrections npgc.adjust names, as method= spells them.
struct adjustment_name {
    const char *name;
    npgc::adjustment adjustment;
};

const adjustment_name ADJUSTMENTS[] = {
    {"bh", npgc::adjustment::benjamini_hochberg},
    {"holm", npgc::adjustment::holm},
    {"bonferroni", npgc::adjustment::bonferroni},
};

py::array_t<double> adjust(const series_array &p, const std::string &method) {
    for (const adjustment_name &a : ADJUSTMENTS) {
        if (method != a.name) continue;
        const std::vector<double> adjusted = npgc::adjust_p_values(as_span(p), a.adjustment);
        py::array_t<double> out(static_cast<py::ssize_t>(adjusted.size()));
        std::copy(adjusted.begin(), adjusted.end(), out.mutable_data());
        return out;
    }
    throw py::value_error("npgc._core.adjust: no method '" + method + "'");
}

// ---------------------------------------------------------------- scans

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

// The options of a call: the checked ones it was given, with the progress
// callback that reaches bridge.
npgc::options with_progress(const npgc::options &given, progress_bridge *bridge) {
    npgc::options opts = given;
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

py::dict scan(const series_array &x, const series_array &y, std::int32_t seed, const npgc::options &given,
              py::object progress) {
    progress_bridge bridge{std::move(progress)};
    const npgc::options opts = with_progress(given, &bridge);
    const std::span<const double> first = as_span(x), second = as_span(y);
    const npgc::result r = without_lock([&] { return npgc::scan(first, second, seed, opts); });
    return to_python(r);
}

// npgc::scanner for Python: one scan at a time, refused at once to a call
// from its own progress callback, and refused in a process forked from the
// one that made it, whose threads it no longer has.
class python_scanner {
public:
    explicit python_scanner(py::handle threads) : made_in_(getpid()) {
        const int count = int_option("threads", threads);
        py::gil_scoped_release unlocked;
        scanner_ = std::make_unique<npgc::scanner>(count);
    }
    python_scanner(const python_scanner &) = delete;
    python_scanner &operator=(const python_scanner &) = delete;

    // Every call holds a reference to the scanner, so the last one goes
    // only when no call is running: nothing is waited for but its threads.
    ~python_scanner() { stop_threads(); }

    int threads() {
        usable();
        return scanner_->threads();
    }

    bool closed() const { return scanner_ == nullptr; }

    void close() {
        if (getpid() != made_in_) return stop_threads();
        const std::unique_lock<std::timed_mutex> held = hold();
        stop_threads();
    }

    py::dict scan(const series_array &x, const series_array &y, std::int32_t seed, const npgc::options &given,
                  py::object progress) {
        usable();
        progress_bridge bridge{std::move(progress)};
        const npgc::options opts = with_progress(given, &bridge);
        const std::span<const double> first = as_span(x), second = as_span(y);
        const std::unique_lock<std::timed_mutex> held = hold();
        const scanning mark(scanning_);
        const npgc::result r = without_lock([&] {
            if (!scanner_) throw std::runtime_error("this npgc.Scanner is closed");
            return scanner_->scan(first, second, seed, opts);
        });
        return to_python(r);
    }

    // pairs: a list of (x, y, seed) with x and y as scan takes them.
    py::list scan_many(const py::list &pairs, const npgc::options &given, py::object progress) {
        usable();
        std::vector<series_array> keep;  // the arrays the spans point into
        std::vector<npgc::pair_input> inputs;
        keep.reserve(2 * pairs.size());
        inputs.reserve(pairs.size());
        for (py::handle item : pairs) {
            auto pair = item.cast<py::tuple>();
            keep.push_back(pair[0].cast<series_array>());
            keep.push_back(pair[1].cast<series_array>());
            inputs.push_back({as_span(keep[keep.size() - 2]), as_span(keep.back()), pair[2].cast<std::int32_t>()});
        }
        progress_bridge bridge{std::move(progress)};
        const npgc::options opts = with_progress(given, &bridge);
        const std::unique_lock<std::timed_mutex> held = hold();
        const scanning mark(scanning_);
        const std::vector<npgc::result> results = without_lock([&] {
            if (!scanner_) throw std::runtime_error("this npgc.Scanner is closed");
            return scanner_->scan_many(inputs, opts);
        });
        py::list out;
        for (const npgc::result &r : results) out.append(to_python(r));
        return out;
    }

private:
    // Ends the scanner's threads, as close() and the destructor do. A
    // forked child has the scanner's memory but not its threads: joining
    // them would wait for ever, so the child leaves it alone.
    void stop_threads() {
        if (getpid() != made_in_) {
            (void)scanner_.release();
            return;
        }
        std::unique_ptr<npgc::scanner> gone = std::move(scanner_);
        py::gil_scoped_release unlocked;
        gone.reset();
    }

    // Marks the thread that holds the scanner for as long as it does.
    struct scanning {
        explicit scanning(std::atomic<std::thread::id> &by) : by_(by) { by_.store(std::this_thread::get_id()); }
        ~scanning() { by_.store(std::thread::id()); }
        scanning(const scanning &) = delete;
        scanning &operator=(const scanning &) = delete;
        std::atomic<std::thread::id> &by_;
    };

    void usable() const {
        if (getpid() != made_in_) {
            throw std::runtime_error(
                "this npgc.Scanner was made in another process: its threads did not survive "
                "the fork; make a new Scanner in this process");
        }
        if (!scanner_) throw std::runtime_error("this npgc.Scanner is closed");
    }

    // The scanner's lock, called with the interpreter's lock held. The
    // thread that holds the scanner is inside one of its calls, and calls it
    // again only from that call's progress callback: it would wait for
    // itself, so it is refused at once. Another thread waits, with the
    // interpreter's lock released but taken back every tenth of a second to
    // check for signals, so that Ctrl-C ends the wait.
    std::unique_lock<std::timed_mutex> hold() {
        if (scanning_.load() == std::this_thread::get_id())
            throw std::runtime_error("Scanner used from its own progress callback");
        std::unique_lock<std::timed_mutex> held(mutex_, std::defer_lock);
        for (;;) {
            PyThreadState *state = PyEval_SaveThread();
            const bool taken = held.try_lock_for(std::chrono::milliseconds(100));
            PyEval_RestoreThread(state);
            if (taken) return held;
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        }
    }

    std::unique_ptr<npgc::scanner> scanner_;
    std::timed_mutex mutex_;
    std::atomic<std::thread::id> scanning_{};  // the thread in a call that holds mutex_, if any
    pid_t made_in_;
};

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The compiled layer of npgc; use the package npgc, not this module.";

    py::module_ errors = py::module_::import("npgc._errors");
    input_error_class = py::object(errors.attr("InputError")).release().ptr();
    cancelled_class = py::object(errors.attr("Cancelled")).release().ptr();
    numpy_bool_class = py::object(py::module_::import("numpy").attr("bool_")).release().ptr();
    real_class = py::object(py::module_::import("numbers").attr("Real")).release().ptr();
    py::register_exception_translator(&translate);

    m.def("version", [] { return std::string(npgc::version()); });
    m.attr("REPLICATES_MIN") = npgc::REPLICATES_MIN;
    m.attr("REPLICATES_MAX") = npgc::REPLICATES_MAX;
    m.attr("MAX_LAG_MIN") = npgc::MAX_LAG_MIN;
    m.attr("MAX_LAG_MAX") = npgc::MAX_LAG_MAX;
    m.attr("THREADS_MAX") = npgc::THREADS_MAX;
    m.attr("SERIES_LENGTH_MAX") = npgc::SERIES_LENGTH_MAX;
    m.attr("KPSS_CRITICAL_1_PERCENT") = npgc::KPSS_CRITICAL_1_PERCENT;

    py::class_<npgc::options>(m, "Options",
                              "The library's options, converted from a dict of Python values and checked.")
        .def(py::init(&options_from), py::arg("given") = py::dict())
        .def("to_dict", &options_to_dict, "The options as a dict of Python values, in help()'s order.");

    m.def("seed_from_text", &npgc::seed_from_text, py::arg("text"));
    m.def("check_lengths", &check_lengths, py::arg("first"), py::arg("second"), py::arg("options"));
    m.def("describe", &describe_for_python, py::arg("error"), py::arg("position") = std::string(),
          py::arg("option") = std::string(), py::arg("first") = std::string(), py::arg("second") = std::string(),
          "The message of an npgc.InputError, worded by the library with its place, option and series so named.");
    m.def("adjust", &adjust, py::arg("p"), py::arg("method"));
    m.def("source_null_may_mislead", &npgc::source_null_may_mislead, py::arg("autocorrelation_x"),
          py::arg("autocorrelation_y"), py::arg("correlation"), py::arg("n"),
          "The library's rule for the default null's warning: True for two series with these figures "
          "(Result's autocorrelations, correlation and tested length).");
    py::list methods;
    for (const adjustment_name &a : ADJUSTMENTS) methods.append(a.name);
    m.attr("ADJUSTMENTS") = py::tuple(methods);

    m.def("scan", &scan, py::arg("x"), py::arg("y"), py::arg("seed"), py::arg("options"), py::arg("progress"));

    py::class_<python_scanner>(m, "Scanner")
        .def(py::init<py::handle>(), py::arg("threads"))
        .def_property_readonly("threads", &python_scanner::threads)
        .def_property_readonly("closed", &python_scanner::closed)
        .def("close", &python_scanner::close)
        .def("scan", &python_scanner::scan, py::arg("x"), py::arg("y"), py::arg("seed"), py::arg("options"),
             py::arg("progress"))
        .def("scan_many", &python_scanner::scan_many, py::arg("pairs"), py::arg("options"), py::arg("progress"));
}
