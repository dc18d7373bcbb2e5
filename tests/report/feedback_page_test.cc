#include "report/feedback_page.h"

#include <gtest/gtest.h>

#include "report/student_pages.h"

namespace tf {
namespace {

using fixtures::StudentPages;

TEST_F(StudentPages, FeedbackShowsEachVisibleCallOrInputOnceInPythonNotation) {
  const std::string page = feedback_page(row, suite, GradingCurve::kLinear);
  // The written and the generated case show their call, escaped.
  EXPECT_NE(page.find("<th>Call</th><td><pre class=\"call\">is_palindrome(&#39;racecar&#39;)</pre>"), std::string::npos);
  EXPECT_NE(page.find("is_palindrome(&#39;&lt;b&gt;x&lt;/b&gt;&#39;, [None, True])"), std::string::npos);
  EXPECT_EQ(page.find("<b>x"), std::string::npos);
  // The program case shows what it read.
  EXPECT_NE(page.find("<th>Standard input</th><td><pre class=\"stdin\">Ann\n</pre>"), std::string::npos);
  // Nothing of the hidden case, nor of the passing one.
  EXPECT_EQ(page.find("hidden-input"), std::string::npos);
  EXPECT_EQ(page.find("secret"), std::string::npos);
  EXPECT_EQ(page.find("is_palindrome(&#39;&#39;)"), std::string::npos);
  // Values once, as Python writes them: no JSON message above the table.
  EXPECT_EQ(page.find("expected 0, got null"), std::string::npos);
  EXPECT_EQ(page.find("got false"), std::string::npos);
  EXPECT_NE(page.find("<th>Expected</th><td><pre class=\"expected\">0</pre>"), std::string::npos);
  EXPECT_NE(page.find("<th>Returned</th><td><pre class=\"actual\">None</pre>"), std::string::npos);
  EXPECT_NE(page.find("<th>Returned</th><td><pre class=\"actual\">False</pre>"), std::string::npos);
}

TEST_F(StudentPages, FeedbackNamesTheVisibleCasesThatPassedAndNoHiddenOne) {
  report.test_results[0].cases[2].status = TestStatus::kPassed;  // hidden
  report.test_results[1].cases[0].status = TestStatus::kPassed;
  const std::string page = feedback_page(row, suite, GradingCurve::kLinear);
  EXPECT_NE(page.find("<p class=\"passed-cases\">Passed: empty</p>"), std::string::npos);
  EXPECT_NE(page.find("Every case shown to you passed.</p>\n<p class=\"passed-cases\">Cases tested: greets</p>"),
            std::string::npos);
  EXPECT_EQ(page.find("secret"), std::string::npos);

  // A long list is cut; names are escaped.
  CaseResult generated;
  generated.status = TestStatus::kPassed;
  report.test_results[1].cases.clear();
  for (size_t i = 0; i < kMaxListedCases + 3; ++i) {
    generated.case_name = "<r> [" + std::to_string(i) + "]";
    report.test_results[1].cases.push_back(generated);
  }
  const std::string long_page = feedback_page(row, suite, GradingCurve::kLinear);
  const std::string last = "&lt;r&gt; [" + std::to_string(kMaxListedCases - 1) + "] and 3 more</p>";
  EXPECT_NE(long_page.find(last), std::string::npos);
  EXPECT_EQ(long_page.find("<r>"), std::string::npos);
}

}  // namespace
}  // namespace tf
