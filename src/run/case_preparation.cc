/*
 * Turns specifications as a teacher wrote them into ones whose cases are ready to run.
 * prepare_specs takes them one at a time: it asks a child which checkers the teacher's modules
 * define, grades every reference solution on the fixed cases, expands the cases and lets their
 * oracles complete them, then binds the checkers. The order matters, since the fixed cases are
 * judged with the probed checkers and the binding must reach the expanded cases. The first problem
 * stops the work and comes back as a PreparationError, whose text() builds the message.
 */
#include "run/case_preparation.h"

#include <algorithm>

#include "base/text.h"
#include "interpreter/harness_text.h"
#include "sandbox/scratch_directory.h"
#include "generate/case_expander.h"
#include "json/json_text.h"
#include "run/case_executor.h"
#include "run/student_run.h"

namespace tf {
namespace {

/// Whether a reference's result carries a returned value: it passed or
/// failed on its value, whose JSON text is `actual` (a raised error's
/// "Type: message" is never JSON text).
bool returned_value(const CaseResult& result) {
  if (result.status != TestStatus::kPassed && result.status != TestStatus::kFailed) return false;
  // JSON text such as `5` counts as a value, while `ValueError: bad` does not parse and so counts
  // as a raised error.
  return result.actual && parse_json(*result.actual).ok();
}

/// The reference solutions the specification's oracles name, in case order,
/// each once.
std::vector<std::string> oracle_references(const TestSpec& spec) {
  // Cases naming a.py, b.py and a.py again give a.py, b.py, so a reference shared by several cases
  // is graded once per specification.
  std::vector<std::string> references;
  for (const TestCase& c : spec.cases) {
    if (!c.parametrize || !c.parametrize->oracle.reference) continue;
    const std::string& reference = *c.parametrize->oracle.reference;
    if (std::find(references.begin(), references.end(), reference) == references.end()) {
      references.push_back(reference);
    }
  }
  return references;
}

/// Whether a case could be judged by a teacher module's checker: it has no
/// check of its own, or a check table naming a function.
bool may_use_teacher_checker(const TestCase& c) {
  // Mirrors the two branches of bind_teacher_checkers: a kind of check added there must be
  // admitted here too, or the probe may be skipped for it.
  return !c.check || (!c.check->is_name() && c.check->spec().function);
}

// A missing key or a value that is not an array gives an empty set, and elements that are not text
// are skipped.
std::set<std::string> string_set(const Json& doc, const char* key) {
  std::set<std::string> names;
  auto it = doc.find(key);
  if (it == doc.end() || !it->is_array()) return names;
  for (const Json& name : *it) {
    if (name.is_string()) names.insert(name.get<std::string>());
  }
  return names;
}

/// The first fixed case of `spec` that `reference`, graded as a student,
/// does not pass.
std::optional<PreparationError> check_fixed_cases(const PythonExecutor& executor, const TestSpec& spec,
                                                  const std::string& reference,
                                                  const std::optional<TeacherCheckers>& teacher,
                                                  uint64_t default_timeout) {
  // Works on a copy, so dropping the lint rules and the parametrized cases leaves the caller's
  // specification whole for the later expansion.
  TestSpec fixed = spec;
  fixed.lint.reset();
  std::erase_if(fixed.cases, [](const TestCase& c) { return c.parametrize.has_value(); });
  if (fixed.cases.empty()) return std::nullopt;
  if (teacher) bind_teacher_checkers(fixed, fixed.cases, *teacher);
  const std::vector<StudentFile> files{StudentFile{reference, "python"}};
  TestResult result = run_spec(executor, files, fixed, default_timeout, /*traceback=*/true);
  // Any status but passed counts as failing, timeouts and errors included. The loop variable is
  // not const so that the result can be moved into the error.
  for (CaseResult& r : result.cases) {
    if (r.status == TestStatus::kPassed) continue;
    return PreparationError{PreparationProblem::kReferenceFailsCase, spec.meta.name, r.case_name, reference,
                            std::move(r)};
  }
  return std::nullopt;
}

/// Expands the specification's cases and completes them by their oracles;
/// the first oracle that gives no value is the error.
std::optional<PreparationError> complete_generated_cases(const PythonExecutor& executor, const TestSpec& spec,
                                                         std::vector<TestCase>& cases) {
  cases = expand_cases(spec.cases);
  for (TestCase& c : cases) {
    // Declared inside the loop so that a failure or reference from an earlier case is never
    // reported for this one.
    std::optional<CaseResult> failure;
    bool asked_reference = false;
    std::string reference;
    const ReferenceRunner inner = reference_runner(executor, &failure);
    // Wraps the real runner to remember that a reference ran and which one, because kFailed alone
    // does not tell a failing reference from an oracle that gave nothing by itself.
    const ReferenceRunner runner = [&](const std::string& ref, const TestSpec& bare, const TestCase& test_case) {
      asked_reference = true;
      reference = ref;
      return inner(ref, bare, test_case);
    };
    if (resolve_oracle(spec, c, runner) != OracleOutcome::kFailed) continue;
    if (failure) {
      return PreparationError{PreparationProblem::kReferenceGivesNoValue, spec.meta.name, c.name, reference,
                              std::move(failure)};
    }
    // A reference that raised the error the case expects leaves the case as
    // it was written.
    if (asked_reference) continue;
    return PreparationError{PreparationProblem::kOracleGivesNoValue, spec.meta.name, c.name, "", std::nullopt};
  }
  return std::nullopt;
}

}  // namespace

std::string PreparationError::text() const {
  std::string line;
  switch (problem) {
    case PreparationProblem::kReferenceFailsCase:
      line = "reference solution " + reference + " fails case `" + case_name + "` of spec " + spec_name;
      break;
    case PreparationProblem::kReferenceGivesNoValue:
      line = "reference solution " + reference + " gives no value for generated case `" + case_name + "` of spec " +
             spec_name;
      break;
    case PreparationProblem::kOracleGivesNoValue:
      line = "the oracle gives no value for generated case `" + case_name + "` of spec " + spec_name;
      break;
    case PreparationProblem::kNoScratchFolder:
      line = "cannot make a scratch folder for the reference solutions of spec " + spec_name + ": " + reason;
      break;
  }
  // The failure's message is preferred, with its details on a new line; a result without a failure
  // adds its status instead. Problems that carry no result end after the first sentence.
  if (result && result->failure) {
    line += ": " + result->failure->message;
    if (!result->failure->details.empty()) line += "\n" + result->failure->details;
  } else if (result) {
    line += ": " + std::string(status_text(result->status));
  }
  return line;
}

// The returned runner keeps a reference to `executor` and the pointer `failure`, so both must
// outlive it. `failure` may be null, and is written only when a run neither returned a value nor
// passed.
ReferenceRunner reference_runner(const PythonExecutor& executor, std::optional<CaseResult>* failure) {
  return [&executor, failure](const std::string& reference, const TestSpec& bare,
                              const TestCase& test_case) -> std::optional<std::string> {
    std::vector<StudentFile> files{StudentFile{reference, "python"}};
    CaseResult result = execute_case(executor, files, bare, test_case, kReferenceTimeoutSecs, /*traceback=*/true);
    // Comes before the test for a pass: a value is wanted even from a run judged failed, and a
    // passed run may hold an expected error instead of a value.
    if (returned_value(result)) return result.actual;
    // The error the case expects is no failure of the reference's.
    if (result.status == TestStatus::kPassed) return std::nullopt;
    if (failure != nullptr) *failure = std::move(result);
    return std::nullopt;
  };
}

std::vector<TestCase> prepare_cases(const TestSpec& spec, const ReferenceRunner& run_reference) {
  std::vector<TestCase> cases = expand_cases(spec.cases);
  // The outcome is ignored, so a case whose oracle fails stays in the list, where
  // complete_generated_cases would stop with an error.
  for (TestCase& c : cases) resolve_oracle(spec, c, run_reference);
  return cases;
}

// Nullopt means that no usable answer came back (the run did not finish, or its output is not an
// object with "checkers"); prepare_specs then binds nothing and leaves the checks as written.
std::optional<TeacherCheckers> probe_teacher_checkers(const PythonExecutor& executor, const TestSpec& spec,
                                                      uint64_t timeout_secs) {
  std::vector<std::string> visible;
  // Made absolute because the child may run in another working directory, where a relative import
  // path would point elsewhere.
  for (const std::string& imp : spec.meta.imports) visible.push_back(path_text(std::filesystem::absolute(imp)));
  ChildRunOutcome run = executor.spawn_with_timeout(
      executor.harness_cmd(chain_harness_text(), checker_probe_payload(spec)), timeout_secs, visible);
  if (run.status != RunStatus::kFinished) return std::nullopt;
  auto answer = parse_json(trimmed_output(run.output.result_bytes));
  if (!answer || !answer->is_object() || !answer->contains("checkers")) return std::nullopt;
  return TeacherCheckers{string_set(*answer, "checkers"), string_set(*answer, "callables")};
}

void bind_teacher_checkers(const TestSpec& spec, std::vector<TestCase>& cases, const TeacherCheckers& defined) {
  if (spec.meta.imports.empty()) return;
  for (TestCase& c : cases) {
    if (!c.check) {
      // The case's own function wins over the specification's; with neither, the name is empty.
      const std::string wanted = c.function.value_or(spec.meta.function.value_or(""));
      // A case without a check is bound to registered checkers alone. A mere callable of that name
      // does not count here, though it does below, where the check names it outright.
      if (!defined.registered.contains(wanted)) continue;
      CheckSpec named;
      named.function = wanted;
      c.check = CheckMethod{named};
    } else if (!c.check->is_name() && c.check->spec().function) {
      const std::string& name = *c.check->spec().function;
      if (defined.registered.contains(name) || defined.callables.contains(name)) continue;
      // The module defines no such name, so the function is dropped and the rest of the check
      // table is kept.
      CheckSpec host = c.check->spec();
      host.function.reset();
      c.check = CheckMethod{host};
    }
  }
}

// On an error, the specifications before the failing one already hold their prepared cases, while
// the failing one and those after it are unchanged.
std::optional<PreparationError> prepare_specs(std::vector<TestSpec>& specs, const PythonExecutor& executor,
                                              uint64_t default_timeout) {
  // A copy, so that pointing work_dir at the scratch folder does not alter the caller's executor.
  PythonExecutor own = executor;
  // Lives outside the loop because all specifications share the folder, and `own` refers to its
  // path until the function returns.
  std::optional<ScratchDirectory> scratch;
  for (TestSpec& spec : specs) {
    const bool probes = !spec.meta.imports.empty() &&
                        std::any_of(spec.cases.begin(), spec.cases.end(), may_use_teacher_checker);
    const std::vector<std::string> references = oracle_references(spec);
    // Made once, before the first child: a reference solution run in the
    // host's working folder could read or change the teacher's files.
    if (!scratch && (probes || !references.empty())) {
      auto made = ScratchDirectory::create();
      if (!made) {
        PreparationError error{PreparationProblem::kNoScratchFolder, spec.meta.name, "", "", std::nullopt};
        error.reason = made.error();
        return error;
      }
      scratch = std::move(*made);
      own.work_dir = scratch->path();
    }
    std::optional<TeacherCheckers> teacher;
    if (probes) teacher = probe_teacher_checkers(own, spec, default_timeout);
    for (const std::string& reference : references) {
      if (auto problem = check_fixed_cases(own, spec, reference, teacher, default_timeout)) return problem;
    }
    // Kept apart from spec.cases, which the oracles' resolution still receives through `spec`; the
    // new list replaces the old one once everything has succeeded.
    std::vector<TestCase> cases;
    if (auto problem = complete_generated_cases(own, spec, cases)) return problem;
    if (teacher) bind_teacher_checkers(spec, cases, *teacher);
    spec.cases = std::move(cases);
  }
  return std::nullopt;
}

}  // namespace tf
