#include "cli/class_outputs.h"

#include <fmt/format.h>

#include "base/text.h"
#include "cli/exit_code.h"
#include "cli/summary_table.h"
#include "report/class_results.h"
#include "report/report_folder.h"

namespace tf {

int publish_class(std::vector<StudentReport> graded, const TestSuite& suite, GradingCurve policy,
                  const std::string& out, std::optional<uint32_t> seed, const AuditNotes& audit,
                  const GradebookRequest& gradebooks, const RunRecord& record) {
  for (StudentReport& report : graded) score_report(report, suite.scores);
  ClassResults results = summarize_class(graded, suite, policy);
  results.seed = seed;
  if (record.fingerprint) results.fingerprint = fingerprint_to_json(*record.fingerprint);
  fmt::print("{}", summary_table(results));
  if (out.empty()) return kExitSuccess;
  auto written = write_report_folder(out, results, suite, audit, record.pages);
  if (!written) return fail_output(written.error());
  for (GradebookFormat format : gradebooks.formats) {
    const std::filesystem::path path = std::filesystem::path(out) / gradebook_file_name(format);
    auto book = write_text_file(path, gradebook_csv(format, results, gradebooks.context));
    if (!book) return fail_output(book.error());
    fmt::print("\nGradebook for {}: {}", kGradebookFormatNames.name(format), path_text(path));
  }
  fmt::print("\nReport: {}\n", path_text(*written));
  return kExitSuccess;
}

}  // namespace tf
