// A student's results as a run records them, for the tests of the pages a
// student reads: one function specification (a failed written case, a
// failed generated one, a failed hidden one and a passing one, each with
// its call) and one program specification (a failed case with standard
// input).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "report/class_results.h"
#include "report/test_suite.h"

namespace tf::fixtures {

inline CaseResult failed_case(std::string name, std::optional<std::string> call, std::string expected,
                              std::string actual, std::string message) {
  CaseResult c;
  c.case_name = std::move(name);
  c.status = TestStatus::kFailed;
  c.call = std::move(call);
  c.expected = std::move(expected);
  c.actual = std::move(actual);
  c.failure = FailureDetail{std::move(message), ""};
  return c;
}

class StudentPages : public ::testing::Test {
 protected:
  StudentPages() {
    TestSpec function_spec;
    function_spec.meta.name = "palindromes";
    function_spec.meta.function = "is_palindrome";
    TestSpec program_spec;
    program_spec.meta.name = "echo";
    suite.specs = {function_spec, program_spec};
    suite.scores = ScoreSheet({SpecScores{{{1, false}, {1, false}, {1, true}, {1, false}}, false},
                               SpecScores{{{1, false}}, false}});

    CaseResult passed;
    passed.case_name = "empty";
    passed.status = TestStatus::kPassed;
    passed.call = "is_palindrome('')";
    passed.expected = passed.actual = "true";
    report.student_id = "alice";
    report.test_results = {
        TestResult{"palindromes",
                   {failed_case("racecar", "is_palindrome('racecar')", "0", "null", "expected 0, got null"),
                    failed_case("random [0]", "is_palindrome('<b>x</b>', [None, True])", "true", "false",
                                "expected true, got false"),
                    failed_case("secret", "is_palindrome('hidden-input')", "true", "false",
                                "expected true, got false"),
                    passed}},
        TestResult{"echo", {}}};
    CaseResult program = failed_case("greets", std::nullopt, "hi Ann\n", "hi\n", "stdout mismatch");
    program.stdin_text = "Ann\n";
    report.test_results[1].cases.push_back(program);
    row.report = &report;
    row.specs = {SpecTally{1, 4}, SpecTally{0, 1}};
  }

  TestSuite suite;
  StudentReport report;
  StudentRow row;
};

}  // namespace tf::fixtures
