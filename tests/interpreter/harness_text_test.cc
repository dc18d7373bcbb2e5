#include "interpreter/harness_text.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tf {
namespace {

// The warm server runs everything but the last statement of these texts
// once, in the server, and only the last statement in each case's child.
// That is sound only while each text ends with the one call that does the
// work and runs nothing else at its top level: a top-level call elsewhere
// would run once for all cases, before any payload exists.
TEST(HarnessText, TextsTheWarmServerSplitsEndWithTheirOneTopLevelCall) {
  const std::regex top_level_call(R"(^[A-Za-z_][A-Za-z_0-9.]*\(.*)");
  const std::regex bare_call(R"(^(_tf_[a-z_]+)\(\)$)");
  const struct {
    const char* name;
    const std::string& text;
  } texts[] = {
      {"single call", single_call_harness_text()},
      {"chain", chain_harness_text()},
      {"program launcher", program_launcher_text()},
  };
  for (const auto& [name, text] : texts) {
    std::vector<std::string> calls;
    std::string last;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      last = line;
      if (std::regex_match(line, top_level_call)) calls.push_back(line);
    }
    ASSERT_EQ(calls, std::vector<std::string>{last}) << name << ": top-level calls other than the last line";
    std::smatch call;
    ASSERT_TRUE(std::regex_match(last, call, bare_call)) << name << " ends with: " << last;
    EXPECT_NE(text.find("\ndef " + call[1].str() + "("), std::string::npos)
        << name << " calls " << call[1] << " without defining it";
  }
}

}  // namespace
}  // namespace tf
