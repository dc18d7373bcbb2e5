// BoxedType<T>: a read-only Python class that holds exactly one C++ value of
// type T by value (the Python object is its only owner). Instances are made
// only by the module (`wrap`, given the class object the module keeps in its
// state); calling the class from Python raises "No constructor defined for
// {}". Interpreter lock held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "module/guard.h"

namespace tf::py {

template <class T>
struct BoxedObject {
  PyObject_HEAD
  T* value;
};

/// Raises the TypeError of classes without a Python constructor.
PyObject* no_constructor(PyTypeObject* type, PyObject* args, PyObject* kwargs);

template <class T>
class BoxedType {
 public:
  /// Creates the heap type: a new reference, or null with an error set.
  /// `own_slots` holds the class's own slots (doc, getset, methods, repr),
  /// terminated by {0, nullptr}; the tables they point to are static.
  static PyObject* create(const char* qualified_name, const PyType_Slot* own_slots) {
    std::vector<PyType_Slot> slots;
    for (const PyType_Slot* s = own_slots; s->slot != 0; ++s) slots.push_back(*s);
    slots.push_back({Py_tp_new, reinterpret_cast<void*>(guard<no_constructor>)});
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(dealloc)});
    slots.push_back({0, nullptr});
    PyType_Spec spec{qualified_name, sizeof(BoxedObject<T>), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE,
                     slots.data()};
    return PyType_FromSpec(&spec);
  }

  /// A new instance of `type` (a class made by create) owning `value`, or
  /// null with MemoryError set. The instance holds a reference to its class.
  static PyObject* wrap(PyObject* type, T value) {
    auto* obj = PyObject_New(BoxedObject<T>, reinterpret_cast<PyTypeObject*>(type));
    if (obj == nullptr) return nullptr;
    obj->value = new (std::nothrow) T(std::move(value));
    if (obj->value == nullptr) {
      Py_DECREF(obj);
      return PyErr_NoMemory();
    }
    return reinterpret_cast<PyObject*>(obj);
  }

  static const T& value_of(PyObject* self) { return *reinterpret_cast<BoxedObject<T>*>(self)->value; }

 private:
  static void dealloc(PyObject* self) {
    auto* obj = reinterpret_cast<BoxedObject<T>*>(self);
    delete obj->value;
    PyTypeObject* type = Py_TYPE(self);
    PyObject_Free(self);
    Py_DECREF(type);
  }
};

}  // namespace tf::py
