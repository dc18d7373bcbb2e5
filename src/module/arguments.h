// The calling convention shared by every module function: leading
// parameters by position or keyword, the rest keyword-only; the usual
// TypeErrors for missing, unexpected, duplicate or surplus arguments; and
// the conversions the module performs on input ("argument '{}': {}" on
// failure). All functions return false with a Python exception set on
// failure. Interpreter lock held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/enum_names.h"
#include "module/py_ref.h"

namespace tf::py {

struct Signature {
  const char* function;             // for messages: "load_spec"
  std::vector<const char*> params;  // all parameter names, in order
  size_t positional;                // how many of them may be given by position
  size_t required;                  // how many leading ones must be given
};

/// Binds the call's arguments to the signature's parameters: `out[i]` is a
/// borrowed reference, or null when an optional parameter was not given.
bool bind_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, std::vector<PyObject*>& out);

/// A `str` (nothing else) as UTF-8 text; ValueError for a str holding a
/// NUL character, which no path or name can contain.
bool convert_text(PyObject* obj, const char* param, std::string& out);

/// Any sequence of `str`, but not a bare `str`.
bool convert_text_list(PyObject* obj, const char* param, std::vector<std::string>& out);

/// A non-negative int within 64 bits (OverflowError for negatives).
bool convert_seconds(PyObject* obj, const char* param, uint64_t& out);

/// True or False (nothing else: a truthy object is more likely a mistake).
bool convert_flag(PyObject* obj, const char* param, bool& out);

/// A callable (a new reference in `out`), or None for none (`out` empty).
bool convert_optional_callable(PyObject* obj, const char* param, OwnedRef& out);

/// `expected "a", "b" or "c"`: the names a ValueError lists.
std::string expected_names(std::span<const std::string_view> names);

/// One of `names` (a `str` compared exactly); ValueError
/// "argument '{param}': expected "a" or "b", got '{text}'" for any other.
template <class Enum, size_t N>
bool convert_enum_name(PyObject* obj, const char* param, const EnumNames<Enum, N>& names, Enum& out) {
  std::string text;
  if (!convert_text(obj, param, text)) return false;
  const std::optional<Enum> value = names.parse(text);
  if (!value) {
    PyErr_Format(PyExc_ValueError, "argument '%s': %s, got '%s'", param, expected_names(names.all()).c_str(),
                 text.c_str());
    return false;
  }
  out = *value;
  return true;
}

}  // namespace tf::py
