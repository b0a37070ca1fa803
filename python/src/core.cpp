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
// Every scan is a study (npgc::run_study): pairs with their names and seeds
// in, the results, the adjusted p-values, the family and the notices out,
// each notice worded by npgc::describe for the subjects the package gives
// and Python's spelling of options (replicates=119, null='residual').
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
#include <limits>
#include <new>
#include <optional>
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

// A value no field of the options can hold (an integer beyond 32 bits,
// 10**400), as an error shows it; negative: below every value of the field.
struct beyond_field {
    std::string shown;
    bool negative;
};

// An integer option: a Python int or anything with __index__ (numpy's
// integers), never a bool. One its field cannot hold throws beyond_field.
int int_option(const char *name, py::handle value) {
    if (is_bool(value) || !PyIndex_Check(value.ptr())) wrong_type(name, "an integer", value);
    py::int_ whole = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
    if (!whole) throw py::error_already_set();
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0 || v < INT_MIN || v > INT_MAX) throw beyond_field{shown(whole), overflow < 0 || v < 0};
    return static_cast<int>(v);
}

// A real option: any numbers.Real but a bool, as a double. One beyond the
// doubles (10**400) throws beyond_field.
double real_option(const char *name, py::handle value) {
    if (is_bool(value) || PyObject_IsInstance(value.ptr(), real_class) != 1) wrong_type(name, "a real number", value);
    const double v = PyFloat_AsDouble(value.ptr());
    if (v == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
        PyErr_Clear();
        throw beyond_field{shown(value), PyObject_RichCompareBool(value.ptr(), py::int_(0).ptr(), Py_LT) == 1};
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

// A prefilter, by the name every front end spells it ("none", "var"); any
// other text gets the library's error.
npgc::prefilter prefilter_option(const char *name, py::handle value) {
    if (!PyUnicode_Check(value.ptr())) wrong_type(name, "a str ('none' or 'var')", value);
    return npgc::parse_prefilter(value.cast<std::string>());
}

// A random source, by the name every front end spells it ("lcg15", "wide");
// any other text gets the library's error.
npgc::random_source random_source_option(const char *name, py::handle value) {
    if (!PyUnicode_Check(value.ptr())) wrong_type(name, "a str ('lcg15' or 'wide')", value);
    return npgc::parse_random_source(value.cast<std::string>());
}

template <class T>
T option_from_python(const char *name, py::handle value) {
    if constexpr (std::is_same_v<T, int>) return int_option(name, value);
    else if constexpr (std::is_same_v<T, double>) return real_option(name, value);
    else if constexpr (std::is_same_v<T, npgc::transform>) return transform_option(name, value);
    else if constexpr (std::is_same_v<T, npgc::null_model>) return null_option(name, value);
    else if constexpr (std::is_same_v<T, npgc::prefilter>) return prefilter_option(name, value);
    else if constexpr (std::is_same_v<T, npgc::random_source>) return random_source_option(name, value);
    else static_assert(sizeof(T) == 0, "an option of a type the binding does not convert");
}

// A field of the library's options or results as Python holds it.
template <class T>
py::object to_python_value(const T &value) {
    if constexpr (std::is_same_v<T, npgc::transform>) return py::str(npgc::transform_name(value));
    else if constexpr (std::is_same_v<T, npgc::null_model>) return py::str(npgc::null_name(value));
    else if constexpr (std::is_same_v<T, npgc::prefilter>) return py::str(npgc::prefilter_name(value));
    else if constexpr (std::is_same_v<T, npgc::random_source>) return py::str(npgc::random_source_name(value));
    else return py::cast(value);
}

// One option as Python names it (as the header spells its field), how a
// Python value sets the field, how the field reads back, and whether Python
// writes its value as text (transform='log-diff').
struct option_field {
    const char *name;
    void (*set)(npgc::options &, const char *name, py::handle value);
    py::object (*get)(const npgc::options &);
    bool text;
};

// A value of T that the library's check refuses whatever the other options
// are, above (or below) every value of the field: it stands for a value
// beyond the field, so that the check finds it in its own order.
template <class T>
T beyond(bool negative) {
    if constexpr (std::is_same_v<T, int>) return negative ? INT_MIN : INT_MAX;
    else return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

template <auto member>
option_field field(const char *name) {
    using T = std::remove_reference_t<decltype(std::declval<npgc::options &>().*member)>;
    return {name,
            [](npgc::options &o, const char *n, py::handle value) {
                if constexpr (std::is_same_v<T, int> || std::is_same_v<T, double>) {
                    try {
                        o.*member = option_from_python<T>(n, value);
                    } catch (const beyond_field &b) {
                        o.*member = beyond<T>(b.negative);
                        throw;
                    }
                } else {
                    o.*member = option_from_python<T>(n, value);
                }
            },
            [](const npgc::options &o) { return to_python_value(o.*member); },
            std::is_same_v<T, npgc::transform> || std::is_same_v<T, npgc::null_model> ||
                std::is_same_v<T, npgc::prefilter> || std::is_same_v<T, npgc::random_source>};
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
    field<&npgc::options::prefilter>("prefilter"),
    field<&npgc::options::prefilter_lags>("prefilter_lags"),
    field<&npgc::options::condition_lags>("condition_lags"),
    field<&npgc::options::random_source>("random_source"),
};

npgc::error reworded(const npgc::error_facts &facts);

// The options of a dict of Python values, every one converted before the
// library checks them all (so a wrong type is named before a wrong value).
// A value beyond its field is checked as the field's last value on that
// side, which the library refuses in its own order and with its own range
// (stop_after's naming the replicates), and the error shows the value as
// given.
npgc::options options_from(const py::dict &given) {
    npgc::options opts;
    std::vector<std::pair<std::string, std::string>> beyond_fields;  // option, value as shown
    for (auto [key, value] : given) {
        const std::string name = py::str(key);
        const option_field *f = nullptr;
        for (const option_field &candidate : OPTION_FIELDS)
            if (name == candidate.name) f = &candidate;
        if (f == nullptr) throw py::type_error("npgc has no option '" + name + "'");
        try {
            f->set(opts, f->name, value);
        } catch (const beyond_field &b) {
            beyond_fields.emplace_back(f->name, b.shown);
        }
    }
    try {
        npgc::check(opts);
    } catch (const npgc::error &e) {
        for (const auto &[option, value] : beyond_fields) {
            if (e.option != option) continue;
            npgc::error_facts facts = e.facts();
            facts.value = value;
            throw reworded(facts);
        }
        throw;
    }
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
    {"prefilter", figure<&npgc::result::prefilter>},
    {"prefilter_lags", figure<&npgc::result::prefilter_lags>},
    {"prefilter_condition", figure<&npgc::result::prefilter_condition>},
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

// The facts of an error as Python holds them (npgc.InputError's fields), one
// line each: the name, how the fact reads, how a Python value sets it.
struct error_field {
    const char *name;
    py::object (*get)(const npgc::error_facts &);
    void (*set)(npgc::error_facts &, py::handle);
};

template <auto member>
error_field error_member(const char *name) {
    return {name, [](const npgc::error_facts &f) { return py::cast(f.*member); },
            [](npgc::error_facts &f, py::handle value) {
                using T = std::remove_cvref_t<decltype(f.*member)>;
                f.*member = value.cast<T>();
            }};
}

npgc::error_kind error_kind_of(const std::string &name) {
    const std::optional<npgc::error_kind> kind = npgc::error_kind_from_name(name);
    if (!kind) throw py::value_error("npgc._core: no error kind '" + name + "'");
    return *kind;
}

const error_field ERROR_FIELDS[] = {
    {"kind", [](const npgc::error_facts &f) -> py::object { return py::str(npgc::error_kind_name(f.kind)); },
     [](npgc::error_facts &f, py::handle value) { f.kind = error_kind_of(py::str(value)); }},
    error_member<&npgc::error_facts::series>("series"),
    error_member<&npgc::error_facts::condition>("condition"),
    error_member<&npgc::error_facts::index>("index"),
    error_member<&npgc::error_facts::pair>("pair"),
    error_member<&npgc::error_facts::option>("option"),
    error_member<&npgc::error_facts::value>("value"),
    error_member<&npgc::error_facts::range>("range"),
    error_member<&npgc::error_facts::offending>("offending"),
    error_member<&npgc::error_facts::length>("length"),
    error_member<&npgc::error_facts::limit>("limit"),
    error_member<&npgc::error_facts::mean>("mean"),
    error_member<&npgc::error_facts::standard_deviation>("standard_deviation"),
    {"transform", [](const npgc::error_facts &f) -> py::object { return py::str(npgc::transform_name(f.transform)); },
     [](npgc::error_facts &f, py::handle value) { f.transform = npgc::parse_transform(value.cast<std::string>()); }},
    {"prefilter", [](const npgc::error_facts &f) -> py::object { return py::str(npgc::prefilter_name(f.prefilter)); },
     [](npgc::error_facts &f, py::handle value) { f.prefilter = npgc::parse_prefilter(value.cast<std::string>()); }},
};

// The error of these facts, its sentence the library's for them.
npgc::error reworded(const npgc::error_facts &facts) {
    return npgc::error(facts, npgc::describe(npgc::error(facts, std::string())));
}

// The message of e in Python: describe()'s sentence for the series so
// named ('x' and 'y' where empty), its place and its option. A pair's
// error is not prefixed: the package names the pair as it was given.
std::string python_message(const npgc::error &e, const std::string &position = {}, const std::string &option = {},
                           const std::string &first = {}, const std::string &second = {},
                           const std::vector<std::string> &conditions = {}) {
    const npgc::wording w{first.empty() ? FIRST_SUBJECT : first, second.empty() ? SECOND_SUBJECT : second, position,
                          option, conditions};
    return npgc::describe(e, w);
}

// The facts of an error, as npgc.InputError keeps them.
py::dict error_fields(const npgc::error_facts &facts) {
    py::dict out;
    for (const error_field &f : ERROR_FIELDS) out[f.name] = f.get(facts);
    return out;
}

// An npgc::error again from the facts of an npgc.InputError, so that the
// package can have the library word it for another place or subjects.
npgc::error error_from_python(py::handle given) {
    npgc::error_facts facts;
    for (const error_field &f : ERROR_FIELDS) f.set(facts, given.attr(f.name));
    return npgc::error(facts, py::str(given));
}

std::string describe_for_python(py::handle error, const std::string &position, const std::string &option,
                                const std::string &first, const std::string &second,
                                const std::vector<std::string> &conditions) {
    return python_message(error_from_python(error), position, option, first, second, conditions);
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
            py::reinterpret_borrow<py::object>(input_error_class)(python_message(e), **error_fields(e.facts()));
        PyErr_SetObject(input_error_class, instance.ptr());
    } catch (const std::logic_error &e) {
        // The library's word for a call it cannot take now (a scanner's
        // scan entered again from another thread while it scans).
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
}

// The library's errors for the lengths alone, for a caller that knows the
// lengths before it has converted the values: so that a series too long for
// any scan is refused before the package copies it.
void check_lengths(std::size_t first, std::size_t second, const npgc::options &opts,
                   const std::vector<std::size_t> &conditions) {
    npgc::check_lengths(first, second, opts, conditions);
}

// ---------------------------------------------------------------- notices

// How Python writes an option set to a value: replicates=119,
// transform='log-diff'; the option alone where there is no value.
std::string python_option(const std::string &name, const std::string &value) {
    if (value.empty()) return name;
    for (const option_field &f : OPTION_FIELDS)
        if (name == f.name && f.text) return name + "='" + value + "'";
    return name + "=" + value;
}

// The notice kind named as notice_kind_name spells it.
npgc::notice_kind notice_kind_of(const std::string &name) {
    for (const npgc::notice_kind kind : npgc::NOTICE_KINDS)
        if (name == npgc::notice_kind_name(kind)) return kind;
    throw py::value_error("npgc._core.Notice: no notice kind '" + name + "'");
}

// Why a column was left out, by name: "no_values", "not_numbers",
// "time_name", "row_names", "equal_steps".
constexpr std::pair<npgc::left_out_reason, const char *> REASONS[] = {
    {npgc::left_out_reason::no_values, "no_values"},     {npgc::left_out_reason::not_numbers, "not_numbers"},
    {npgc::left_out_reason::time_name, "time_name"},     {npgc::left_out_reason::row_names, "row_names"},
    {npgc::left_out_reason::equal_steps, "equal_steps"},
};
const char *reason_name(npgc::left_out_reason reason) {
    for (const auto &[r, name] : REASONS)
        if (r == reason) return name;
    return "no_values";
}

// The fields of a notice, as Python reads them and gives them back, one
// line each: the name, how it reads, how it is set from a Python value.
struct notice_field {
    const char *name;
    py::object (*get)(const npgc::notice &);
    void (*set)(npgc::notice &, py::handle);
};

template <auto member>
notice_field notice_member(const char *name) {
    return {name, [](const npgc::notice &n) { return py::cast(n.*member); },
            [](npgc::notice &n, py::handle value) {
                using T = std::remove_cvref_t<decltype(n.*member)>;
                n.*member = value.cast<T>();
            }};
}

const notice_field NOTICE_FIELDS[] = {
    {"kind", [](const npgc::notice &n) -> py::object { return py::str(npgc::notice_kind_name(n.kind)); },
     [](npgc::notice &n, py::handle value) { n.kind = notice_kind_of(value.cast<std::string>()); }},
    notice_member<&npgc::notice::pair>("pair"),
    notice_member<&npgc::notice::series>("series"),
    notice_member<&npgc::notice::column>("column"),
    notice_member<&npgc::notice::first>("first"),
    notice_member<&npgc::notice::second>("second"),
    notice_member<&npgc::notice::direction>("direction"),
    notice_member<&npgc::notice::undefined>("undefined"),
    notice_member<&npgc::notice::epsilon>("epsilon"),
    notice_member<&npgc::notice::kpss>("kpss"),
    {"transform", [](const npgc::notice &n) -> py::object { return py::str(npgc::transform_name(n.transform)); },
     [](npgc::notice &n, py::handle value) { n.transform = npgc::parse_transform(value.cast<std::string>()); }},
    notice_member<&npgc::notice::autocorrelation_first>("autocorrelation_first"),
    notice_member<&npgc::notice::autocorrelation_second>("autocorrelation_second"),
    notice_member<&npgc::notice::correlation>("correlation"),
    notice_member<&npgc::notice::tested_length>("tested_length"),
    notice_member<&npgc::notice::lags>("lags"),
    notice_member<&npgc::notice::replicates>("replicates"),
    notice_member<&npgc::notice::family>("family"),
    notice_member<&npgc::notice::needed>("needed"),
    notice_member<&npgc::notice::prefilter_lags>("prefilter_lags"),
    notice_member<&npgc::notice::condition>("condition"),
    notice_member<&npgc::notice::tested>("tested"),
    notice_member<&npgc::notice::conditions>("conditions"),
    notice_member<&npgc::notice::condition_names>("condition_names"),
    notice_member<&npgc::notice::condition_lags>("condition_lags"),
    {"reason", [](const npgc::notice &n) -> py::object { return py::str(reason_name(n.reason)); },
     [](npgc::notice &n, py::handle value) {
         const std::string name = value.cast<std::string>();
         for (const auto &[r, spelt] : REASONS)
             if (name == spelt) return void(n.reason = r);
         throw py::value_error("npgc._core.Notice: no reason '" + name + "'");
     }},
    notice_member<&npgc::notice::text>("text"),
    notice_member<&npgc::notice::row>("row"),
    notice_member<&npgc::notice::dropped>("dropped"),
};

py::dict notice_to_dict(const npgc::notice &n) {
    py::dict out;
    for (const notice_field &f : NOTICE_FIELDS) out[f.name] = f.get(n);
    return out;
}

npgc::notice notice_from_dict(const py::dict &given) {
    npgc::notice n;
    for (auto [key, value] : given) {
        const std::string name = py::str(key);
        const notice_field *f = nullptr;
        for (const notice_field &candidate : NOTICE_FIELDS)
            if (name == candidate.name) f = &candidate;
        if (f == nullptr) throw py::type_error("npgc._core.Notice has no field '" + name + "'");
        f->set(n, value);
    }
    return n;
}

// The sentence of a notice for Python: its subjects as the package names
// them ("'x'", "'DAX'", "column 'm'"), the series' names in a direction
// ("DAX -> SMI"), the place of its row, and Python's spelling of options.
std::string describe_notice(const npgc::notice &n, const std::string &first, const std::string &second,
                            const std::string &first_name, const std::string &second_name,
                            const std::string &position, const std::vector<std::string> &conditions) {
    npgc::notice_wording w;
    w.conditions = conditions;
    w.first = first;
    w.second = second;
    w.first_name = first_name;
    w.second_name = second_name;
    w.position = position;
    w.option = python_option;
    return npgc::describe(n, w);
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

// ---------------------------------------------------------------- studies

// The pairs of a study, with their names: given pair by pair, or made of a
// table's columns by the library's rule (npgc::pairs_of_columns). It keeps
// the arrays the pairs point into, and never changes once made.
class python_pairs {
public:
    // pairs: (x, y, seed, first, second) or (x, y, seed, first, second,
    // conditions), x and y as a scan takes them, conditions a list of
    // (name, values).
    static std::unique_ptr<python_pairs> given(const py::list &pairs) {
        auto made = std::make_unique<python_pairs>();
        for (py::handle item : pairs) {
            auto pair = item.cast<py::tuple>();
            if (pair.size() != 5 && pair.size() != 6)
                throw py::type_error(
                    "npgc._core.Pairs.given: a pair is (x, y, seed, first, second) or (x, y, seed, first, second, "
                    "conditions)");
            npgc::named_pair p;
            p.x = made->hold(pair[0].cast<series_array>());
            p.y = made->hold(pair[1].cast<series_array>());
            p.seed = pair[2].cast<std::int32_t>();
            p.first = pair[3].cast<std::string>();
            p.second = pair[4].cast<std::string>();
            if (pair.size() == 6) {
                for (py::handle condition : pair[5].cast<py::list>()) {
                    auto named = condition.cast<py::tuple>();
                    if (named.size() != 2)
                        throw py::type_error("npgc._core.Pairs.given: a condition is (name, values)");
                    p.condition_names.push_back(named[0].cast<std::string>());
                    p.conditions.push_back(made->hold(named[1].cast<series_array>()));
                }
            }
            made->given_.push_back(std::move(p));
        }
        return made;
    }

    // columns: (name, values, not_a_number, not_a_number_row), values one
    // per row with NaN where the row has none; not_a_number the first value
    // that is not missing where it is not a number, as Python shows it (the
    // column is then left out, whatever values holds), else "".
    // conditions: the columns (indexes into columns) that condition every
    // pair and are not paired.
    static std::unique_ptr<python_pairs> of_columns(const py::list &columns, std::int32_t seed, bool drop_missing,
                                                    const std::vector<int> &conditions, bool every_column) {
        auto made = std::make_unique<python_pairs>();
        std::vector<npgc::named_column> named;
        for (py::handle item : columns) {
            auto column = item.cast<py::tuple>();
            if (column.size() != 4)
                throw py::type_error("npgc._core.Pairs.of_columns: a column is (name, values, not_a_number, row)");
            npgc::named_column c;
            c.name = column[0].cast<std::string>();
            c.values = made->hold(column[1].cast<series_array>());
            c.not_a_number = column[2].cast<std::string>();
            c.not_a_number_row = column[3].cast<std::ptrdiff_t>();
            named.push_back(std::move(c));
        }
        made->columns_ = npgc::pairs_of_columns(named, seed, drop_missing, conditions, every_column);
        made->from_columns_ = true;
        return made;
    }

    std::span<const npgc::named_pair> pairs() const { return from_columns_ ? columns_.pairs : given_; }

    py::list names() const {
        py::list out;
        for (const npgc::named_pair &p : pairs()) out.append(py::make_tuple(p.first, p.second));
        return out;
    }
    py::list seeds() const {
        py::list out;
        for (const npgc::named_pair &p : pairs()) out.append(p.seed);
        return out;
    }
    // The columns of each pair (pairs_of_columns' indexes), or (-1, -1).
    py::list columns() const {
        py::list out;
        for (const npgc::named_pair &p : pairs()) out.append(py::make_tuple(p.first_column, p.second_column));
        return out;
    }
    // The values of each pair's x and y.
    py::list lengths() const {
        py::list out;
        for (const npgc::named_pair &p : pairs()) out.append(py::make_tuple(p.x.size(), p.y.size()));
        return out;
    }
    // The names of each pair's conditioning series.
    py::list condition_names() const {
        py::list out;
        for (const npgc::named_pair &p : pairs()) out.append(py::cast(p.condition_names));
        return out;
    }
    // Pair k's x and y as the study takes them (after the rows dropped as
    // missing), copies.
    py::tuple series(std::size_t k) const {
        const auto all = pairs();
        if (k >= all.size()) throw py::index_error("npgc._core.Pairs.series: no pair " + std::to_string(k));
        auto copy = [](std::span<const double> v) {
            py::array_t<double> out(static_cast<py::ssize_t>(v.size()));
            std::copy(v.begin(), v.end(), out.mutable_data());
            return out;
        };
        return py::make_tuple(copy(all[k].x), copy(all[k].y));
    }
    py::list kept() const { return py::cast(columns_.kept); }
    py::list notices() const { return py::cast(columns_.notices); }
    // The row of value index of pair k (its index where the pair kept every row).
    std::ptrdiff_t row(std::size_t k, std::ptrdiff_t index) const {
        if (!from_columns_ || index < 0) return index;
        if (k >= columns_.rows.size()) throw py::index_error("npgc._core.Pairs.row: no pair " + std::to_string(k));
        if (!columns_.rows[k].empty() && static_cast<std::size_t>(index) >= columns_.rows[k].size())
            throw py::index_error("npgc._core.Pairs.row: no value " + std::to_string(index));
        return columns_.row(k, index);
    }

private:
    // The values of an array, kept for as long as the pairs.
    std::span<const double> hold(series_array a) {
        keep_.push_back(std::make_unique<series_array>(std::move(a)));
        return as_span(*keep_.back());
    }

    std::vector<std::unique_ptr<series_array>> keep_;  // the arrays the spans point into
    std::vector<npgc::named_pair> given_;
    npgc::column_pairs columns_;
    bool from_columns_ = false;
};

// The corrections npgc.adjust and all_pairs name, as method= spells them.
struct adjustment_name {
    const char *name;
    npgc::adjustment adjustment;
};

const adjustment_name ADJUSTMENTS[] = {
    {"bh", npgc::adjustment::benjamini_hochberg},
    {"holm", npgc::adjustment::holm},
    {"bonferroni", npgc::adjustment::bonferroni},
};

npgc::adjustment adjustment_of(const std::string &method, const char *caller) {
    for (const adjustment_name &a : ADJUSTMENTS)
        if (method == a.name) return a.adjustment;
    throw py::value_error(std::string(caller) + ": no method '" + method + "'");
}

// None for none, else the correction named.
std::optional<npgc::adjustment> study_adjustment(py::handle method) {
    if (method.is_none()) return std::nullopt;
    return adjustment_of(method.cast<std::string>(), "npgc._core.run_study");
}

// A study as the package takes it: "results" (each as Result takes it),
// "p_adjusted" (an array per pair, or None without an adjustment), "family"
// and "notices" (npgc._core.Notice, in the library's order).
py::dict study_to_python(const npgc::study_result &study, bool adjusted) {
    py::dict out;
    py::list results;
    for (const npgc::result &r : study.results) results.append(to_python(r));
    out["results"] = results;
    if (adjusted) {
        py::list p;
        for (const std::vector<double> &lags : study.p_adjusted) {
            py::array_t<double> one(static_cast<py::ssize_t>(lags.size()));
            std::copy(lags.begin(), lags.end(), one.mutable_data());
            p.append(one);
        }
        out["p_adjusted"] = p;
    } else {
        out["p_adjusted"] = py::none();
    }
    out["family"] = study.family;
    out["notices"] = py::cast(study.notices);
    return out;
}

py::array_t<double> adjust(const series_array &p, const std::string &method) {
    const npgc::adjustment a = adjustment_of(method, "npgc._core.adjust");
    const std::vector<double> adjusted = npgc::adjust_p_values(as_span(p), a);
    py::array_t<double> out(static_cast<py::ssize_t>(adjusted.size()));
    std::copy(adjusted.begin(), adjusted.end(), out.mutable_data());
    return out;
}

// A study on a scanner of options.threads threads made for the call.
py::dict run_study(const python_pairs &pairs, const npgc::options &given, py::handle method, py::object progress) {
    const std::optional<npgc::adjustment> a = study_adjustment(method);
    progress_bridge bridge{std::move(progress)};
    const npgc::options opts = with_progress(given, &bridge);
    const npgc::study_result study = without_lock([&] { return npgc::run_study(pairs.pairs(), opts, a); });
    return study_to_python(study, a.has_value());
}

// A scanner's thread count, refused as the library refuses it.
int threads_option(py::handle threads) {
    try {
        return int_option("threads", threads);
    } catch (const beyond_field &b) {
        throw npgc::option_error("threads", b.shown);
    }
}

// npgc::scanner for Python: one scan at a time, refused at once to a call
// from its own progress callback, and refused in a process forked from the
// one that made it, whose threads it no longer has.
class python_scanner {
public:
    explicit python_scanner(py::handle threads) : made_in_(getpid()) {
        const int count = threads_option(threads);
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

    // A study on the scanner's threads.
    py::dict run_study(const python_pairs &pairs, const npgc::options &given, py::handle method,
                       py::object progress) {
        usable();
        const std::optional<npgc::adjustment> a = study_adjustment(method);
        progress_bridge bridge{std::move(progress)};
        const npgc::options opts = with_progress(given, &bridge);
        const std::unique_lock<std::timed_mutex> held = hold();
        const scanning mark(scanning_);
        const npgc::study_result study = without_lock([&] {
            if (!scanner_) throw std::runtime_error("this npgc.Scanner is closed");
            return npgc::run_study(*scanner_, pairs.pairs(), opts, a);
        });
        return study_to_python(study, a.has_value());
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

// ---------------------------------------------------------------- a scan in parts
// (npgc.distributed): positions of the random source as tuples (source,
// lcg15 state, four words of the wide state), so that they pickle.

py::tuple position_to_python(const npgc::random_position &at) {
    return py::make_tuple(npgc::random_source_name(at.source), at.lcg15, at.wide[0], at.wide[1], at.wide[2],
                          at.wide[3]);
}

npgc::random_position position_from_python(const py::tuple &t) {
    if (t.size() != 6) throw py::value_error("npgc._core: a random position is a tuple of 6");
    npgc::random_position at;
    at.source = npgc::parse_random_source(t[0].cast<std::string>());
    at.lcg15 = t[1].cast<std::uint32_t>();
    for (int i = 0; i < 4; ++i) at.wide[i] = t[static_cast<std::size_t>(i) + 2].cast<std::uint64_t>();
    return at;
}

py::tuple part_to_python(const npgc::lag_part &part) {
    py::array_t<double> statistics(static_cast<py::ssize_t>(part.statistics.size()));
    std::copy(part.statistics.begin(), part.statistics.end(), statistics.mutable_data());
    return py::make_tuple(statistics, position_to_python(part.end), part.has_null);
}

py::tuple lag_to_python(const npgc::lag_result &l) {
    return py::make_tuple(l.lag, l.p_value, l.statistic, l.defined_replicates, l.replicates_used, l.has_null);
}

npgc::lag_result lag_from_python(const py::tuple &t) {
    if (t.size() != 6) throw py::value_error("npgc._core: a lag is a tuple of 6");
    return npgc::lag_result{t[0].cast<int>(), t[1].cast<double>(), t[2].cast<double>(), t[3].cast<int>(),
                            t[4].cast<int>(), t[5].cast<bool>()};
}

void add_scan_parts(py::module_ &m) {
    m.def("scan_start", [](std::int32_t seed, const npgc::options &o) {
        return position_to_python(npgc::scan_start(seed, o));
    }, py::arg("seed"), py::arg("options"));
    m.def("skip_replicates", [](const py::tuple &at, int n, const npgc::options &o, int count) {
        const npgc::random_position from = position_from_python(at);
        return position_to_python(without_lock([&] { return npgc::skip_replicates(from, n, o, count); }));
    }, py::arg("position"), py::arg("n"), py::arg("options"), py::arg("count"));
    m.def("skip_tie_share", [](const py::tuple &at) {
        return position_to_python(npgc::skip_tie_share(position_from_python(at)));
    }, py::arg("position"));
    m.def("tested_length", [](std::size_t length, const npgc::options &o) { return npgc::tested_length(length, o); },
          py::arg("length"), py::arg("options"));
    // The values a scan of x and y tests, the VAR prefilter's order taken
    // off: the checks and the fit scan() makes.
    m.def("tested_length_of", [](const series_array &x, const series_array &y, const npgc::options &o) {
        return without_lock([&] { return npgc::tested_length(as_span(x), as_span(y), o); });
    }, py::arg("x"), py::arg("y"), py::arg("options"));
    m.def("scan_lag_part", [](const series_array &x, const series_array &y, const npgc::options &o, int lag,
                              int first_row, int rows, const py::tuple &at) {
        const npgc::random_position from = position_from_python(at);
        return part_to_python(without_lock(
            [&] { return npgc::scan_lag_part(as_span(x), as_span(y), o, lag, first_row, rows, from); }));
    }, py::arg("x"), py::arg("y"), py::arg("options"), py::arg("lag"), py::arg("first_row"), py::arg("rows"),
          py::arg("position"));
    m.def("finish_lag", [](int lag, const series_array &statistics, int n, const npgc::options &o,
                           const py::tuple &start, const py::tuple &after, bool has_null) {
        const npgc::finished_lag done = npgc::finish_lag(lag, as_span(statistics), n, o, position_from_python(start),
                                                         position_from_python(after), has_null);
        return py::make_tuple(lag_to_python(done.result), position_to_python(done.next));
    }, py::arg("lag"), py::arg("statistics"), py::arg("n"), py::arg("options"), py::arg("start"), py::arg("after"),
          py::arg("has_null"));
    // The study of pairs whose lags were scanned in parts, as run_study
    // gives it (npgc::study_of_results): lags[k] pair k's lags, as
    // finish_lag gives them; adjustment as run_study's.
    m.def("study_of_lags", [](const python_pairs &pairs, const npgc::options &o, const py::list &lags,
                              py::handle adjustment) {
        const std::optional<npgc::adjustment> a = study_adjustment(adjustment);
        const auto given = pairs.pairs();
        if (static_cast<std::size_t>(py::len(lags)) != given.size())
            throw py::value_error("npgc._core.study_of_lags: the lags of every pair, one list each");
        std::vector<npgc::result> results;
        for (std::size_t k = 0; k < given.size(); ++k) {
            std::vector<npgc::lag_result> all;
            for (py::handle one : lags[k].cast<py::list>()) all.push_back(lag_from_python(one.cast<py::tuple>()));
            results.push_back(npgc::scan_of_lags(given[k].x, given[k].y, o, std::move(all), given[k].conditions));
        }
        return study_to_python(npgc::study_of_results(given, o, std::move(results), a), a.has_value());
    }, py::arg("pairs"), py::arg("options"), py::arg("lags"), py::arg("adjustment") = py::none());
}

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
    m.attr("CONDITIONS_MAX") = npgc::CONDITIONS_MAX;
    m.attr("CONDITION_LAGS_MAX") = npgc::CONDITION_LAGS_MAX;

    py::class_<npgc::options>(m, "Options",
                              "The library's options, converted from a dict of Python values and checked.")
        .def(py::init(&options_from), py::arg("given") = py::dict())
        .def("to_dict", &options_to_dict, "The options as a dict of Python values, in help()'s order.");

    m.def("seed_from_text", &npgc::seed_from_text, py::arg("text"));
    m.def("check_lengths", &check_lengths, py::arg("first"), py::arg("second"), py::arg("options"),
          py::arg("conditions") = std::vector<std::size_t>());
    m.def("describe", &describe_for_python, py::arg("error"), py::arg("position") = std::string(),
          py::arg("option") = std::string(), py::arg("first") = std::string(), py::arg("second") = std::string(),
          py::arg("conditions") = std::vector<std::string>(),
          "The message of an npgc.InputError, worded by the library with its place, option, series and "
          "conditioning series so named.");
    m.def("adjust", &adjust, py::arg("p"), py::arg("method"));
    py::list methods;
    for (const adjustment_name &a : ADJUSTMENTS) methods.append(a.name);
    m.attr("ADJUSTMENTS") = py::tuple(methods);

    py::list kinds;
    for (const npgc::notice_kind kind : npgc::NOTICE_KINDS) kinds.append(npgc::notice_kind_name(kind));
    m.attr("NOTICE_KINDS") = py::tuple(kinds);
    py::list error_kinds;
    for (const npgc::error_kind kind : npgc::ERROR_KINDS) error_kinds.append(npgc::error_kind_name(kind));
    m.attr("ERROR_KINDS") = py::tuple(error_kinds);
    // The facts of an error as npgc.InputError holds them, each at the value
    // it has where it does not apply.
    m.attr("ERROR_FIELDS") = error_fields(npgc::error_facts{});

    py::class_<npgc::notice> notice(m, "Notice", "A notice of the library's study layer, as data.");
    notice.def(py::init([](py::kwargs fields) { return notice_from_dict(fields); }))
        .def("to_dict", &notice_to_dict, "Every field, as a dict.")
        .def("describe", &describe_notice, py::arg("first") = std::string(), py::arg("second") = std::string(),
             py::arg("first_name") = std::string(), py::arg("second_name") = std::string(),
             py::arg("position") = std::string(), py::arg("conditions") = std::vector<std::string>(),
             "The library's sentence for the notice, with these subjects, names, place and conditioning series, "
             "and Python's spelling of options.");
    for (const notice_field &f : NOTICE_FIELDS)
        notice.def_property_readonly(f.name, [get = f.get](const npgc::notice &n) { return get(n); });

    py::class_<python_pairs>(m, "Pairs", "The pairs of a study, with their names.")
        .def_static("given", &python_pairs::given, py::arg("pairs"))
        .def_static("of_columns", &python_pairs::of_columns, py::arg("columns"), py::arg("seed"),
                    py::arg("drop_missing"), py::arg("conditions") = std::vector<int>(),
                    py::arg("every_column") = false)
        .def_property_readonly("condition_names", &python_pairs::condition_names)
        .def_property_readonly("names", &python_pairs::names)
        .def_property_readonly("seeds", &python_pairs::seeds)
        .def_property_readonly("columns", &python_pairs::columns)
        .def_property_readonly("lengths", &python_pairs::lengths)
        .def_property_readonly("kept", &python_pairs::kept)
        .def_property_readonly("notices", &python_pairs::notices)
        .def("row", &python_pairs::row, py::arg("pair"), py::arg("index"))
        .def("series", &python_pairs::series, py::arg("pair"));

    m.def("run_study", &run_study, py::arg("pairs"), py::arg("options"), py::arg("adjustment"),
          py::arg("progress"));
    add_scan_parts(m);

    py::class_<python_scanner>(m, "Scanner")
        .def(py::init<py::handle>(), py::arg("threads"))
        .def_property_readonly("threads", &python_scanner::threads)
        .def_property_readonly("closed", &python_scanner::closed)
        .def("close", &python_scanner::close)
        .def("run_study", &python_scanner::run_study, py::arg("pairs"), py::arg("options"), py::arg("adjustment"),
             py::arg("progress"));
}
