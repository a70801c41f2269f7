// The extension module numtools._numtools: the library's functions with
// Python's types and errors. numtools/__init__.py wraps it with the checks
// that Python users expect (ranges of ints, dtypes, longdouble), so this
// file only adapts types and releases the GIL around long calls.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "messages.hpp"
#include "platform.hpp"
#include "rootsum.hpp"
#include "numtools/kthsmooth.hpp"
#include "numtools/powereq.hpp"
#include "numtools/rootsum.hpp"

namespace py = pybind11;

namespace {

using int32_array = py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>;
using int64_array = py::array_t<std::int64_t, py::array::c_style>;

// A rank past the count, or below 1, throws std::out_of_range with the
// programs' message, which the translator below makes a ValueError.
std::int64_t kth_largest(std::int64_t n, std::int64_t k) {
  const py::gil_scoped_release unlocked;
  return kthsmooth::kth_largest(n, k);
}

// The lowest index at which a query threw, and what it threw.
struct failure {
  std::size_t index = SIZE_MAX;
  std::exception_ptr error;
};

// out[i] = query(i) for every i below `size`, on `threads` threads (0: the
// CPUs the process may use), each taking the next chunk of indices from a
// shared counter. A query that throws leaves out[i] unset; the lowest such
// index is found whatever the threads: chunks are handed out in increasing
// order, a thread stops its chunk at its first failure, and a chunk is
// skipped only when it starts past a failure already seen, so every index
// below the lowest failing one is tried. Called without the GIL.
template <class Query>
failure run_queries(std::size_t size, unsigned threads, std::int64_t* out, const Query& query) {
  if (threads == 0) threads = numtools::platform::usable_cpus();
  const auto workers = static_cast<unsigned>(std::clamp<std::size_t>(size, 1, threads));
  // Eight chunks a worker or more, so that deep queries (milliseconds each)
  // share out evenly; at most 64 values, so that the counter is taken once
  // per microseconds even for the quick counts.
  const std::size_t chunk = std::clamp<std::size_t>(size / (std::size_t{8} * workers), 1, 64);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> lowest{SIZE_MAX};  // the lowest failing index seen so far
  std::vector<failure> failures(workers);     // each worker's lowest
  const auto work = [&](failure& mine) {
    for (;;) {
      const std::size_t start = next.fetch_add(chunk, std::memory_order_relaxed);
      if (start >= size || start > lowest.load(std::memory_order_relaxed)) return;
      const std::size_t end = std::min(size, start + chunk);
      for (std::size_t i = start; i < end; ++i) {
        try {
          out[i] = query(i);
        } catch (...) {
          if (i < mine.index) mine = {i, std::current_exception()};
          std::size_t seen = lowest.load(std::memory_order_relaxed);
          while (i < seen && !lowest.compare_exchange_weak(seen, i, std::memory_order_relaxed)) continue;
          break;
        }
      }
    }
  };
  {
    std::vector<std::jthread> helpers;  // joined before the state they share goes out of scope
    helpers.reserve(workers - 1);
    for (unsigned w = 1; w < workers; ++w) helpers.emplace_back(work, std::ref(failures[w]));
    work(failures[0]);
  }
  return *std::min_element(failures.begin(), failures.end(),
                           [](const failure& a, const failure& b) { return a.index < b.index; });
}

// The answers of `query` at every flat index of int64 arrays of `size`
// values, as a new int64 array. A query without an answer raises
// ValueError naming its index and the programs' message, the lowest such
// index whatever the threads; nothing is returned then.
template <class Query>
py::array_t<std::int64_t> answers(std::size_t size, unsigned threads, const Query& query) {
  py::array_t<std::int64_t> out(static_cast<py::ssize_t>(size));
  std::int64_t* const to = out.mutable_data();
  failure f;
  {
    const py::gil_scoped_release unlocked;
    f = run_queries(size, threads, to, query);
  }
  if (f.error) {
    try {
      std::rethrow_exception(f.error);
    } catch (const std::out_of_range& e) {
      throw py::value_error("index " + std::to_string(f.index) + ": " + e.what());
    }
  }
  return out;
}

// The flat int64 arrays of a query over arrays, all of one size.
std::size_t common_size(const int64_array& a, const int64_array& b) {
  if (a.ndim() != 1 || b.ndim() != 1 || a.size() != b.size())
    throw py::value_error("the arguments must be flat arrays of one size");
  return static_cast<std::size_t>(a.size());
}

py::array_t<std::int64_t> kth_largest_array(const int64_array& n, const int64_array& k, unsigned threads) {
  const std::int64_t* ns = n.data();
  const std::int64_t* ks = k.data();
  return answers(common_size(n, k), threads, [=](std::size_t i) { return kthsmooth::kth_largest(ns[i], ks[i]); });
}

py::array_t<std::int64_t> candidate_count_array(const int64_array& n, unsigned threads) {
  const std::int64_t* ns = n.data();
  return answers(common_size(n, n), threads, [=](std::size_t i) { return kthsmooth::candidate_count(ns[i]); });
}

py::array_t<std::int64_t> count_at_least_array(const int64_array& n, const int64_array& x, unsigned threads) {
  const std::int64_t* ns = n.data();
  const std::int64_t* xs = x.data();
  return answers(common_size(n, x), threads, [=](std::size_t i) { return kthsmooth::count_at_least(ns[i], xs[i]); });
}

// A listing, taken a batch at a time or into an array. The lister is not
// safe to use from two threads at once, and the GIL is released while it
// works, so a mutex keeps its calls apart. The mutex is only ever waited for
// with the GIL released: a thread that holds it may take the GIL back
// without deadlock, since no thread holding the GIL waits for the mutex.
class listing {
 public:
  listing(std::int64_t n, std::int64_t first, std::int64_t last) {
    const py::gil_scoped_release unlocked;  // a rank below 1 throws std::out_of_range
    lister_ = std::make_unique<kthsmooth::lister>(n, first, last);
  }

