#include "report/gradescope_results.h"

#include <vector>

#include "base/text.h"
#include "json/python_value.h"

namespace tf {
namespace {

// A test's output: for a visible case first what it gave the code (the
// call, a program's standard input), then for a case that did not pass why
// (a program that crashed labelled with its exception), the expected and
// actual values as Python prints them (a program's output as printed), and
// for a visible case the traceback of the student's code. A
// hidden case's inputs are never written: a student may see the output
// once grades are published. A case that could not run because the file
// did not load refers to the load error, written once above the tests.
std::string case_output(const CaseResult& c, bool io_test, bool hidden) {
  std::vector<std::string> parts;
  if (!hidden && c.call) parts.push_back("Call: " + *c.call);
  if (!hidden && c.stdin_text) parts.push_back("Standard input:\n" + *c.stdin_text);
  if (c.status != TestStatus::kPassed && c.load_failed) {
    parts.push_back("Not run: your file could not be loaded (see the top of the results).");
  } else if (c.status != TestStatus::kPassed) {
    const std::string message = c.failure ? c.failure->message : std::string(status_text(c.status));
    const std::string shown = io_test ? (c.exception_type ? problem_label(c) : message)
                                      : python_message(message, c.expected, c.actual);
    if (!shown.empty()) parts.push_back(shown);
    auto show = [&](const char* label, const std::optional<std::string>& text, bool expected) {
      if (!text || *text == message) return;
      const std::string value = io_test ? *text : expected ? expected_display(*text) : python_display(*text);
      parts.push_back(std::string(label) + ":\n" + value);
    };
    show("Expected", c.expected, true);
    show("Actual", c.actual, false);
    const bool more = c.traceback && trim(*c.traceback) != trim(c.actual.value_or(""));
    if (!hidden && more) parts.push_back("Traceback:\n" + *c.traceback);
  }
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : "\n\n") + part;
  return out;
}

/// The load errors of the student's files, once per specification.
std::string load_errors(const StudentReport& report) {
  std::string out;
  for (const TestResult& result : report.test_results) {
    for (const CaseResult& c : result.cases) {
      if (!c.load_failed || c.status == TestStatus::kPassed) continue;
      out += result.spec_name + ": your file could not be loaded:\n" +
             (c.failure ? c.failure->message : std::string(status_text(c.status))) + "\n";
      if (c.traceback && (!c.failure || c.failure->message.find(trim(*c.traceback)) == std::string::npos)) {
        out += *c.traceback;
      }
      out += "\n";
      break;
    }
  }
  return out;
}

/// The lint warnings as the feedback page lists them, after a heading.
std::string lint_warnings(const StudentReport& report) {
  if (report.lint_warnings.empty()) return "";
  std::string out = "\n\nLint warnings:\n";
  for (const LintWarning& warning : report.lint_warnings) out += warning.text() + "\n";
  if (report.lint_warnings_not_listed > 0) {
    out += "\u2026 and " + std::to_string(report.lint_warnings_not_listed) + " more\n";
  }
  return out;
}

std::string dump(const Json& doc) { return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n"; }

}  // namespace

std::string gradescope_results(const StudentRow& row, const TestSuite& suite) {
  const StudentReport& report = *row.report;
  Json tests = Json::array();
  for (size_t s = 0; s < report.test_results.size(); ++s) {
    const TestResult& result = report.test_results[s];
    const bool io_test = s < suite.specs.size() && !suite.specs[s].meta.function;
    for (size_t c = 0; c < result.cases.size(); ++c) {
      const CaseResult& case_result = result.cases[c];
      const CaseScore score = suite.scores.score(s, c, result.cases.size());
      const bool passed = case_result.status == TestStatus::kPassed;
      Json test = Json::object();
      test["name"] = result.spec_name + " \u203a " + case_result.case_name;
      test["score"] = passed ? score.points : 0.0;
      test["max_score"] = score.points;
      test["status"] = passed ? "passed" : "failed";
      test["output"] = case_output(case_result, io_test, score.hidden);
      test["visibility"] = score.hidden ? "hidden" : "visible";
      tests.push_back(std::move(test));
    }
  }
  Json doc = Json::object();
  doc["score"] = row.points;
  doc["max_score"] = row.max_points;
  doc["tests"] = std::move(tests);
  std::string output;
  for (const std::string& note : report.submission_notes) output += note + "\n";
  output += load_errors(report);
  if (report.lint_score) output += "Lint score: " + std::to_string(static_cast<int>(*report.lint_score + 0.5));
  output += lint_warnings(report);
  if (!output.empty()) doc["output"] = output;
  return dump(doc);
}

std::string gradescope_empty_results(const std::string& reason) {
  Json doc = Json::object();
  doc["score"] = 0.0;
  doc["tests"] = Json::array();
  doc["output"] = reason;
  return dump(doc);
}

}  // namespace tf
