// The exception guard of the Python boundary. Every function and slot the
// module hands to CPython that returns an object runs behind it: a C++
// exception that escapes the body becomes a Python exception (MemoryError
// for std::bad_alloc, SystemError "internal error: ..." otherwise) and the
// call returns null. No C++ exception ever unwinds into the interpreter.
// Interpreter lock held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <new>
#include <string>

namespace tf::py {

/// Runs `body` (returning a new reference or null with an error set) and
/// turns any escaping C++ exception into a Python exception.
template <class Body>
PyObject* guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_Format(PyExc_SystemError, "internal error: %s", e.what());
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "internal error");
  }
  return nullptr;
}

template <auto Fn>
struct GuardedSlot;

template <class... Args, PyObject* (*Fn)(Args...)>
struct GuardedSlot<Fn> {
  static PyObject* call(Args... args) noexcept {
    return guarded([&] { return Fn(args...); });
  }
};

/// `Fn` behind the guard, with `Fn`'s own signature: what method tables,
/// getter tables and type slots hold (`guard<repr>`).
template <auto Fn>
inline constexpr auto guard = &GuardedSlot<Fn>::call;

/// Sets `type` with `message`; returns null for the caller to return.
inline PyObject* raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  return nullptr;
}

}  // namespace tf::py
