// OwnedRef: RAII for a strong Python reference. Every object the module
// creates or receives with ownership is held by one; borrowed references
// stay raw PyObject* and are never decremented. Only used with the
// interpreter lock held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>
#include <utility>

namespace tf::py {

class OwnedRef {
 public:
  OwnedRef() = default;
  /// Takes ownership of a new reference (may be null after a failed call).
  explicit OwnedRef(PyObject* owned) : obj_(owned) {}
  OwnedRef(const OwnedRef&) = delete;
  OwnedRef& operator=(const OwnedRef&) = delete;
  OwnedRef(OwnedRef&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
  OwnedRef& operator=(OwnedRef&& other) noexcept {
    if (this != &other) {
      Py_XDECREF(obj_);
      obj_ = std::exchange(other.obj_, nullptr);
    }
    return *this;
  }
  ~OwnedRef() { Py_XDECREF(obj_); }

  PyObject* get() const { return obj_; }
  explicit operator bool() const { return obj_ != nullptr; }
  /// Hands the reference to the caller (e.g. as a function's return value).
  PyObject* release() { return std::exchange(obj_, nullptr); }

 private:
  PyObject* obj_ = nullptr;
};

/// A new str from UTF-8 text.
inline PyObject* py_text(std::string_view s) {
  return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
}

}  // namespace tf::py
