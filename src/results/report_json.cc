/*
 * Converts student reports to JSON and back. Writing descends through the to_json overloads, from
 * the report to its test results, their cases and the small records inside them;
 * to_json_with_inputs then adds further keys to that finished value instead of building its own.
 * Reading starts in report_from_json, which passes one ReportReader down to case_from_json. The
 * reader holds the first error, and once that is set later reads do nothing, so the code needs no
 * check after each field. The error is looked at once at the end, where it decides between the
 * report and the failure.
 */
#include "results/report_json.h"

#include <optional>

namespace tf {
namespace {

// An optional field: its JSON form, or null when absent.
template <class T, class Convert>
Json optional_json(const std::optional<T>& value, Convert convert) {
  // The null is stored under its key instead of the key being left out, because
  // ReportReader::member treats a missing key as an error.
  return value ? convert(*value) : Json(nullptr);
}

// A constructor cannot be passed as a callable, so this function serves as the converter argument
// of optional_json.
Json text_json(const std::string& text) { return Json(text); }

template <class T>
Json array_json(const std::vector<T>& items) {
  // Starting from an explicit array makes an empty vector come out as an empty array, which
  // ReportReader::array accepts where it would refuse null.
  Json array = Json::array();
  for (const T& item : items) array.push_back(to_json(item));
  return array;
}

}  // namespace

// case_from_json turns this word back with kTestStatusNames.parse, so a status whose text that
// table does not know could be written but not read.
Json to_json(TestStatus status) { return Json(std::string(status_text(status))); }

Json to_json(const FailureDetail& failure) {
  Json json = Json::object();
  json["message"] = failure.message;
  json["details"] = failure.details;
  return json;
}

Json to_json(const CaseResult& result) {
  Json json = Json::object();
  json["case_name"] = result.case_name;
  json["status"] = to_json(result.status);
  json["actual"] = optional_json(result.actual, text_json);
  json["expected"] = optional_json(result.expected, text_json);
  // The lambda picks one overload: the bare name to_json stands for the whole set, from which the
  // Convert parameter cannot be deduced.
  json["failure"] = optional_json(result.failure, [](const FailureDetail& f) { return to_json(f); });
  // The value goes out as an unsigned integer, the only kind of number case_from_json accepts for
  // this key.
  json["elapsed_ms"] = optional_json(result.elapsed_ms, [](uint64_t ms) { return Json(ms); });
  // Only when there is one: most cases have none.
  if (result.note) json["note"] = *result.note;
  // An empty list leaves no key at all; the reader tests for the key first and otherwise leaves
  // its vector empty, so both sides agree.
  if (!result.name_matches.empty()) {
    Json matches = Json::array();
    for (const NameMatch& m : result.name_matches) matches.push_back(to_json(m));
    json["name_matches"] = std::move(matches);
  }
  // The parts of a verdict, each only when the case has it.
  if (result.exception_type) json["exception_type"] = *result.exception_type;
  if (result.traceback) json["traceback"] = *result.traceback;
  if (result.student_output) json["student_output"] = *result.student_output;
  // A false flag leaves no trace, so whoever reads the object must take a missing key as false.
  if (result.load_failed) json["load_failed"] = true;
  return json;
}

Json to_json(const NameMatch& match) {
  Json json = Json::object();
  // Must stay a name that kNameKindNames.parse accepts, since case_from_json rejects the whole
  // report on an unknown kind.
  json["kind"] = std::string(kNameKindNames.name(match.kind));
  json["asked"] = match.asked;
  json["used"] = match.used;
  return json;
}

Json to_json(const TestResult& result) {
  Json json = Json::object();
  json["spec_name"] = result.spec_name;
  json["cases"] = array_json(result.cases);
  return json;
}

Json to_json(const StudentReport& report) {
  Json json = Json::object();
  json["student_id"] = report.student_id;
  json["student_name"] = optional_json(report.student_name, text_json);
  json["test_results"] = array_json(report.test_results);
  // A grade that is not finite comes out as null and is therefore read back as absent.
  json["final_grade"] = optional_json(report.final_grade, json_float);
  json["backend_name"] = optional_json(report.backend_name, text_json);
  json["lint_score"] = optional_json(report.lint_score, json_float);
  // Only when there is one: most submissions are found as handed in.
  if (!report.submission_notes.empty()) json["submission_notes"] = report.submission_notes;
  if (report.late) json["late"] = true;
  // Only when the lint tool warned: a structured list the student's page
  // shows as "file:line: message".
  if (!report.lint_warnings.empty()) {
    Json warnings = Json::array();
    for (const LintWarning& w : report.lint_warnings) {
      Json warning = Json::object();
      warning["file"] = w.file;
      // The key is written even without a line number: report_from_json requires `line` to exist
      // and takes null as "no line".
      warning["line"] = w.line ? Json(*w.line) : Json(nullptr);
      warning["message"] = w.message;
      warnings.push_back(std::move(warning));
    }
    json["lint_warnings"] = std::move(warnings);
  }
  if (report.lint_warnings_not_listed > 0) json["lint_warnings_not_listed"] = report.lint_warnings_not_listed;
  // Only for a class graded by points: without them every case is worth
  // one point, which the passed and total counts already say.
  if (report.declares_points()) {
    json["points"] = json_float(report.points());
    json["max_points"] = json_float(report.max_points());
    // Taken after the last new key has been added to `json`, so no later insertion there can
    // disturb the reference.
    Json& results = json["test_results"];
    // array_json pushed one element per test result in order, so index i means the same result in
    // the JSON array and in the vector.
    for (size_t i = 0; i < report.test_results.size(); ++i) {
      // Once one specification declares points, the results of the others get both keys too, with
      // their unscored cases counting one point each.
      results[i]["points"] = json_float(report.test_results[i].points());
      results[i]["max_points"] = json_float(report.test_results[i].max_points());
    }
  }
  return json;
}

// Builds the plain form first and then reaches into it by position: results and cases have the
// same order in the JSON as in the report, so i and j address the matching objects. Changing the
// order or skipping elements in to_json would attach inputs to the wrong cases.
Json to_json_with_inputs(const StudentReport& report) {
  Json json = to_json(report);
  Json& results = json["test_results"];
  for (size_t i = 0; i < report.test_results.size(); ++i) {
    const std::vector<CaseResult>& cases = report.test_results[i].cases;
    for (size_t j = 0; j < cases.size(); ++j) {
      // Added only when set, which is why case_from_json tests for `call` and `stdin` before
      // reading them.
      if (cases[j].call) results[i]["cases"][j]["call"] = *cases[j].call;
      if (cases[j].stdin_text) results[i]["cases"][j]["stdin"] = *cases[j].stdin_text;
    }
  }
  return json;
}

Json reports_to_json(const std::map<std::string, StudentReport>& reports) {
  Json json = Json::object();
  for (const auto& [student_id, report] : reports) json[student_id] = to_json(report);
  return json;
}

namespace {

// Reads one JSON object of the report form; the first problem met is kept
// in `error` with the path of the key, and later reads do nothing.
class ReportReader {
 public:
  // Empty as long as every read has succeeded; a non-empty text turns the remaining reads into
  // no-ops and becomes the error of report_from_json.
  std::string error;

