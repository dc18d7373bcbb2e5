// The Python class StudentResult: one student's graded report, read-only
// properties student_id, name, grade, total, passed, pass_rate, the method
// to_dict and a __repr__.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "results/student_report.h"

namespace tf::py {

PyTypeObject* create_student_result_type();

PyObject* wrap_student_result(StudentReport report);

}  // namespace tf::py
