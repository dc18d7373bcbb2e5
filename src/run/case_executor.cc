/*
 * Runs one test case against a student's submission and turns the outcome into a CaseResult.
 * execute_case picks the file, prepares a workspace and either calls a function through the
 * harness or runs the whole program and compares its standard output. A harness answer is parsed
 * once, judged, and then enriched with the error, the function match and cell errors. Notes about
 * the chosen file are added after the run, and folder paths are removed from the texts last, once
 * those are complete.
 */
#include "run/case_executor.h"

#include <algorithm>
#include <cctype>

#include "base/file_text.h"
#include "base/text.h"
#include "checker/checker_resolver.h"
#include "checker/output_match.h"
#include "discovery/archive_extractor.h"
#include "interpreter/harness_text.h"
#include "json/json_text.h"

namespace tf {
namespace {

using Clock = std::chrono::steady_clock;

// How much of what a student printed a failed case shows: enough for a
// traceback or the first lines of debug output, small beside a report.
constexpr size_t kShownOutputBytes = 4096;
// A student's source file larger than this is not searched for the hinted
// function: no exercise's solution comes near it.
constexpr size_t kMaxSourceBytes = size_t{16} << 20;

CaseResult make_result(const TestCase& test_case, TestStatus status, std::optional<std::string> actual,
                       std::optional<std::string> expected, std::optional<FailureDetail> failure,
                       uint64_t elapsed_ms) {
  return CaseResult{test_case.name, status, std::move(actual), std::move(expected), std::move(failure), elapsed_ms};
}

FailureDetail failure(std::string message, std::string details = "") {
  return FailureDetail{std::move(message), std::move(details)};
}

/// `text` with every `from` replaced by `to`.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again and the loop ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// ------------------------------------------------------------ file choice

std::string_view file_stem(std::string_view name) {
  size_t dot = name.rfind('.');
  // A name whose only dot comes first, such as ".py", is kept whole instead of yielding an empty
  // stem.
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

/// Drops leading "<digits>_" prefixes ("7_2_hw1.py" -> "hw1.py"); an empty
/// prefix counts as digits.
std::string_view strip_numeric_prefixes(std::string_view name) {
  while (true) {
    size_t underscore = name.find('_');
    if (underscore == std::string_view::npos) return name;
    std::string_view prefix = name.substr(0, underscore);
    if (!std::all_of(prefix.begin(), prefix.end(), [](char c) { return c >= '0' && c <= '9'; })) return name;
    name.remove_prefix(underscore + 1);
  }
}

// Ranks a name against the target's stem. For "hw1": "3_hw1.py" gives 100, "hw1_old.py" 80 and
// "my_hw1.py" 60. The 40 is for a stem that needs the stripped digits, as "7_hw1" does in
// "7_hw1.py". Zero means the name does not hold the stem at all.
int name_score(std::string_view name, std::string_view target_stem) {
  std::string_view stripped = strip_numeric_prefixes(name);
  std::string_view stem = file_stem(stripped);
  if (stem == target_stem) return 100;
  if (stem.starts_with(target_stem)) return 80;
  if (stripped.find(target_stem) != std::string_view::npos) return 60;
  if (name.find(target_stem) != std::string_view::npos) return 40;
  return 0;
}

/// Whether the file's text defines the hinted function; a file that cannot
/// be read as text does not.
bool defines_function(const std::filesystem::path& path, std::string_view hint) {
  auto text = read_untrusted_utf8_file(path, kMaxSourceBytes);
  // A text search, not a parse; the answer only raises the file's rank in
  // find_student_file_with_hint.
  return text && text->find("def " + std::string(hint)) != std::string::npos;
}

// ------------------------------------------------------------ I/O test

CaseResult execute_io_test(const PythonExecutor& executor, const StudentFile& file, const OwnModules& modules,
                           const TestCase& test_case, uint64_t timeout_secs, OutputComparison comparison) {
  // The launcher gets the program's path first, then the import folders, then one name=path
  // argument for each of the student's other modules.
  Command cmd = executor.program_cmd(program_launcher_text());
  cmd.arg(path_text(std::filesystem::absolute(file.path)));
  for (const std::string& dir : own_import_dirs(file.path)) cmd.arg(dir);
  for (const auto& [name, path] : modules) cmd.arg(name + "=" + path);
  // Without a case input the child reads an empty standard input, never the
  // host's own.
  if (test_case.stdin_text) cmd.stdin_text(*test_case.stdin_text);
  ChildRunOutcome run = executor.spawn_with_timeout(cmd, timeout_secs, visible_to_student(file.path, modules));
  uint64_t elapsed = whole_millis(run.elapsed);
  // What the program printed besides its compared output: the traceback of
  // a crash, warnings.
  const std::string& shown = run.output.stderr_bytes;
  CaseResult result;
  // Outcomes other than kFinished return from inside the switch, so the comparison below sees only
  // a run that ended by itself. A timeout or an output limit still reports the expected text, but
  // no actual text.
  switch (run.status) {
    case RunStatus::kFailed:
      if (run.error.code == ProcessErrorCode::kSpawn) {
        return make_result(test_case, TestStatus::kError, std::nullopt, std::nullopt,
                           failure("Failed to spawn: " + run.error.message), elapsed);
      }
      return make_result(test_case, TestStatus::kError, std::nullopt, std::nullopt,
                         failure("Process error: " + run.error.message), elapsed);
    case RunStatus::kCancelled:
      return make_result(test_case, TestStatus::kError, std::nullopt, std::nullopt, failure("Cancelled"), elapsed);
    case RunStatus::kTimedOut:
      result = make_result(test_case, TestStatus::kTimeout, std::nullopt, test_case.expected_stdout,
                           failure("Timed out after " + std::to_string(timeout_secs) + "s"), elapsed);
      // No output was compared here, so both streams are shown, standard output first.
      record_student_output(result, run.output.stdout_bytes + shown);
      return result;
    case RunStatus::kOutputLimit:
      result = make_result(test_case, TestStatus::kError, std::nullopt, test_case.expected_stdout,
                           failure(output_limit_message(run.limit_bytes)), elapsed);
      record_student_output(result, run.output.stdout_bytes + shown);
      return result;
    case RunStatus::kFinished:
      break;
  }
  std::string actual = lossy_utf8(run.output.stdout_bytes);
  // A case without expected output is compared against empty text.
  std::string expected = test_case.expected_stdout.value_or("");
  if (outputs_match(expected, actual, comparison)) {
    return make_result(test_case, TestStatus::kPassed, actual, expected, std::nullopt, elapsed);
  }
  const std::string how = output_comparison_text(comparison);
  const std::string mismatch(kStdoutMismatch);
  result = make_result(test_case, TestStatus::kFailed, actual, expected,
                       failure(how.empty() ? mismatch : mismatch + " (" + how + ")",
                               "expected:\n" + expected + "\nactual:\n" + actual),
                       elapsed);
  // The exit status does not decide the verdict: a program whose output matches has already passed
  // above. A crash is looked for only to explain a mismatch.
  if (std::optional<ProgramCrash> crash = program_crash(shown, run.output.status)) {
    result.exception_type = std::move(crash->exception_type);
    result.traceback = std::move(crash->traceback);
    record_student_output(result, crash->printed);
  } else {
    record_student_output(result, shown);
  }
  return result;
}

// ------------------------------------------------------------ function call

CaseResult execute_function_call(const PythonExecutor& executor, const StudentFile& file, const OwnModules& modules,
                                 const TestSpec& spec, const TestCase& test_case, uint64_t timeout_secs,
                                 bool traceback) {
  // The payload carries everything the harness needs for the call: the file's absolute path, the
  // spec and case, the import folders, the other modules and whether a traceback is wanted.
  std::string payload = single_call_payload(std::filesystem::absolute(file.path), spec, test_case,
                                            own_import_dirs(file.path), modules, traceback);
  ChildRunOutcome run =
      executor.spawn_with_timeout(executor.harness_cmd(single_call_harness_text(), std::move(payload)), timeout_secs,
                                  visible_to_student(file.path, modules));
  uint64_t elapsed = whole_millis(run.elapsed);
  // The harness answer comes back separately in result_bytes, so both of these streams count as
  // printed text and can be joined.
  const std::string printed = run.output.stdout_bytes + run.output.stderr_bytes;
  CaseResult result;
  switch (run.status) {
    case RunStatus::kFailed:
      return make_result(test_case, TestStatus::kError, std::nullopt, std::nullopt,
                         failure("Failed to spawn python: " + run.error.message), elapsed);
    case RunStatus::kCancelled:
      return make_result(test_case, TestStatus::kError, std::nullopt, std::nullopt, failure("Cancelled"), elapsed);
    case RunStatus::kTimedOut:
      result = make_result(test_case, TestStatus::kTimeout, std::nullopt, expect_text(test_case),
                           failure("Timed out after " + std::to_string(timeout_secs) + "s"), elapsed);
      break;
    case RunStatus::kOutputLimit:
      result = make_result(test_case, TestStatus::kError, std::nullopt, expect_text(test_case),
                           failure(output_limit_message(run.limit_bytes)), elapsed);
      break;
    case RunStatus::kFinished:
      result = evaluate_function_result(executor, test_case, trimmed_output(run.output.result_bytes), elapsed,
                                        spec.meta.function.value_or(""));
      break;
  }
  // A passed case has no failure, so what it printed is not recorded.
  if (result.failure) record_student_output(result, printed);
  // Must follow evaluate_function_result, which is what fills in the traceback.
  if (traceback) traceback_into_details(result);
  return result;
}

// ------------------------------------------------------------ judging

/// The verdict on a harness answer (its text and the text parsed), as
/// evaluate_function_result gives it (without the note).
CaseResult judge_function_result(const PythonExecutor& executor, const TestCase& test_case,
                                 std::string_view output, const Expected<Json>& parsed, uint64_t elapsed_ms) {
  // An answer that is not JSON is an error, not a failed case; the raw text is kept both as the
  // actual value and in the details.
  if (!parsed) {
    return make_result(test_case, TestStatus::kError, std::string(output), std::nullopt,
                       failure("Failed to parse helper output: " + parsed.error(), std::string(output)), elapsed_ms);
  }
  const Json& obj = *parsed;
  auto ok = obj.is_object() ? obj.find("ok") : obj.end();
  // The is_object test comes first so that an answer such as a bare number never has its `ok`
  // read; it falls through to the error path below. A missing or non-boolean `ok` goes the same
  // way.
  if (obj.is_object() && ok != obj.end() && ok->is_boolean() && ok->get<bool>()) {
    auto value_it = obj.find("value");
    // An answer without a value is judged as if the function had returned null.
    Json value = value_it != obj.end() ? *value_it : Json(nullptr);
    std::string value_text = to_json_text(value);
    // When an error is expected, returning at all fails the case, whatever the value and before
    // any checker is resolved.
    if (test_case.expect_error) {
      return make_result(test_case, TestStatus::kFailed, value_text, *test_case.expect_error + " error",
                         failure("Expected " + *test_case.expect_error + " but function returned " + value_text),
                         elapsed_ms);
    }
    CheckerPtr checker = resolve_checker(executor, test_case);
    CheckOutput verdict = checker->check(CheckInput{value, test_case.expect.value_or(Json(nullptr)), Json(nullptr)});
    if (verdict.pass) {
      return make_result(test_case, TestStatus::kPassed, value_text, expect_text(test_case), std::nullopt, elapsed_ms);
    }
    return make_result(test_case, TestStatus::kFailed, value_text, expect_text(test_case),
                       failure(std::move(verdict.message)), elapsed_ms);
  }
  // Defaults keep this path usable for any answer shape: one that is not an object ends up as
  // "Unknown: ".
  std::string error_type = obj.is_object() ? text_member(obj, "error_type", "Unknown") : "Unknown";
  std::string error_message = obj.is_object() ? text_member(obj, "error_message", "") : "";
  std::string actual = error_type + ": " + error_message;
  // Only the type name is compared, and exactly: an expected ValueError accepts "ValueError: bad
  // input" with any message, but not an error reported under another name.
  if (test_case.expect_error && *test_case.expect_error == error_type) {
    return make_result(test_case, TestStatus::kPassed, actual, *test_case.expect_error + " (expected)", std::nullopt,
                       elapsed_ms);
  }
  std::optional<std::string> expected = expect_text(test_case);
  // An expected value takes precedence in the report; "<type> error" is shown only when the case
  // has no such value.
  if (!expected && test_case.expect_error) expected = *test_case.expect_error + " error";
  return make_result(test_case, TestStatus::kFailed, actual, expected, failure(actual), elapsed_ms);
}

}  // namespace

std::vector<std::string> own_import_dirs(const std::filesystem::path& file) {
  const std::filesystem::path dir = std::filesystem::absolute(file).parent_path();
  // Only a folder inside the extraction root becomes an import folder; for a file elsewhere the
  // list is empty and its siblings are reachable only through the modules map.
  if (!inside_extraction_root(dir)) return {};
  return {path_text(dir)};
}

OwnModules own_modules(const StudentFile& file, const std::vector<StudentFile>& files, std::string_view target) {
  const std::string name = file.path.filename().string();
  // What precedes the target in the file's name is taken as a prefix its siblings may share. With
  // target "hw1.py" and file "7_hw1.py" it is "7_", so "7_util.py" is offered as module "util". It
  // is empty when the name does not end with the target.
  const std::string prefix = name.ends_with(target) ? name.substr(0, name.size() - target.size()) : "";
  auto identifier = [](std::string_view s) {
    return !s.empty() && !(s[0] >= '0' && s[0] <= '9') && std::all_of(s.begin(), s.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
  };
  OwnModules modules;
  for (const StudentFile& f : files) {
    const std::string other = f.path.filename().string();
    if (f.path == file.path || !other.ends_with(".py")) continue;
    std::string_view stem(other);
    stem.remove_suffix(3);
    if (!prefix.empty() && stem.starts_with(prefix)) stem.remove_prefix(prefix.size());
    // The stem must be usable in an import statement, so a name like "2nd.py" or "my-util.py" is
    // left out.
    if (identifier(stem)) modules.emplace(std::string(stem), path_text(std::filesystem::absolute(f.path)));
  }
  return modules;
}

std::vector<std::string> hidden_folders(const PythonExecutor& executor, const StudentFile& file,
                                        const OwnModules& modules) {
  std::vector<std::string> folders = own_import_dirs(file.path);
  // The parent folder is added even when own_import_dirs returned nothing because the file lies
  // outside the extraction root. Repeated entries do no harm: after the first replacement there is
  // nothing left to find.
  folders.push_back(path_text(std::filesystem::absolute(file.path).parent_path()));
  for (const auto& [name, path] : modules) folders.push_back(path_text(std::filesystem::path(path).parent_path()));
  if (!executor.work_dir.empty()) folders.push_back(path_text(std::filesystem::absolute(executor.work_dir)));
  return folders;
}

std::vector<std::string> visible_to_student(const std::filesystem::path& file, const OwnModules& modules) {
  std::vector<std::string> visible = own_import_dirs(file);
  for (const auto& [name, path] : modules) visible.push_back(path);
  // The graded file itself is listed as well, since own_import_dirs may be empty and own_modules
  // leaves that file out.
  visible.push_back(path_text(std::filesystem::absolute(file)));
  return visible;
}

void record_student_output(CaseResult& result, std::string_view printed) {
  if (printed.empty()) return;
  size_t cut = std::min(printed.size(), kShownOutputBytes);
  // Back up to the start of a character so the cut never splits one.
  while (cut < printed.size() && cut > 0 && (static_cast<unsigned char>(printed[cut]) & 0xC0) == 0x80) --cut;
  std::string shown = lossy_utf8(printed.substr(0, cut));
  // The number counts from the actual cut, including bytes given back to keep a character whole.
  // 5000 ASCII bytes show 4096 and report 904 more.
  if (cut < printed.size()) shown += "\n[... " + std::to_string(printed.size() - cut) + " more bytes]";
  result.student_output = std::move(shown);
}

std::optional<ProgramCrash> program_crash(std::string_view stderr_bytes, const ExitStatus& status) {
  // The program launcher ends a crash with status 1 and the exception line
  // last; anything else is a program that ended on its own.
  if (status.code() != 1) return std::nullopt;
  const std::string text = lossy_utf8(stderr_bytes);
  const std::string_view body = trim_end(text);
  const size_t line_start = body.rfind('\n') == std::string_view::npos ? 0 : body.rfind('\n') + 1;
  const std::string_view last = body.substr(line_start);
  // Measures the dotted name at the start of the last line; a digit is accepted anywhere but in
  // first place.
  size_t name_end = 0;
  while (name_end < last.size()) {
    const char c = last[name_end];
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' ||
                      (name_end > 0 && c >= '0' && c <= '9');
    if (!word) break;
    ++name_end;
  }
  // The name must fill the line or be followed by ": ", as in "KeyboardInterrupt" or "ValueError:
  // bad". A line like "usage: prog" also passes here and is turned away below for lack of a
  // traceback.
  if (name_end == 0 || (name_end < last.size() && !last.substr(name_end).starts_with(": "))) return std::nullopt;
  // The traceback starts at its heading; an error without frames of the
  // student's (a syntax error) at its 'File "' line; else it is the last line.
  auto line_beginning = [&](std::string_view marker) {
    // Searches backwards for the last marker that starts a line, skipping those in the middle of
    // one. With chained exceptions this picks the final traceback, and the earlier ones stay in
    // the printed part.
    size_t at = body.rfind(marker);
    while (at != std::string_view::npos && at != 0 && body[at - 1] != '\n') {
      at = at == 0 ? std::string_view::npos : body.rfind(marker, at - 1);
    }
    return at;
  };
  size_t start = line_beginning("Traceback (most recent call last):");
  if (start == std::string_view::npos) start = line_beginning("  File \"");
  // A last line alone is what sys.exit("usage: ...") prints too.
  if (start == std::string_view::npos || start > line_start) return std::nullopt;
  ProgramCrash crash;
  std::string_view type = last.substr(0, name_end);
  const size_t dot = type.rfind('.');
  // Drops the module path: "json.decoder.JSONDecodeError" is recorded as "JSONDecodeError".
  crash.exception_type = std::string(dot == std::string_view::npos ? type : type.substr(dot + 1));
  crash.traceback = std::string(body.substr(start)) + "\n";
  // Trimming removed only the end of the text, so an offset found in `body` is the same offset in
  // `text`.
  crash.printed = std::string(text.substr(0, start));
  return crash;
}

void traceback_into_details(CaseResult& result) {
  // Without a failure there are no details to extend. Each call puts the traceback in front again,
  // so call it once per result.
  if (!result.traceback || !result.failure) return;
  FailureDetail& failure = *result.failure;
  failure.details = failure.details.empty() ? *result.traceback : *result.traceback + "\n" + failure.details;
}

void hide_folders(CaseResult& result, std::vector<std::string> folders) {
  // Longest first: a folder inside another is written away whole.
  std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  auto hide = [&](std::string& text) {
    for (const std::string& folder : folders) {
      // Replacing "/" would strip every slash from the text, so the root folder is skipped.
      if (folder.empty() || folder == "/") continue;
      const std::string with_slash = folder.ends_with('/') ? folder : folder + "/";
      // The form with a slash goes first: for folder "/tmp/a", "/tmp/a/hw1.py" becomes "hw1.py"
      // and a bare "/tmp/a" becomes ".". In the other order the path would read "./hw1.py".
      replace_all(text, with_slash, "");
      replace_all(text, with_slash.substr(0, with_slash.size() - 1), ".");
    }
  };
  auto hide_optional = [&](std::optional<std::string>& text) {
    if (text) hide(*text);
  };
  // The expected text is not touched, as it is built from the test case alone.
  hide_optional(result.actual);
  hide_optional(result.traceback);
  hide_optional(result.student_output);
  if (result.failure) {
    hide(result.failure->message);
    hide(result.failure->details);
  }
}

std::optional<std::string> expect_text(const TestCase& test_case) {
  if (!test_case.expect) return std::nullopt;
  return to_json_text(*test_case.expect);
}

std::string text_member(const Json& obj, const char* key, const std::string& fallback) {
  auto it = obj.find(key);
  // A member that is present but not a string gives the fallback too, so callers need no type
  // check of their own.
  if (it != obj.end() && it->is_string()) return it->get<std::string>();
  return fallback;
}

uint64_t whole_millis(std::chrono::nanoseconds elapsed) {
  // Fractions are cut off, not rounded: 1.9 ms is reported as 1.
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// The copy into a std::string is needed: the decoded text is a temporary that lives only until the
// end of this expression.
std::string trimmed_output(std::string_view bytes) { return std::string(trim(lossy_utf8(bytes))); }

std::optional<StudentFile> find_student_file_with_hint(const std::vector<StudentFile>& files,
                                                       std::string_view target,
                                                       std::optional<std::string_view> hint, bool exact_names) {
  // Takes the first match in submission order, and by ending, so "7_hw1.py" satisfies "hw1.py".
  // Names that are not valid UTF-8 are passed over.
  auto ending_with = [&](std::string_view suffix) -> const StudentFile* {
    for (const StudentFile& f : files) {
      std::string name = f.path.filename().string();
      if (is_valid_utf8(name) && name.ends_with(suffix)) return &f;
    }
    return nullptr;
  };
  std::string_view target_stem = file_stem(target);
  // A name ending with the target wins outright; the hint is not consulted, even if another file
  // defines the function.
  if (const StudentFile* exact = ending_with(target)) return *exact;
  // The closest name among the files `eligible` takes; with `by_name`, only
  // files whose name holds the target's stem take part.
  auto closest = [&](auto eligible, bool by_name) -> const StudentFile* {
    std::vector<std::pair<int, const StudentFile*>> scored;
    for (const StudentFile& f : files) {
      std::string name = f.path.filename().string();
      if (!is_valid_utf8(name) || !eligible(name)) continue;
      int score = name_score(name, target_stem);
      if (by_name && score == 0) continue;
      // The bonus exceeds the highest name score of 100, so a file defining the function beats any
      // that does not: "my_hw1.py" with it has 260, "hw1.txt" without it 100. A file with an
      // unrelated name can still enter with 200 when `by_name` is off.
      if (hint && defines_function(f.path, *hint)) score += 200;
      if (score > 0) scored.emplace_back(score, &f);
    }
    // The sort is stable, so files with equal scores keep their submission order and the first one
    // is chosen.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    return scored.empty() ? nullptr : scored.front().second;
  };
  if (target.ends_with(".py")) {
    // A .py file of a close name is the student's own Python file (hw1_old.py
    // for hw1.py) and wins over a notebook; a notebook stands for the .py
    // file its student would have exported when there is no such file.
    if (!exact_names) {
      auto python_file = [](const std::string& name) { return name.ends_with(".py"); };
      if (const StudentFile* found = closest(python_file, /*by_name=*/true)) return *found;
    }
    if (const StudentFile* notebook = ending_with(std::string(target_stem) + ".ipynb")) return *notebook;
  }
  // With exact names, only the target's ending or, for a .py target, the notebook's is accepted;
  // no close name is tried.
  if (exact_names) return std::nullopt;
  // Last resort: files of any kind take part, ranked by name and hint together. One with neither
  // scores zero and is never returned.
  const StudentFile* found = closest([](const std::string&) { return true; }, /*by_name=*/false);
  if (!found) return std::nullopt;
  return *found;
}

std::optional<std::string> several_files_note(const std::vector<StudentFile>& files, std::string_view target,
                                              std::optional<std::string_view> hint, bool exact_names) {
  const std::string_view target_stem = file_stem(target);
  // The target's extension with its dot: "hw1.py" has the stem "hw1", which leaves ".py".
  const std::string_view ending = target.substr(target_stem.size());
  std::vector<std::string> candidates;
  for (const StudentFile& f : files) {
    std::string name = f.path.filename().string();
    if (!is_valid_utf8(name)) continue;
    const bool same_kind = name.ends_with(ending) || (ending == ".py" && name.ends_with(".ipynb"));
    // Mirrors the chooser's name rules: the target's ending counts in either mode, a close name of
    // the same kind only when exact names are not required.
    if (name.ends_with(target) || (!exact_names && same_kind && name_score(name, target_stem) > 0)) {
      candidates.push_back(std::move(name));
    }
  }
  if (candidates.size() < 2) return std::nullopt;
  // Repeats the choice with the same arguments as execute_case, so the note names the file that is
  // really graded.
  std::optional<StudentFile> graded = find_student_file_with_hint(files, target, hint, exact_names);
  if (!graded) return std::nullopt;
  // Sorted by name, so the note does not depend on submission order.
  std::sort(candidates.begin(), candidates.end());
  std::string listed;
  for (const std::string& name : candidates) listed += (listed.empty() ? "" : ", ") + name;
  return std::to_string(candidates.size()) + " files could be your " + std::string(target) + ": " + listed + "; " +
         graded->path.filename().string() +
         " was graded (a file named exactly for the task comes first, then the closest name, a .py file before a "
         "notebook).";
}

CaseWorkspace fresh_workspace(const PythonExecutor& executor) {
  CaseWorkspace workspace{executor, std::nullopt};
  // A jailed executor keeps its own setup. The same unchanged copy is returned when no scratch
  // folder can be created, so a case still runs then, in the executor's original working folder.
  if (executor.jail) return workspace;
  auto scratch = ScratchDirectory::create();
  if (!scratch) return workspace;
  // The path is taken before the handle is moved into the workspace, which then holds both the
  // executor and the folder it works in.
  workspace.executor.work_dir = scratch->path();
  workspace.scratch = std::move(*scratch);
  return workspace;
}

CaseResult execute_case(const PythonExecutor& shared_executor, const std::vector<StudentFile>& files,
                        const TestSpec& spec, const TestCase& test_case, uint64_t timeout_secs, bool traceback) {
  std::optional<std::string_view> hint;
  // The hint is a view into the spec's own string, so `spec` must outlive its use.
  if (spec.meta.function) hint = *spec.meta.function;
  std::optional<StudentFile> file = find_student_file_with_hint(files, spec.meta.file, hint, spec.meta.exact_names);
  if (!file) {
    return make_result(test_case, TestStatus::kError, std::nullopt, std::nullopt,
                       failure("No file matching '" + spec.meta.file + "' found in submission"), 0);
  }
  const CaseWorkspace workspace = fresh_workspace(shared_executor);
  const PythonExecutor& executor = workspace.executor;
  const OwnModules modules = own_modules(*file, files, spec.meta.file);
  // A function name in the spec selects the harness call; without one the file runs as a program.
  // A comparison mode set on the case overrides the spec's.
  CaseResult result = spec.meta.function
                          ? execute_function_call(executor, *file, modules, spec, test_case, timeout_secs, traceback)
                          : execute_io_test(executor, *file, modules, test_case, timeout_secs,
                                            test_case.compare.value_or(spec.meta.compare));
  // The file's sentence comes first, as the file was chosen first.
  note_file_match(result, *file, spec.meta.file);
  std::vector<std::string> hidden = hidden_folders(executor, *file, modules);
  // A warm interpreter runs the case in the student's own working folder.
  if (!shared_executor.work_dir.empty()) hidden.push_back(path_text(std::filesystem::absolute(shared_executor.work_dir)));
  // Comes after the tracebacks, messages and student output are in place; text added to those
  // fields later would keep its folder paths.
  hide_folders(result, std::move(hidden));
  return result;
}

CaseResult evaluate_function_result(const PythonExecutor& executor, const TestCase& test_case,
                                    std::string_view output, uint64_t elapsed_ms, std::string_view wanted_function) {
  const auto parsed = parse_json(output);
  // Judging comes first because the steps after it edit its result: record_error_answer may
  // replace the failure message, and the notes are appended in the order of these calls.
  CaseResult result = judge_function_result(executor, test_case, output, parsed, elapsed_ms);
  if (parsed && parsed->is_object()) record_error_answer(result, *parsed);
  if (parsed && parsed->is_object() && !wanted_function.empty()) {
    // "matched" is the function the harness reports having used. When it is absent, the empty text
    // makes note_function_match do nothing.
    const std::string used = text_member(*parsed, "matched", "");
    note_function_match(result, used, wanted_function);
  }
  if (parsed && parsed->is_object()) note_cell_errors(result, *parsed);
  return result;
}

void note_cell_errors(CaseResult& result, const Json& answer) {
  auto errors = answer.find("cell_errors");
  if (errors == answer.end() || !errors->is_array()) return;
  for (const Json& sentence : *errors) {
    if (!sentence.is_string()) continue;
    const std::string text = sentence.get<std::string>();
    // A sentence already contained in the note is skipped, so repeated cell errors appear once.
    if (!result.note || result.note->find(text) == std::string::npos) add_note(result, text);
  }
}

std::string exit_sentence(std::string_view code, bool while_loading) {
  if (while_loading) {
    return "the file called exit() while loading (SystemExit: " + std::string(code) +
           "), so none of its functions could be called";
  }
  return "the code called exit() (SystemExit: " + std::string(code) + ") instead of returning a value";
}

void record_error_answer(CaseResult& result, const Json& answer) {
  auto ok = answer.find("ok");
  // A successful answer has no error to record. A missing or non-boolean `ok` counts as an error
  // here, as it does in judge_function_result.
  if (ok != answer.end() && ok->is_boolean() && ok->get<bool>()) return;
  auto type = answer.find("error_type");
  if (type == answer.end() || !type->is_string()) return;
  // Set even when the case passed because this very error was expected.
  result.exception_type = type->get<std::string>();
  const std::string traceback = text_member(answer, "traceback", "");
  if (!traceback.empty()) result.traceback = traceback;
  const std::string stage = text_member(answer, "stage", "");
  // Any non-empty stage marks the file as not loaded; an error raised by the call itself comes
  // without one.
  result.load_failed = !stage.empty();
  auto exited = answer.find("exited");
  // Two ways to report an exit: stage "exit" means it happened while loading, the `exited` flag
  // alone means it happened in the call. They lead to different sentences.
  const bool called_exit = stage == "exit" || (exited != answer.end() && exited->is_boolean() && exited->get<bool>());
  if (called_exit && result.failure) {
    std::string sentence = exit_sentence(text_member(answer, "error_message", ""), stage == "exit");
    // exit_sentence never returns empty text, so index 0 exists. The cast to unsigned char is
    // required because toupper is undefined for negative values.
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    result.failure->message = std::move(sentence);
  }
}

std::string function_match_note(std::string_view used, std::string_view wanted) {
  return "Your function '" + std::string(used) + "' was called for '" + std::string(wanted) +
         "': no function has that name, and this one's name is the closest.";
}

std::optional<std::string> file_match_note(const StudentFile& file, std::string_view target) {
  const std::string name = file.path.filename().string();
  if (name.ends_with(target)) return std::nullopt;
  // A notebook standing in for the .py target is an expected match, so "hw1.ipynb" for "hw1.py"
  // gets no note.
  if (target.ends_with(".py") && name.ends_with(std::string(file_stem(target)) + ".ipynb")) return std::nullopt;
  return "Your file '" + lossy_utf8(name) + "' was used for '" + std::string(target) +
         "': no file has that name, and this one's name is the closest.";
}

void note_file_match(CaseResult& result, const StudentFile& file, std::string_view target) {
  auto note = file_match_note(file, target);
  if (!note) return;
  add_note(result, *note, /*first=*/true);
  NameMatch match{NameKind::kFile, std::string(target), lossy_utf8(file.path.filename().string())};
  // Inserted at the front, like the note: the function match has already been appended by the time
  // execute_case gets here.
  result.name_matches.insert(result.name_matches.begin(), std::move(match));
}

void note_function_match(CaseResult& result, std::string_view used, std::string_view wanted) {
  if (used.empty() || used == wanted) return;
  add_note(result, function_match_note(used, wanted));
  result.name_matches.push_back(NameMatch{NameKind::kFunction, std::string(wanted), std::string(used)});
}

void add_note(CaseResult& result, const std::string& sentence, bool first) {
  if (!result.note) {
    result.note = sentence;
  } else {
    // Sentences are joined by a newline, one per line; `first` puts the new one ahead of what is
    // already there.
    result.note = first ? sentence + "\n" + *result.note : *result.note + "\n" + sentence;
  }
}

}  // namespace tf