  // The other readers go through here, so the checks run in one order: an earlier error first,
  // then whether `object` is an object at all, then whether the key exists. The result points into
  // `object` and lives only as long as that does; null means an error is recorded. `path` is
  // either empty or ends in a dot, so that the key can be appended directly.
  const Json* member(const Json& object, const std::string& path, const char* key) {
    if (!error.empty()) return nullptr;
    if (!object.is_object()) return fail(path, "not an object");
    auto it = object.find(key);
    if (it == object.end()) return fail(path + key, "missing");
    return &*it;
  }

  // On failure `out` keeps the value it had, which lets the caller carry on with a default.
  void text(const Json& object, const std::string& path, const char* key, std::string& out) {
    const Json* value = member(object, path, key);
    if (!value) return;
    // The cast to void drops the null pointer that fail() returns, so the error and the return fit
    // in one statement.
    if (!value->is_string()) return void(fail(path + key, "not a string"));
    out = value->get<std::string>();
  }

  // Null leaves `out` untouched, but a missing key is still an error; callers with a key that may
  // be missing test for it first.
  void optional_text(const Json& object, const std::string& path, const char* key,
                     std::optional<std::string>& out) {
    const Json* value = member(object, path, key);
    if (!value || value->is_null()) return;
    if (!value->is_string()) return void(fail(path + key, "not a string or null"));
    out = value->get<std::string>();
  }

