/*
 * Runs all the cases of one specification in a single Python child and turns its one answer into a
 * result per case. execute_chain picks the student's file, builds the payload, spawns the harness
 * and switches on how the run ended; only a finished run has its answer read, by
 * parse_chain_results. Outcomes that concern the whole chain, such as a timeout or a failed setup
 * step, are copied to every case. A last loop then adds notes, printed output and tracebacks to
 * the results before folder names are hidden.
 */
#include "run/chain_executor.h"

#include "base/text.h"
#include "checker/checker_resolver.h"
#include "interpreter/harness_text.h"
#include "json/json_text.h"
#include "run/case_executor.h"

namespace tf {
namespace {

/// The same outcome for every case (setup failures, unreadable output...).
std::vector<CaseResult> for_every_case(const std::vector<TestCase>& cases, TestStatus status,
                                       const std::optional<std::string>& actual, const std::string& message,
                                       const std::string& details, uint64_t elapsed_ms, bool keep_expected = false) {
  std::vector<CaseResult> results;
  for (const TestCase& c : cases) {
    // The expected text is filled in only on request; execute_chain asks for it when the chain
    // timed out or went over the output limit.
    results.push_back(CaseResult{c.name, status, actual, keep_expected ? expect_text(c) : std::nullopt,
                                 FailureDetail{message, details}, elapsed_ms});
  }
  return results;
}

// The first case that names a function of its own decides, ahead of the specification's function.
// The view points into `cases` or `spec`, so both must outlive it.
std::optional<std::string_view> chain_hint(const TestSpec& spec, const std::vector<TestCase>& cases) {
  for (const TestCase& c : cases) {
    if (c.function) return *c.function;
  }
  if (spec.meta.function) return *spec.meta.function;
  return std::nullopt;
}

// Only the boolean true counts: a missing key, the number 1 or the text "true" all give false.
bool is_true(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

// Takes over the child's verdict without running a checker here. An entry without "value" leaves
// the actual value unset, while a JSON null is shown as the text null.
CaseResult checked_entry(const TestCase& c, const Json& entry, uint64_t elapsed_ms) {
  auto value = entry.find("value");
  std::optional<std::string> actual;
  if (value != entry.end()) actual = to_json_text(*value);
  if (is_true(entry, "ok")) return CaseResult{c.name, TestStatus::kPassed, actual, expect_text(c), std::nullopt, elapsed_ms};
  return CaseResult{c.name, TestStatus::kFailed, actual, expect_text(c),
                    FailureDetail{text_member(entry, "message", ""), ""}, elapsed_ms};
}

// Judges a value the function returned without raising; a missing "value" is judged as null. A
// case that expects an error fails before its checker is consulted: with expect_error ValueError
// and a returned 3, the message reads "Expected ValueError error but function returned 3".
CaseResult returned_entry(const PythonExecutor& executor, const TestCase& c, const Json& entry, uint64_t elapsed_ms) {
  auto it = entry.find("value");
  Json value = it != entry.end() ? *it : Json(nullptr);
  std::string value_text = to_json_text(value);
  if (c.expect_error) {
    std::string expected = *c.expect_error + " error";
    return CaseResult{c.name, TestStatus::kFailed, value_text, expected,
                      FailureDetail{"Expected " + expected + " but function returned " + value_text, ""}, elapsed_ms};
  }
  CheckOutput verdict =
      resolve_checker(executor, c)->check(CheckInput{value, c.expect.value_or(Json(nullptr)), Json(nullptr)});
  if (verdict.pass) return CaseResult{c.name, TestStatus::kPassed, value_text, expect_text(c), std::nullopt, elapsed_ms};
  return CaseResult{c.name, TestStatus::kFailed, value_text, expect_text(c), FailureDetail{verdict.message, ""},
                    elapsed_ms};
}

/// The student's files and the teacher modules the chain loads.
std::vector<std::string> chain_visible(const StudentFile& file, const OwnModules& modules, const TestSpec& spec) {
  std::vector<std::string> visible = visible_to_student(file.path, modules);
  // Made absolute as in the chain payload, because the child starts in another directory, where a
  // relative path would lead elsewhere.
  for (const std::string& imp : spec.meta.imports) visible.push_back(path_text(std::filesystem::absolute(imp)));
  return visible;
}

}  // namespace

std::vector<CaseResult> execute_chain(const PythonExecutor& shared_executor, const std::vector<StudentFile>& files,
                                      const TestSpec& spec, const std::vector<TestCase>& cases,
                                      uint64_t default_timeout, bool traceback) {
  std::optional<StudentFile> file = find_student_file_with_hint(files, spec.meta.file, chain_hint(spec, cases),
                                                                spec.meta.exact_names);
  if (!file) {
    return for_every_case(cases, TestStatus::kError, std::nullopt,
                          "No file matching '" + spec.meta.file + "' found in submission", "", 0);
  }
  const OwnModules modules = own_modules(*file, files, spec.meta.file);
  // The chain's cases share one child, which starts in a fresh directory.
  const CaseWorkspace workspace = fresh_workspace(shared_executor);
  // A reference into `workspace`, which therefore has to live until the results are parsed, since
  // checkers run through this executor too.
  const PythonExecutor& executor = workspace.executor;
  std::string payload =
      chain_payload(std::filesystem::absolute(file->path), spec, cases, own_import_dirs(file->path), modules,
                    traceback);
  ChildRunOutcome run =
      executor.spawn_with_timeout(executor.harness_cmd(chain_harness_text(), std::move(payload)), default_timeout,
                                  chain_visible(*file, modules, spec));
  // Every case reports the time of the whole chain: three cases in a child that took 1200 ms show
  // 1200 ms each.
  uint64_t elapsed = whole_millis(run.elapsed);
  const std::string printed = run.output.stdout_bytes + run.output.stderr_bytes;
  std::vector<CaseResult> results;
  // A child that could not be spawned or was cancelled returns at once, without the notes and
  // folder hiding below. The other outcomes break out of the switch and pass through them.
  switch (run.status) {
    case RunStatus::kFailed:
      return for_every_case(cases, TestStatus::kError, std::nullopt, "Failed to spawn python: " + run.error.message, "",
                            elapsed);
    case RunStatus::kCancelled:
      return for_every_case(cases, TestStatus::kError, std::nullopt, "Cancelled", "", elapsed);
    case RunStatus::kTimedOut:
      // Applies to every case, including those the child had already got through, since no partial
      // answer is read.
      results = for_every_case(cases, TestStatus::kTimeout, std::nullopt,
                               "Chain timed out after " + std::to_string(default_timeout) + "s", "", elapsed, true);
      break;
    case RunStatus::kOutputLimit:
      results = for_every_case(cases, TestStatus::kError, std::nullopt, output_limit_message(run.limit_bytes), "",
                               elapsed, true);
      break;
    case RunStatus::kFinished:
      results = parse_chain_results(executor, trimmed_output(run.output.result_bytes), spec, cases, elapsed);
      break;
  }
  std::vector<std::string> hidden = hidden_folders(executor, *file, modules);
  // A warm interpreter runs the chain in the student's own working folder.
  if (!shared_executor.work_dir.empty()) hidden.push_back(path_text(std::filesystem::absolute(shared_executor.work_dir)));
  for (const std::string& imp : spec.meta.imports) {
    // The folder holding the module is listed, not the module itself: /t/mods/check.py adds
    // /t/mods.
    hidden.push_back(path_text(std::filesystem::absolute(imp).parent_path()));
  }
  for (CaseResult& r : results) {
    note_file_match(r, *file, spec.meta.file);
    // One child printed for every case: each case that did not pass shows it.
    if (r.failure) record_student_output(r, printed);
    if (traceback) traceback_into_details(r);
    // Comes last so that the text added by the steps above is already in the result when folders
    // are hidden.
    hide_folders(r, hidden);
  }
  return results;
}

// Tries the shapes of an answer in turn: unreadable JSON, an object reporting a failed setup,
// anything else that is not an array, and finally the array of entries. The first three give every
// case the same error.
std::vector<CaseResult> parse_chain_results(const PythonExecutor& executor, std::string_view output,
                                            const TestSpec& spec, const std::vector<TestCase>& cases,
                                            uint64_t elapsed_ms) {
  std::string text(output);
  auto parsed = parse_json(output);
  if (!parsed) {
    return for_every_case(cases, TestStatus::kError, text, "Failed to parse chain output: " + parsed.error(), text,
                          elapsed_ms);
  }
  const Json& doc = *parsed;
  if (doc.is_object() && is_true(doc, "setup_failed")) {
    const std::string stage = text_member(doc, "stage", "");
    const std::string error_message = text_member(doc, "error_message", "");
    std::string message = "Setup '" + text_member(doc, "id", "unknown") + "' failed: ";
    // An exit gets a sentence of its own; any other failure shows its type and message, as in
    // "Setup 'db' failed: KeyError: x".
    if (stage == "exit" || is_true(doc, "exited")) {
      message += exit_sentence(error_message, stage == "exit");
    } else {
      message += text_member(doc, "error_type", "Error") + ": " + error_message;
    }
    std::vector<CaseResult> results = for_every_case(cases, TestStatus::kError, std::nullopt, message, "", elapsed_ms);
    for (CaseResult& r : results) {
      // An answer that names a stage counts as a failure to load; a failed setup step without one
      // does not.
      r.load_failed = !stage.empty();
      if (auto type = doc.find("error_type"); type != doc.end() && type->is_string()) {
        r.exception_type = type->get<std::string>();
      }
      if (std::string traceback = text_member(doc, "traceback", ""); !traceback.empty()) r.traceback = traceback;
    }
    return results;
  }
  if (!doc.is_array()) {
    return for_every_case(cases, TestStatus::kError, text, "Chain output is not an array", text, elapsed_ms);
  }
  std::vector<CaseResult> results;
  for (size_t i = 0; i < cases.size(); ++i) {
    const TestCase& c = cases[i];
    // Entries pair with cases by index alone: with three cases and two entries the third case gets
    // this error, and surplus entries are never read.
    if (i >= doc.size()) {
      results.push_back(CaseResult{c.name, TestStatus::kError, std::nullopt, std::nullopt,
                                   FailureDetail{"No result returned for this case", ""}, elapsed_ms});
      continue;
    }
    const Json& entry = doc[i];
    // A verdict from the child counts only where an in-process checker
    // judges the case; anywhere else "checked" is whatever the student
    // wrote, and the host judges the value itself.
    if (entry.is_object() && is_true(entry, "checked") && in_process_checker(spec, c)) {
      results.push_back(checked_entry(c, entry, elapsed_ms));
    } else if (entry.is_object() && is_true(entry, "ok")) {
      results.push_back(returned_entry(executor, c, entry, elapsed_ms));
    } else {
      // Takes what is left, including entries that are not objects and those without a true "ok",
      // and hands the entry on as JSON text.
      results.push_back(evaluate_function_result(executor, c, to_json_text(entry), elapsed_ms));
    }
    // Stays empty when neither the case nor the specification names a function; the payload's
    // "__missing__" is not used here.
    const std::string wanted = c.function.value_or(spec.meta.function.value_or(""));
    const std::string used = entry.is_object() ? text_member(entry, "matched", "") : "";
    note_function_match(results.back(), used, wanted);
    if (entry.is_object()) note_cell_errors(results.back(), entry);
  }
  return results;
}

}  // namespace tf
