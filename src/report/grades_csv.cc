#include "report/grades_csv.h"

#include <cmath>

#include "base/text.h"
#include "report/html_page.h"

namespace tf {

std::string csv_text_field(std::string_view raw) {
  // A line end inside a field is valid CSV, but a tool reading the file
  // line by line would take what follows for a row of its own.
  std::string text = replace_display_controls(raw);
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) {
    text.insert(0, "'");
  }
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string csv_number_field(double value) { return std::isfinite(value) ? short_number(value) : ""; }

namespace {

/// Whether any student's export gave a display name.
bool has_names(const ClassResults& r) {
  for (const StudentRow& row : r.students) {
    if (row.report->student_name) return true;
  }
  return false;
}

/// The notes field of a student: each file or function found by a similar
/// name, "found by a similar name: Lab 5: function 'calc_sum' → 'calcSum'",
/// separated by "; ".
std::string student_notes(const ClassResults& r, const StudentRow& row) {
  std::string notes;
  for (const SpecNameMatch& name : row.name_matches) {
    notes += (notes.empty() ? "found by a similar name: " : "; ") + spec_name_match_text(r, name);
  }
  return notes;
}

}  // namespace

std::string grades_csv(const ClassResults& r) {
  const bool names = has_names(r);
  std::string out = "id";
  if (names) out += ",name";
  out += ",grade,points,max_points,passed,total,late,lint";
  for (const std::string& spec : r.spec_names) {
    out += "," + csv_text_field(spec + " passed") + "," + csv_text_field(spec + " total");
    if (r.has_points) out += "," + csv_text_field(spec + " points") + "," + csv_text_field(spec + " max_points");
  }
  out += ",notes\r\n";
  for (const StudentRow& row : r.students) {
    const StudentReport& report = *row.report;
    out += csv_text_field(report.student_id);
    if (names) out += "," + csv_text_field(report.student_name.value_or(""));
    out += "," + csv_number_field(row.grade) + "," + csv_number_field(row.points) + "," +
           csv_number_field(row.max_points) + "," + std::to_string(report.total_passed()) + "," +
           std::to_string(report.total_cases()) + "," + (report.late ? "yes" : "no") + "," +
           (report.lint_score ? csv_number_field(*report.lint_score) : "");
    for (const SpecTally& t : row.specs) {
      out += "," + std::to_string(t.passed) + "," + std::to_string(t.total);
      if (r.has_points) out += "," + csv_number_field(t.points) + "," + csv_number_field(t.max_points);
    }
    out += "," + csv_text_field(student_notes(r, row));
    out += "\r\n";
  }
  return out;
}

}  // namespace tf
