/*
 * Presents one graded StudentReport to Python as an object whose attributes cannot be assigned.
 * The class is built from the static tables below, and wrapping moves a report into an instance.
 * Attribute reads, to_dict and the repr then go to that boxed report and build their Python result
 * afresh on each call, so changing a returned list or dict leaves the report as it was.
 */
#include "module/student_result_object.h"

#include <charconv>
#include <cmath>
#include <string>

#include "module/boxed_type.h"
#include "module/guard.h"
#include "module/py_ref.h"
#include "module/json_to_py.h"
#include "results/report_json.h"

namespace tf::py {
namespace {

using Box = BoxedType<StudentReport>;

PyObject* get_student_id(PyObject* self, void*) { return py_text(Box::value_of(self).student_id); }
PyObject* get_name(PyObject* self, void*) {
  const auto& name = Box::value_of(self).student_name;
  if (!name) Py_RETURN_NONE;
  return py_text(*name);
}
// None means that no grade was set, which callers must keep apart from a grade of 0.0.
PyObject* get_grade(PyObject* self, void*) {
  const auto& grade = Box::value_of(self).final_grade;
  if (!grade) Py_RETURN_NONE;
  return PyFloat_FromDouble(*grade);
}
PyObject* get_total(PyObject* self, void*) { return PyLong_FromUnsignedLongLong(Box::value_of(self).total_cases()); }
PyObject* get_passed(PyObject* self, void*) { return PyLong_FromUnsignedLongLong(Box::value_of(self).total_passed()); }
PyObject* get_pass_rate(PyObject* self, void*) { return PyFloat_FromDouble(Box::value_of(self).pass_rate()); }
PyObject* get_points(PyObject* self, void*) { return PyFloat_FromDouble(Box::value_of(self).points()); }
PyObject* get_max_points(PyObject* self, void*) { return PyFloat_FromDouble(Box::value_of(self).max_points()); }
PyObject* get_late(PyObject* self, void*) { return PyBool_FromLong(Box::value_of(self).late ? 1 : 0); }

/// [(spec_name, points, max_points), ...] in specification order.
PyObject* get_spec_points(PyObject* self, void*) {
  const StudentReport& report = Box::value_of(self);
  OwnedRef list(PyList_New(0));
  if (!list) return nullptr;
  for (const TestResult& result : report.test_results) {
    OwnedRef name(py_text(result.spec_name));
    if (!name) return nullptr;
    // "O" adds a reference of its own, so `name` still drops the one it holds. "d" reads a C
    // double from the variable arguments, so both point values must be passed as double.
    OwnedRef entry(Py_BuildValue("(Odd)", name.get(), result.points(), result.max_points()));
    // PyList_Append takes its own reference too, so `entry` is released on each pass. On failure
    // the partly filled list is freed by its OwnedRef.
    if (!entry || PyList_Append(list.get(), entry.get()) < 0) return nullptr;
  }
  return list.release();
}

PyObject* to_dict(PyObject* self, PyObject*) { return json_to_py(to_json(Box::value_of(self))); }

/// One digit after the point ("87.5", "90.0"), "None" without a grade.
std::string grade_text(const std::optional<double>& grade) {
  if (!grade) return "None";
  // Handled before to_chars, which could otherwise put a sign on a NaN.
  if (std::isnan(*grade)) return "NaN";
  if (std::isinf(*grade)) return *grade > 0 ? "inf" : "-inf";
  // The largest double has 309 digits before the point; with a sign, the point and one decimal
  // that is 312 characters, so the error code is not checked.
  char buf[400];  // the widest double in fixed notation fits
  // Ignores the locale, so the point is never a comma: 66.666 gives "66.7". No terminating zero is
  // written, hence the length taken from r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, *grade, std::chars_format::fixed, 1);
  return std::string(buf, r.ptr);
}

PyObject* repr(PyObject* self) {
  const StudentReport& r = Box::value_of(self);
  return py_text("StudentResult(id='" + r.student_id + "', grade=" + grade_text(r.final_grade) +
              ", passed=" + std::to_string(r.total_passed()) + "/" + std::to_string(r.total_cases()) + ")");
}

// The null after each getter is the missing setter, which makes assignment raise AttributeError.
// The class keeps pointers into this table, so it must have static storage.
PyGetSetDef getset[] = {
    {"student_id", guard<get_student_id>, nullptr, nullptr, nullptr},
    {"name", guard<get_name>, nullptr, nullptr, nullptr},
    {"grade", guard<get_grade>, nullptr, nullptr, nullptr},
    {"total", guard<get_total>, nullptr, nullptr, nullptr},
    {"passed", guard<get_passed>, nullptr, nullptr, nullptr},
    {"pass_rate", guard<get_pass_rate>, nullptr, nullptr, nullptr},
    {"points", guard<get_points>, nullptr, nullptr, nullptr},
    {"max_points", guard<get_max_points>, nullptr, nullptr, nullptr},
    {"spec_points", guard<get_spec_points>, nullptr, nullptr, nullptr},
    {"late", guard<get_late>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef methods[] = {
    {"to_dict", guard<to_dict>, METH_NOARGS,
     "to_dict($self)\n--\n\nReturn the full results as a JSON-serializable dict."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyObject* create_student_result_type() {
  static PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>("Grading results for a single student.")},
      {Py_tp_getset, getset},
      {Py_tp_methods, methods},
      {Py_tp_repr, reinterpret_cast<void*>(guard<repr>)},
      {0, nullptr},
  };
  return Box::create("_tallyforge.StudentResult", slots);
}

PyObject* wrap_student_result(PyObject* type, StudentReport report) {
  return Box::wrap(type, std::move(report));
}

}  // namespace tf::py
