// The feedback page of one student: every case that did not pass, with its
// call or a program's standard input, the expected and actual values as
// Python would print them (once: not also in JSON), a line diff with
// visible white space for program output, the exception, the traceback and
// what the student printed when the report has them (a program that
// crashed labelled with its exception, a file that could not be loaded
// shown once per specification, its cases referring to it); the names of
// the visible cases that passed; the lint tool's warnings. Hidden cases are
// left out (only their number is said). One self-contained HTML file per
// student, everything from the report escaped.
#pragma once

#include <string>

#include "report/class_results.h"
#include "report/test_suite.h"

namespace tf {

/// Most bytes of one value, output or traceback shown on a page.
constexpr size_t kMaxShownBytes = 20'000;
/// Most lines of one output diff shown on a page.
constexpr size_t kMaxDiffLines = 400;
/// Most names of passing cases listed under one specification: generated
/// cases can number thousands, and their names say little one by one.
constexpr size_t kMaxListedCases = 50;

/// The page's file name: "<id>.html" with every byte other than an ASCII
/// letter, digit, "-" or a "." that does not lead written as "_xx" (hex),
/// "_" included, so different ids never share a file and no id can name a
/// path outside the folder.
std::string feedback_file_name(const std::string& student_id);

std::string feedback_page(const StudentRow& row, const TestSuite& suite, GradingCurve policy);

}  // namespace tf
