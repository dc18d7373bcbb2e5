// The _tallyforge extension module: initialisation, the function table and
// the thin shims that convert arguments, call the C++ core and convert the
// result. No C++ exception crosses into the interpreter: every function and
// slot runs behind the guard of module/guard.h.
//
// The module keeps its two classes in its state (strong references), so
// instances can be made whatever the host program does to the module's
// attributes. `run` and `grade` give up the interpreter lock while the
// grading run works and take it back only to check for signals and to call
// the progress callable.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audit/reference_check.h"
#include "audit/spec_audit.h"
#include "base/file_text.h"
#include "base/text.h"
#include "discovery/class_discovery.h"
#include "module/arguments.h"
#include "module/guard.h"
#include "module/json_to_py.h"
#include "module/lock_release.h"
#include "module/py_ref.h"
#include "module/student_result_object.h"
#include "module/test_spec_object.h"
#include "report/test_suite.h"
#include "results/grading_policy.h"
#include "results/report_json.h"
#include "run/grading_run.h"
#include "run/run_choices.h"
#include "sandbox/jail.h"
#include "spec/spec_loader.h"
#include "spec/spec_reader.h"

namespace tf::py {
namespace {

/// Per module object: the classes instances are made of.
struct ModuleState {
  PyObject* test_spec_type;
  PyObject* student_result_type;
};

ModuleState& state_of(PyObject* module) { return *static_cast<ModuleState*>(PyModule_GetState(module)); }

PyObject* load_spec_fn(PyObject* module, PyObject* args, PyObject* kwargs) {
  static const Signature sig{"load_spec", {"path"}, 1, 1};
  std::vector<PyObject*> bound;
  std::string path;
  if (!bind_arguments(sig, args, kwargs, bound) || !convert_text(bound[0], "path", path)) return nullptr;
  auto text = read_utf8_file(path);
  if (!text) return raise(PyExc_FileNotFoundError, text.error());
  auto spec = parse_spec_text(*text);
  if (!spec) return raise(PyExc_ValueError, spec.error());
  return wrap_test_spec(state_of(module).test_spec_type, std::move(spec).value());
}

/// A layout name; ValueError for an unknown one.
bool convert_layout(PyObject* obj, const char* param, SubmissionLayout& out) {
  std::string name;
  if (!convert_text(obj, param, name)) return false;
  const std::optional<SubmissionLayout> layout = parse_layout(name);
  if (!layout) {
    raise(PyExc_ValueError, unknown_layout_message(name));
    return false;
  }
  out = *layout;
  return true;
}

/// A curve name; a name that is no curve grades with the pass rate itself,
/// as "none" does.
bool convert_policy(PyObject* obj, const char* param, GradingCurve& out) {
  std::string name;
  if (!convert_text(obj, param, name)) return false;
  out = parse_grading_curve(name).value_or(GradingCurve::kNone);
  return true;
}

/// Discovery's warnings and what a run went on without go to sys.stderr as
/// "[WARN] ..." lines, where the host program's own redirection applies.
void print_warnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) PySys_FormatStderr("[WARN] %s\n", warning.c_str());
}

