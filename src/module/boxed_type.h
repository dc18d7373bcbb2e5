// BoxedType<T>: a read-only Python class that holds exactly one C++ value of
// type T by value (the Python object is its only owner). Instances are made
// only by the module (`wrap`); calling the class from Python raises
// "No constructor defined for {}". Interpreter lock held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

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
  /// Creates the heap type. `slots` holds the class's own slots (doc,
  /// getset, methods, repr), terminated by {0, nullptr}.
  static PyTypeObject* create(const char* qualified_name, PyType_Slot* own_slots) {
    static std::vector<PyType_Slot> slots;
    slots.clear();
    for (PyType_Slot* s = own_slots; s->slot != 0; ++s) slots.push_back(*s);
    slots.push_back({Py_tp_new, reinterpret_cast<void*>(no_constructor)});
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(dealloc)});
    slots.push_back({0, nullptr});
    static PyType_Spec spec;
    spec = PyType_Spec{qualified_name, sizeof(BoxedObject<T>), 0,
                       Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE, slots.data()};
    type_ = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    return type_;
  }

  /// A new instance owning `value`, or null with MemoryError set.
  static PyObject* wrap(T value) {
    auto* obj = PyObject_New(BoxedObject<T>, type_);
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

  static inline PyTypeObject* type_ = nullptr;
};

}  // namespace tf::py
