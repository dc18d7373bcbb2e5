// json_to_py: a JSON value as new Python objects (None, bool, int, float,
// str, list, dict in member order). Unsigned integers above the signed
// 64-bit maximum become floats. Returns null with a Python error set when
// an object cannot be created. Interpreter lock held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "json/json_value.h"

namespace tf::py {

PyObject* json_to_py(const Json& value);

}  // namespace tf::py
