/*
 * Decides whether freshly graded students may join the class a report folder already holds, and
 * merges them if so. plan_report_folder() comes before grading: it fingerprints this run, reads
 * the earlier results.json and compares the two fingerprints. Its plan then steers what follows
 * the grading: class_to_publish() joins the reports and pages_to_write() picks the feedback pages,
 * both treating a plan without an earlier class as a first grade.
 */
#include "cli/regrade.h"

#include "base/file_text.h"
#include "base/text.h"
#include "interpreter/python_executor.h"
#include "json/json_text.h"
#include "results/report_json.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

constexpr const char* kResultsFileName = "results.json";
// The fingerprint option naming the interpreter binary a grading ran.
constexpr const char* kInterpreterOption = "interpreter";

}  // namespace

Expected<std::optional<EarlierClass>> read_earlier_class(const fs::path& out) {
  const fs::path file = out / kResultsFileName;
  std::error_code ec;
  if (!fs::exists(file, ec)) return std::optional<EarlierClass>();
  const std::string where = path_text(file);
  auto text = read_utf8_file(file);
  if (!text) return unexpected("cannot read " + where + ": " + text.error());
  auto doc = parse_json(*text);
  if (!doc) return unexpected(where + ": " + doc.error());
  // end() stands for not found, so a document that is no object and one without reports fail the
  // same test below.
  auto reports = doc->is_object() ? doc->find("reports") : doc->end();
  if (reports == doc->end() || !reports->is_object()) {
    return unexpected(where + " is not the results of tallyforge grade; regrade into another --out folder");
  }
  auto recorded = doc->find("fingerprint");
  // A missing fingerprint is passed on as a default Json, so that the parse result alone decides
  // between going on and refusing.
  auto fingerprint = fingerprint_from_json(recorded == doc->end() ? Json() : *recorded);
  if (!fingerprint) {
    return unexpected(where + " does not record which tests and options graded it (an earlier tallyforge wrote it): " +
                      "grade the whole class again, without --student");
  }
  EarlierClass earlier{std::move(fingerprint).value(), {}};
  for (const auto& [id, json] : reports->items()) {
    auto report = report_from_json(json);
    if (!report) return unexpected(where + ": report of " + id + ": " + report.error());
    // class_to_publish() replaces reports by map key, using the student_id of the new ones, so key
    // and student_id have to agree or a student could appear twice.
    if (report->student_id != id) return unexpected(where + ": report of " + id + " names student " + report->student_id);
    earlier.reports.emplace(id, std::move(report).value());
  }
  return std::optional<EarlierClass>(std::move(earlier));
}

std::string interpreter_identity(const std::string& python) {
  const std::string binary = resolve_interpreter_binary(resolve_python_path(python));
  std::error_code ec;
  // canonical() fails for a path that does not exist; the unresolved binary text is then the
  // identity.
  const fs::path real = fs::canonical(binary, ec);
  return ec ? binary : path_text(real);
}

RunFingerprint grading_fingerprint(const std::string& tests_digest, const RunOptions& options) {
  RunFingerprint fingerprint{tests_digest, result_options(options)};
  fingerprint.options[kInterpreterOption] = interpreter_identity(options.python);
  return fingerprint;
}

std::optional<std::string> regrade_refusal(const std::string& out, const RunFingerprint& earlier,
                                           const RunFingerprint& now) {
  auto difference = fingerprint_difference(earlier, now);
  if (!difference) return std::nullopt;
  const std::string why = difference->tests ? "with other tests: the tests folder changed since"
                                            : "with " + difference->first_option + ", this run with " +
                                                  difference->other_option;
  return "the class in " + out + " was graded " + why +
         "; a regrade must grade as the class was graded, or the folder would mix two gradings. Grade the whole "
         "class again (without --student), or regrade into another --out folder";
}

Expected<ReportFolderPlan> plan_report_folder(const fs::path& out, const fs::path& tests, const RunOptions& options,
                                              bool some_students) {
  ReportFolderPlan plan;
  auto digest = tests_digest(tests);
  if (digest) plan.fingerprint = grading_fingerprint(*digest, options);
  // A grade of the whole class does not look at the earlier results, so it is not refused for a
  // different fingerprint.
  if (!some_students) return plan;
  auto earlier = read_earlier_class(out);
  if (!earlier) return unexpected(earlier.error());
  if (!*earlier) return plan;
  // A digest error matters only here: without an earlier class the run goes on and the fingerprint
  // stays absent, but a regrade would have nothing to compare.
  if (!plan.fingerprint) return unexpected(digest.error());
  if (auto refusal = regrade_refusal(path_text(out), (*earlier)->fingerprint, *plan.fingerprint)) {
    return unexpected(*refusal);
  }
  plan.earlier = std::move(*earlier);
  return plan;
}

std::vector<StudentReport> class_to_publish(ReportFolderPlan plan, std::vector<StudentReport> graded) {
  if (!plan.earlier) return graded;
  // The earlier reports keep the grades they were given: the same curve
  // over the same results would give them again.
  std::map<std::string, StudentReport> reports = std::move(plan.earlier->reports);
  // With s1 and s2 recorded and s2 and s3 graded now, s1 keeps the old report, s2's is replaced
  // and s3 is added; the map's order sorts the result by id.
  for (StudentReport& report : graded) {
    std::string id = report.student_id;
    reports.insert_or_assign(std::move(id), std::move(report));
  }
  std::vector<StudentReport> whole_class;
  whole_class.reserve(reports.size());
  for (auto& [id, report] : reports) whole_class.push_back(std::move(report));
  return whole_class;
}

std::optional<std::set<std::string>> pages_to_write(const ReportFolderPlan& plan,
                                                    const std::vector<StudentReport>& graded) {
  // Reads the plan and the graded reports, so it has to run before a caller moves either into
  // class_to_publish().
  if (!plan.earlier) return std::nullopt;
  std::set<std::string> ids;
  for (const StudentReport& report : graded) ids.insert(report.student_id);
  return ids;
}

}  // namespace tf
