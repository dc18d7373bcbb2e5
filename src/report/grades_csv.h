// grades.csv: one row per student for a spreadsheet or a grade book:
// id, grade, passed, total, lint, points, then "passed/total" per
// specification (the header names them), and last "notes": the files and
// functions found by a similar name. Fields follow RFC 4180 (quoted
// when they hold a comma, quote or line end, quotes doubled); a text that
// a spreadsheet would run as a formula (it starts with = + - @ or a tab)
// gets a leading apostrophe. Pure function.
#pragma once

#include <string>
#include <string_view>

#include "report/class_results.h"

namespace tf {

/// One CSV field from a text (ids, names).
std::string csv_text_field(std::string_view text);

std::string grades_csv(const ClassResults& results);

}  // namespace tf
