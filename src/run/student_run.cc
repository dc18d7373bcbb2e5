#include "run/student_run.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>

#include "base/text.h"
#include "sandbox/scratch_directory.h"
#include "interpreter/fresh_interpreter.h"
#include "interpreter/shared_interpreter.h"
#include "interpreter/warm_interpreter.h"
#include "generate/ref_resolver.h"
#include "json/json_text.h"
#include "json/python_value.h"
#include "run/case_executor.h"
#include "run/case_preparation.h"
#include "run/chain_executor.h"
#include "run/lint_runner.h"
#include "run/setup_script.h"

namespace tf {
namespace {

using SetupContext = std::map<std::string, Json>;

/// The synthetic specification a setup step's function runs under: the
/// spec's meta with the step's function, nothing else.
TestSpec setup_step_spec(const TestSpec& spec, const SetupStep& step) {
  TestSpec s;
  s.meta = spec.meta;
  s.meta.function = step.function;
  return s;
}

TestCase setup_step_case(const SetupStep& step, const SetupContext& context) {
  TestCase c;
  c.name = "setup:" + step.id;
  c.id = step.id;
  c.args = resolve_args(step.args, context);
  return c;
}

/// Adds the similar names `from` records (its NameMatches and the note's
/// sentences) to `to`, each once.
void add_names(CaseResult& to, const CaseResult& from) {
  for (const NameMatch& match : from.name_matches) {
    if (std::find(to.name_matches.begin(), to.name_matches.end(), match) == to.name_matches.end()) {
      to.name_matches.push_back(match);
    }
  }
  if (!from.note) return;
  std::string_view rest = *from.note;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string sentence(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!to.note || to.note->find(sentence) == std::string::npos) add_note(to, sentence);
  }
}

/// Whether a result is one a shared interpreter's run must confirm in a
/// fresh child: a failure or an error (a timeout is the case's own).
bool needs_confirming(const CaseResult& result) {
  return result.status == TestStatus::kFailed || result.status == TestStatus::kError;
}

/// `run(executor)`; with a shared interpreter, when it failed or erred, the
/// result of `run` on a copy of the executor that starts a fresh child.
template <class Run>
auto confirmed(const PythonExecutor& executor, Run run) {
  auto result = run(executor);
  if (executor.isolation != Isolation::kStudent || !executor.interpreter) return result;
  bool failed;
  if constexpr (std::is_same_v<decltype(result), CaseResult>) {
    failed = needs_confirming(result);
  } else {
    failed = std::any_of(result.begin(), result.end(), needs_confirming);
  }
  if (!failed) return result;
  PythonExecutor fresh = executor;
  fresh.interpreter.reset();
  return run(fresh);
}

/// A step's value from its result: the returned value's JSON text, read
/// back; null when there is none or it does not parse.
Json value_of(const CaseResult& result) {
  if (!result.actual) return Json(nullptr);
  auto parsed = parse_json(*result.actual);
  return parsed ? *parsed : Json(nullptr);
}

/// Runs the setup steps in order into `context`; false when one failed (the
/// steps after it are not run), with what a failed setup script said in
/// `failure`. The names the steps' file and functions were found under,
/// when similar rather than exact, go into `names`.
bool run_setup(const PythonExecutor& executor, const std::vector<StudentFile>& files, const TestSpec& spec,
               uint64_t default_timeout, bool traceback, SetupContext& context, CaseResult& names,
               std::string& failure) {
  for (const SetupStep& step : spec.setup) {
    bool failed = false;
    Json value(nullptr);
    if (step.function) {
      CaseResult result = confirmed(executor, [&](const PythonExecutor& runner) {
        return execute_case(runner, files, setup_step_spec(spec, step), setup_step_case(step, context),
                            default_timeout, traceback);
      });
      add_names(names, result);
      if (result.status == TestStatus::kMissing || result.status == TestStatus::kError ||
          result.status == TestStatus::kTimeout) {
        failed = true;
      } else {
        value = value_of(result);
      }
    } else if (step.file) {
      SetupScriptOutcome outcome = run_setup_script(*step.file, *executor.runner, executor.cancel, default_timeout);
      failed = outcome.failed;
      value = std::move(outcome.value);
      failure = std::move(outcome.error);
    }
    context.insert_or_assign(step.id, std::move(value));
    if (failed) return false;
  }
  return true;
}

CaseResult skipped(const TestCase& test_case, const std::string& why) {
  return CaseResult{test_case.name, TestStatus::kError, std::nullopt, std::nullopt,
                    FailureDetail{std::string(kSetupSkippedMessage), why}, 0};
}

std::vector<CaseResult> run_per_case(const PythonExecutor& executor, const std::vector<StudentFile>& files,
                                     const TestSpec& spec, const std::vector<TestCase>& cases,
                                     const SetupContext& context, uint64_t default_timeout, bool traceback) {
  std::vector<CaseResult> results;
  results.reserve(cases.size());
  for (const TestCase& test_case : cases) {
    TestCase resolved = test_case;
    resolved.args = resolve_args(test_case.args, context);
    uint64_t limit = test_case.timeout.value_or(default_timeout);
    results.push_back(confirmed(executor, [&](const PythonExecutor& runner) {
      return execute_case(runner, files, spec, resolved, limit, traceback);
    }));
  }
  return results;
}

bool is_identifier(std::string_view name) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  return !name.empty() && letter(name[0]) &&
         std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

/// An argument as the student's process saw it when the host did not pass
/// the values itself (a chain, or setup that failed): a reference to a setup
/// step's result, or with teacher modules to any other name that is not a
/// variable, stays a reference and its name goes into `live` (the object
/// lives in the student's process); a variable is its value; anything else
/// is left as written, as the chain leaves it.
Json shown_argument(const Json& value, const TestSpec& spec, std::set<std::string>& live) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (!text.starts_with('$')) return value;
    const std::string name = text.substr(1);
    const bool step = std::any_of(spec.setup.begin(), spec.setup.end(), [&](const SetupStep& s) { return s.id == name; });
    if (!step) {
      if (auto var = spec.vars.find(name); var != spec.vars.end()) return var->second;
      if (spec.meta.imports.empty() || !is_identifier(name)) return value;
    }
    live.insert(name);
    return value;
  }
  if (value.is_array()) {
    Json shown = Json::array();
    for (const Json& item : value) shown.push_back(shown_argument(item, spec, live));
    return shown;
  }
  if (value.is_object()) {
    Json shown = Json::object();
    for (const auto& [key, member] : value.items()) shown[key] = shown_argument(member, spec, live);
    return shown;
  }
  return value;
}

