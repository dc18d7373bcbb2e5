/*
 * Writes a class's results to disk: first the folders, then the three class-wide files, then the
 * students' feedback pages. Each file goes through write_text_file, and the first error ends the
 * run. Files written before that error stay in place.
 */
#include "report/report_folder.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/text.h"
#include "report/class_page.h"
#include "report/feedback_page.h"
#include "report/grades_csv.h"
#include "report/results_json.h"

namespace tf {

namespace fs = std::filesystem;

Expected<bool> write_text_file(const fs::path& path, const std::string& text) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) return unexpected("cannot write " + path_text(path) + ": " + os_error_text(errno));
  // The flush hands buffered bytes to the system while a failure, such as a full disk, can still
  // be reported; the closing done by the pointer discards its result. An empty text passes, as 0
  // bytes written equals its size.
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0) {
    return unexpected("cannot write " + path_text(path) + ": " + os_error_text(errno));
  }
  return true;
}

Expected<fs::path> write_report_folder(const fs::path& dir, const ClassResults& results, const TestSuite& suite,
                                       const AuditNotes& audit, const std::optional<std::set<std::string>>& pages) {
  std::error_code ec;
  fs::create_directories(dir / "feedback", ec);
  // The error code decides, because a folder that already exists is no error.
  if (ec) return unexpected("cannot create " + path_text(dir / "feedback") + ": " + ec.message());
  const std::pair<const char*, std::string> files[] = {
      {"grades.csv", grades_csv(results)},
      {"results.json", results_json(results, audit)},
      {"report.html", class_page(results, audit)},
  };
  for (const auto& [name, text] : files) {
    auto written = write_text_file(dir / name, text);
    if (!written) return unexpected(written.error());
  }
  for (const StudentRow& row : results.students) {
    // Without a set every student gets a page; an empty set gives none.
    if (pages && !pages->contains(row.report->student_id)) continue;
    auto written = write_text_file(dir / "feedback" / feedback_file_name(row.report->student_id),
                                   feedback_page(row, suite, results.policy));
    if (!written) return unexpected(written.error());
  }
  return dir / "report.html";
}

}  // namespace tf