PyObject* discover_fn(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Signature sig{"discover", {"paths", "layout"}, 1, 1};
  std::vector<PyObject*> bound;
  std::vector<std::string> paths;
  SubmissionLayout layout = SubmissionLayout::kFlat;
  if (!bind_arguments(sig, args, kwargs, bound) || !convert_text_list(bound[0], "paths", paths)) return nullptr;
  if (bound[1] != nullptr && !convert_layout(bound[1], "layout", layout)) return nullptr;
  std::vector<std::filesystem::path> inputs(paths.begin(), paths.end());
  auto found = discover_class(inputs, layout);
  if (!found) return raise(PyExc_RuntimeError, found.error().text());
  print_warnings(found->warnings);
  OwnedRef result(PyDict_New());
  if (!result) return nullptr;
  for (const auto& [id, files] : found->files) {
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
}

/// The arguments shared by run and grade: where the class is, the run's
/// choices and the progress callable.
struct RunArguments {
  RunInputs inputs;
  RunChoices choices = module_defaults();
  OwnedRef progress;  // a callable, or empty

  /// The module grades one interpreter per case unless asked for `fast`.
  static RunChoices module_defaults() {
    RunChoices choices;
    choices.fast = false;
    return choices;
  }
};

/// A seed for PYTHONHASHSEED: 0 to 4294967295 (ValueError beyond).
bool convert_seed(PyObject* obj, const char* param, uint32_t& out) {
  uint64_t seed = 0;
  if (!convert_seconds(obj, param, seed)) return false;
  if (seed > UINT32_MAX) {
    raise(PyExc_ValueError, std::string("argument '") + param + "': expected 0 to 4294967295, got " +
                                std::to_string(seed));
    return false;
  }
  out = static_cast<uint32_t>(seed);
  return true;
}

/// True or False into an optional flag.
bool convert_optional_flag(PyObject* obj, const char* param, std::optional<bool>& out) {
  bool flag = false;
  if (!convert_flag(obj, param, flag)) return false;
  out = flag;
  return true;
}

/// Converts the two leading arguments and every keyword-only one given,
/// by name (run and grade list different ones).
bool convert_run_arguments(const Signature& sig, PyObject* args, PyObject* kwargs, RunArguments& out) {
  std::vector<PyObject*> bound;
  if (!bind_arguments(sig, args, kwargs, bound)) return false;
  if (!convert_text_list(bound[0], "submissions", out.inputs.submissions)) return false;
  if (!convert_text(bound[1], "tests", out.inputs.tests)) return false;
  RunChoices& c = out.choices;
  for (size_t i = 2; i < bound.size(); ++i) {
    if (bound[i] == nullptr) continue;
    const std::string_view name = sig.params[i];
    const char* param = sig.params[i];
    const bool ok = name == "timeout"       ? convert_seconds(bound[i], param, c.timeout)
                    : name == "python"      ? convert_text(bound[i], param, c.python)
                    : name == "policy"      ? convert_policy(bound[i], param, c.policy)
                    : name == "layout"      ? convert_layout(bound[i], param, out.inputs.layout)
                    : name == "sandbox"     ? convert_enum_name(bound[i], param, kSandboxModeNames, c.sandbox)
                    : name == "fast"        ? convert_optional_flag(bound[i], param, c.fast)
                    : name == "isolation"   ? convert_enum_name(bound[i], param, kIsolationNames, c.isolation)
                    : name == "seed"        ? convert_seed(bound[i], param, c.seed)
                    : name == "exact_names" ? convert_flag(bound[i], param, c.exact_names)
                                            : convert_optional_callable(bound[i], param, out.progress);
    if (!ok) return false;
  }
  return true;
}

/// Runs the whole grading run without the interpreter lock. The lock is
/// taken back on this thread only to check for signals (Ctrl-C) and to call
/// the progress callable. A Python exception from either stops the run as
/// an interrupt does: every child killed and reaped, no further student
/// started. Returns nullopt with a Python exception set on failure.
std::optional<std::map<std::string, StudentReport>> grading_run(const RunArguments& a) {
  // What each case is worth, from the `points` of the specifications. A
  // points mistake stops the call before anyone runs; a folder that does
  // not load at all is left to the run, which reports discovery's problem
  // first.
  auto suite = load_test_suite(a.inputs.tests);
  if (!suite && load_specs_from_dir(a.inputs.tests)) {
    raise(PyExc_RuntimeError, suite.error());
    return std::nullopt;
  }
  // Set under the lock once a Python exception is pending: from then on no
  // more Python code runs and the run is asked to stop.
  bool raised = false;
  auto result = [&] {
    LockRelease released;
    GradingOptions options = grading_options(a.choices, a.inputs);
    options.interrupted = [&] {
      if (!raised) {
        LockRelease::Retake lock(released);
        raised = PyErr_CheckSignals() != 0;
      }
      return raised;
    };
    if (a.progress) {
      options.progress = [&](size_t done, size_t total, const std::string& student_id, const StudentReport*) {
        if (raised) return;
        LockRelease::Retake lock(released);
        OwnedRef id(py_text(student_id));
        OwnedRef returned(id ? PyObject_CallFunction(a.progress.get(), "nnO", static_cast<Py_ssize_t>(done),
                                                     static_cast<Py_ssize_t>(total), id.get())
                             : nullptr);
        raised = !returned;
      };
    }
    return run_grading(options);
  }();
  if (raised) return std::nullopt;
  if (!result) {
    raise(PyExc_RuntimeError, result.error());
    return std::nullopt;
  }
  if (result->interrupted) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    return std::nullopt;
  }
  print_warnings(result->discovery_warnings);
  print_warnings(result->warnings);
  if (suite) {
    for (auto& [id, report] : result->reports) score_report(report, suite->scores);
  }
  return std::move(result->reports);
}

PyObject* run_fn(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Signature sig{
      "run",
      {"submissions", "tests", "timeout", "python", "layout", "sandbox", "fast", "isolation", "seed", "exact_names",
       "progress"},
      2, 2};
  RunArguments a;
  if (!convert_run_arguments(sig, args, kwargs, a)) return nullptr;
  auto reports = grading_run(a);
  if (!reports) return nullptr;
  return json_to_py(reports_to_json(*reports));
}

