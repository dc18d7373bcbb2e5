// The Python class TestSpec: a loaded test specification, read-only
// properties name, file, function, language, num_cases and a __repr__.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "spec/test_spec.h"

namespace tf::py {

/// Creates the class object (once, at module initialisation).
PyTypeObject* create_test_spec_type();

/// A new TestSpec object owning `spec`.
PyObject* wrap_test_spec(TestSpec spec);

}  // namespace tf::py