/// Writes on each result the inputs its case was given, for the student
/// and the teacher to read: the call as Python would write it, or a
/// program's standard input. With `values_passed` the host resolved the
/// references against `context` and passed the values, which the call
/// shows; otherwise see shown_argument.
void record_inputs(const TestSpec& spec, const std::vector<TestCase>& cases, const SetupContext& context,
                   bool values_passed, std::vector<CaseResult>& results) {
  for (size_t i = 0; i < cases.size() && i < results.size(); ++i) {
    const TestCase& c = cases[i];
    const std::optional<std::string>& function = c.function ? c.function : spec.meta.function;
    if (!function) {
      if (c.stdin_text) results[i].stdin_text = shorten_text(*c.stdin_text, kMaxShownInputChars);
      continue;
    }
    if (values_passed) {
      results[i].call = python_call(*function, resolve_args(c.args, context));
      continue;
    }
    std::set<std::string> live;
    std::vector<Json> args;
    for (const Json& arg : c.args) args.push_back(shown_argument(arg, spec, live));
    results[i].call = python_call(*function, args, live);
  }
}

/// Gives the report its lint score and the warnings behind it.
void lint_point(const PythonExecutor& executor, const std::vector<StudentFile>& files,
                const std::vector<TestSpec>& specs, uint64_t default_timeout, StudentReport& report) {
  if (files.empty()) return;
  for (const TestSpec& spec : specs) {
    if (!spec.lint) continue;
    // A tool that could not run scores as one that found nothing; the
    // teacher's check refuses a missing program before any student runs.
    auto outcome = run_lint_tool(*spec.lint, files.front().path, executor, default_timeout);
    if (!outcome) {
      report.lint_score = lint_score(0, spec.lint->max_warnings);
      return;
    }
    report.lint_score = outcome->score;
    report.lint_warnings_not_listed = outcome->warning_count - outcome->warnings.size();
    report.lint_warnings = std::move(outcome->warnings);
    return;
  }
}

