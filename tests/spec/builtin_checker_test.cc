/*
 * Checks that parse_builtin_checker and builtin_checker_name undo each other over one table of
 * names, and that a name has to match to the letter.
 */
#include "spec/builtin_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

namespace tf {
namespace {

TEST(BuiltinChecker, NamesReadBackAsTheirChecker) {
  const std::pair<const char*, BuiltinChecker> rows[] = {
      {"exact", BuiltinChecker::kExact},   {"text", BuiltinChecker::kText},
      {"set_eq", BuiltinChecker::kSetEq},  {"approx", BuiltinChecker::kApprox},
      {"sorted", BuiltinChecker::kSorted}, {"contains", BuiltinChecker::kContains},
  };
  for (const auto& [name, checker] : rows) {
    EXPECT_EQ(parse_builtin_checker(name), checker) << name;
    EXPECT_EQ(builtin_checker_name(checker), name);
  }
  // The list the audit suggests from holds exactly these names.
  ASSERT_EQ(builtin_checker_names().size(), std::size(rows));
  // As the sizes are equal and the names in rows differ, finding each row also rules out an extra
  // name in the list.
  for (const auto& [name, checker] : rows) {
    EXPECT_NE(std::find(builtin_checker_names().begin(), builtin_checker_names().end(), name),
              builtin_checker_names().end())
        << name;
  }
}

TEST(BuiltinChecker, NamesAreComparedExactly) {
  // rhai and python are keys of a check table in a specification, but not names of builtin
  // checkers.
  for (const char* name : {"Exact", " exact", "exact ", "", "set-eq", "setEq", "APPROX", "rhai", "python"}) {
    EXPECT_EQ(parse_builtin_checker(name), std::nullopt) << "'" << name << "'";
  }
}

}  // namespace
}  // namespace tf
