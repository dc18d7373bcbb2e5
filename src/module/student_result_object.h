// The Python class StudentResult: one student's graded report, read-only
// properties student_id, name, grade, total, passed, pass_rate, the method
// to_dict and a __repr__.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "results/student_report.h"

namespace tf::py {

/// Creates the class object (a new reference), once per module object.
PyObject* create_student_result_type();

/// A new instance of `type` (the class made by create_student_result_type)
/// owning `report`.
PyObject* wrap_student_result(PyObject* type, StudentReport report);

}  // namespace tf::py
