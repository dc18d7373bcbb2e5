#include "audit/nearest_name.h"

#include <gtest/gtest.h>

#include "audit/known_names.h"
#include "checker/builtin_checkers.h"

namespace tf {
namespace {

TEST(NearestName, Suggestions) {
  const auto case_keys = known_keys(SpecTable::test_case);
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
  EXPECT_EQ(edit_distance("ab", "ba"), 1u);
  EXPECT_EQ(edit_distance("", "abc"), 3u);
}

TEST(KnownNames, EveryCheckerNameResolves) {
  for (std::string_view name : checker_names()) EXPECT_NE(resolve_builtin(name, std::nullopt), nullptr) << name;
}

}  // namespace
}  // namespace tf
