/*
 * Builds one JSON document from the class results and audit notes, filling two objects keyed by
 * student id in a single pass over the rows.
 */
#include "report/results_json.h"

#include "results/report_json.h"

namespace tf {

std::string results_json(const ClassResults& r, const AuditNotes& audit) {
  Json reports = Json::object();
  Json grades = Json::object();
  for (const StudentRow& row : r.students) {
    const StudentReport& report = *row.report;
    // Assigning by key means a repeated id would overwrite the earlier entry, here and in the
    // grades.
    reports[report.student_id] = to_json_with_inputs(report);
    Json grade = Json::object();
    grade["grade"] = json_float(row.grade);
    grade["passed"] = report.total_passed();
    grade["total"] = report.total_cases();
    grade["points"] = json_float(row.points);
    grade["max_points"] = json_float(row.max_points);
    grade["lint"] = report.lint_score ? json_float(*report.lint_score) : Json(nullptr);
    grades[report.student_id] = std::move(grade);
  }
  Json doc = Json::object();
  doc["policy"] = std::string(grading_curve_name(r.policy));
  doc["reports"] = std::move(reports);
  doc["grades"] = std::move(grades);
  Json audit_doc = Json::object();
  audit_doc["forced"] = audit.forced;
  audit_doc["findings"] = findings_to_json(audit.findings);
  doc["audit"] = std::move(audit_doc);
  // Presence is tested, not value, so a seed of 0 is written as 0.
  doc["seed"] = r.seed ? Json(*r.seed) : Json(nullptr);
  doc["fingerprint"] = r.fingerprint;
  // Invalid UTF-8 is replaced in the output; the library's default handler would throw.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace tf
