// grades.csv: one row per student for a spreadsheet or a grade book. Every
// cell is a number or plain text, never a form a spreadsheet reads as
// something else ("3/4" would become a date): id, name (when the layout
// found names), grade, points, max_points, passed, total, late ("yes" or
// "no", as the layout marked the submission), lint, then per specification
// "<name> passed" and "<name> total" (and, when the specifications declare
// points, "<name> points" and "<name> max_points"), and last "notes": the
// files and functions found by a similar name. Fields follow RFC 4180
// (quoted when they hold a comma, quote or line end, quotes doubled); a text
// that a spreadsheet would run as a formula (it starts with = + - @ or a
// tab) gets a leading apostrophe. Pure functions.
#pragma once

#include <string>
#include <string_view>

#include "report/class_results.h"

namespace tf {

/// One CSV field from a text (ids, names).
std::string csv_text_field(std::string_view text);

/// A number as a CSV cell: at most two decimals, no trailing zeros ("76",
/// "87.5"); empty when it is not finite.
std::string csv_number_field(double value);

std::string grades_csv(const ClassResults& results);

}  // namespace tf
