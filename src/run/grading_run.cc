#include "run/grading_run.h"

#include <algorithm>

#include "discovery/class_discovery.h"
#include "process/cancel_token.h"
#include "interpreter/python_executor.h"
#include "run/case_executor.h"
#include "run/case_preparation.h"
#include "run/orchestrator.h"
#include "run/student_run.h"
#include "spec/spec_loader.h"

namespace tf {

// The grade range of every curve.
constexpr double kMinGrade = 60.0;
constexpr double kMaxGrade = 100.0;

namespace {

// A setup script that failed said why in the cases of every student it
// ran for: the teacher reads each distinct reason once among the run's
// warnings, where the script can be mended.
void add_setup_failures(const std::map<std::string, StudentReport>& reports, std::vector<std::string>& warnings) {
  std::set<std::string> seen;
  for (const auto& [id, report] : reports) {
    for (const TestResult& spec : report.test_results) {
      if (spec.setup_failure.empty()) continue;
      if (seen.insert(spec.setup_failure).second) warnings.push_back(spec.setup_failure);
    }
  }
}

}  // namespace

Expected<GradingRunResult> run_grading(const GradingOptions& options) {
  std::vector<std::filesystem::path> inputs(options.submissions.begin(), options.submissions.end());
  auto found = discover_class(inputs, options.layout);
  if (!found) return unexpected(found.error().text());
  SubmissionMap& discovered = found->files;
  if (options.students) {
    for (const std::string& id : *options.students) {
      if (!discovered.contains(id)) return unexpected("no submission of student " + id);
    }
    std::erase_if(discovered, [&](const auto& entry) { return !options.students->contains(entry.first); });
  }
  auto specs = load_specs_from_dir(options.tests);
  if (!specs) return unexpected(specs.error().text());
  // No student: nothing to grade, so nothing starts (not even the
  // reference solution).
  if (discovered.empty()) {
    GradingRunResult nothing;
    nothing.discovery_warnings = std::move(found->warnings);
    return nothing;
  }
  if (options.exact_names) {
    for (TestSpec& spec : *specs) spec.meta.exact_names = true;
  }

  CancelToken cancel;
  PythonExecutor executor(resolve_interpreter_binary(resolve_python_path(options.python)));
  executor.cancel = &cancel;
  executor.fast = options.fast;
  executor.isolation = options.isolation;
  executor.hash_seed = options.hash_seed;
  // Without compiled harnesses every child compiles its harness: slower,
  // the same results.
  if (auto programs = HarnessPrograms::compile(executor.python_path)) executor.programs = std::move(*programs);
  std::string sandbox_notice = "graded without a sandbox: the run asked for none";
  std::vector<std::string> warnings;
  if (options.sandbox != SandboxMode::kNone) {
    JailSupport support = probe_jail(executor.python_path);
    // An interpreter that does not start is the run's error, not a reason
    // to grade without the sandbox.
    if (support.interpreter_error) return unexpected(*support.interpreter_error);
    if (!support.config && options.sandbox == SandboxMode::kNamespaces) {
      return unexpected("the namespace sandbox is not available: " + support.missing);
    }
    if (!support.missing.empty()) {
      warnings.push_back("sandbox: " + support.missing +
                         (support.config ? "" : "; student code runs without namespaces"));
    }
    if (support.config) executor.jail = std::make_shared<const JailConfig>(std::move(*support.config));
    sandbox_notice = support.unsandboxed_notice();
  }
  // Expected values from reference solutions, computed once before any
  // student code runs and shared by every student; a reference or oracle
  // that fails stops the run.
  if (auto problem = prepare_specs(*specs, executor, options.default_timeout)) return unexpected(problem->text());
  RunSettings settings;
  settings.default_timeout = options.default_timeout;
  settings.cancel = &cancel;
  settings.interrupted = options.interrupted;
  settings.progress = options.progress;
  RunAllResult run = run_all(discovered, *specs, executor, settings);
  for (auto& [id, report] : run.reports) {
    if (auto name = found->names.find(id); name != found->names.end()) report.student_name = name->second;
    if (auto notes = found->notes.find(id); notes != found->notes.end()) report.submission_notes = notes->second;
    report.late = found->late.contains(id);
    // Every file of a student is accounted for: where several could serve
    // one specification, the report names them and the one graded.
    if (auto files = discovered.find(id); files != discovered.end()) {
      for (const TestSpec& spec : *specs) {
        std::optional<std::string_view> hint;
        if (spec.meta.function) hint = *spec.meta.function;
        if (auto note = several_files_note(files->second, spec.meta.file, hint, spec.meta.exact_names)) {
          report.submission_notes.push_back(std::move(*note));
        }
      }
    }
  }
  warnings.insert(warnings.end(), run.warnings.begin(), run.warnings.end());
  add_setup_failures(run.reports, warnings);
  return GradingRunResult{std::move(run.reports), run.interrupted, std::move(sandbox_notice), std::move(warnings),
                          std::move(found->warnings)};
}

std::vector<StudentReport> grade_reports(std::map<std::string, StudentReport> reports, GradingCurve curve) {
  std::vector<StudentReport> list;
  list.reserve(reports.size());
  for (auto& [id, report] : reports) list.push_back(std::move(report));
  apply_grading(list, GradingPolicy{curve, kMinGrade, kMaxGrade});
  std::stable_sort(list.begin(), list.end(),
                   [](const StudentReport& a, const StudentReport& b) { return a.student_id < b.student_id; });
  return list;
}

}  // namespace tf
