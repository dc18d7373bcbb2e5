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

}  // namespace
}  // namespace tf
