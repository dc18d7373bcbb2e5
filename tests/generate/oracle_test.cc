#include "generate/oracle.h"

#include <gtest/gtest.h>

#include <vector>

#include "generate/case_expander.h"
#include "json/json_text.h"

namespace tf {
namespace {

TestCase make_case(const std::string& name, std::vector<Json> args = {}) {
  TestCase c;
  c.name = name;
  c.args = std::move(args);
  return c;
}

TestSpec function_spec(const std::string& file, const std::string& function) {
  TestSpec spec;
  spec.meta.name = "spec";
  spec.meta.file = file;
  spec.meta.function = function;
  return spec;
}

TestCase parametrized(const std::string& name, std::map<std::string, std::string> args, Oracle oracle) {
  TestCase c = make_case(name);
  c.parametrize = Parametrize{3, 0, std::move(args), std::move(oracle)};
  return c;
}

std::string expect_of(const TestCase& c) { return c.expect ? to_json_text(*c.expect) : "<none>"; }

/// A reference runner that must never be asked.
class OracleTest : public ::testing::Test {
 protected:
  ReferenceRunner unused_ = [](const std::string&, const TestSpec&, const TestCase&) -> std::optional<std::string> {
    ADD_FAILURE() << "the reference was run";
    return std::nullopt;
  };
};

TEST_F(OracleTest, RhaiBindsSortedParameterNames) {
  Oracle oracle;
  oracle.rhai = "b * 10 + a";
  TestSpec spec = function_spec("hw.py", "f");
  // Written b first; bound in byte order: a gets the first argument.
  spec.cases.push_back(parametrized("gen", {{"b", "int(1,1)"}, {"a", "int(2,2)"}}, oracle));
  TestCase c = make_case("gen [0]", {Json(2), Json(1)});
  resolve_oracle(spec, c, unused_);
  EXPECT_EQ(expect_of(c), "12");

  // A name without an argument is not bound: the expression fails and the
  // expected value stays.
  spec.cases[0].parametrize->args["c"] = "int(0,0)";
  spec.cases[0].parametrize->oracle.rhai = "a + b + c";
  TestCase short_args = make_case("gen [1]", {Json(1), Json(2)});
  short_args.expect = Json("kept");
  resolve_oracle(spec, short_args, unused_);
  EXPECT_EQ(expect_of(short_args), "\"kept\"");

  // Arrays and maps do not come back from a script.
  spec.cases[0].parametrize->oracle.rhai = "[a, b]";
  TestCase array = make_case("gen [2]", {Json(1), Json(2)});
  resolve_oracle(spec, array, unused_);
  EXPECT_EQ(expect_of(array), "null");
}

TEST_F(OracleTest, ReferenceAnswerBecomesTheExpectedValue) {
  Oracle oracle;
  oracle.reference = "ref.py";
  oracle.rhai = "999";  // the reference wins
  TestSpec spec = function_spec("hw.py", "f");
  spec.vars["secret"] = Json(1);
  spec.cases.push_back(parametrized("gen", {{"x", "int(0,9)"}}, oracle));
  // Canned answers by argument: a value, a raised error's text, no value.
  ReferenceRunner runner = [](const std::string& reference, const TestSpec& bare,
                              const TestCase& c) -> std::optional<std::string> {
    EXPECT_EQ(reference, "ref.py");
    EXPECT_TRUE(bare.vars.empty());  // the reference never sees the spec's vars
    EXPECT_EQ(bare.meta.function, "f");
    const int64_t x = c.args.at(0).get<int64_t>();
    if (x == 4) return "8";
    if (x == -1) return "ValueError: neg";
    return std::nullopt;
  };
  TestCase ok = make_case("gen [0]", {Json(4)});
  resolve_oracle(spec, ok, runner);
  EXPECT_EQ(expect_of(ok), "8");

  // A raising reference gives a non-JSON text: the expected value goes.
  TestCase raises = make_case("gen [1]", {Json(-1)});
  raises.expect = Json(0);
  resolve_oracle(spec, raises, runner);
  EXPECT_EQ(expect_of(raises), "<none>");

  // No value at all leaves it as it was.
  TestCase none = make_case("gen [2]", {Json(1)});
  none.expect = Json(5);
  resolve_oracle(spec, none, runner);
  EXPECT_EQ(expect_of(none), "5");
}

TEST_F(OracleTest, OriginByPrefixAndCheckReplacement) {
  TestSpec spec = function_spec("hw.py", "f");
  Oracle first, second;
  first.check = BuiltinChecker::kSorted;
  second.rhai = "1";
  spec.cases.push_back(make_case("ge"));  // not parametrized: never an origin
  spec.cases.push_back(parametrized("gen", {{"n", "int(1,2)"}}, first));
  spec.cases.push_back(parametrized("generated", {{"n", "int(1,2)"}}, second));
  TestCase c = make_case("generated [0]", {Json(1)});
  c.expect = Json(7);
  c.check = CheckMethod{CheckSpec{}};
  resolve_oracle(spec, c, unused_);  // "gen" is listed first and prefixes the name
  ASSERT_TRUE(c.check && c.check->is_name());
  EXPECT_EQ(c.check->builtin(), BuiltinChecker::kSorted);
  EXPECT_EQ(expect_of(c), "7");

  TestCase unrelated = make_case("other", {Json(1)});
  resolve_oracle(spec, unrelated, unused_);
  EXPECT_FALSE(unrelated.check || unrelated.expect);
}

}  // namespace
}  // namespace tf
