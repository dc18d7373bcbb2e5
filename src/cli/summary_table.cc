#include "cli/summary_table.h"

#include <algorithm>

#include <fmt/format.h>

#include "cli/terminal_text.h"
#include "report/html_page.h"

namespace tf {
namespace {

// Pads to `width` characters (fmt pads by bytes, ids may be UTF-8).
std::string pad_right(const std::string& text, size_t width) {
  const size_t w = display_width(text);
  return text + std::string(width > w ? width - w : 0, ' ');
}

std::string pad_left(const std::string& text, size_t width) {
  const size_t w = display_width(text);
  return std::string(width > w ? width - w : 0, ' ') + text;
}

// How many student ids a line about a similar name lists before "and N more".
constexpr size_t kListedStudents = 5;

/// The names used in place of asked ones, one line each with the students,
/// then a warning per probable typo; empty when every name was exact.
std::string name_match_lines(const ClassResults& r) {
  if (r.name_matches.empty()) return "";
  std::string out = "\nFound by a similar name (exact_names = true or --exact-names turns this off):\n";
  for (const NameMatchStat& stat : r.name_matches) {
    std::string who;
    for (size_t i = 0; i < stat.students.size() && i < kListedStudents; ++i) {
      who += (i ? ", " : "") + terminal_safe(stat.students[i], 40);
    }
    if (stat.students.size() > kListedStudents) {
      who += fmt::format(" and {} more", stat.students.size() - kListedStudents);
    }
    out += fmt::format("  {}: {} {} ({})\n", terminal_safe(spec_name_match_text(r, stat.name)),
                       stat.students.size(), stat.students.size() == 1 ? "student" : "students", who);
  }
  for (const ProbableTypo& typo : r.probable_typos) {
    out += "[WARN] " + terminal_safe(probable_typo_text(r, typo)) + "\n";
  }
  return out;
}

// How many lines about submissions as found the summary prints before
// leaving the rest to report.html.
constexpr size_t kListedSubmissionNotes = 20;

/// What discovery and file matching found in students' submissions (several
/// files that could serve one task, refused links, unreadable archives),
/// one line per student and note; empty when there is nothing.
std::string submission_note_lines(const ClassResults& r) {
  std::vector<std::string> lines;
  for (const StudentRow& s : r.students) {
    for (const std::string& note : s.report->submission_notes) {
      lines.push_back("  " + terminal_safe(s.report->student_id, 40) + ": " + terminal_safe(note) + "\n");
    }
  }
  if (lines.empty()) return "";
  std::string out = "\nSubmissions as found:\n";
  for (size_t i = 0; i < lines.size() && i < kListedSubmissionNotes; ++i) out += lines[i];
  if (lines.size() > kListedSubmissionNotes) {
    out += fmt::format("  ... and {} more (report.html lists them all)\n", lines.size() - kListedSubmissionNotes);
  }
  return out;
}

}  // namespace

std::string summary_table(const ClassResults& r) {
  struct Row {
    std::string id, passed, points, grade, lint, problem;
  };
  std::vector<Row> rows = {{"student", "passed", "points", "grade", "lint", "first problem"}};
  for (const StudentRow& s : r.students) {
    const StudentReport& report = *s.report;
    rows.push_back({terminal_safe(report.student_id, 40),
                    fmt::format("{}/{}", report.total_passed(), report.total_cases()),
                    short_number(s.points) + "/" + short_number(s.max_points), fmt::format("{:.1f}", s.grade),
                    report.lint_score ? fmt::format("{:.0f}", *report.lint_score) : "-",
                    s.first_problem.empty() ? "" : terminal_safe(s.first_problem, kProblemColumnWidth)});
  }
  size_t widths[5] = {0, 0, 0, 0, 0};
  for (const Row& row : rows) {
    const std::string* cells[5] = {&row.id, &row.passed, &row.points, &row.grade, &row.lint};
    for (int i = 0; i < 5; ++i) widths[i] = std::max(widths[i], display_width(*cells[i]));
  }
  std::string out;
  for (const Row& row : rows) {
    std::string line = pad_right(row.id, widths[0]) + "  " + pad_left(row.passed, widths[1]);
    if (r.has_points) line += "  " + pad_left(row.points, widths[2]);
    line += "  " + pad_left(row.grade, widths[3]) + "  " + pad_left(row.lint, widths[4]) + "  " + row.problem;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out + name_match_lines(r) + submission_note_lines(r);
}

}  // namespace tf