PyObject* grade_fn(PyObject* module, PyObject* args, PyObject* kwargs) {
  static const Signature sig{
      "grade",
      {"submissions", "tests", "timeout", "python", "policy", "layout", "sandbox", "fast", "isolation", "seed",
       "exact_names", "progress"},
      2, 2};
  RunArguments a;
  if (!convert_run_arguments(sig, args, kwargs, a)) return nullptr;
  auto reports = grading_run(a);
  if (!reports) return nullptr;
  std::vector<StudentReport> graded = grade_reports(std::move(*reports), a.choices.policy);
  OwnedRef list(PyList_New(0));
  if (!list) return nullptr;
  for (StudentReport& report : graded) {
    OwnedRef obj(wrap_student_result(state_of(module).student_result_type, std::move(report)));
    if (!obj || PyList_Append(list.get(), obj.get()) < 0) return nullptr;
  }
  return list.release();
}

PyObject* check_fn(PyObject*, PyObject* args, PyObject* kwargs) {
  static const Signature sig{"check", {"tests", "reference", "python"}, 2, 1};
  std::vector<PyObject*> bound;
  std::string tests;
  std::string reference;
  std::string python = "python3";
  if (!bind_arguments(sig, args, kwargs, bound) || !convert_text(bound[0], "tests", tests)) return nullptr;
  if (bound[1] != nullptr && bound[1] != Py_None && !convert_text(bound[1], "reference", reference)) return nullptr;
  if (bound[2] != nullptr && !convert_text(bound[2], "python", python)) return nullptr;
  // The audit reads files and starts the interpreter: other Python threads
  // run meanwhile.
  auto findings = [&] {
    LockRelease released;
    return audit_grading_inputs(tests, AuditOptions{python, reference});
  }();
  if (!findings) return raise(PyExc_RuntimeError, findings.error());
  if (!reference.empty()) {
    // The reference is graded as a student, as `tallyforge check
    // --reference` does: its fixed cases and oracle inputs; every case it
    // fails is an error. Specifications with errors are not run.
    auto suite = load_test_suite(tests);
    if (!suite || count_severity(*findings, Severity::kError) > 0) {
      findings->push_back(audit_error("reference not graded: fix the problems above first"));
    } else {
      RunChoices choices;
      choices.python = python;
      GradingOptions options = grading_options(choices, RunInputs{{}, tests, SubmissionLayout::kFlat});
      bool raised = false;
      bool interrupted = false;
      auto failures = [&] {
        LockRelease released;
        options.interrupted = [&] {
          if (!raised) {
            LockRelease::Retake lock(released);
            raised = PyErr_CheckSignals() != 0;
          }
          return raised;
        };
        return check_reference(reference, *suite, options, interrupted);
      }();
      if (raised) return nullptr;
      if (interrupted) {
        PyErr_SetNone(PyExc_KeyboardInterrupt);
        return nullptr;
      }
      if (!failures) {
        findings->push_back(audit_error(failures.error()));
      } else {
        for (AuditFinding& failure : *failures) findings->push_back(std::move(failure));
      }
    }
  }
  return json_to_py(findings_to_json(*findings));
}

PyCFunction as_function(PyObject* (*fn)(PyObject*, PyObject*, PyObject*)) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn));
}

