// The table `tallyforge grade` prints when a run ends: one row per student
// with cases passed of the total, points (when the specifications give
// any), grade, lint score and the first problem; below it the files and
// functions found by a similar name, with the students concerned, and a
// warning for each specification whose name most of the class missed; then
// what was found in the submissions (several files that could serve one
// task and the one graded, refused links, unreadable archives).
// Student ids and messages are made terminal-safe.
#pragma once

#include <string>

#include "report/class_results.h"

namespace tf {

/// Widest first-problem column, in characters.
constexpr size_t kProblemColumnWidth = 70;

std::string summary_table(const ClassResults& results);

}  // namespace tf
