// The _tallyforge extension module: initialisation, the function table and
// the thin shims that convert arguments, call the C++ core and convert the
// result. No C++ exception crosses into the interpreter: every shim catches
// at its boundary and raises a Python exception instead.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <string>
#include <vector>

#include "module/arguments.h"
#include "module/py_ref.h"
#include "module/student_result_object.h"
#include "module/test_spec_object.h"
#include "spec/spec_loader.h"
#include "spec/spec_reader.h"

namespace tf::py {
namespace {

/// Runs a shim body, turning any escaping C++ exception into a Python
/// SystemError (an internal failure, never a crash of the interpreter).
template <class Body>
PyObject* guarded(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_Format(PyExc_SystemError, "internal error: %s", e.what());
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "internal error");
  }
  return nullptr;
}

PyObject* raise(PyObject* type, const std::string& message) {
  PyErr_SetString(type, message.c_str());
  return nullptr;
}

PyObject* load_spec_fn(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const Signature sig{"load_spec", {"path"}, 1, 1};
    std::vector<PyObject*> bound;
    std::string path;
    if (!bind_arguments(sig, args, kwargs, bound) || !convert_text(bound[0], "path", path)) return nullptr;
    auto text = read_utf8_file(path);
    if (!text) return raise(PyExc_FileNotFoundError, text.error());
    auto spec = parse_spec_text(*text);
    if (!spec) return raise(PyExc_ValueError, spec.error());
    return wrap_test_spec(std::move(spec).value());
  });
}

PyMethodDef kLoadSpec = {"load_spec", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(load_spec_fn)),
                         METH_VARARGS | METH_KEYWORDS,
                         "load_spec(path)\n--\n\nLoad a test specification from a TOML file."};

PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "_tallyforge", "", -1, nullptr, nullptr, nullptr, nullptr, nullptr};

/// Adds `obj` (a new reference, stolen) under `name` and appends the name to
/// __all__; false with the error set on failure.
bool register_object(PyObject* module, PyObject* all, const char* name, PyObject* obj) {
  OwnedRef owned(obj);
  if (!owned) return false;
  OwnedRef name_obj(PyUnicode_FromString(name));
  if (!name_obj || PyList_Append(all, name_obj.get()) < 0) return false;
  return PyModule_AddObjectRef(module, name, owned.get()) == 0;
}

bool register_function(PyObject* module, PyObject* all, PyMethodDef* def) {
  return register_object(module, all, def->ml_name, PyCFunction_NewEx(def, nullptr, PyModule_GetNameObject(module)));
}

PyObject* init_module() {
  OwnedRef module(PyModule_Create(&kModule));
  if (!module) return nullptr;
  OwnedRef all(PyList_New(0));
  if (!all) return nullptr;
  PyObject* m = module.get();
  bool ok = register_object(m, all.get(), "TestSpec", reinterpret_cast<PyObject*>(create_test_spec_type())) &&
            register_object(m, all.get(), "StudentResult", reinterpret_cast<PyObject*>(create_student_result_type())) &&
            register_function(m, all.get(), &kLoadSpec);
  if (!ok || PyModule_AddObjectRef(m, "__all__", all.get()) < 0) return nullptr;
  return module.release();
}

}  // namespace
}  // namespace tf::py

PyMODINIT_FUNC PyInit__tallyforge() {
  return tf::py::guarded([] { return tf::py::init_module(); });
}
