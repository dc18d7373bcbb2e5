/*
 * Turns the gradebook options into a request, and a graded class into printed and written results.
 * publish_class scores the reports, summarizes them and prints the table before it touches the
 * disk. The report folder and the gradebooks are all written from that one summary, so their
 * grades agree with the table.
 */
#include "cli/class_outputs.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "cli/exit_code.h"
#include "cli/summary_table.h"
#include "report/class_results.h"
#include "report/report_folder.h"

namespace tf {

void add_gradebook_options(CLI::App& cmd, GradebookOptions& options) {
  std::vector<std::string> formats(kGradebookFormatNames.all().begin(), kGradebookFormatNames.all().end());
  // One value for each --gradebook: without allow_extra_args(false) the option would also swallow
  // the submission folders that follow it.
  CLI::Option* gradebook =
      cmd.add_option("--gradebook", options.names,
                     "also write the grades as this platform imports them (gradebook_canvas.csv, "
                     "gradebook_moodle.csv in --out); repeat for both")
          ->check(CLI::IsMember(formats).description(""))
          ->option_text("canvas|moodle")
          ->allow_extra_args(false);
  cmd.add_option("--assignment-name", options.assignment_name,
                 "name of the assignment column of the Canvas gradebook (default: the tests folder's name, or its "
                 "parent's when it is called tests)")
      ->needs(gradebook);
}

GradebookRequest gradebook_request(const GradebookOptions& options, const std::string& tests,
                                   SubmissionLayout layout) {
  GradebookRequest request;
  for (const std::string& name : options.names) {
    // Dereferenced without a test because the command line accepts only names from this same
    // table; options filled in any other way must keep to it.
    const GradebookFormat format = *kGradebookFormatNames.parse(name);
    // Keeps the order of first mention: canvas, moodle, canvas gives canvas, moodle.
    if (std::find(request.formats.begin(), request.formats.end(), format) == request.formats.end()) {
      request.formats.push_back(format);
    }
  }
  request.context.assignment = options.assignment_name.empty() ? assignment_name_of(tests) : options.assignment_name;
  request.context.layout = layout;
  return request;
}

int publish_class(std::vector<StudentReport> graded, const TestSuite& suite, GradingCurve policy,
                  const std::string& out, std::optional<uint32_t> seed, const AuditNotes& audit,
                  const GradebookRequest& gradebooks, const RunRecord& record) {
  for (StudentReport& report : graded) score_report(report, suite.scores);
  ClassResults results = summarize_class(graded, suite, policy);
  results.seed = seed;
  if (record.fingerprint) results.fingerprint = fingerprint_to_json(*record.fingerprint);
  fmt::print("{}", summary_table(results));
  // With no folder the table is the whole output, and a gradebook request has no effect.
  if (out.empty()) return kExitSuccess;
  auto written = write_report_folder(out, results, suite, audit, record.pages);
  if (!written) return fail_output(written.error());
  // The first failed write ends the loop; files written before it stay in the folder.
  for (GradebookFormat format : gradebooks.formats) {
    const std::filesystem::path path = std::filesystem::path(out) / gradebook_file_name(format);
    auto book = write_text_file(path, gradebook_csv(format, results, gradebooks.context));
    if (!book) return fail_output(book.error());
    // Has no newline at its end because the next message starts with one.
    fmt::print("\nGradebook for {}: {}", kGradebookFormatNames.name(format), path_text(path));
  }
  fmt::print("\nReport: {}\n", path_text(*written));
  return kExitSuccess;
}

}  // namespace tf
