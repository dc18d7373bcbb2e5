/*
 * Tests which known key is suggested for a mistyped one, and the edit distance of two words.
 */
#include "audit/nearest_name.h"

#include <gtest/gtest.h>

#include "audit/known_names.h"

namespace tf {
namespace {

TEST(NearestName, Suggestions) {
  const auto case_keys = known_keys(SpecTable::kTestCase);
  // An empty second text means that no suggestion is expected.
  const std::pair<const char*, const char*> cases[] = {
      {"expected", "expect"},
      {"nmae", "name"},
      {"tiemout", "timeout"},
      {"expected_output", "expected_stdout"},
      {"hiden", "hidden"},
      {"surprise", ""},
      {"x", ""},
  };
  for (const auto& [word, suggestion] : cases) {
    EXPECT_EQ(nearest_name(word, case_keys).value_or(""), suggestion) << word;
  }
  // Swapping two neighbouring letters counts as one edit; plain Levenshtein distance would give 2.
  EXPECT_EQ(edit_distance("ab", "ba"), 1u);
  EXPECT_EQ(edit_distance("", "abc"), 3u);
}

}  // namespace
}  // namespace tf
