/*
 * Compares the CSV gradebooks for Canvas and Moodle line by line with their expected text. Graded
 * builds a small class, grades it and summarizes it; gradebook_csv turns that summary into text,
 * and lines_of splits it for comparison. The submission layout passed along decides which column,
 * if any, a student's id may fill. The last test covers the export's file names and the assignment
 * name taken from a path.
 */
#include "report/gradebook_export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "report/score_sheet.h"

namespace tf {
namespace {

/// A graded class of the given ids and names (empty: none), every student
/// passing `passed` of 4 cases, graded along "none" (the grade is the rate).
struct Graded {
  std::vector<StudentReport> reports;
  ClassResults results;

  Graded(std::vector<std::pair<std::string, std::string>> students, uint64_t passed) {
    TestSuite suite;
    TestSpec spec;
    spec.meta.name = "lab";
    suite.specs.push_back(spec);
    for (const auto& [id, name] : students) {
      StudentReport report;
      report.student_id = id;
      // An empty name leaves the optional field unset, so the export sees a student without a name
      // and not one whose name is blank.
      if (!name.empty()) report.student_name = name;
      TestResult result{"lab", {}};
      for (uint64_t i = 0; i < 4; ++i) {
        CaseResult c;
        // The first `passed` cases pass: with 3, cases 0 to 2 do and case 3 fails, for a grade of
        // 75.
        c.status = i < passed ? TestStatus::kPassed : TestStatus::kFailed;
        result.cases.push_back(c);
      }
      report.test_results.push_back(result);
      reports.push_back(report);
    }
    // Grading has to precede the summary, which is built from the graded reports.
    apply_grading(reports, GradingPolicy{GradingCurve::kNone, 60.0, 100.0});
    results = summarize_class(reports, suite, GradingCurve::kNone);
  }
};

// Every line, the last one included, must end in CRLF, because the next search starts two
// characters past the match. "a\r\nb\r\n" gives "a" and "b": the position goes 0, 3, 6 and stops
// at the size, with no empty line at the end.
std::vector<std::string> lines_of(const std::string& csv) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < csv.size();) {
    const size_t end = csv.find("\r\n", at);
    lines.push_back(csv.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The same kind of id lands in different columns: a number is a Canvas ID under kCanvas but a SIS
// User ID under kGradescope, where an email address becomes the login. Moodle and GitHub Classroom
// ids fill no column.
TEST(GradebookExport, CanvasColumnsAndIdsByLayout) {
  struct Row {
    SubmissionLayout layout;
    std::string id;
    std::string name;
    std::string line;
  } rows[] = {
      {SubmissionLayout::kCanvas, "12345", "smithjohn", "smithjohn,12345,,,,75"},
      // An anonymous id is no Canvas user id.
      {SubmissionLayout::kCanvas, "A0027", "", ",,,,,75"},
      {SubmissionLayout::kGradescope, "1001", "Alice Smith", "Alice Smith,,1001,,,75"},
      {SubmissionLayout::kGradescope, "bob@example.edu", "Bob Jones", "Bob Jones,,,bob@example.edu,,75"},
      {SubmissionLayout::kBlackboard, "jsmith", "Smith, John", "\"Smith, John\",,,jsmith,,75"},
      {SubmissionLayout::kFlat, "s0042", "", ",,s0042,,,75"},
      {SubmissionLayout::kFolders, "s0042", "", ",,s0042,,,75"},
      {SubmissionLayout::kMoodle, "13", "María García", "María García,,,,,75"},
      {SubmissionLayout::kGithubClassroom, "octocat", "", ",,,,,75"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(layout_name(row.layout)) + " " + row.id);
    Graded graded({{row.id, row.name}}, 3);
    // The comma in the assignment name makes its header field quoted, as it does for the name
    // "Smith, John".
    const auto lines = lines_of(gradebook_csv(GradebookFormat::kCanvas, graded.results, {"Lab 5, part 1", row.layout}));
    EXPECT_EQ(lines, (std::vector<std::string>{"Student,ID,SIS User ID,SIS Login ID,Section,\"Lab 5, part 1\"",
                                               "Points Possible,,,,,100", row.line}));
  }
}

TEST(GradebookExport, MoodleWorksheetColumnsAndParticipants) {
  Graded graded({{"12", "Bob Jones"}, {"13", "María José García"}}, 1);
  const std::string header =
      "Identifier,Full name,Email address,Status,Grade,Maximum grade,Grade can be changed,"
      "Last modified (submission),Last modified (grade),Feedback comments";
  // One passed case of four gives 25 of 100. The id appears only within "Participant 12", the form
  // used for the Moodle layout.
  EXPECT_EQ(lines_of(gradebook_csv(GradebookFormat::kMoodle, graded.results, {"lab", SubmissionLayout::kMoodle})),
            (std::vector<std::string>{header, "Participant 12,Bob Jones,,,25,100,Yes,,,",
                                      "Participant 13,María José García,,,25,100,Yes,,,"}));
  // Other layouts know no participant; an email id fills the email column.
  Graded other({{"=cmd", ""}, {"bob@example.edu", "Bob Jones"}}, 4);
  // "=cmd" is no email address and the student has no name, so that row carries only the grade
  // columns and still keeps its place.
  EXPECT_EQ(lines_of(gradebook_csv(GradebookFormat::kMoodle, other.results, {"lab", SubmissionLayout::kGradescope})),
            (std::vector<std::string>{header, ",,,,100,100,Yes,,,", ",Bob Jones,bob@example.edu,,100,100,Yes,,,"}));
}

TEST(GradebookExport, FileNamesAndAssignmentNames) {
  EXPECT_EQ(gradebook_file_name(GradebookFormat::kCanvas), "gradebook_canvas.csv");
  EXPECT_EQ(gradebook_file_name(GradebookFormat::kMoodle), "gradebook_moodle.csv");
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path();
  // A last component "tests" or "test" gives way to its parent's name, while "specs" is kept.
  // Trailing separators and "." are ignored and ".." is resolved first, so hw3/tests/../checks is
  // named "checks". The test creates none of these directories.
  const std::pair<fs::path, std::string> cases[] = {
      {root / "Lab 5", "Lab 5"},
      {root / "hw3" / "tests", "hw3"},
      {root / "hw3" / "test" / "", "hw3"},
      {root / "hw3" / "specs" / ".", "specs"},
      {root / "hw3" / "tests" / ".." / "checks", "checks"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(assignment_name_of(path), name) << path;
}

}  // namespace
}  // namespace tf
