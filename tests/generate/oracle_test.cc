#include "generate/oracle.h"

#include <gtest/gtest.h>

#include "generate/case_expander.h"
#include "json/json_text.h"
#include "run/run_test_support.h"

namespace tf {
namespace {

using testing::make_case;

TestCase parametrized(const std::string& name, std::map<std::string, std::string> args, Oracle oracle) {
  TestCase c = make_case(name);
  c.parametrize = Parametrize{3, 0, std::move(args), std::move(oracle)};
  return c;
}

std::string expect_of(const TestCase& c) { return c.expect ? to_json_text(*c.expect) : "<none>"; }

class OracleTest : public ::testing::Test {
 protected:
  PythonExecutor py_ = testing::test_executor();
  testing::TempDir dir_;
};

TEST_F(OracleTest, RhaiBindsSortedParameterNames) {
  Oracle oracle;
  oracle.rhai = "b * 10 + a";
  TestSpec spec = testing::function_spec("hw.py", "f");
  // Written b first; bound in byte order: a gets the first argument.
  spec.cases.push_back(parametrized("gen", {{"b", "int(1,1)"}, {"a", "int(2,2)"}}, oracle));
  TestCase c = make_case("gen [0]", {Json(2), Json(1)});
  resolve_oracle(py_, spec, c);
  EXPECT_EQ(expect_of(c), "12");

  // A name without an argument is not bound: the expression fails and the
  // expected value stays.
  spec.cases[0].parametrize->args["c"] = "int(0,0)";
  spec.cases[0].parametrize->oracle.rhai = "a + b + c";
  TestCase short_args = make_case("gen [1]", {Json(1), Json(2)});
  short_args.expect = Json("kept");
  resolve_oracle(py_, spec, short_args);
  EXPECT_EQ(expect_of(short_args), "\"kept\"");

  // Arrays and maps do not come back from a script.
  spec.cases[0].parametrize->oracle.rhai = "[a, b]";
  TestCase array = make_case("gen [2]", {Json(1), Json(2)});
  resolve_oracle(py_, spec, array);
  EXPECT_EQ(expect_of(array), "null");
}

TEST_F(OracleTest, ReferenceRunsLikeAStudentFile) {
  std::string ref = dir_.write("ref.py", "def f(x):\n    if x < 0:\n        raise ValueError('neg')\n    return x * 2\n");
  Oracle oracle;
  oracle.reference = ref;
  oracle.rhai = "999";  // the reference wins
  TestSpec spec = testing::function_spec("ref.py", "f");
  spec.vars["secret"] = Json(1);
  spec.cases.push_back(parametrized("gen", {{"x", "int(0,9)"}}, oracle));
  TestCase ok = make_case("gen [0]", {Json(4)});
  resolve_oracle(py_, spec, ok);
  EXPECT_EQ(expect_of(ok), "8");

  // A raising reference gives a non-JSON actual: the expected value goes.
  TestCase raises = make_case("gen [1]", {Json(-1)});
  raises.expect = Json(0);
  resolve_oracle(py_, spec, raises);
  EXPECT_EQ(expect_of(raises), "<none>");

  // A reference the file lookup does not accept leaves it as it was.
  spec.meta.file = "other_name.py";
  spec.meta.function = "missing_fn";
  TestCase no_file = make_case("gen [2]", {Json(1)});
  no_file.expect = Json(5);
  resolve_oracle(py_, spec, no_file);
  EXPECT_EQ(expect_of(no_file), "5");
}

TEST_F(OracleTest, OriginByPrefixAndCheckReplacement) {
  TestSpec spec = testing::function_spec("hw.py", "f");
  Oracle first, second;
  first.check = "sorted";
  second.rhai = "1";
  spec.cases.push_back(make_case("ge"));  // not parametrized: never an origin
  spec.cases.push_back(parametrized("gen", {{"n", "int(1,2)"}}, first));
  spec.cases.push_back(parametrized("generated", {{"n", "int(1,2)"}}, second));
  TestCase c = make_case("generated [0]", {Json(1)});
  c.expect = Json(7);
  c.check = CheckMethod{CheckSpec{}};
  resolve_oracle(py_, spec, c);  // "gen" is listed first and prefixes the name
  ASSERT_TRUE(c.check && c.check->is_name());
  EXPECT_EQ(c.check->name(), "sorted");
  EXPECT_EQ(expect_of(c), "7");

  TestCase unrelated = make_case("other", {Json(1)});
  resolve_oracle(py_, spec, unrelated);
  EXPECT_FALSE(unrelated.check || unrelated.expect);
}

}  // namespace
}  // namespace tf
