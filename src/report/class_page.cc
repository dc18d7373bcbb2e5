/*
 * Builds the class report as one HTML string from results that have already been graded.
 * class_page() joins sections in a fixed order, each made by a helper that reads the same
 * ClassResults and returns its own markup, so the helpers share no state and do not depend on one
 * another. Three sections (audit, similar names, submissions as found) come back as an empty
 * string, heading included, when they have nothing to show. Student ids, specification and case
 * names, problems and messages go through html_escape() as they are placed in the tables.
 * grade_histogram() stands apart from the markup and returns plain bins that are drawn afterwards.
 */
#include "report/class_page.h"

#include <algorithm>
#include <cmath>

#include "report/feedback_page.h"
#include "report/html_page.h"
#include "report/html_text.h"

namespace tf {
namespace {

// The bottom of the curves that start at 60; grades below it (a report
// without results) widen the histogram down to the next multiple of 10.
constexpr double kUsualLowestGrade = 60.0;
constexpr double kHighestGrade = 100.0;
// Must divide 10 evenly: the histogram's bottom is rounded to a multiple of 10, and the bins have
// to end exactly at the highest grade.
constexpr double kBinWidth = 5.0;

// Share of cases passed as text, for example 7 of 8 gives 87.5 before short_number() formats it.
// With no cases there is no rate, so a dash is returned instead of dividing by zero.
std::string percent(uint64_t passed, uint64_t total) {
  if (total == 0) return "\u2013";
  return short_number(100.0 * static_cast<double>(passed) / static_cast<double>(total)) + "%";
}

// Works on a copy of the grades, because the median needs them sorted while the students table
// keeps the order of r.students. An empty class gets only the count and the curve name, as neither
// mean nor median exists.
std::string summary_line(const ClassResults& r) {
  std::vector<double> grades;
  for (const StudentRow& row : r.students) grades.push_back(row.grade);
  std::string line = std::to_string(grades.size()) + (grades.size() == 1 ? " student" : " students");
  if (!grades.empty()) {
    double sum = 0;
    for (double g : grades) sum += g;
    std::sort(grades.begin(), grades.end());
    const size_t n = grades.size();
    // An even count takes the mean of the two middle grades: 70, 80, 90, 100 gives (80 + 90) / 2 =
    // 85.
    const double median = n % 2 ? grades[n / 2] : (grades[n / 2 - 1] + grades[n / 2]) / 2;
    line += " \u00b7 mean grade " + short_number(sum / n) + " \u00b7 median " + short_number(median);
  }
  return line + " \u00b7 " + std::string(grading_curve_name(r.policy)) + " curve";
}

// One row per student, in the order of r.students, linking to the student's feedback page. Each
// row's report pointer is dereferenced unchecked, so it must be set. The Points cell depends on
// the same has_points flag as its heading; change both together or the columns shift.
std::string students_table(const ClassResults& r) {
  std::string out = "<table class=\"students\">\n<thead><tr><th>Student</th><th class=\"num\">Grade</th>"
                    "<th class=\"num\">Passed</th>";
  if (r.has_points) out += "<th class=\"num\">Points</th>";
  out += "<th class=\"num\">Lint</th><th>First problem</th></tr></thead>\n<tbody>\n";
  for (const StudentRow& row : r.students) {
    const StudentReport& report = *row.report;
    out += "<tr><td><a href=\"feedback/" + feedback_file_name(report.student_id) + "\">" +
           html_escape(report.student_id) + "</a></td><td class=\"num\">" + short_number(row.grade) +
           "</td><td class=\"num\">" + std::to_string(report.total_passed()) + "/" +
           std::to_string(report.total_cases()) + "</td>";
    if (r.has_points) out += "<td class=\"num\">" + short_number(row.points) + "/" + short_number(row.max_points) + "</td>";
    // A missing lint score shows a dash, which keeps it distinct from a score of 0. The problem
    // text is clipped before it is escaped, so the cut cannot fall inside an HTML entity.
    out += "<td class=\"num\">" + (report.lint_score ? short_number(*report.lint_score) : std::string("\u2013")) +
           "</td><td>" + html_escape(clip_text(row.first_problem, 160)) + "</td></tr>\n";
  }
  return out + "</tbody>\n</table>\n";
}

std::string hardest_table(const ClassResults& r) {
  if (r.hardest.empty()) return "<p class=\"note\">Every student passed every case.</p>\n";
  std::string out = "<table class=\"hardest\">\n<thead><tr><th>Specification</th><th>Case</th>"
                    "<th class=\"num\">Passed</th><th>Most common problem</th></tr></thead>\n<tbody>\n";
  for (const CaseStat& c : r.hardest) {
    // An index outside spec_names gives an empty cell rather than a read past the end.
    const std::string spec = c.spec_index < r.spec_names.size() ? r.spec_names[c.spec_index] : "";
    out += "<tr><td>" + html_escape(spec) + "</td><td>" + html_escape(c.case_name) + "</td><td class=\"num\">" +
           std::to_string(c.passed) + "/" + std::to_string(c.attempts) + "</td><td>" +
           html_escape(clip_text(c.common_problem, 160)) + "</td></tr>\n";
  }
  return out + "</tbody>\n</table>\n";
}

/// What the audit of the specifications found: a run forced past errors
/// says so first; then every finding, errors first.
std::string audit_section(const AuditNotes& audit) {
  if (audit.findings.empty() && !audit.forced) return "";
  std::string out = "<section class=\"audit\">\n";
  if (audit.forced) {
    out += "<p class=\"warning\"><strong>Graded with --force</strong> despite " +
           std::to_string(count_severity(audit.findings, Severity::kError)) +
           " errors in the specifications: these grades may be wrong.</p>\n";
  }
  out += "<h2>Warnings about the specifications</h2>\n<ul class=\"audit\">\n";
  // One pass over the findings per severity puts errors before warnings while keeping the given
  // order within each group.
  for (Severity severity : {Severity::kError, Severity::kWarning}) {
    for (const AuditFinding& finding : audit.findings) {
      if (finding.severity != severity) continue;
      out += "<li class=\"" + std::string(severity_name(severity)) + "\"><strong>" +
             std::string(severity_name(severity)) + ":</strong> " + html_escape(finding.message) + "</li>\n";
    }
  }
  return out + "</ul>\n</section>\n";
}

/// One warning line per specification whose name most of the class missed.
std::string probable_typo_warnings(const ClassResults& r) {
  std::string out;
  for (const ProbableTypo& typo : r.probable_typos) {
    out += "<p class=\"warning\"><strong>Warning:</strong> " + html_escape(probable_typo_text(r, typo)) + "</p>\n";
  }
  return out;
}

/// The files and functions used in place of asked ones: per specification
/// with the number of students and who they are, then per student.
std::string name_match_section(const ClassResults& r) {
  if (r.name_matches.empty()) return "";
  std::string out =
      "<h2>Found by a similar name</h2>\n<p class=\"note\">These students have no file or function of the name "
      "a specification asks for; a similar name was used instead. <code>exact_names = true</code> in a "
      "specification's <code>[meta]</code>, or <code>--exact-names</code>, turns this off.</p>\n"
      "<table class=\"names\">\n<thead><tr><th>Specification</th><th>Kind</th><th>Asked</th><th>Used</th>"
      "<th class=\"num\">Students</th><th>Who</th></tr></thead>\n<tbody>\n";
  for (const NameMatchStat& stat : r.name_matches) {
    const SpecNameMatch& name = stat.name;
    const std::string spec = name.spec_index < r.spec_names.size() ? r.spec_names[name.spec_index] : "";
    // Holds finished markup: the ids are escaped here as the links are built, so the row below
    // adds it without escaping it again.
    std::string who;
    for (const std::string& id : stat.students) {
      who += std::string(who.empty() ? "" : ", ") + "<a href=\"feedback/" + feedback_file_name(id) + "\">" +
             html_escape(id) + "</a>";
    }
    out += "<tr><td>" + html_escape(spec) + "</td><td>" + std::string(kNameKindNames.name(name.match.kind)) +
           "</td><td>" + html_escape(name.match.asked) + "</td><td>" + html_escape(name.match.used) +
           "</td><td class=\"num\">" + std::to_string(stat.students.size()) + "</td><td>" + who + "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n<table class=\"student-names\">\n<thead><tr><th>Student</th>"
         "<th class=\"num\">Names</th><th>Used in place of the asked ones</th></tr></thead>\n<tbody>\n";
  for (const StudentRow& row : r.students) {
    // Students whose own names were all found as asked get no row in this second table.
    if (row.name_matches.empty()) continue;
    std::string names;
    for (const SpecNameMatch& name : row.name_matches) {
      names += (names.empty() ? "" : "<br>") + html_escape(spec_name_match_text(r, name));
    }
    const std::string& id = row.report->student_id;
    out += "<tr><td><a href=\"feedback/" + feedback_file_name(id) + "\">" + html_escape(id) +
           "</a></td><td class=\"num\">" + std::to_string(row.name_matches.size()) + "</td><td>" + names +
           "</td></tr>\n";
  }
  return out + "</tbody>\n</table>\n";
}

/// What discovery told each student about their submission as it was
/// found (links refused, archives unreadable, several files for one
/// specification), one row per student.
std::string submission_notes_section(const ClassResults& r) {
  // Rows are collected first, so the heading and table are written only if at least one student
  // has a note.
  std::string rows;
  for (const StudentRow& row : r.students) {
    const std::vector<std::string>& notes = row.report->submission_notes;
    if (notes.empty()) continue;
    std::string text;
    for (const std::string& note : notes) text += (text.empty() ? "" : "<br>") + html_escape(note);
    const std::string& id = row.report->student_id;
    rows += "<tr><td><a href=\"feedback/" + feedback_file_name(id) + "\">" + html_escape(id) + "</a></td><td>" +
            text + "</td></tr>\n";
  }
  if (rows.empty()) return "";
  return "<h2>Submissions as found</h2>\n<table class=\"submission-notes\">\n<thead><tr><th>Student</th>"
         "<th>What was found</th></tr></thead>\n<tbody>\n" + rows + "</tbody>\n</table>\n";
}

}  // namespace

// Counts grades in bins of equal width from a bottom that depends on the data up to 100. With a
// usual bottom of 60, a lowest grade of 57 moves it to 50: ten bins, and the 57 falls in the
// second, 55 to 60. Grades that are not finite are left out of both the range and the counts.
std::vector<HistogramBin> grade_histogram(const std::vector<StudentRow>& students, GradingCurve curve) {
  // Points and the bare pass rate run from 0: their histogram shows where
  // the grades are.
  const bool from_zero = curve == GradingCurve::kPoints || curve == GradingCurve::kNone;
  // Starting one bin below the top guarantees at least one bin even without students, so count - 1
  // below cannot wrap around.
  double lowest = from_zero ? kHighestGrade - kBinWidth : kUsualLowestGrade;
  for (const StudentRow& row : students) {
    if (std::isfinite(row.grade)) lowest = std::min(lowest, std::floor(row.grade / 10.0) * 10.0);
  }
  // A negative grade does not stretch the range below 0; the clamp below counts it in the first
  // bin.
  lowest = std::max(lowest, 0.0);
  const size_t count = static_cast<size_t>((kHighestGrade - lowest) / kBinWidth);
  std::vector<HistogramBin> bins(count);
  for (size_t i = 0; i < count; ++i) {
    bins[i].label = short_number(lowest + i * kBinWidth) + "\u2013" + short_number(lowest + (i + 1) * kBinWidth);
  }
  for (const StudentRow& row : students) {
    if (!std::isfinite(row.grade)) continue;
    double index = std::floor((row.grade - lowest) / kBinWidth);
    // A grade of 100 over a bottom of 60 gives index 8 of 8 bins, so the clamp moves it into the
    // last one, which therefore includes its upper edge. Clamping happens before the cast because
    // converting a negative double to size_t is undefined.
    bins[static_cast<size_t>(std::clamp(index, 0.0, static_cast<double>(count - 1)))].count += 1;
  }
  return bins;
}

// Warnings come before the grades they may cast doubt on, and the table of students comes last.
std::string class_page(const ClassResults& r, const AuditNotes& audit) {
  std::string body = "<h1>Class report</h1>\n<p class=\"summary\">" + summary_line(r) + "</p>\n";
  body += audit_section(audit);
  body += probable_typo_warnings(r);
  body += "<h2>Grades</h2>\n" + histogram_svg(grade_histogram(r.students, r.policy), "Number of students per grade");
  std::vector<RateBar> bars;
  for (size_t s = 0; s < r.spec_names.size(); ++s) {
    // spec_totals runs parallel to spec_names and must have an entry for each name.
    const SpecTally& t = r.spec_totals[s];
    // A specification without cases gets a bar of length zero, while its label shows the dash and
    // 0/0.
    const double fraction = t.total == 0 ? 0.0 : static_cast<double>(t.passed) / static_cast<double>(t.total);
    bars.push_back({r.spec_names[s], fraction,
                    percent(t.passed, t.total) + " (" + std::to_string(t.passed) + "/" + std::to_string(t.total) + ")"});
  }
  body += "<h2>Pass rate per specification</h2>\n" + rate_bars_svg(bars, "Share of cases passed, per specification");
  body += "<h2>Hardest cases</h2>\n" + hardest_table(r);
  body += name_match_section(r);
  body += submission_notes_section(r);
  body += "<h2>Students</h2>\n" + students_table(r);
  return html_page("Class report", body);
}

}  // namespace tf
