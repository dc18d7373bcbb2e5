/*
 * Presents a parsed TestSpec to Python as an object with read-only attributes. The spec is moved
 * into the instance when wrapped, and the getters and the repr read it there, returning new Python
 * objects. A getter that fails returns null with the Python error set.
 */
#include "module/test_spec_object.h"

#include <string>

#include "module/boxed_type.h"
#include "module/guard.h"
#include "module/py_ref.h"

namespace tf::py {
namespace {

using Box = BoxedType<TestSpec>;

PyObject* get_name(PyObject* self, void*) { return py_text(Box::value_of(self).meta.name); }
PyObject* get_file(PyObject* self, void*) { return py_text(Box::value_of(self).meta.file); }
PyObject* get_language(PyObject* self, void*) { return py_text(Box::value_of(self).meta.language); }
// The function name is optional in a specification; None tells a missing one from an empty string.
PyObject* get_function(PyObject* self, void*) {
  const auto& function = Box::value_of(self).meta.function;
  if (!function) Py_RETURN_NONE;
  return py_text(*function);
}
PyObject* get_num_cases(PyObject* self, void*) { return PyLong_FromSize_t(Box::value_of(self).cases.size()); }

// A spec named "sum" for a.py with three cases shows as TestSpec(name='sum', file='a.py',
// cases=3).
PyObject* repr(PyObject* self) {
  const TestSpec& spec = Box::value_of(self);
  // Values are inserted verbatim: no escaping of quotes.
  return py_text("TestSpec(name='" + spec.meta.name + "', file='" + spec.meta.file +
              "', cases=" + std::to_string(spec.cases.size()) + ")");
}

// The all-null last entry ends the table; without it the class setup would read past the array.
PyGetSetDef getset[] = {
    {"name", guard<get_name>, nullptr, nullptr, nullptr},
    {"file", guard<get_file>, nullptr, nullptr, nullptr},
    {"function", guard<get_function>, nullptr, nullptr, nullptr},
    {"language", guard<get_language>, nullptr, nullptr, nullptr},
    {"num_cases", guard<get_num_cases>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyObject* create_test_spec_type() {
  static PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>("A test specification loaded from a TOML file.")},
      {Py_tp_getset, getset},
      {Py_tp_repr, reinterpret_cast<void*>(guard<repr>)},
      {0, nullptr},
  };
  return Box::create("_tallyforge.TestSpec", slots);
}

PyObject* wrap_test_spec(PyObject* type, TestSpec spec) { return Box::wrap(type, std::move(spec)); }

}  // namespace tf::py
