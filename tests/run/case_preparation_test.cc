#include "run/case_preparation.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "run/run_test_support.h"

namespace tf {
namespace {

// Points TMPDIR at a folder where no one, root included, can make a
// folder, for as long as it lives.
class UnwritableTempDir {
 public:
  UnwritableTempDir() {
    if (const char* old = getenv("TMPDIR")) saved_ = old;
    setenv("TMPDIR", "/proc", 1);
  }
  ~UnwritableTempDir() {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// A reference solution without a scratch folder of its own would run in
// the host's working folder, among the teacher's files: the run stops
// instead, saying why. A specification that runs no reference is prepared
// as usual.
TEST(PrepareSpecs, NoScratchFolderForTheReferenceStopsTheRun) {
  testing::TempDir dir;
  const std::string reference = dir.write("ref.py", "def double(x):\n    return 2 * x\n").string();
  TestSpec generated = testing::function_spec("hw.py", "double");
  generated.meta.name = "double";
  TestCase c = testing::make_case("gen");
  c.parametrize = Parametrize{};
  c.parametrize->count = 2;
  c.parametrize->args = {{"x", "int(1, 9)"}};
  c.parametrize->oracle.reference = reference;
  generated.cases = {c};

  TestSpec fixed = testing::function_spec("hw.py", "double");
  TestCase plain = testing::make_case("plain", {Json(1)});
  plain.expect = Json(2);
  fixed.cases = {plain};

  const PythonExecutor executor = testing::test_executor();
  {
    UnwritableTempDir no_temp;
    std::vector<TestSpec> without_reference = {fixed};
    EXPECT_EQ(prepare_specs(without_reference, executor, 10), std::nullopt);
    EXPECT_EQ(without_reference[0].cases.size(), 1u);

    std::vector<TestSpec> specs = {fixed, generated};
    const std::optional<PreparationError> problem = prepare_specs(specs, executor, 10);
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->problem, PreparationProblem::kNoScratchFolder);
    EXPECT_TRUE(problem->text().starts_with("cannot make a scratch folder for the reference solutions of spec "
                                            "double: "))
        << problem->text();
  }
  std::vector<TestSpec> specs = {generated};
  ASSERT_EQ(prepare_specs(specs, executor, 10), std::nullopt);
  ASSERT_EQ(specs[0].cases.size(), 2u);
  EXPECT_EQ(specs[0].cases[0].expect, Json(2 * specs[0].cases[0].args.at(0).get<int>()));
}

}  // namespace
}  // namespace tf
