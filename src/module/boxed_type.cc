/*
 * Asks the type object for its name at call time, so one function can serve every boxed class.
 */
#include "module/boxed_type.h"

#include "module/py_ref.h"

namespace tf::py {

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
  OwnedRef name(PyType_GetName(type));
  if (!name) return nullptr;
  PyErr_Format(PyExc_TypeError, "No constructor defined for %U", name.get());
  return nullptr;
}

}  // namespace tf::py
