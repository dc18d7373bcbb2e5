#include "cli/class_run.h"

#include <unistd.h>

#include <memory>

#include <filesystem>

#include <fmt/format.h>

#include "audit/spec_audit.h"
#include "base/text.h"
#include "cli/progress_display.h"
#include "cli/terminal_text.h"
#include "discovery/submission_discovery.h"
#include "run/grading_run.h"
#include "run/run_choices.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

// Why discovery passed over a file directly in a flat submission folder.
enum class Ignored { kNotSource, kNoId };

Ignored flat_reason(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || !detect_language(name.substr(dot + 1))) return Ignored::kNotSource;
  return Ignored::kNoId;
}

std::string counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

/// "no submissions found in subs: ..." saying what the folders hold
/// instead: how many entries were passed over, and why.
std::string no_submissions_message(const std::vector<std::string>& inputs, SubmissionLayout layout) {
  size_t not_source = 0, no_id = 0, other_layout = 0, folders = 0;
  for (const std::string& input : inputs) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(input, ec)) {
      const std::string name = path_text(entry.path().filename());
      if (name.starts_with(".")) continue;  // the extraction folder, hidden files
      if (entry.is_directory(ec)) {
        ++folders;
      } else if (layout != SubmissionLayout::kFlat) {
        ++other_layout;
      } else {
        flat_reason(name) == Ignored::kNotSource ? ++not_source : ++no_id;
      }
    }
  }
  std::string where;
  for (const std::string& input : inputs) where += (where.empty() ? "" : ", ") + input;
  std::vector<std::string> parts;
  if (not_source) parts.push_back(counted(not_source, "file is", "files are") + " not a source file");
  if (no_id) parts.push_back(counted(no_id, "file has", "files have") + " no student id before an underscore");
  if (other_layout) {
    parts.push_back(counted(other_layout, "file is", "files are") + " not named the way " +
                    std::string(layout_name(layout)) + " names files");
  }
  if (folders) {
    parts.push_back(counted(folders, "folder", "folders") + " held no submission " +
                    std::string(layout == SubmissionLayout::kFlat ? "(flat layout: files are not looked for in folders)"
                                                                  : "in the " + std::string(layout_name(layout)) +
                                                                        " layout"));
  }
  std::string text = "no submissions found in " + where + ": ";
  if (parts.empty()) return text + "the folder is empty";
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? "; " : "") + parts[i];
  return text + " (`tallyforge discover` lists them; choose the layout with --layout)";
}

}  // namespace

Expected<AuditNotes> settle_audit(std::vector<AuditFinding> findings, bool force) {
  const size_t errors = count_severity(findings, Severity::kError);
  for (const AuditFinding& finding : findings) {
    const bool stops = finding.severity == Severity::kError && !force;
    fmt::print(stderr, "tallyforge: {}: {}\n", stops ? "error" : "warning", finding.message);
  }
  if (errors > 0 && !force) {
    return unexpected(fmt::format("{} in the specifications or the command line; nothing was graded. Fix {} "
                                  "(`tallyforge check` lists {}), or grade anyway with --force",
                                  counted(errors, "problem", "problems"), errors == 1 ? "it" : "them",
                                  errors == 1 ? "it" : "them"));
  }
  if (errors > 0) {
    fmt::print(stderr, "tallyforge: warning: grading despite {} (--force)\n", counted(errors, "error", "errors"));
  }
  return AuditNotes{std::move(findings), errors > 0};
}

Expected<ClassRun> run_class(const ClassRunRequest& request, const RunOptions& options, const TestSuite& suite,
                             const InterruptSignal& interrupt) {
  AuditNotes notes;
  if (request.audit) {
    auto findings = audit_grading_inputs(request.tests, AuditOptions{options.python, {}});
    if (!findings) return unexpected(findings.error());
    auto settled = settle_audit(std::move(*findings), options.force);
    if (!settled) return unexpected(settled.error());
    notes = std::move(*settled);
  }
  uint64_t cases_per_student = 0;
  for (const SpecScores& spec : suite.scores.specs()) cases_per_student += spec.cases.size();
  std::unique_ptr<ProgressDisplay> progress;
  if (request.show_progress) {
    progress = std::make_unique<ProgressDisplay>(stderr, ::isatty(STDERR_FILENO) == 1, cases_per_student);
  }

  GradingOptions grading = grading_options(options, {request.submissions, request.tests, request.layout});
  grading.students = request.students;
  grading.interrupted = [&] {
    // The run polls a few times a second: the moment to redraw as well.
    if (progress) progress->tick();
    return interrupt.raised();
  };
  grading.progress = [&](size_t done, size_t total, const std::string&, const StudentReport* report) {
    if (progress) progress->student_done(done, total, report);
  };
  auto run = run_grading(grading);
  if (progress) progress->finish();
  if (!run) return unexpected(run.error());
  // What discovery passed over (a corrupt archive, a file no student could
  // be given) reads as it always has on the console, and goes into the
  // reports' warnings so that the teacher sees it there too.
  for (const std::string& warning : run->discovery_warnings) {
    fmt::print(stderr, "[WARN] {}\n", warning);
    notes.findings.push_back(audit_warning(warning));
  }
  if (run->interrupted || interrupt.raised()) return ClassRun{{}, true, std::move(notes)};
  // A class graded without the jail says so on the console, at the top of
  // report.html and in results.json, with the reason.
  if (!run->sandbox_notice.empty()) {
    fmt::print(stderr, "tallyforge: warning: {}\n", run->sandbox_notice);
    notes.findings.push_back(audit_warning(run->sandbox_notice));
  }
  // What the run went on without (the sandbox's missing parts, a student
  // whose grading failed) is said on the console and in the reports too.
  for (const std::string& warning : run->warnings) {
    fmt::print(stderr, "tallyforge: warning: {}\n", warning);
    notes.findings.push_back(audit_warning(warning));
  }
  // Discovery has warned about what it passed over; the count says why the
  // class is empty.
  if (run->reports.empty() && request.require_students && !request.students) {
    return unexpected(no_submissions_message(request.submissions, request.layout));
  }
  for (auto& [id, report] : run->reports) score_report(report, suite.scores);
  return ClassRun{grade_reports(std::move(run->reports), options.policy), false, std::move(notes)};
}

}  // namespace tf
