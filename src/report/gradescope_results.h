// The results file of a Gradescope autograder: score, max_score and one
// test per executed case (name "spec › case", score, max_score, status
// "passed" or "failed", output, visibility "visible" or "hidden" for
// hidden cases). A visible case's output starts with its call or a
// program's standard input; a hidden case's never shows them. Values read
// as Python prints them, once (not also in JSON). Pure function.
#pragma once

#include <string>

#include "report/class_results.h"
#include "report/test_suite.h"

namespace tf {

/// One test per case of `row`'s report; the scores are the score sheet's
/// points (each case one point without `points`).
std::string gradescope_results(const StudentRow& row, const TestSuite& suite);

/// The results file when the submission held no source file at all.
std::string gradescope_empty_results(const std::string& reason);

}  // namespace tf