/// The module's functions, in the order of __all__ (after the classes).
PyMethodDef kFunctions[] = {
    {"discover", as_function(guard<discover_fn>), METH_VARARGS | METH_KEYWORDS,
     "discover(paths, *, layout=\"flat\")\n--\n\nDiscover student submission files in the given directories.\n\n"
     "Returns a dict mapping student IDs to lists of file paths. layout is\n"
     "how the files are laid out: flat, folders, canvas, moodle, gradescope,\n"
     "blackboard or github-classroom."},
    {"load_spec", as_function(guard<load_spec_fn>), METH_VARARGS | METH_KEYWORDS,
     "load_spec(path)\n--\n\nLoad a test specification from a TOML file."},
    {"run", as_function(guard<run_fn>), METH_VARARGS | METH_KEYWORDS,
     "run(submissions, tests, *, timeout=10, python=\"python3\", layout=\"flat\", sandbox=\"auto\", "
     "fast=False, isolation=\"case\", seed=0, exact_names=False, progress=None)\n--\n\n"
     "Run tests for all students, returning raw results as dicts.\n\n"
     "layout is as for discover().\n"
     "sandbox: \"auto\" runs student code in namespaces (own root, no network,\n"
     "no other process visible) where the host allows, warning once when it\n"
     "cannot; \"namespaces\" raises RuntimeError when they are unavailable;\n"
     "\"none\" uses resource limits and isolated interpreters only. Checker\n"
     "functions of a specification with teacher modules run inside the\n"
     "student's interpreter, beside the student's code.\n\n"
     "fast: True runs each student's cases in one warm interpreter that forks\n"
     "a fresh child per case (same reports, much less time per case).\n\n"
     "isolation: \"case\" starts every case from a fresh (or, with fast,\n"
     "forked) interpreter; \"student\" runs each student's cases one after\n"
     "another in one interpreter of their own, checked after every case for\n"
     "anything the next could see and replaced when something changed.\n\n"
     "seed: the string-hash seed (PYTHONHASHSEED) of every student child, so\n"
     "the same class gives the same results every time; another seed shows\n"
     "answers that depend on the order of a set.\n\n"
     "exact_names: True looks up every specification's file and function by\n"
     "its exact name only (as exact_names = true in a [meta] table does); a\n"
     "missing name fails the case as not found. Otherwise a close name is\n"
     "used and the case's name_matches say which.\n\n"
     "progress, if given, is called as progress(done, total, student_id) on\n"
     "the calling thread as each student finishes; an exception it raises\n"
     "stops the run and propagates."},
    {"grade", as_function(guard<grade_fn>), METH_VARARGS | METH_KEYWORDS,
     "grade(submissions, tests, *, timeout=10, python=\"python3\", policy=\"auto\", layout=\"flat\", "
     "sandbox=\"auto\", fast=False, isolation=\"case\", seed=0, exact_names=False, progress=None)\n--\n\n"
     "Grade all students: run tests + apply grading policy.\n\n"
     "policy: \"auto\" grades by points (earned over possible, scaled to 100)\n"
     "when any specification declares points and along \"linear\" otherwise;\n"
     "\"points\", \"linear\", \"sqrt\", \"log\", \"strict\" and \"none\" choose.\n\n"
     "Returns a list of StudentResult objects. layout, sandbox, fast,\n"
     "isolation, seed, exact_names and progress are as for run()."},
    {"check", as_function(guard<check_fn>), METH_VARARGS | METH_KEYWORDS,
     "check(tests, reference=None, *, python=\"python3\")\n--\n\n"
     "Audit the specifications of a tests folder without grading anyone.\n\n"
     "Returns a list of dicts, one per problem found, with \"severity\"\n"
     "(\"error\": grading would give wrong grades; \"warning\"), \"file\" (the\n"
     "specification's file name, or None), \"case\" (the case's name, or None)\n"
     "and \"message\"; an empty list when nothing is wrong. reference, your\n"
     "solution (a file or a folder), is compared by name with every\n"
     "specification's file and function, then graded as a student: every\n"
     "case it fails (fixed or generated) is an error. python is the\n"
     "interpreter that will run the students' code, checked to start.\n"
     "Raises RuntimeError when the folder cannot be read."},
    {nullptr, nullptr, 0, nullptr},
};

int traverse_module(PyObject* module, visitproc visit, void* arg) {
  ModuleState& state = state_of(module);
  Py_VISIT(state.test_spec_type);
  Py_VISIT(state.student_result_type);
  return 0;
}

int clear_module(PyObject* module) {
  ModuleState& state = state_of(module);
  Py_CLEAR(state.test_spec_type);
  Py_CLEAR(state.student_result_type);
  return 0;
}

void free_module(void* module) { clear_module(static_cast<PyObject*>(module)); }

PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "_tallyforge", "", sizeof(ModuleState), nullptr, nullptr,
                       traverse_module,       clear_module,  free_module};

/// Appends `name` to the list `all`; false with the error set on failure.
bool append_name(PyObject* all, const char* name) {
  OwnedRef text(PyUnicode_FromString(name));
  return text && PyList_Append(all, text.get()) == 0;
}

/// Adds `obj` (borrowed) under `name` and lists the name in `all`.
bool export_object(PyObject* module, PyObject* all, const char* name, PyObject* obj) {
  return append_name(all, name) && PyModule_AddObjectRef(module, name, obj) == 0;
}

PyObject* init_module() {
  OwnedRef module(PyModule_Create(&kModule));  // the state starts zeroed
  if (!module) return nullptr;
  PyObject* m = module.get();
  ModuleState& state = state_of(m);
  state.test_spec_type = create_test_spec_type();
  if (state.test_spec_type == nullptr) return nullptr;
  state.student_result_type = create_student_result_type();
  if (state.student_result_type == nullptr) return nullptr;
  OwnedRef all(PyList_New(0));
  if (!all) return nullptr;
  if (!export_object(m, all.get(), "TestSpec", state.test_spec_type) ||
      !export_object(m, all.get(), "StudentResult", state.student_result_type) ||
      PyModule_AddFunctions(m, kFunctions) < 0) {
    return nullptr;
  }
  for (const PyMethodDef* def = kFunctions; def->ml_name != nullptr; ++def) {
    if (!append_name(all.get(), def->ml_name)) return nullptr;
  }
  if (PyModule_AddObjectRef(m, "__all__", all.get()) < 0) return nullptr;
  return module.release();
}

}  // namespace
}  // namespace tf::py

PyMODINIT_FUNC PyInit__tallyforge() { return tf::py::guarded(tf::py::init_module); }
