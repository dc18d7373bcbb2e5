/*
 * Parses the JSON that gradescope_results makes from the StudentPages fixture and compares the
 * text a student would read.
 */
#include "report/gradescope_results.h"

#include <gtest/gtest.h>

#include <map>

#include "report/student_pages.h"

namespace tf {
namespace {

using fixtures::StudentPages;

// The hidden case "secret" loses its call but keeps its expected and actual values. Recorded JSON
// values appear as Python writes them, null as None, while the program's output stays as printed.
TEST_F(StudentPages, GradescopeOutputShowsVisibleCallsOnly) {
  const Json doc = Json::parse(gradescope_results(row, suite));
  std::map<std::string, std::string> outputs;
  for (const Json& test : doc["tests"]) outputs[test["name"].get<std::string>()] = test["output"].get<std::string>();
  EXPECT_EQ(outputs["palindromes \u203a racecar"], "Call: is_palindrome('racecar')\n\nExpected:\n0\n\nActual:\nNone");
  EXPECT_EQ(outputs["palindromes \u203a random [0]"],
            "Call: is_palindrome('<b>x</b>', [None, True])\n\nExpected:\nTrue\n\nActual:\nFalse");
  EXPECT_EQ(outputs["palindromes \u203a secret"], "Expected:\nTrue\n\nActual:\nFalse");
  EXPECT_EQ(outputs["palindromes \u203a empty"], "Call: is_palindrome('')");
  EXPECT_EQ(outputs["echo \u203a greets"],
            "Standard input:\nAnn\n\n\nstdout mismatch\n\nExpected:\nhi Ann\n\n\nActual:\nhi\n");
}

TEST_F(StudentPages, GradescopeOutputListsLintWarnings) {
  // The fixture's row points to this report, so changes made here reach the output. The score 7.5
  // is shown rounded, as 8, and a warning without a line number leaves that part out.
  report.lint_score = 7.5;
  report.lint_warnings = {LintWarning{"hw.py", 3, "unused variable 'x'"}, LintWarning{"hw.py", std::nullopt, "no doc"}};
  report.lint_warnings_not_listed = 4;
  const Json doc = Json::parse(gradescope_results(row, suite));
  EXPECT_EQ(doc["output"].get<std::string>(),
            "Lint score: 8\n\nLint warnings:\nhw.py:3: unused variable 'x'\nhw.py: no doc\n\u2026 and 4 more\n");
}

}  // namespace
}  // namespace tf
