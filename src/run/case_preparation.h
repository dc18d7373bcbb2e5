// Case preparation: a specification's cases as they run, expanded from
// their parametrized cases and completed by the oracle (reference solution,
// Rhai expression or check method).
//
// A grading run prepares every specification once, before any student code
// runs (prepare_specs), in a scratch directory of its own:
// - a reference solution named by an oracle is first graded on its
//   specification's fixed cases, as a student would be, then run once per
//   generated case to give its expected value; every student is judged
//   against the same expected values, which no student's code can change;
// - the checkers the teacher's modules define are asked for once per
//   specification with `imports` (bind_teacher_checkers), so that only
//   cases one of them judges are judged inside a student's process.
// A reference that fails a fixed case, raises or times out, or an oracle
// that gives no value, stops the run (PreparationError): no student is
// graded against a missing expected value. Prepared specifications hold only
// concrete cases, so preparing them again (as a student task does) changes
// nothing and runs nothing.
//
// Thread safety: stateless; the runner is called on the caller's thread.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "interpreter/python_executor.h"
#include "generate/oracle.h"
#include "results/case_result.h"
#include "spec/test_spec.h"

namespace tf {

/// The reference solution's time limit for a generated case, independent of
/// any case timeout.
inline constexpr uint64_t kReferenceTimeoutSecs = 10;

enum class PreparationProblem {
  kReferenceFailsCase,     // the reference does not pass a fixed case of its specification
  kReferenceGivesNoValue,  // it raised, timed out or did not run for a generated case
  kOracleGivesNoValue,     // a Rhai oracle failed for a generated case
  kNoScratchFolder,        // no scratch folder could be made for the reference solutions to run in
};

/// Why a run stops before any student runs.
struct PreparationError {
  PreparationProblem problem;
  std::string spec_name;
  std::string case_name;
  /// The reference solution's path as the specification gives it; empty
  /// for kOracleGivesNoValue and kNoScratchFolder.
  std::string reference;
  /// The reference's own result: its status, message and, in the details,
  /// the traceback of what it raised.
  std::optional<CaseResult> result;
  /// kNoScratchFolder: why the folder could not be made.
  std::string reason;

  /// One line saying what failed where, then the reference's message and
  /// details (its traceback), e.g.
  /// "reference solution ref.py fails case `small` of spec add: ValueError: bad\nTraceback ...".
  std::string text() const;
};

/// What the teacher modules of one specification define: checkers
/// registered with @checker (by target name) and their public callables.
struct TeacherCheckers {
  std::set<std::string> registered;
  std::set<std::string> callables;
};

/// Runs a reference solution like a student's file through `executor`;
/// its answer is the returned value's JSON text, nullopt when it returned
/// none. With `failure`, the result of a run that gave no value is kept
/// there.
ReferenceRunner reference_runner(const PythonExecutor& executor, std::optional<CaseResult>* failure = nullptr);

/// The concrete cases of `spec`, in expansion order, each completed by its
/// oracle.
std::vector<TestCase> prepare_cases(const TestSpec& spec, const ReferenceRunner& run_reference);

/// Asks the chain harness, in a sandboxed child, what the specification's
/// teacher modules define. Nullopt when they cannot be loaded or the child
/// gives no answer (every student's chain then reports the failure itself).
std::optional<TeacherCheckers> probe_teacher_checkers(const PythonExecutor& executor, const TestSpec& spec,
                                                      uint64_t timeout_secs);

/// Marks the cases an in-process checker judges: a case without a check of
/// its own whose function has a registered checker gets a check table
/// naming it; a check table naming a function the modules do not define
/// loses that name (the host judges the case). Every other case is left as
/// it is.
void bind_teacher_checkers(const TestSpec& spec, std::vector<TestCase>& cases, const TeacherCheckers& defined);

/// Replaces every specification's cases by its prepared cases (see above),
/// the default timeout being the limit of the reference's fixed cases.
/// Reference solutions and the teacher modules' probe run in a scratch
/// folder of their own, never in the host's working folder: when one is
/// needed and cannot be made, that is the problem (kNoScratchFolder).
/// Nullopt when every specification is ready; otherwise the first problem,
/// and the specifications are left partly prepared.
std::optional<PreparationError> prepare_specs(std::vector<TestSpec>& specs, const PythonExecutor& executor,
                                              uint64_t default_timeout);

}  // namespace tf
