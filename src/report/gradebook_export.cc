#include "report/gradebook_export.h"

#include "base/text.h"
#include "discovery/export_name.h"
#include "report/grades_csv.h"

namespace tf {
namespace {

// Every grade is out of this many points in the exports.
constexpr double kGradeScale = 100.0;

/// The Canvas identifier columns a student id fills: ID for a Canvas user
/// id, SIS User ID or SIS Login ID for ids a school gave. Moodle and GitHub
/// ids mean nothing to Canvas; an anonymous Canvas id is no user id.
struct CanvasIds {
  std::string id;
  std::string sis_user;
  std::string sis_login;
};

CanvasIds canvas_ids(const std::string& student_id, SubmissionLayout layout) {
  switch (layout) {
    case SubmissionLayout::kCanvas:
      if (is_decimal(student_id)) return {student_id, "", ""};
      return {};
    case SubmissionLayout::kGradescope:
      // The submitter's sid, or their email when the sid was empty.
      if (student_id.find('@') != std::string::npos) return {"", "", student_id};
      return {"", student_id, ""};
    case SubmissionLayout::kBlackboard: return {"", "", student_id};
    case SubmissionLayout::kFlat:
    case SubmissionLayout::kFolders: return {"", student_id, ""};
    case SubmissionLayout::kMoodle:
    case SubmissionLayout::kGithubClassroom: break;
  }
  return {};
}

std::string canvas_csv(const ClassResults& r, const GradebookContext& context) {
  std::string out = "Student,ID,SIS User ID,SIS Login ID,Section," + csv_text_field(context.assignment) + "\r\n";
  out += "Points Possible,,,,," + csv_number_field(kGradeScale) + "\r\n";
  for (const StudentRow& row : r.students) {
    const StudentReport& report = *row.report;
    const CanvasIds ids = canvas_ids(report.student_id, context.layout);
    out += csv_text_field(report.student_name.value_or("")) + "," + csv_text_field(ids.id) + "," +
           csv_text_field(ids.sis_user) + "," + csv_text_field(ids.sis_login) + ",," + csv_number_field(row.grade) +
           "\r\n";
  }
  return out;
}

std::string moodle_csv(const ClassResults& r, const GradebookContext& context) {
  std::string out =
      "Identifier,Full name,Email address,Status,Grade,Maximum grade,Grade can be changed,"
      "Last modified (submission),Last modified (grade),Feedback comments\r\n";
  for (const StudentRow& row : r.students) {
    const StudentReport& report = *row.report;
    const std::string& id = report.student_id;
    const std::string identifier = context.layout == SubmissionLayout::kMoodle ? "Participant " + id : "";
    const std::string email = id.find('@') != std::string::npos ? id : "";
    out += csv_text_field(identifier) + "," + csv_text_field(report.student_name.value_or("")) + "," +
           csv_text_field(email) + ",," + csv_number_field(row.grade) + "," + csv_number_field(kGradeScale) +
           ",Yes,,,\r\n";
  }
  return out;
}

}  // namespace

std::string gradebook_file_name(GradebookFormat format) {
  return "gradebook_" + std::string(kGradebookFormatNames.name(format)) + ".csv";
}

std::string gradebook_csv(GradebookFormat format, const ClassResults& results, const GradebookContext& context) {
  switch (format) {
    case GradebookFormat::kCanvas: return canvas_csv(results, context);
    case GradebookFormat::kMoodle: return moodle_csv(results, context);
  }
  return "";
}

std::string assignment_name_of(const std::filesystem::path& tests) {
  std::filesystem::path folder = std::filesystem::absolute(tests).lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();  // "hw3/tests/"
  if ((folder.filename() == "tests" || folder.filename() == "test") && folder.has_parent_path() &&
      folder.parent_path().has_filename()) {
    folder = folder.parent_path();
  }
  return path_text(folder.filename());
}

}  // namespace tf
