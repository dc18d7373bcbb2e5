// TestSuite: a tests directory as the teacher's tool sees it: the
// specification files in load order, their loaded specifications (the same
// list a grading run loads) and the score sheet of their `points` and
// `hidden` keys. Loaded before a run so that a mistake in the teacher's
// files stops the tool before any student runs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/expected.h"
#include "report/score_sheet.h"
#include "spec/test_spec.h"

namespace tf {

struct TestSuite {
  std::vector<std::filesystem::path> files;
  std::vector<TestSpec> specs;
  ScoreSheet scores;
};

/// The file name of a specification, as messages and pages name it.
std::string spec_file_label(const std::filesystem::path& file);

/// Errors: the loader's texts (SpecError), then the grading-key and score
/// errors.
Expected<TestSuite> load_test_suite(const std::filesystem::path& dir);

}  // namespace tf
