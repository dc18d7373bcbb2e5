#include "results/report_json.h"

#include <optional>

namespace tf {
namespace {

// An optional field: its JSON form, or null when absent.
template <class T, class Convert>
Json optional_json(const std::optional<T>& value, Convert convert) {
  return value ? convert(*value) : Json(nullptr);
}

Json text_json(const std::string& text) { return Json(text); }

template <class T>
Json array_json(const std::vector<T>& items) {
  Json array = Json::array();
  for (const T& item : items) array.push_back(to_json(item));
  return array;
}

}  // namespace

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
  json["failure"] = optional_json(result.failure, [](const FailureDetail& f) { return to_json(f); });
  json["elapsed_ms"] = optional_json(result.elapsed_ms, [](uint64_t ms) { return Json(ms); });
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
  json["final_grade"] = optional_json(report.final_grade, json_float);
  json["backend_name"] = optional_json(report.backend_name, text_json);
  json["lint_score"] = optional_json(report.lint_score, json_float);
  return json;
}

Json reports_to_json(const std::map<std::string, StudentReport>& reports) {
  Json json = Json::object();
  for (const auto& [student_id, report] : reports) json[student_id] = to_json(report);
  return json;
}

}  // namespace tf
