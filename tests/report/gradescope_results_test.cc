#include "report/gradescope_results.h"

#include <gtest/gtest.h>

#include <map>

#include "report/student_pages.h"

namespace tf {
namespace {

using fixtures::StudentPages;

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

}  // namespace
}  // namespace tf