  // The next batch as a new array, empty at the end.
  py::array_t<std::int64_t> next() {
    std::unique_lock lock(mutex_, std::defer_lock);
    std::span<const std::int64_t> batch;
    {
      const py::gil_scoped_release unlocked;
      lock.lock();
      batch = take(SIZE_MAX);
    }
    // The batch is the lister's memory until its next call, which the mutex,
    // still held, keeps off until it is copied.
    py::array_t<std::int64_t> out(static_cast<py::ssize_t>(batch.size()));
    std::memcpy(out.mutable_data(), batch.data(), batch.size_bytes());
    return out;
  }

  // Fills `out` from its start, batch by batch: how many values it got,
  // fewer than its size only at the end of the listing. What a batch has
  // past the end of `out` stays for the next call. Interruptible (Ctrl-C)
  // between batches.
  py::ssize_t fill(py::array_t<std::int64_t, py::array::c_style>& out) {
    std::int64_t* const to = out.mutable_data();
    const auto room = static_cast<std::size_t>(out.size());
    std::size_t filled = 0;
    while (filled < room) {
      {
        const py::gil_scoped_release unlocked;
        const std::lock_guard lock(mutex_);
        const auto part = take(room - filled);
        if (part.empty()) break;
        std::memcpy(to + filled, part.data(), part.size_bytes());
        filled += part.size();
      }
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    return static_cast<py::ssize_t>(filled);
  }

 private:
  // Up to `most` values, the rest of the last batch first; with the mutex.
  std::span<const std::int64_t> take(std::size_t most) {
    if (rest_.empty()) rest_ = lister_->next();
    const auto part = rest_.first(std::min(most, rest_.size()));
    rest_ = rest_.subspan(part.size());
    return part;
  }

  std::unique_ptr<kthsmooth::lister> lister_;
  std::span<const std::int64_t> rest_;  // of the lister's last batch, not taken yet
  std::mutex mutex_;
};

// The bases of an int32 array, of its shape, by the vector decide of
// sum_of_roots.
int32_array power_roots(const int32_array& values) {
  int32_array out(values.request().shape);
  const auto n = static_cast<std::size_t>(values.size());
  const std::span<const std::int32_t> in(values.data(), n);
  const std::span<std::int32_t> to(out.mutable_data(), n);
  const py::gil_scoped_release unlocked;
  std::int64_t nonpowers = 0;
  rootsum::power_roots(in, to, nonpowers);
  return out;
}

py::tuple sum_of_roots(const int32_array& values) {
  const std::span<const std::int32_t> all(values.data(), static_cast<std::size_t>(values.size()));
  rootsum::answer a;
  {
    const py::gil_scoped_release unlocked;
    a = rootsum::sum_of_roots(all);
  }
  return py::make_tuple(a.sum, a.nonpowers);
}

// `path` is the name's bytes (os.fsencode), without a NUL; `name` is the
// path as the caller gave it, for the error.
py::tuple sum_of_file(const py::bytes& path, unsigned threads, bool counted, const py::object& name) {
  const std::string file = path;
  rootsum::answer a;
  try {
    const py::gil_scoped_release unlocked;
    a = rootsum::sum_of_file(file, threads, counted);
  } catch (const std::system_error& e) {
    // OSError with the errno, its text and the file name, as open() gives:
    // the errno picks the subclass (FileNotFoundError, IsADirectoryError).
    const int code = e.code().value();
    PyErr_SetObject(PyExc_OSError, py::make_tuple(code, std::string(std::strerror(code)), name).ptr());
    throw py::error_already_set();
  }
  return py::make_tuple(a.sum, a.nonpowers);
}

// An extended value as its bytes (numpy.longdouble's 16, of which the
// first 10 hold the x87 format), and back.
py::bytes real_bytes(long double v) {
  char raw[sizeof(long double)] = {};
  std::memcpy(raw, &v, 10);
  return {raw, sizeof raw};
}
long double from_bytes(const py::bytes& b) {
  const std::string raw = b;
  if (raw.size() < 10) throw py::value_error("an extended value takes 10 bytes");
  long double v = 0;
  std::memcpy(&v, raw.data(), 10);
  return v;
}

// `text` is the token's bytes (UTF-8, with surrogate escapes as they came).
py::bytes parse_real(const py::bytes& text) {
  const std::string token = text;
  long double v = 0;
  switch (powereq::parse_real(token, v)) {
    case powereq::parse_status::ok: return real_bytes(v);
    case powereq::parse_status::not_number: throw py::value_error(numtools::not_a_number(token));
    case powereq::parse_status::out_of_range: break;
  }
  throw py::value_error(numtools::real_out_of_range(token));
}

// The extended value (-1)^negative * significand * 2^scale, exact: the
// significand has at most 64 bits and the caller keeps the value finite.
py::bytes scaled_real(bool negative, std::uint64_t significand, int scale) {
  const long double v = std::ldexp(static_cast<long double>(significand), scale);
  return real_bytes(negative ? -v : v);
}

}  // namespace

PYBIND11_MODULE(_numtools, m) {
  m.doc() = "The numtools library: smooth numbers, perfect powers and power sums, exactly.";
  m.attr("__version__") = NUMTOOLS_VERSION;
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const std::invalid_argument& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::out_of_range& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const std::overflow_error& e) {
      PyErr_SetString(PyExc_OverflowError, e.what());
    }
  });

  m.def("kth_largest", &kth_largest, py::arg("n"), py::arg("k"), "The k-th largest candidate of n.");
  m.def(
      "candidate_count",
      [](std::int64_t n) {
        const py::gil_scoped_release unlocked;
        return kthsmooth::candidate_count(n);
      },
      py::arg("n"), "How many candidates n has.");
  m.def(
      "count_at_least",
      [](std::int64_t n, std::int64_t x) {
        const py::gil_scoped_release unlocked;
        return kthsmooth::count_at_least(n, x);
      },
      py::arg("n"), py::arg("x"), "How many candidates of n are >= x.");
  // The same over flat int64 arrays of one size, on `threads` threads (0:
  // the CPUs the process may use), without the GIL.
  m.def("kth_largest_array", &kth_largest_array, py::arg("n").noconvert(), py::arg("k").noconvert(), py::arg("threads"),
        "kth_largest at every index of two flat int64 arrays.");
  m.def("candidate_count_array", &candidate_count_array, py::arg("n").noconvert(), py::arg("threads"),
        "candidate_count at every index of a flat int64 array.");
  m.def("count_at_least_array", &count_at_least_array, py::arg("n").noconvert(), py::arg("x").noconvert(),
        py::arg("threads"), "count_at_least at every index of two flat int64 arrays.");
  py::class_<listing>(m, "_Listing")
      .def(py::init<std::int64_t, std::int64_t, std::int64_t>(), py::arg("n"), py::arg("first"), py::arg("last"))
      .def("next", &listing::next, "The next batch, empty at the end.")
      .def("fill", &listing::fill, py::arg("out").noconvert(),
           "Fills a writable int64 array from its start; how many values it got.");
  m.def(
      "power_root",
      [](std::int32_t x) {
        std::int64_t nonpowers = 0;
        return rootsum::power_root(x, nonpowers);
      },
      py::arg("x"), "The smallest base of x.");
  m.def("power_roots", &power_roots, py::arg("values"), "The smallest base of each value, as an int32 array.");
  m.def("sum_of_roots", &sum_of_roots, py::arg("values"), "(sum, nonpowers) of the bases of an int32 array.");
  m.def("sum_of_file", &sum_of_file, py::arg("path"), py::arg("threads"), py::arg("counted"), py::arg("name"),
        "(sum, nonpowers) of the rootsum program's reading of a file named by bytes.");
  m.def("parse_real", &parse_real, py::arg("text"), "The extended value of a decimal real's bytes, as its bytes.");
  m.def(
      "quoted", [](const py::bytes& token) { return numtools::quoted(std::string(token)); }, py::arg("token"),
      "A token's bytes as the programs show them in a message.");
  m.def("scaled_real", &scaled_real, py::arg("negative"), py::arg("significand"), py::arg("scale"),
        "The extended value +-significand * 2**scale, as its bytes.");
  m.def(
      "real_bytes", [](double v) { return real_bytes(static_cast<long double>(v)); }, py::arg("v"),
      "A float's exact extended value, as its bytes.");
  m.def(
      "smallest_exponent",
      [](const py::bytes& a, const py::bytes& b, const py::bytes& c) {
        return powereq::smallest_exponent(from_bytes(a), from_bytes(b), from_bytes(c));
      },
      py::arg("a"), py::arg("b"), py::arg("c"), "The smallest n in 1..3 with a^n + b^n == c^n, or -1.");
}
