// The _tallyforge extension module: initialisation, the function table and
// the thin shims that convert arguments, call the C++ core and convert the
// result. No C++ exception crosses into the interpreter: every shim catches
// at its boundary and raises a Python exception instead.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "module/arguments.h"
#include "module/py_ref.h"
#include "module/student_result_object.h"
#include "module/test_spec_object.h"
#include "base/file_text.h"
#include "base/text.h"
#include "discovery/submission_discovery.h"
#include "module/json_to_py.h"
#include "results/report_json.h"
#include "run/grading_run.h"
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

PyObject* discover_fn(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const Signature sig{"discover", {"paths"}, 1, 1};
    std::vector<PyObject*> bound;
    std::vector<std::string> paths;
    if (!bind_arguments(sig, args, kwargs, bound) || !convert_text_list(bound[0], "paths", paths)) return nullptr;
    std::vector<std::filesystem::path> inputs(paths.begin(), paths.end());
    auto found = discover_submissions(inputs);
    if (!found) return raise(PyExc_RuntimeError, found.error().text());
    OwnedRef result(PyDict_New());
    if (!result) return nullptr;
    for (const auto& [id, files] : *found) {
      OwnedRef list(PyList_New(0));
      if (!list) return nullptr;
      for (const StudentFile& f : files) {
        OwnedRef path(py_text(path_text(f.path)));
        if (!path || PyList_Append(list.get(), path.get()) < 0) return nullptr;
      }
      OwnedRef key(py_text(id));
      if (!key || PyDict_SetItem(result.get(), key.get(), list.get()) < 0) return nullptr;
    }
    return result.release();
  });
}

/// The arguments shared by run and grade.
struct RunArguments {
  std::vector<std::string> submissions;
  std::string tests;
  uint64_t timeout = 10;
  std::string python = "python3";
  std::string policy = "linear";
};

bool convert_run_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, RunArguments& out) {
  std::vector<PyObject*> bound;
  if (!bind_arguments(sig, args, kwargs, bound)) return false;
  if (!convert_text_list(bound[0], "submissions", out.submissions)) return false;
  if (!convert_text(bound[1], "tests", out.tests)) return false;
  if (bound[2] != nullptr && !convert_seconds(bound[2], "timeout", out.timeout)) return false;
  if (bound[3] != nullptr && !convert_text(bound[3], "python", out.python)) return false;
  if (bound.size() > 4 && bound[4] != nullptr && !convert_text(bound[4], "policy", out.policy)) return false;
  return true;
}

/// Runs the whole grading run with the interpreter lock held, checking for
/// signals (Ctrl-C) while it waits. On an interrupt every child has been
/// killed and reaped and the signal's exception is set: returns nullopt.
std::optional<std::map<std::string, StudentReport>> grading_run(const RunArguments& a) {
  bool signalled = false;
  auto interrupted = [&signalled] {
    if (PyErr_CheckSignals() != 0) signalled = true;
    return signalled;
  };
  GradingOptions options;
  options.submissions = a.submissions;
  options.tests = a.tests;
  options.default_timeout = a.timeout;
  options.python = a.python;
  options.interrupted = interrupted;
  auto result = run_grading(options);
  if (!result) {
    if (signalled) return std::nullopt;
    raise(PyExc_RuntimeError, result.error());
    return std::nullopt;
  }
  if (result->interrupted) {
    if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    return std::nullopt;
  }
  return std::move(result->reports);
}

PyObject* run_fn(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const Signature sig{"run", {"submissions", "tests", "timeout", "python"}, 2, 2};
    RunArguments a;
    if (!convert_run_arguments(sig, args, kwargs, a)) return nullptr;
    auto reports = grading_run(a);
    if (!reports) return nullptr;
    return json_to_py(reports_to_json(*reports));
  });
}

PyObject* grade_fn(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded([&]() -> PyObject* {
    static const Signature sig{"grade", {"submissions", "tests", "timeout", "python", "policy"}, 2, 2};
    RunArguments a;
    if (!convert_run_arguments(sig, args, kwargs, a)) return nullptr;
    auto reports = grading_run(a);
    if (!reports) return nullptr;
    std::vector<StudentReport> graded = grade_reports(std::move(*reports), a.policy);
    OwnedRef list(PyList_New(0));
    if (!list) return nullptr;
    for (StudentReport& report : graded) {
      OwnedRef obj(wrap_student_result(std::move(report)));
      if (!obj || PyList_Append(list.get(), obj.get()) < 0) return nullptr;
    }
    return list.release();
  });
}

PyCFunction as_function(PyObject* (*fn)(PyObject*, PyObject*, PyObject*)) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
}

PyMethodDef kDiscover = {"discover", as_function(discover_fn), METH_VARARGS | METH_KEYWORDS,
                         "discover(paths)\n--\n\nDiscover student submission files in the given directories.\n\n"
                         "Returns a dict mapping student IDs to lists of file paths."};

PyMethodDef kRun = {"run", as_function(run_fn), METH_VARARGS | METH_KEYWORDS,
                    "run(submissions, tests, *, timeout=10, python=\"python3\")\n--\n\n"
                    "Run tests for all students, returning raw results as dicts."};

PyMethodDef kGrade = {"grade", as_function(grade_fn), METH_VARARGS | METH_KEYWORDS,
                      "grade(submissions, tests, *, timeout=10, python=\"python3\", policy=\"linear\")\n--\n\n"
                      "Grade all students: run tests + apply grading policy.\n\n"
                      "Returns a list of StudentResult objects."};

PyMethodDef kLoadSpec = {"load_spec", as_function(load_spec_fn),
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
            register_function(m, all.get(), &kDiscover) && register_function(m, all.get(), &kLoadSpec) &&
            register_function(m, all.get(), &kRun) && register_function(m, all.get(), &kGrade);
  if (!ok || PyModule_AddObjectRef(m, "__all__", all.get()) < 0) return nullptr;
  return module.release();
}

}  // namespace
}  // namespace tf::py

PyMODINIT_FUNC PyInit__tallyforge() {
  return tf::py::guarded([] { return tf::py::init_module(); });
}
