#include "report/feedback_page.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/text.h"
#include "json/json_text.h"
#include "report/html_page.h"
#include "report/html_text.h"
#include "report/line_diff.h"
#include "json/python_value.h"

namespace tf {
namespace {

std::string pre(const std::string& css_class, std::string_view text) {
  return "<pre class=\"" + css_class + "\">" + html_escape(clip_text(text, kMaxShownBytes)) + "</pre>\n";
}

std::string labelled(const std::string& label, const std::string& css_class, std::string_view text) {
  return "<h4>" + html_escape(label) + "</h4>\n" + pre(css_class, text);
}

std::string diff_block(std::string_view expected, std::string_view actual, OutputComparison comparison) {
  const std::string how = output_comparison_text(comparison);
  std::string out = "<h4>Output (\u2212 expected, + printed; \u00b7 space, \u2192 tab, \u21b5 line end)</h4>\n";
  if (!how.empty()) out += "<p class=\"note\">Compared " + html_escape(how) + ".</p>\n";
  out += "<pre class=\"diff\">";
  const std::vector<DiffLine> lines = line_diff(expected, actual, comparison);
  size_t shown = 0;
  for (const DiffLine& line : lines) {
    if (shown++ == kMaxDiffLines) {
      out += "<span class=\"note\">\u2026 " + std::to_string(lines.size() - kMaxDiffLines) + " more lines</span>";
      break;
    }
    const bool same = line.kind == DiffLine::Kind::kSame;
    const bool missing = line.kind == DiffLine::Kind::kMissing;
    const char* css = same ? "same" : missing ? "missing" : "extra";
    const char* mark = same ? "  " : missing ? "\u2212 " : "+ ";
    std::string text = visible_line(clip_text(line.text, kMaxShownBytes));
    if (line.text.empty() || line.text.back() != '\n') text += " (no line end)";
    out += "<span class=\"" + std::string(css) + "\">" + mark + html_escape(text) + "</span>";
  }
  if (lines.empty()) out += "<span class=\"note\">(both empty)</span>";
  return out + "</pre>\n";
}


std::string value_row(const std::string& label, const std::string& css_class, std::string_view text) {
  return "<tr><th>" + html_escape(label) + "</th><td><pre class=\"" + css_class + "\">" +
         html_escape(clip_text(text, kMaxShownBytes)) + "</pre></td></tr>\n";
}

/// How the program case behind result `case_index` of `result_count`
/// compared its output: the written case's `compare`, else the
/// specification's. A parametrized case stands for `count` results.
OutputComparison case_comparison(const TestSpec& spec, size_t case_index, size_t result_count) {
  size_t first = 0;
  std::optional<OutputComparison> found;
  size_t total = 0;
  for (const TestCase& written : spec.cases) {
    const size_t count = written.parametrize ? written.parametrize->count : 1;
    if (case_index >= first && case_index < first + count) found = written.compare;
    first += count;
    total += count;
  }
  // Results that do not follow the written cases use the specification's.
  if (total != result_count) return spec.meta.compare;
  return found.value_or(spec.meta.compare);
}

/// The traceback worth its own block: one with frames of the student's
/// code, not just the exception line the table already shows.
bool shows_more_than(const std::optional<std::string>& traceback, const std::optional<std::string>& actual) {
  return traceback && !trim(*traceback).empty() && (!actual || trim(*traceback) != trim(*actual));
}

/// The load error of the student's file, shown once at the top of its
/// specification's section: the message, the traceback, what was printed.
std::string load_error_block(const CaseResult& c) {
  std::string out = "<div class=\"load-error\">\n<h3>Your file could not be loaded</h3>\n";
  const std::string message = c.failure ? c.failure->message : std::string(status_text(c.status));
  out += pre("message", message);
  if (c.traceback && message.find(trim(*c.traceback)) == std::string::npos) {
    out += labelled("Traceback", "traceback", *c.traceback);
  }
  if (c.student_output) out += labelled("What your program printed", "student-output", *c.student_output);
  return out + "<p class=\"note\">None of this part's cases could run until the file loads.</p>\n</div>\n";
}

std::string case_block(const CaseResult& c, bool io_test, OutputComparison comparison, bool load_error_above) {
  std::string out = "<div class=\"case\">\n<h3>" + html_escape(c.case_name) + " <span class=\"badge " +
                    std::string(status_text(c.status)) + "\">" + std::string(status_text(c.status)) + "</span></h3>\n";
  const std::string message = c.failure ? c.failure->message : "";
  const std::string details = c.failure ? c.failure->details : "";
  // Said once above the cases: each case only refers to it.
  const bool not_loaded = load_error_above && c.load_failed;
  // A raised exception reads "Type: message" in the actual text; a returned
  // value is JSON.
  const bool raised = !io_test && c.exception_type && c.actual && !not_loaded;
  // Values are shown once, in Python notation: a checker's message that
  // repeats them in JSON is left to the table below. A program that
  // crashed is labelled with its exception.
  const std::string shown_message = not_loaded ? ""
                                    : io_test  ? (c.exception_type ? problem_label(c) : message)
                                               : python_message(message, c.expected, c.actual);
  if (not_loaded) {
    out += "<p class=\"note\">Not run: your file could not be loaded (see above).</p>\n";
  } else if (!shown_message.empty() && !(raised && message == *c.actual)) {
    out += pre("message", shown_message);
  }
  bool body_shown = false;
  // What the case gave the code comes first: the student needs it to
  // reproduce the failure.
  std::string rows;
  if (c.call) rows += value_row("Call", "call", *c.call);
  if (c.stdin_text) rows += value_row("Standard input", "stdin", *c.stdin_text);
  std::string diff;
  if (not_loaded) {
    // Nothing ran: there is no value and no output to show.
  } else if (io_test) {
    if (c.actual && c.expected) {
      diff = diff_block(*c.expected, *c.actual, comparison);
      body_shown = true;  // the details repeat both outputs
    } else if (c.expected) {
      rows += value_row("Expected output", "expected", *c.expected);
    }
  } else {
    if (c.expected) rows += value_row("Expected", "expected", expected_display(*c.expected));
    if (raised) rows += value_row("Raised", "exception", *c.actual);
    else if (c.actual) rows += value_row("Returned", "actual", python_display(*c.actual));
  }
  if (!rows.empty()) out += "<table class=\"values\">\n" + rows + "</table>\n";
  out += diff;
  if (!not_loaded) {
    if (shows_more_than(c.traceback, c.actual)) out += labelled("Traceback", "traceback", *c.traceback);
    // Details that only repeat the traceback (a reference solution's) or
    // the actual text are not shown again.
    const bool repeats = (c.actual && details == *c.actual) || (c.traceback && details.starts_with(*c.traceback));
    if (!body_shown && !details.empty() && !repeats) out += labelled("Details", "details", details);
    if (c.student_output) out += labelled("What your program printed", "student-output", *c.student_output);
  }
  if (c.note) out += "<p class=\"note\">" + html_escape(*c.note) + "</p>\n";
  return out + "</div>\n";
}

/// "<label>: a, b, c" for the names of the passing visible cases, the list
/// cut after kMaxListedCases names.
std::string passed_cases(const std::vector<std::string_view>& names, std::string_view label) {
  std::string listed;
  for (size_t i = 0; i < names.size() && i < kMaxListedCases; ++i) {
    listed += (i == 0 ? "" : ", ") + std::string(names[i]);
  }
  if (names.size() > kMaxListedCases) listed += " and " + std::to_string(names.size() - kMaxListedCases) + " more";
  return "<p class=\"passed-cases\">" + html_escape(std::string(label) + ": " + listed) + "</p>\n";
}

}  // namespace

std::string feedback_file_name(const std::string& student_id) {
  std::string name;
  for (size_t i = 0; i < student_id.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(student_id[i]);
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      (c == '.' && i > 0);
    if (safe) {
      name += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "_%02x", c);
      name += buf;
    }
  }
  return name + ".html";
}

