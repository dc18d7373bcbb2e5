// How the student's pages and the class tables show the parts of a verdict
// a case result carries as fields: a file that did not load (once per
// specification), a program that crashed (labelled with its exception),
// the traceback and what the code printed.
#include <gtest/gtest.h>

#include "report/class_results.h"
#include "report/feedback_page.h"
#include "report/gradescope_results.h"
#include "report/student_pages.h"

namespace tf {
namespace {

using fixtures::StudentPages;

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

const std::string kSyntax = "SyntaxError:   File \"hw.py\", line 1\n    def is_palindrome(s:\n"
                            "SyntaxError: '(' was never closed";

class VerdictParts : public StudentPages {
 protected:
  /// Every palindromes case failed because hw.py did not load.
  void file_did_not_load() {
    for (CaseResult& c : report.test_results[0].cases) {
      if (c.status == TestStatus::kPassed) continue;
      c.load_failed = true;
      c.exception_type = "SyntaxError";
      c.actual = kSyntax;
      c.failure = FailureDetail{kSyntax, ""};
    }
  }

  /// The echo program crashed after printing a warning.
  void program_crashed() {
    CaseResult& c = report.test_results[1].cases[0];
    c.exception_type = "ZeroDivisionError";
    c.traceback = "Traceback (most recent call last):\n  File \"echo.py\", line 3, in <module>\n    print(1 / 0)\n"
                  "ZeroDivisionError: division by zero\n";
    c.student_output = "warning: <unsure>\n";
  }
};

TEST_F(VerdictParts, AFileThatDidNotLoadIsToldOncePerSpecification) {
  file_did_not_load();
  const std::string page = feedback_page(row, suite, GradingCurve::kLinear);
  EXPECT_EQ(count(page, "was never closed"), 1u) << page;
  EXPECT_EQ(count(page, "Your file could not be loaded"), 1u);
  // The two visible failed cases refer to it and keep their calls; the
  // hidden one is not shown.
  EXPECT_EQ(count(page, "Not run: your file could not be loaded (see above)."), 2u);
  EXPECT_NE(page.find("is_palindrome(&#39;racecar&#39;)"), std::string::npos) << page;
  EXPECT_EQ(page.find("hidden-input"), std::string::npos);

  const Json doc = Json::parse(gradescope_results(row, suite));
  EXPECT_EQ(count(doc["output"].get<std::string>(), "was never closed"), 1u) << doc.dump(2);
  for (const Json& test : doc["tests"]) {
    const std::string output = test["output"].get<std::string>();
    EXPECT_EQ(output.find("was never closed"), std::string::npos) << output;
  }
}

TEST_F(VerdictParts, ACrashedProgramIsLabelledWithItsException) {
  program_crashed();
  const std::string page = feedback_page(row, suite, GradingCurve::kLinear);
  EXPECT_NE(page.find("<pre class=\"message\">crashed: ZeroDivisionError</pre>"), std::string::npos) << page;
  EXPECT_EQ(page.find("stdout mismatch"), std::string::npos);
  EXPECT_NE(page.find("<pre class=\"traceback\">Traceback (most recent call last):\n  File &quot;echo.py&quot;, line 3"),
            std::string::npos);
  EXPECT_NE(page.find("<pre class=\"student-output\">warning: &lt;unsure&gt;\n</pre>"), std::string::npos);

  const Json doc = Json::parse(gradescope_results(row, suite));
  const std::string output = doc["tests"][4]["output"].get<std::string>();
  EXPECT_NE(output.find("crashed: ZeroDivisionError"), std::string::npos) << output;
  EXPECT_NE(output.find("Traceback:\nTraceback (most recent call last):\n  File \"echo.py\""), std::string::npos);

  // The teacher's tables: the student's first problem and the hardest cases.
  report.test_results[0].cases.clear();
  const ClassResults r = summarize_class({report, report}, suite, GradingCurve::kLinear);
  EXPECT_EQ(r.students[0].first_problem, "echo \u203a greets: crashed: ZeroDivisionError");
  ASSERT_EQ(r.hardest.size(), 1u);
  EXPECT_EQ(r.hardest[0].common_problem, "crashed: ZeroDivisionError");
}

TEST(ProblemLabel, NamesWhatWentWrong) {
  auto with = [](TestStatus status, std::optional<std::string> message, std::optional<std::string> exception) {
    CaseResult c;
    c.status = status;
    if (message) c.failure = FailureDetail{*message, ""};
    c.exception_type = std::move(exception);
    return c;
  };
  struct Case {
    CaseResult result;
    std::string label;
  } cases[] = {
      {with(TestStatus::kPassed, std::nullopt, std::nullopt), ""},
      {with(TestStatus::kTimeout, std::nullopt, std::nullopt), "timeout"},
      {with(TestStatus::kFailed, "stdout mismatch", "ValueError"), "crashed: ValueError"},
      {with(TestStatus::kFailed, "stdout mismatch (ignoring case)", "KeyError"), "crashed: KeyError"},
      {with(TestStatus::kFailed, "stdout mismatch", std::nullopt), "stdout mismatch"},
      {with(TestStatus::kFailed, "ValueError: bad", "ValueError"), "ValueError: bad"},
      {with(TestStatus::kFailed, "SyntaxError:   File \"a.py\"\n  x\nSyntaxError: bad\n", "SyntaxError"),
       "SyntaxError: bad"},
  };
  for (const Case& c : cases) EXPECT_EQ(problem_label(c.result), c.label);
}

}  // namespace
}  // namespace tf
