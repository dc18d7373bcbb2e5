// The JSON form of results, as handed to Python by `run` and
// `StudentResult.to_dict`. Every key is always present (absent optionals
// become null), integers stay integers, float fields stay floats even when
// whole and become null when not finite. Object keys come out in ascending
// byte order because the JSON value keeps its members sorted. Pure
// functions; they cannot fail.
#pragma once

#include <map>
#include <string>

#include "base/expected.h"
#include "json/json_value.h"
#include "results/case_result.h"
#include "results/student_report.h"

namespace tf {

/// The status text as a JSON string.
Json to_json(TestStatus status);
/// {"details": string, "message": string}
Json to_json(const FailureDetail& failure);
/// {"actual", "case_name", "elapsed_ms", "expected", "failure", "status"},
/// and "note", "name_matches", "exception_type", "traceback",
/// "student_output" and "load_failed" (true) only when the case has them.
Json to_json(const CaseResult& result);
/// {"asked": string, "kind": "file" or "function", "used": string}
Json to_json(const NameMatch& match);
/// {"cases": [...], "spec_name": string}
Json to_json(const TestResult& result);
/// {"backend_name", "final_grade", "lint_score", "student_id",
///  "student_name", "test_results"}; "submission_notes" and "late": true
/// only when the report has them. When its specifications declare points,
/// "points" and "max_points" (floats: earned and possible) on the report
/// and on each of its test results.
Json to_json(const StudentReport& report);

/// to_json(report) with, on each case that has them, its inputs: "call"
/// (string) and "stdin" (string). The form of results.json and of partial
/// results, which a teacher's tools and the merge read; `run` and
/// `StudentResult.to_dict` keep the form without them.
Json to_json_with_inputs(const StudentReport& report);

/// The result of a run: an object from student id (the map's key) to that
/// student's report object.
Json reports_to_json(const std::map<std::string, StudentReport>& reports);


/// The inverse of to_json_with_inputs (and of to_json): reads a report back from
/// its JSON form, every field exactly as written (a report that went out
/// and came back grades and renders the same). Errors name the first key
/// that is missing or of the wrong kind ("test_results[0].cases[2].status:
/// unknown status `skipped`").
Expected<StudentReport> report_from_json(const Json& json);

}  // namespace tf
