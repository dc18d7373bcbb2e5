// Gradebook exports: the grades of a class in the column set a learning
// platform imports, written beside grades.csv by `grade --gradebook`.
//
// Canvas (gradebook_canvas.csv): "Student, ID, SIS User ID, SIS Login ID,
// Section" and one column named after the assignment, a "Points Possible"
// row, then one row per student with the grade out of 100. Canvas matches
// rows by ID, SIS User ID or SIS Login ID; which of them a student id fills
// depends on the layout that found it (GradebookContext).
//
// Moodle (gradebook_moodle.csv): the offline grading worksheet, "Identifier,
// Full name, Email address, Status, Grade, Maximum grade, Grade can be
// changed, Last modified (submission), Last modified (grade), Feedback
// comments". Moodle matches rows by Identifier ("Participant N"), which only
// the moodle layout knows.
//
// What the layout did not capture is left empty. Cells follow grades.csv's
// rules (RFC 4180, formulas defused). Pure functions.
#pragma once

#include <filesystem>
#include <string>

#include "base/enum_names.h"
#include "discovery/submission_layout.h"
#include "report/class_results.h"

namespace tf {

enum class GradebookFormat { kCanvas, kMoodle };

inline constexpr EnumNames<GradebookFormat, 2> kGradebookFormatNames{{"canvas", "moodle"}};

/// What the rows are filled from besides the results.
struct GradebookContext {
  /// The header of Canvas's assignment column.
  std::string assignment;
  /// The layout the students were found in: what their ids are (a Canvas
  /// user id, a Moodle participant, an email, a login).
  SubmissionLayout layout = SubmissionLayout::kFlat;
};

/// "gradebook_canvas.csv", "gradebook_moodle.csv".
std::string gradebook_file_name(GradebookFormat format);

std::string gradebook_csv(GradebookFormat format, const ClassResults& results, const GradebookContext& context);

/// The assignment a tests folder is for: the folder's own name, or its
/// parent's when the folder is just called "tests" or "test" (hw3/tests
/// gives "hw3"). `tests` is made absolute first, so "." names the folder.
std::string assignment_name_of(const std::filesystem::path& tests);

}  // namespace tf
