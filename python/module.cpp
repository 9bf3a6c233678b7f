// The extension rankset._rankset: rankset::multiset as the Python class
// rankset.Multiset, and rankset.FullError for a store that is full. The
// package's __init__.py exports them; _rankset.pyi gives their types.
//
// Values. A value is an int, a bool or any object with __index__ (as a
// list's index is), in the 32-bit signed range. Any other object raises
// TypeError and an int outside the range OverflowError, before the store
// is changed or asked anything. `x in s` alone raises for neither: it
// answers as `x in list(s)` would (contains()).
//
// Batches take a one-dimensional buffer of integers (array.array,
// memoryview, bytes, a NumPy integer array) or any iterable of values. A
// contiguous buffer of native int32 is read where it lies; any other
// buffer of integers is converted item by item, and anything else is
// iterated. Every value of a batch is read and checked before the store is
// changed or asked anything, so a batch that fails changes nothing.
//
// Iterators. Any change to a store invalidates every C++ iterator into it,
// so each store counts the calls that changed it, and an iterator that
// finds the count moved since it started raises RuntimeError rather than
// read through an invalid iterator.
//
// Threads. Every call holds the GIL from start to end, the batches
// included, and none runs Python code (an __index__, an iterator) after it
// has checked what it was given: whatever another thread does to a store
// happens between two calls, never during one. The const calls could run
// alongside each other without the GIL, but then a change from another
// thread could overlap them.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rankset/multiset.h"

namespace py = pybind11;

