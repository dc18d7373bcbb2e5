// The Python class TestSpec: a loaded test specification, read-only
// properties name, file, function, language, num_cases and a __repr__.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "spec/test_spec.h"

namespace tf::py {

/// Creates the class object (a new reference), once per module object.
PyObject* create_test_spec_type();

/// A new instance of `type` (the class made by create_test_spec_type)
/// owning `spec`.
PyObject* wrap_test_spec(PyObject* type, TestSpec spec);

}  // namespace tf::py