  void optional_number(const Json& object, const std::string& path, const char* key, std::optional<double>& out) {
    const Json* value = member(object, path, key);
    if (!value || value->is_null()) return;
    if (!value->is_number()) return void(fail(path + key, "not a number or null"));
    out = value->get<double>();
  }

  // A null from member() passes straight through, so the caller has a single null test for a
  // missing key and for a wrong type.
  const Json* array(const Json& object, const std::string& path, const char* key) {
    const Json* value = member(object, path, key);
    if (value && !value->is_array()) return fail(path + key, "not an array");
    return value;
  }

  // Only the first problem is kept, since later ones may just follow from it. The null return lets
  // a reader that yields a pointer record the error and leave in one step.
  const Json* fail(const std::string& path, const std::string& what) {
    if (error.empty()) error = path + ": " + what;
    return nullptr;
  }
};

// Returns whatever could be filled in, even after an error; the caller must look at `r.error`
// before using the case.
CaseResult case_from_json(ReportReader& r, const Json& json, const std::string& path) {
  CaseResult c;
  r.text(json, path, "case_name", c.case_name);
  std::string status;
  r.text(json, path, "status", status);
  if (auto known = kTestStatusNames.parse(status)) {
    c.status = *known;
  } else {
    // Also reached when `status` could not be read; fail() then keeps the earlier message, which
    // names the real cause.
    r.fail(path + "status", "unknown status `" + status + "`");
  }
  r.optional_text(json, path, "actual", c.actual);
  r.optional_text(json, path, "expected", c.expected);
  // Two different nulls are told apart here: a null pointer means the read failed, a JSON null
  // means the case has no failure.
  if (const Json* failure = r.member(json, path, "failure"); failure && !failure->is_null()) {
    FailureDetail detail;
    r.text(*failure, path + "failure.", "message", detail.message);
    r.text(*failure, path + "failure.", "details", detail.details);
    c.failure = std::move(detail);
  }
  if (const Json* ms = r.member(json, path, "elapsed_ms"); ms && !ms->is_null()) {
    // Negative and fractional numbers such as -1 or 1.5 are refused here, before the conversion to
    // uint64_t could change them.
    if (!ms->is_number_unsigned()) {
      r.fail(path + "elapsed_ms", "not a whole number of milliseconds or null");
    } else {
      c.elapsed_ms = ms->get<uint64_t>();
    }
  }
  // From here on the keys are ones the writer leaves out when unset, so each is looked for first
  // and its absence is no error. The object test guards that lookup; a value that is not an object
  // was already reported by the first read above.
  if (json.is_object() && json.contains("note")) r.optional_text(json, path, "note", c.note);
  if (json.is_object() && json.contains("call")) r.optional_text(json, path, "call", c.call);
  if (json.is_object() && json.contains("stdin")) r.optional_text(json, path, "stdin", c.stdin_text);
  if (json.is_object() && json.contains("exception_type")) {
    r.optional_text(json, path, "exception_type", c.exception_type);
  }
  if (json.is_object() && json.contains("traceback")) r.optional_text(json, path, "traceback", c.traceback);
  if (json.is_object() && json.contains("student_output")) {
    r.optional_text(json, path, "student_output", c.student_output);
  }
  if (const Json* load = json.is_object() && json.contains("load_failed") ? r.member(json, path, "load_failed")
                                                                            : nullptr) {
    if (!load->is_boolean()) {
      r.fail(path + "load_failed", "not a boolean");
    } else {
      c.load_failed = load->get<bool>();
    }
  }
  if (json.is_object() && json.contains("name_matches")) {
    if (const Json* matches = r.array(json, path, "name_matches")) {
      // Stops at the first error, as the remaining elements could yield nothing more.
      for (size_t i = 0; i < matches->size() && r.error.empty(); ++i) {
        const std::string at = path + "name_matches[" + std::to_string(i) + "].";
        NameMatch m;
        std::string kind;
        r.text((*matches)[i], at, "kind", kind);
        if (auto known = kNameKindNames.parse(kind)) {
          m.kind = *known;
        } else if (r.error.empty()) {
          r.fail(at + "kind", "unknown kind `" + kind + "`");
        }
        r.text((*matches)[i], at, "asked", m.asked);
        r.text((*matches)[i], at, "used", m.used);
        c.name_matches.push_back(std::move(m));
      }
    }
  }
  return c;
}

}  // namespace

// Fills the report field by field without stopping at a failure and decides only at the end, so a
// half-read report is not returned.
Expected<StudentReport> report_from_json(const Json& json) {
  ReportReader r;
  StudentReport report;
  r.text(json, "", "student_id", report.student_id);
  r.optional_text(json, "", "student_name", report.student_name);
  r.optional_text(json, "", "backend_name", report.backend_name);
  r.optional_number(json, "", "final_grade", report.final_grade);
  r.optional_number(json, "", "lint_score", report.lint_score);
  if (json.is_object() && json.contains("submission_notes")) {
    if (const Json* notes = r.array(json, "", "submission_notes")) {
      for (size_t i = 0; i < notes->size() && r.error.empty(); ++i) {
        if (!(*notes)[i].is_string()) {
          r.fail("submission_notes[" + std::to_string(i) + "]", "not a string");
        } else {
          report.submission_notes.push_back((*notes)[i].get<std::string>());
        }
      }
    }
  }
  if (json.is_object() && json.contains("late")) {
    if (const Json* late = r.member(json, "", "late"); late && !late->is_boolean()) {
      // `late` is still in scope in the else branch; it is null there when member() failed, and
      // the report then keeps its default.
      r.fail("late", "not true or false");
    } else if (late) {
      report.late = late->get<bool>();
    }
  }
  if (json.is_object() && json.contains("lint_warnings")) {
    if (const Json* warnings = r.array(json, "", "lint_warnings")) {
      for (size_t i = 0; i < warnings->size() && r.error.empty(); ++i) {
        // The index goes into the path, so a fourth warning without a file gives
        // "lint_warnings[3].file: missing".
        const std::string at = "lint_warnings[" + std::to_string(i) + "].";
        LintWarning w;
        r.text((*warnings)[i], at, "file", w.file);
        r.text((*warnings)[i], at, "message", w.message);
        if (const Json* line = r.member((*warnings)[i], at, "line"); line && !line->is_null()) {
          if (line->is_number_unsigned()) {
            w.line = line->get<uint64_t>();
          } else {
            r.fail(at + "line", "not a line number or null");
          }
        }
        report.lint_warnings.push_back(std::move(w));
      }
    }
  }
  if (json.is_object() && json.contains("lint_warnings_not_listed")) {
    if (const Json* more = r.member(json, "", "lint_warnings_not_listed"); more && !more->is_number_unsigned()) {
      r.fail("lint_warnings_not_listed", "not a count");
    } else if (more) {
      report.lint_warnings_not_listed = more->get<uint64_t>();
    }
  }
  // Unlike the keys just above, this one is required: a report without it is refused, while an
  // empty array is accepted.
  if (const Json* results = r.array(json, "", "test_results")) {
    for (size_t i = 0; i < results->size() && r.error.empty(); ++i) {
      const std::string path = "test_results[" + std::to_string(i) + "].";
      TestResult result;
      r.text((*results)[i], path, "spec_name", result.spec_name);
      if (const Json* cases = r.array((*results)[i], path, "cases")) {
        for (size_t j = 0; j < cases->size() && r.error.empty(); ++j) {
          // Paths nest by appending: i = 0 and j = 2 give "test_results[0].cases[2].", to which
          // the case reader adds its key.
          result.cases.push_back(case_from_json(r, (*cases)[j], path + "cases[" + std::to_string(j) + "]."));
        }
      }
      report.test_results.push_back(std::move(result));
    }
  }
  if (!r.error.empty()) return unexpected(r.error);
  return report;
}

}  // namespace tf
