#include "report/grades_csv.h"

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

namespace {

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
  std::string out = "id,grade,passed,total,lint,points";
  for (const std::string& name : r.spec_names) out += "," + csv_text_field(name);
  out += ",notes\r\n";
  for (const StudentRow& row : r.students) {
    const StudentReport& report = *row.report;
    out += csv_text_field(report.student_id) + "," + short_number(row.grade) + "," +
           std::to_string(report.total_passed()) + "," + std::to_string(report.total_cases()) + "," +
           (report.lint_score ? short_number(*report.lint_score) : "") + "," + short_number(row.points);
    for (const SpecTally& t : row.specs) out += "," + std::to_string(t.passed) + "/" + std::to_string(t.total);
    out += "," + csv_text_field(student_notes(r, row));
    out += "\r\n";
  }
  return out;
}

}  // namespace tf