/// How this student's cases reach an interpreter, chosen once from the
/// executor's isolation and fast mode. A warm or shared interpreter's jail
/// shows every file any case of the student may need.
std::shared_ptr<StudentInterpreter> student_interpreter(const PythonExecutor& executor,
                                                        const std::vector<StudentFile>& files,
                                                        const std::vector<TestSpec>& specs) {
  if (executor.isolation == Isolation::kCase && !executor.fast) return std::make_shared<FreshInterpreter>(executor);
  std::vector<std::string> visible;
  for (const StudentFile& file : files) {
    for (std::string& path : visible_to_student(file.path)) visible.push_back(std::move(path));
  }
  for (const TestSpec& spec : specs) {
    for (const std::string& imp : spec.meta.imports) visible.push_back(path_text(std::filesystem::absolute(imp)));
  }
  if (executor.isolation == Isolation::kStudent) return std::make_shared<SharedInterpreter>(executor, std::move(visible));
  return std::make_shared<WarmInterpreter>(executor, std::move(visible));
}

/// The report's one result when the student's run could not start.
TestResult unstarted(const std::string& why) {
  CaseResult failure;
  failure.case_name = "student task";
  failure.status = TestStatus::kError;
  failure.failure = FailureDetail{"Grading failed: " + why, ""};
  return TestResult{"run", {std::move(failure)}};
}

}  // namespace

bool takes_chain_path(const TestSpec& spec, const std::vector<TestCase>& cases) {
  if (!spec.meta.imports.empty()) return true;
  for (const TestCase& c : cases) {
    if (c.function) return true;
  }
  return false;
}

TestResult run_spec(const PythonExecutor& executor, const std::vector<StudentFile>& files, const TestSpec& spec,
                    uint64_t default_timeout, bool traceback) {
  TestResult result{spec.meta.name, {}};
  SetupContext context(spec.vars.begin(), spec.vars.end());
  CaseResult setup_names;
  std::string setup_failure;
  bool setup_ok = run_setup(executor, files, spec, default_timeout, traceback, context, setup_names, setup_failure);

  std::vector<TestCase> cases = prepare_cases(spec, reference_runner(executor));

  if (!setup_ok) result.setup_failure = setup_failure;
  if (takes_chain_path(spec, cases)) {
    result.cases = confirmed(executor, [&](const PythonExecutor& runner) {
      return execute_chain(runner, files, spec, cases, default_timeout, traceback);
    });
    // The chain runs its own setup steps; a failed setup script still
    // says why on the cases it left without their values.
    if (!setup_failure.empty()) {
      for (CaseResult& c : result.cases) add_note(c, setup_failure);
    }
  } else if (!setup_ok) {
    for (const TestCase& c : cases) result.cases.push_back(skipped(c, setup_failure));
  } else {
    result.cases = run_per_case(executor, files, spec, cases, context, default_timeout, traceback);
  }
  record_inputs(spec, cases, context, !takes_chain_path(spec, cases) && setup_ok, result.cases);
  // A setup step's function found by a similar name counts for every case
  // it set up.
  for (CaseResult& c : result.cases) add_names(c, setup_names);
  return result;
}

StudentReport run_student(const PythonExecutor& shared_executor, const std::string& student_id,
                          const std::vector<StudentFile>& files, const std::vector<TestSpec>& specs,
                          uint64_t default_timeout) {
  StudentReport report;
  report.student_id = student_id;
  report.backend_name = "python";
  // Every child of this student works in a fresh directory of its own,
  // removed with whatever was written there when the student is done.
  auto scratch = ScratchDirectory::create();
  if (!scratch) {
    report.test_results.push_back(unstarted("cannot create a scratch directory: " + scratch.error()));
    return report;
  }
  PythonExecutor executor = shared_executor;
  executor.work_dir = scratch->path();
  executor.interpreter = student_interpreter(executor, files, specs);
  for (const TestSpec& spec : specs) report.test_results.push_back(run_spec(executor, files, spec, default_timeout));
  lint_point(executor, files, specs, default_timeout, report);
  return report;
}

}  // namespace tf
