/*
 * Turns the arguments of a Python call into C++ values in two stages. bind_arguments first sorts
 * positional and keyword arguments into one slot per parameter, and the convert functions then
 * check and convert one slot each. Bound slots are borrowed from the call's tuple and dict, so
 * they are good only while those live. An optional parameter left out stays null, and the
 * converters do not test for null, so callers must check such a slot before converting it.
 */
#include "module/arguments.h"

#include <cstring>

#include "module/py_ref.h"

namespace tf::py {
namespace {

const char* type_name(PyObject* obj) { return Py_TYPE(obj)->tp_name; }

void conversion_error(const char* param, const std::string& reason) {
  PyErr_Format(PyExc_TypeError, "argument '%s': %s", param, reason.c_str());
}

std::string cannot_convert(PyObject* obj, const char* target) {
  return std::string("'") + type_name(obj) + "' object cannot be converted to '" + target + "'";
}

std::string plural(size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Only the leading `required` slots are checked, so required parameters must come first in params.
// All the missing names are gathered into one error.
bool report_missing(const Signature& sig, const std::vector<PyObject*>& out) {
  std::vector<const char*> missing;
  for (size_t i = 0; i < sig.required; ++i) {
    if (out[i] == nullptr) missing.push_back(sig.params[i]);
  }
  if (missing.empty()) return true;
  std::string names;
  for (size_t i = 0; i < missing.size(); ++i) {
    // One name gives 'a', two give 'a' and 'b', three give 'a', 'b', and 'c'; the comma before
    // "and" appears only from three names on.
    if (i > 0) names += (i + 1 == missing.size()) ? (missing.size() > 2 ? ", and " : " and ") : ", ";
    names += std::string("'") + missing[i] + "'";
  }
  PyErr_Format(PyExc_TypeError, "%s() missing %s: %s", sig.function,
               plural(missing.size(), "required positional argument").c_str(), names.c_str());
  return false;
}

}  // namespace

bool bind_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, std::vector<PyObject*>& out) {
  out.assign(sig.params.size(), nullptr);
  Py_ssize_t nargs = args ? PyTuple_GET_SIZE(args) : 0;
  // Checked before the copy below, which relies on nargs fitting into out; this needs positional
  // to be at most params.size().
  if (static_cast<size_t>(nargs) > sig.positional) {
    PyErr_Format(PyExc_TypeError, "%s() takes %s but %zd %s given", sig.function,
                 plural(sig.positional, "positional argument").c_str(), nargs, nargs == 1 ? "was" : "were");
    return false;
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = PyTuple_GET_ITEM(args, i);
  if (kwargs != nullptr) {
    PyObject* key;
    PyObject* value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs, &pos, &key, &value)) {
      const char* name = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
      if (name == nullptr) {
        // Drops the error a failed UTF-8 encoding may have left, so the TypeError below replaces
        // it.
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "%s() keywords must be strings", sig.function);
        return false;
      }
      // params.size() stands for "not found", being one past the last valid index.
      size_t index = sig.params.size();
      for (size_t i = 0; i < sig.params.size(); ++i) {
        if (std::strcmp(sig.params[i], name) == 0) index = i;
      }
      if (index == sig.params.size()) {
        PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%s'", sig.function, name);
        return false;
      }
      // The slot may already be filled by position: with a first parameter a, f(1, a=2) ends here.
      if (out[index] != nullptr) {
        PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'", sig.function, name);
        return false;
      }
      out[index] = value;
    }
  }
  return report_missing(sig, out);
}

bool convert_text(PyObject* obj, const char* param, std::string& out) {
  if (!PyUnicode_Check(obj)) {
    conversion_error(param, cannot_convert(obj, "PyString"));
    return false;
  }
  Py_ssize_t size;
  const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
  if (utf8 == nullptr) return false;  // e.g. lone surrogates: UnicodeEncodeError
  if (std::memchr(utf8, '\0', static_cast<size_t>(size)) != nullptr) {
    PyErr_Format(PyExc_ValueError, "argument '%s': embedded null character", param);
    return false;
  }
  out.assign(utf8, static_cast<size_t>(size));
  return true;
}

// Items are appended as they convert, so after a failure part way `out` holds the earlier ones;
// use it only when the result is true.
bool convert_text_list(PyObject* obj, const char* param, std::vector<std::string>& out) {
  // A str is itself a sequence of str, so without this test "abc" would pass as "a", "b", "c".
  if (PyUnicode_Check(obj)) {
    conversion_error(param, "Can't extract `str` to `Vec`");
    return false;
  }
  if (!PySequence_Check(obj)) {
    conversion_error(param, cannot_convert(obj, "Sequence"));
    return false;
  }
  Py_ssize_t n = PySequence_Size(obj);
  if (n < 0) return false;
  out.clear();
  for (Py_ssize_t i = 0; i < n; ++i) {
    OwnedRef item(PySequence_GetItem(obj, i));
    if (!item) return false;
    std::string text;
    if (!convert_text(item.get(), param, text)) return false;
    out.push_back(std::move(text));
  }
  return true;
}

bool convert_seconds(PyObject* obj, const char* param, uint64_t& out) {
  // Accepts an int or an object with __index__; a float such as 2.0 has none and is refused rather
  // than truncated.
  OwnedRef index(PyNumber_Index(obj));
  if (!index) {
    // Only the TypeError is reworded to name the parameter; any other exception raised by
    // __index__ reaches the caller unchanged.
    if (PyErr_ExceptionMatches(PyExc_TypeError)) {
      PyErr_Clear();
      conversion_error(param, std::string("'") + type_name(obj) + "' object cannot be interpreted as an integer");
    }
    return false;
  }
  unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // The error marker is also the valid value 18446744073709551615, so only PyErr_Occurred tells
  // the two apart.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;  // OverflowError
  out = value;
  return true;
}

bool convert_flag(PyObject* obj, const char* param, bool& out) {
  if (!PyBool_Check(obj)) {
    conversion_error(param, std::string("expected True or False, got '") + type_name(obj) + "'");
    return false;
  }
  out = obj == Py_True;
  return true;
}

bool convert_optional_callable(PyObject* obj, const char* param, OwnedRef& out) {
  if (obj == Py_None) {
    out = OwnedRef();
    return true;
  }
  if (!PyCallable_Check(obj)) {
    conversion_error(param, std::string("'") + type_name(obj) + "' object is not callable");
    return false;
  }
  // `obj` is only borrowed from the call, so `out` takes a reference of its own to keep the
  // callable alive after it.
  out = OwnedRef(Py_NewRef(obj));
  return true;
}

std::string expected_names(std::span<const std::string_view> names) {
  std::string text = "expected ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += "\"" + std::string(names[i]) + "\"";
  }
  return text;
}

}  // namespace tf::py
