// results.json: everything a later script may want, in one JSON document.
//   "reports": the reports keyed by student id, in the form the module's
//              `run` returns (with final_grade filled in by grading), and
//              each case's inputs ("call", "stdin"), hidden cases' too:
//              the file is the teacher's;
//   "grades":  per student id: grade, passed, total, points, max_points,
//              lint (null when no lint ran);
//   "policy":  the grading curve;
//   "seed":    the string-hash seed of the students' code (null when the
//              results do not say);
//   "fingerprint": the tests' digest and the result-changing options the
//              class was graded with (null when unknown), which a regrade
//              of some students into the same folder must match.
// Pure function.
#pragma once

#include <string>

#include "results/audit_finding.h"
#include "report/class_results.h"

namespace tf {

std::string results_json(const ClassResults& results, const AuditNotes& audit = {});

}  // namespace tf
