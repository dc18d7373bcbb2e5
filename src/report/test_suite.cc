/*
 * Loads a tests directory into one TestSuite, reading each file once for its specification and
 * again for its grading keys, which score_spec combines. The first error ends the load, so a
 * caller gets a complete suite or none.
 */
#include "report/test_suite.h"

#include "base/file_text.h"
#include "base/text.h"
#include "spec/grading_keys.h"
#include "spec/spec_loader.h"

namespace tf {

std::string spec_file_label(const std::filesystem::path& file) { return path_text(file.filename()); }

Expected<TestSuite> load_test_suite(const std::filesystem::path& dir) {
  auto files = spec_files_in_dir(dir);
  if (!files) return unexpected(files.error().text());
  TestSuite suite;
  std::vector<SpecScores> scores;
  for (const std::filesystem::path& file : *files) {
    auto spec = load_spec(file);
    if (!spec) return unexpected(spec.error().text());
    // load_spec has just read the file as UTF-8 text.
    auto text = read_utf8_file(file);
    if (!text) return unexpected("IO error reading " + path_text(file) + ": " + text.error());
    const std::string label = spec_file_label(file);
    auto keys = read_grading_keys(*text, label);
    if (!keys) return unexpected(keys.error());
    auto spec_scores = score_spec(*spec, *keys, label);
    if (!spec_scores) return unexpected(spec_scores.error());
    // Both lists grow together in file order, so one index means the same specification in files,
    // specs and scores.
    scores.push_back(std::move(spec_scores).value());
    suite.specs.push_back(std::move(spec).value());
  }
  // Moved only now, since the loop above iterates over this list.
  suite.files = std::move(files).value();
  suite.scores = ScoreSheet(std::move(scores));
  return suite;
}

}  // namespace tf