namespace {

using rankset::multiset;
using value_type = multiset::value_type;
using size_type = multiset::size_type;

constexpr size_type default_capacity = 16777216;
// The most values a repr shows: the rest stand as "...".
constexpr size_type repr_values = 100;

static_assert(sizeof(int) == sizeof(value_type), "array('i') holds a batch's values");
static_assert(sizeof(long long) == sizeof(size_type), "array('q') holds a batch's ranks and counts");

constexpr const char* range_text = "the 32-bit signed range -2147483648..2147483647";

PyObject* full_error = nullptr;  // rankset.FullError, made once at import and kept

[[noreturn]] void throw_python(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

std::string type_name(py::handle x) { return Py_TYPE(x.ptr())->tp_name; }

// " (at position i of the batch)" for an item of a batch; empty for a
// single value.
std::string where(std::optional<std::size_t> at) {
  return at ? " (at position " + std::to_string(*at) + " of the batch)" : std::string();
}

// A store and the number of calls that changed it, which its iterators
// check.
struct store {
  explicit store(size_type capacity) : values(capacity) {}
  explicit store(const multiset& other) : values(other) {}

  multiset values;
  std::uint64_t changes = 0;
};

// The arguments that are values, indexes or batches: objects as given,
// which the calls convert themselves (to_value, value_batch, index_batch),
// named in the signatures that help() shows by what they take.
struct value_arg {
  py::object x;
};
struct batch_arg {
  py::object x;
};

}  // namespace

namespace pybind11::detail {

template <>
struct type_caster<value_arg> {
  PYBIND11_TYPE_CASTER(value_arg, const_name("typing.SupportsIndex"));
  bool load(handle src, bool) {
    value.x = reinterpret_borrow<object>(src);
    return true;
  }
  static handle cast(const value_arg& v, return_value_policy, handle) { return v.x.inc_ref(); }
};

template <>
struct type_caster<batch_arg> {
  PYBIND11_TYPE_CASTER(batch_arg, const_name("collections.abc.Iterable[typing.SupportsIndex]"));
  bool load(handle src, bool) {
    value.x = reinterpret_borrow<object>(src);
    return true;
  }
  static handle cast(const batch_arg& v, return_value_policy, handle) { return v.x.inc_ref(); }
};

}  // namespace pybind11::detail

namespace {

// --- Integers

// The int that x stands for through __index__; an empty object when x has
// no __index__. An error raised by x's own __index__ propagates.
py::object index_of(py::handle x) {
  if (!PyIndex_Check(x.ptr())) return py::object();
  PyObject* i = PyNumber_Index(x.ptr());
  if (i == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(i);
}

// An int as a long long, or nothing when it is beyond one.
std::optional<long long> as_long_long(py::handle i) {
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(i.ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow != 0) return std::nullopt;
  return v;
}

bool fits_value(long long v) { return v >= INT32_MIN && v <= INT32_MAX; }

[[noreturn]] void throw_not_integer(py::handle x, std::optional<std::size_t> at) {
  throw_python(PyExc_TypeError, "a Multiset holds integers, not " + type_name(x) + where(at));
}

// n is the integer given, nothing when it is beyond a long long.
[[noreturn]] void throw_out_of_range(std::optional<long long> n, std::optional<std::size_t> at) {
  std::string value = n ? std::to_string(*n) : std::string("the integer");
  throw_python(PyExc_OverflowError, value + " is outside " + range_text + where(at));
}

value_type value_of_int(py::handle i, std::optional<std::size_t> at) {
  std::optional<long long> n = as_long_long(i);
  if (!n || !fits_value(*n)) throw_out_of_range(n, at);
  return static_cast<value_type>(*n);
}

value_type to_value(py::handle x, std::optional<std::size_t> at = std::nullopt) {
  py::object i = index_of(x);
  if (!i) throw_not_integer(x, at);
  return value_of_int(i, at);
}

// Whether some stored value equals x, as `x in list(s)` would say for
// every x whose int(x) equals it: an int by its value; a float, Decimal or
// Fraction that equals the int it converts to as that int; anything else
// (a str, None, 2.5, nan, an int beyond 32 bits) is in no Multiset. Only an
// error of x's own conversion other than the TypeError, ValueError or
// OverflowError of an object that is no whole number propagates.
bool contains(const store& s, const py::object& x) {
  if (py::object i = index_of(x)) {
    std::optional<long long> n = as_long_long(i);
    return n && fits_value(*n) && s.values.contains(static_cast<value_type>(*n));
  }
  PyObject* converted = PyNumber_Long(x.ptr());
  if (converted == nullptr) {
    if (PyErr_ExceptionMatches(PyExc_TypeError) || PyErr_ExceptionMatches(PyExc_ValueError) ||
        PyErr_ExceptionMatches(PyExc_OverflowError)) {
      PyErr_Clear();
      return false;
    }
    throw py::error_already_set();
  }
  py::object i = py::reinterpret_steal<py::object>(converted);
  int equal = PyObject_RichCompareBool(i.ptr(), x.ptr(), Py_EQ);
  if (equal < 0) throw py::error_already_set();
  if (equal == 0) return false;
  std::optional<long long> n = as_long_long(i);
  return n && fits_value(*n) && s.values.contains(static_cast<value_type>(*n));
}

// --- Batches

// A buffer asked for with its format and strides (any layout), released
// when done; not held when the object has none or refuses.
class buffer_view {
 public:
  explicit buffer_view(py::handle x) {
    if (!PyObject_CheckBuffer(x.ptr())) return;
    if (PyObject_GetBuffer(x.ptr(), &view_, PyBUF_RECORDS_RO) != 0) {
      PyErr_Clear();  // read by iteration instead
      return;
    }
    held_ = true;
  }
  buffer_view(const buffer_view&) = delete;
  buffer_view& operator=(const buffer_view&) = delete;
  ~buffer_view() { release(); }

  void release() {
    if (held_) PyBuffer_Release(&view_);
    held_ = false;
  }
  bool held() const { return held_; }
  const Py_buffer& get() const { return view_; }

 private:
  Py_buffer view_{};
  bool held_ = false;
};

// How a buffer's items are integers.
struct integer_format {
  bool is_signed = false;
  Py_ssize_t size = 0;  // bytes: 1, 2, 4 or 8
};

// The integer format of a buffer's items, in the machine's byte order:
// the letters b h i l q n (signed), B H I L Q N and ? (unsigned), alone or
// after a mark of native order. Nothing for any other format (floats,
// the other byte order, structures), whose items are read by iteration.
std::optional<integer_format> integer_format_of(const Py_buffer& v) {
  const char* f = v.format == nullptr ? "B" : v.format;
  constexpr bool big = std::endian::native == std::endian::big;
  if (*f == '@' || *f == '=' || *f == (big ? '>' : '<') || (big && *f == '!')) ++f;
  if (f[0] == '\0' || f[1] != '\0') return std::nullopt;
  if (v.itemsize != 1 && v.itemsize != 2 && v.itemsize != 4 && v.itemsize != 8) return std::nullopt;
  switch (f[0]) {
    case 'b':
    case 'h':
    case 'i':
    case 'l':
    case 'q':
    case 'n': return integer_format{true, v.itemsize};
    case 'B':
    case 'H':
    case 'I':
    case 'L':
    case 'Q':
    case 'N':
    case '?': return integer_format{false, v.itemsize};
    default: return std::nullopt;
  }
}

void require_one_dimension(const Py_buffer& v) {
  if (v.ndim != 1) {
    throw_python(PyExc_TypeError, "a batch is one-dimensional, not " + std::to_string(v.ndim) + "-dimensional");
  }
}

template <class T>
T load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The item at p as a long long, or nothing for an unsigned one beyond it.
std::optional<long long> read_item(const char* p, integer_format f) {
  if (f.is_signed) {
    switch (f.size) {
      case 1: return load<std::int8_t>(p);
      case 2: return load<std::int16_t>(p);
      case 4: return load<std::int32_t>(p);
      default: return load<std::int64_t>(p);
    }
  }
  switch (f.size) {
    case 1: return load<std::uint8_t>(p);
    case 2: return load<std::uint16_t>(p);
    case 4: return load<std::uint32_t>(p);
    default: {
      auto v = load<std::uint64_t>(p);
      if (v > static_cast<std::uint64_t>(LLONG_MAX)) return std::nullopt;
      return static_cast<long long>(v);
    }
  }
}

// Calls take(i, n) for the i-th integer n of a batch (nothing when it is
// beyond a long long), and not_integer(i, x) for an item x of an iterable
// that has no __index__, which must throw.
template <class Take, class NotInteger>
void read_integers(py::handle batch, Take take, NotInteger not_integer) {
  {
    buffer_view view(batch);
    if (view.held()) {
      const Py_buffer& v = view.get();
      if (std::optional<integer_format> f = integer_format_of(v)) {
        require_one_dimension(v);
        const char* p = static_cast<const char*>(v.buf);
        for (Py_ssize_t i = 0; i < v.shape[0]; ++i) {
          take(static_cast<std::size_t>(i), read_item(p + i * v.strides[0], *f));
        }
        return;
      }
    }
  }
  std::size_t i = 0;
  for (py::handle x : py::iter(batch)) {
    py::object n = index_of(x);
    if (!n) not_integer(i, x);
    take(i, as_long_long(n));
    ++i;
  }
}

// The values of a batch. A one-dimensional contiguous buffer of native
// int32 at an aligned address is read where it lies, its buffer held
// until the batch is destroyed; any other is copied.
class value_batch {
 public:
  explicit value_batch(py::handle batch) : view_(batch) {
    if (view_.held()) {
      const Py_buffer& v = view_.get();
      std::optional<integer_format> f = integer_format_of(v);
      if (f && f->is_signed && f->size == 4 && v.ndim == 1 && v.strides[0] == 4 &&
          reinterpret_cast<std::uintptr_t>(v.buf) % alignof(value_type) == 0) {
        values_ = std::span<const value_type>(static_cast<const value_type*>(v.buf), static_cast<std::size_t>(v.shape[0]));
        return;
      }
      view_.release();
    }
    read_integers(
        batch,
        [&](std::size_t i, std::optional<long long> n) {
          if (!n || !fits_value(*n)) throw_out_of_range(n, i);
          copy_.push_back(static_cast<value_type>(*n));
        },
        [](std::size_t i, py::handle x) { throw_not_integer(x, i); });
    values_ = copy_;
  }

  std::span<const value_type> values() const { return values_; }

 private:
  buffer_view view_;
  std::vector<value_type> copy_;
  std::span<const value_type> values_;
};

// The indexes of a batch for kth_many, each checked against the store's
// size once all are read (reading may run Python code that changes it).
std::vector<size_type> index_batch(const store& s, py::handle batch) {
  std::vector<long long> ks;
  std::optional<std::size_t> beyond;  // the first index beyond a long long
  read_integers(
      batch,
      [&](std::size_t i, std::optional<long long> n) {
        if (!n && !beyond) beyond = i;
        ks.push_back(n ? *n : -1);
      },
      [](std::size_t i, py::handle x) {
        throw_python(PyExc_TypeError, "Multiset indices must be integers, not " + type_name(x) + where(i));
      });
  size_type size = s.values.size();
  std::vector<size_type> checked(ks.size());
  for (std::size_t i = 0; i < ks.size(); ++i) {
    if (i == beyond || ks[i] < 0 || static_cast<size_type>(ks[i]) >= size) {
      std::string k = i == beyond ? std::string("the index") : "index " + std::to_string(ks[i]);
      throw_python(PyExc_IndexError, k + " is out of range for a Multiset of " + std::to_string(size) +
                                         " values: kth_many takes 0 <= k < len(s)" + where(i));
    }
    checked[i] = static_cast<size_type>(ks[i]);
  }
  return checked;
}

// array.array(code) holding the bytes at data.
py::object make_array(const char* code, const void* data, std::size_t bytes) {
  py::object array = py::module_::import("array").attr("array");
  return array(code, py::bytes(static_cast<const char*>(data), bytes));
}

py::object counts_array(const std::vector<size_type>& counts) {
  return make_array("q", counts.data(), counts.size() * sizeof(size_type));
}

[[noreturn]] void throw_full(const store& s, std::size_t adding) {
  std::string capacity = std::to_string(s.values.capacity());
  if (adding == 1) throw_python(full_error, "the Multiset is full: it holds its capacity of " + capacity + " values");
  throw_python(full_error, std::to_string(adding) + " values do not fit in a Multiset of capacity " + capacity +
                               " that holds " + std::to_string(s.values.size()) + ": none was added");
}

// Adds every value of a batch, or raises FullError and adds none.
void add_batch(store& s, std::span<const value_type> values) {
  if (values.size() > s.values.capacity() - s.values.size()) throw_full(s, values.size());
  for (value_type v : values) s.values.insert(v);
  if (!values.empty()) ++s.changes;
}

// --- Construction

size_type capacity_of(py::handle c) {
  py::object i = index_of(c);
  if (!i) throw_python(PyExc_TypeError, "capacity must be an integer, not " + type_name(c));
  std::optional<long long> n = as_long_long(i);
  if (!n || *n < 1 || static_cast<unsigned long long>(*n) > multiset::max_capacity) {
    throw_python(PyExc_ValueError, "capacity must be from 1 to 1073741822" + (n ? ", not " + std::to_string(*n) : ""));
  }
  return static_cast<size_type>(*n);
}

std::unique_ptr<store> make_store(const batch_arg& iterable, const value_arg& capacity) {
  size_type c = capacity_of(capacity.x);
  value_batch batch(iterable.x);
  auto s = std::make_unique<store>(c);
  add_batch(*s, batch.values());
  return s;
}

// --- Indexing

py::object at_index(const store& s, const py::object& key) {
  if (PySlice_Check(key.ptr())) {
    Py_ssize_t start = 0, stop = 0, step = 0;
    if (PySlice_Unpack(key.ptr(), &start, &stop, &step) < 0) throw py::error_already_set();
    auto n = PySlice_AdjustIndices(static_cast<Py_ssize_t>(s.values.size()), &start, &stop, step);
    std::vector<size_type> ks(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) ks[static_cast<std::size_t>(i)] = static_cast<size_type>(start + i * step);
    std::vector<value_type> values(ks.size());
    s.values.kth(ks, values);
    py::list out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) out[i] = py::int_(values[i]);
    return out;
  }
  if (!PyIndex_Check(key.ptr())) {
    throw_python(PyExc_TypeError, "Multiset indices must be integers or slices, not " + type_name(key));
  }
  Py_ssize_t k = PyNumber_AsSsize_t(key.ptr(), PyExc_IndexError);
  if (k == -1 && PyErr_Occurred()) throw py::error_already_set();
  auto size = static_cast<Py_ssize_t>(s.values.size());
  if (k < 0) k += size;
  if (k < 0 || k >= size) throw_python(PyExc_IndexError, "Multiset index out of range");
  return py::int_(s.values.kth(static_cast<size_type>(k)));
}

// --- Iteration

// An iterator over the values from `at` up to, not including, the index
// `end`. It keeps its Multiset alive, and lets it go once exhausted.
struct store_iterator {
  py::object owner;
  const store* s = nullptr;  // owner's store; null once exhausted
  multiset::const_iterator at;
  size_type end = 0;
  std::uint64_t changes = 0;  // s->changes when it started
};

// The iterator's Multiset is the Python object that already wraps s.
store_iterator iterate(const store& s, multiset::const_iterator from, size_type end) {
  return store_iterator{py::cast(&s, py::return_value_policy::reference), &s, from, end, s.changes};
}

value_type next_value(store_iterator& it) {
  if (it.s == nullptr) throw py::stop_iteration();
  if (it.s->changes != it.changes) throw_python(PyExc_RuntimeError, "Multiset changed during iteration");
  if (it.at.index() >= it.end) {
    it.s = nullptr;
    it.owner = py::none();
    throw py::stop_iteration();
  }
  value_type v = *it.at;
  ++it.at;
  return v;
}

std::size_t length_hint(const store_iterator& it) {
  // An irange whose lo is above its hi starts past its end.
  if (it.s == nullptr || it.s->changes != it.changes || it.at.index() >= it.end) return 0;
  return it.end - it.at.index();
}

// --- Representation

std::string repr(const store& s) {
  std::string out = "Multiset([";
  size_type shown = 0;
  for (value_type v : s.values) {
    if (shown == repr_values) {
      out += ", ...";
      break;
    }
    if (shown != 0) out += ", ";
    out += std::to_string(v);
    ++shown;
  }
  return out + "], capacity=" + std::to_string(s.values.capacity()) + ")";
}

py::object values_array(const store& s) {
  std::vector<value_type> values;
  values.reserve(s.values.size());
  for (value_type v : s.values) values.push_back(v);
  return make_array("i", values.data(), values.size() * sizeof(value_type));
}

}  // namespace

PYBIND11_MODULE(_rankset, m) {
  m.doc() = "The extension of the package rankset: import rankset instead.";
  m.attr("__version__") = RANKSET_VERSION;

  full_error = PyErr_NewExceptionWithDoc("rankset.FullError",
                                         "Raised when values do not fit in a Multiset: it holds capacity values at most.",
                                         PyExc_RuntimeError, nullptr);
  if (full_error == nullptr) throw py::error_already_set();
  m.attr("FullError") = py::handle(full_error);

  // pybind11 names a class after its scope's __module__ where it has one:
  // the classes are rankset.Multiset and rankset.MultisetIterator, as the
  // package exports them, in their reprs, messages, signatures and pickles.
  m.attr("__module__") = "rankset";

  py::class_<store_iterator> iterator(m, "MultisetIterator", py::is_final(),
                                      "An iterator over a Multiset's values in ascending order. It raises\n"
                                      "RuntimeError once the Multiset has changed since it started.");
  iterator.def("__iter__", [](py::object self) { return self; })
      .def("__next__", &next_value)
      .def("__length_hint__", &length_hint);

  py::class_<store> cls(m, "Multiset", py::is_final(), R"(An ordered multiset of 32-bit signed integers.

Multiset(iterable=(), capacity=16777216) holds at most capacity values at
once, from 1 to 1073741822, and raises FullError past that. Its memory,
about 48 bytes a value of the capacity, is reserved as address space at
once and used only as values arrive. Each single call takes O(log n).

A value is an int, a bool or an object with __index__, from -2147483648 to
2147483647: any other object raises TypeError, an int outside that range
OverflowError, and the Multiset is unchanged. `x in s` raises neither: it
is what `x in list(s)` would be (False for 'a', 2.5 or 2**40, True for 2.0
when 2 is stored).

Batches (add_many, rank_many, count_many, kth_many) take a one-dimensional
buffer of integers (array.array, memoryview, bytes, a NumPy integer array)
or any iterable of values; a batch that fails changes nothing.

The repr shows the first 100 values and "..." for the rest. Iterators raise
RuntimeError once the Multiset has changed since they started. Every call
holds the GIL throughout, so a Multiset may be shared between threads: each
call sees it between two others' changes.)");

  cls.def(py::init(&make_store), py::arg("iterable") = py::tuple(), py::arg("capacity") = default_capacity,
          "Holds the values of iterable; FullError when they are more than capacity.")
      .def_property_readonly(
          "capacity", [](const store& s) { return s.values.capacity(); }, "The most values it holds at once.")
      .def("__len__", [](const store& s) { return s.values.size(); })
      .def("__contains__", &contains, py::arg("x"))
      .def("__iter__", [](const store& s) { return iterate(s, s.values.begin(), s.values.size()); })
      .def("__getitem__", &at_index, py::arg("k"))
      .def(
          "__eq__",
          [](const store& s, const py::object& other) -> py::object {
            if (!py::isinstance<store>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            return py::bool_(s.values == other.cast<const store&>().values);
          },
          py::arg("other"))
      .def(
          "__ne__",
          [](const store& s, const py::object& other) -> py::object {
            if (!py::isinstance<store>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            return py::bool_(!(s.values == other.cast<const store&>().values));
          },
          py::arg("other"))
      .def("__repr__", &repr)
      .def("__copy__", [](const store& s) { return std::make_unique<store>(s.values); })
      .def(
          "__deepcopy__", [](const store& s, const py::object&) { return std::make_unique<store>(s.values); }, py::arg("memo"))
      .def("__reduce__",
           [](const store& s) {
             return py::make_tuple(py::type::of<store>(), py::make_tuple(values_array(s), s.values.capacity()));
           })
      .def(
          "add",
          [](store& s, const value_arg& x) {
            value_type v = to_value(x.x);
            if (!s.values.insert(v)) throw_full(s, 1);
            ++s.changes;
          },
          py::arg("x"), "Adds one copy of x; FullError when it holds its capacity.")
      .def(
          "discard",
          [](store& s, const value_arg& x) {
            if (s.values.erase_one(to_value(x.x))) ++s.changes;
          },
          py::arg("x"), "Removes one copy of x, if there is one.")
      .def(
          "remove",
          [](store& s, const value_arg& x) {
            if (!s.values.erase_one(to_value(x.x))) throw_python(PyExc_ValueError, "Multiset.remove(x): x not in Multiset");
            ++s.changes;
          },
          py::arg("x"), "Removes one copy of x; ValueError when there is none.")
      .def(
          "discard_all",
          [](store& s, const value_arg& x) {
            size_type removed = s.values.erase_all(to_value(x.x));
            if (removed != 0) ++s.changes;
            return removed;
          },
          py::arg("x"), "Removes every copy of x and returns how many there were.")
      .def(
          "clear",
          [](store& s) {
            if (s.values.empty()) return;
            s.values.clear();
            ++s.changes;
          },
          "Removes every value; the capacity stays.")
      .def(
          "count", [](const store& s, const value_arg& x) { return s.values.count(to_value(x.x)); }, py::arg("x"),
          "The copies of x it holds.")
      .def(
          "bisect_left", [](const store& s, const value_arg& x) { return s.values.rank(to_value(x.x)); }, py::arg("x"),
          "The number of values below x: where x would go before its copies.")
      .def(
          "bisect_right", [](const store& s, const value_arg& x) { return s.values.upper_bound(to_value(x.x)).index(); },
          py::arg("x"), "The number of values at most x: where x would go after its copies.")
      .def(
          "predecessor", [](const store& s, const value_arg& x) { return s.values.predecessor(to_value(x.x)); }, py::arg("x"),
          "The largest value below x, or None.")
      .def(
          "successor", [](const store& s, const value_arg& x) { return s.values.successor(to_value(x.x)); }, py::arg("x"),
          "The smallest value above x, or None.")
      .def(
          "irange",
          [](const store& s, const std::optional<value_arg>& lo, const std::optional<value_arg>& hi) {
            std::optional<value_type> low, high;
            if (lo) low = to_value(lo->x);
            if (hi) high = to_value(hi->x);
            auto from = low ? s.values.lower_bound(*low) : s.values.begin();
            size_type end = high ? s.values.upper_bound(*high).index() : s.values.size();
            return iterate(s, from, end);
          },
          py::arg("lo") = py::none(), py::arg("hi") = py::none(),
          "Iterates the values v with lo <= v <= hi in ascending order; None leaves\n"
          "that end open. Nothing when lo > hi.")
      .def(
          "check", [](const store& s) { return s.values.check(); },
          "Whether every invariant of its tree holds, in O(n): True unless its\n"
          "memory was damaged.")
      .def(
          "add_many",
          [](store& s, const batch_arg& values) {
            value_batch batch(values.x);
            add_batch(s, batch.values());
          },
          py::arg("values"), "Adds every value, or raises FullError and adds none when they do not fit.")
      .def(
          "rank_many",
          [](const store& s, const batch_arg& values) {
            value_batch batch(values.x);
            std::vector<size_type> out(batch.values().size());
            s.values.rank(batch.values(), out);
            return counts_array(out);
          },
          py::arg("values"), "bisect_left of each value, as array('q').")
      .def(
          "count_many",
          [](const store& s, const batch_arg& values) {
            value_batch batch(values.x);
            std::vector<size_type> out(batch.values().size());
            s.values.count(batch.values(), out);
            return counts_array(out);
          },
          py::arg("values"), "count of each value, as array('q').")
      .def(
          "kth_many",
          [](const store& s, const batch_arg& ks) {
            std::vector<size_type> checked = index_batch(s, ks.x);
            std::vector<value_type> out(checked.size());
            s.values.kth(checked, out);
            return make_array("i", out.data(), out.size() * sizeof(value_type));
          },
          py::arg("ks"),
          "s[k] for each k, as array('i'). Every k must be 0 <= k < len(s), with no\n"
          "negative indexes: IndexError otherwise, before any is looked up.");
  cls.attr("__hash__") = py::none();

  py::delattr(m, "__module__");
}