std::string feedback_page(const StudentRow& row, const TestSuite& suite, GradingCurve policy) {
  const StudentReport& report = *row.report;
  std::string body = "<h1>Feedback for " + html_escape(report.student_id) + "</h1>\n<p class=\"summary\">Grade <strong>" +
                     short_number(row.grade) + "</strong> (" + std::string(grading_curve_name(policy)) +
                     " curve) \u00b7 " +
                     std::to_string(report.total_passed()) + " of " + std::to_string(report.total_cases()) +
                     " cases passed";
  if (suite.scores.has_points()) body += " \u00b7 " + short_number(row.points) + " of " + short_number(row.max_points) + " points";
  if (report.lint_score) body += " \u00b7 lint score " + short_number(*report.lint_score);
  body += "</p>\n";
  if (!report.submission_notes.empty()) {
    body += "<h2>Your submission</h2>\n<ul class=\"notes\">\n";
    for (const std::string& note : report.submission_notes) body += "<li>" + html_escape(note) + "</li>\n";
    body += "</ul>\n";
  }
  // Names matched by similarity and a notebook's cells that raised, once
  // each, whether their cases passed or not: the student should fix them.
  std::vector<std::string> notes;
  for (const TestResult& result : report.test_results) {
    for (const CaseResult& c : result.cases) {
      if (!c.note) continue;
      std::string_view rest = *c.note;
      while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        std::string sentence(rest.substr(0, end));
        if (std::find(notes.begin(), notes.end(), sentence) == notes.end()) notes.push_back(std::move(sentence));
        rest.remove_prefix(std::min(end + 1, rest.size()));
      }
    }
  }
  if (!notes.empty()) {
    body += "<h2>Notes</h2>\n<ul class=\"notes\">\n";
    for (const std::string& note : notes) body += "<li>" + html_escape(note) + "</li>\n";
    body += "</ul>\n";
  }
  if (!report.lint_warnings.empty()) {
    body += "<h2>Lint warnings</h2>\n<ul class=\"lint\">\n";
    for (const LintWarning& warning : report.lint_warnings) body += "<li>" + html_escape(warning.text()) + "</li>\n";
    if (report.lint_warnings_not_listed > 0) {
      body += "<li class=\"note\">\u2026 and " + std::to_string(report.lint_warnings_not_listed) + " more</li>\n";
    }
    body += "</ul>\n";
  }
  size_t hidden = 0;
  std::string sections;
  for (size_t s = 0; s < report.test_results.size(); ++s) {
    const TestResult& result = report.test_results[s];
    const bool io_test = s < suite.specs.size() && !suite.specs[s].meta.function;
    const SpecTally tally = s < row.specs.size() ? row.specs[s] : SpecTally{};
    sections += "<h2>" + html_escape(result.spec_name) + "</h2>\n<p>" + std::to_string(tally.passed) + " of " +
                std::to_string(tally.total) + " cases passed.</p>\n";
    // A file that did not load fails every case the same way: said once.
    const CaseResult* load_error = nullptr;
    for (size_t c = 0; c < result.cases.size() && !load_error; ++c) {
      const CaseResult& case_result = result.cases[c];
      if (case_result.load_failed && case_result.status != TestStatus::kPassed &&
          !suite.scores.score(s, c, result.cases.size()).hidden) {
        load_error = &case_result;
      }
    }
    if (load_error) sections += load_error_block(*load_error);
    size_t shown = 0;
    std::vector<std::string_view> passed;
    for (size_t c = 0; c < result.cases.size(); ++c) {
      const CaseResult& case_result = result.cases[c];
      if (suite.scores.score(s, c, result.cases.size()).hidden) {
        ++hidden;
        continue;
      }
      if (case_result.status == TestStatus::kPassed) {
        passed.push_back(case_result.case_name);
        continue;
      }
      const OutputComparison comparison =
          io_test ? case_comparison(suite.specs[s], c, result.cases.size()) : OutputComparison{};
      sections += case_block(case_result, io_test, comparison, load_error != nullptr);
      ++shown;
    }
    if (shown == 0) sections += "<p class=\"note\">Every case shown to you passed.</p>\n";
    // What was tested, so that a passing task does not read as untested.
    if (!passed.empty()) sections += passed_cases(passed, shown == 0 ? "Cases tested" : "Passed");
  }
  if (hidden > 0) {
    body += "<p class=\"note\">" + std::to_string(hidden) + (hidden == 1 ? " hidden case counts" : " hidden cases count") +
            " toward the grade but " + (hidden == 1 ? "is" : "are") + " not shown.</p>\n";
  }
  return html_page("Feedback for " + report.student_id, body + sections);
}

}  // namespace tf
