/*
 * Checks the stored form of a partial result: write_partial fills a folder, and read_partial gives
 * the same values back apart from the final grades. It also has to refuse a folder whose
 * partial.json is absent, foreign, of another format version or malformed. The samples hold values
 * that a careless writer or reader would damage. class_identity, which a partial carries to
 * describe the whole class, is tested on its own.
 */
#include "shard/partial_result.h"

#include <gtest/gtest.h>

#include "results/report_json.h"
#include "run/run_test_support.h"

namespace tf {
namespace {

using testing::TempDir;

// A report using every field, with values that lose bits or kinds easily.
StudentReport rich_report(const std::string& id) {
  StudentReport report;
  report.student_id = id;
  report.student_name = "Zoë \"Z\" O'Neil";
  report.backend_name = "python";
  // A third has no finite binary or decimal form, so the file must carry enough digits to give
  // back the same double.
  report.lint_score = 100.0 / 3.0;
  report.final_grade = 91.5;  // not kept: merge grades the whole class
  // The three cases differ in which optional parts are set. In failed the last value is 0, which
  // must not read back as absent; in timed_out it is absent, and so are both output values.
  CaseResult passed{"adds", TestStatus::kPassed, "3", "3", std::nullopt, 12};
  CaseResult failed{"divides", TestStatus::kFailed, "0.30000000000000004", "0.3",
                    FailureDetail{"expected 0.3, got 0.30000000000000004", "line 1\nline 2"}, 0};
  CaseResult timed_out{"loops", TestStatus::kTimeout, std::nullopt, std::nullopt, FailureDetail{"Timeout (2s)", ""},
                       std::nullopt};
  // The last result has no cases: an empty list has to survive the trip as well.
  report.test_results = {TestResult{"01_add.toml", {passed, failed}}, TestResult{"02_loop", {timed_out}},
                         TestResult{"03_empty", {}}};
  return report;
}

// alice belongs to the class but has no report here, as whole_class covers all students and
// reports just the part of one shard. The space in a folder name and the non-ASCII id test the
// writing of text.
PartialResult sample_partial() {
  PartialResult p;
  p.shard = Shard{2, 3};
  p.fingerprint = RunFingerprint{"fnv1a64:0123456789abcdef", {{"policy", "sqrt"}, {"timeout", "10"}}};
  p.tests = "/class/tests";
  p.submissions = {"/class/subs a", "/class/late"};
  p.whole_class = class_identity({"alice", "bob", "émile"});
  p.reports.emplace("émile", rich_report("émile"));
  // Only the id is set, so the other fields are written and read in their default state.
  StudentReport bare;
  bare.student_id = "bob";
  p.reports.emplace("bob", bare);
  return p;
}

TEST(PartialResult, ReadsBackWhatWasWrittenGradeAside) {
  TempDir dir;
  const PartialResult written = sample_partial();
  // The folder shard-2 does not exist yet; write_partial has to create it.
  ASSERT_TRUE(write_partial(dir.path() / "shard-2", written).ok());
  auto read = read_partial(dir.path() / "shard-2");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->shard, written.shard);
  EXPECT_EQ(read->fingerprint, written.fingerprint);
  EXPECT_EQ(read->tests, written.tests);
  EXPECT_EQ(read->submissions, written.submissions);
  EXPECT_EQ(read->whole_class, written.whole_class);
  ASSERT_EQ(read->reports.size(), 2u);
  for (const auto& [id, report] : written.reports) {
    StudentReport expected = report;
    expected.final_grade.reset();
    // The JSON form shows every field, kinds and float bits included.
    EXPECT_EQ(to_json(read->reports.at(id)).dump(), to_json(expected).dump()) << id;
  }
  // Once the write has succeeded, no temporary file may stay beside partial.json.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "shard-2" / "partial.json.tmp"));
}

TEST(PartialResult, ClassIdentityTellsClassesApart) {
  EXPECT_EQ(class_identity({"a", "b"}), class_identity({"b", "a"}));
  // Both classes read "abc" when their ids are simply joined, so the digest has to keep the border
  // between ids.
  EXPECT_NE(class_identity({"ab", "c"}).digest, class_identity({"a", "bc"}).digest);
  EXPECT_NE(class_identity({"a", "b"}).digest, class_identity({"a", "c"}).digest);
  EXPECT_EQ(class_identity({"a", "b", "c"}).students, 3u);
}

TEST(PartialResult, RefusesWhatIsNotAPartialOfThisVersion) {
  TempDir dir;
  ASSERT_TRUE(write_partial(dir.path() / "good", sample_partial()).ok());
  const std::string good = (dir.path() / "good").string();
  struct Case {
    const char* name;
    const char* text;  // null: no partial.json at all
    std::string message;
  };
  // Joining an empty name leaves a slash at the end, so base + "empty" is the full path of that
  // folder.
  const std::string base = (dir.path() / "").string();
  // The text for "future" has no shard either, yet the version is what gets reported: the version
  // is judged before the other fields. In "broken" the version fits, so the shard is looked at,
  // and index 4 of 3 is refused.
  const Case cases[] = {
      {"empty", nullptr, base + "empty is not a partial result of tallyforge grade --shard (no partial.json)"},
      {"report", R"({"policy": "linear", "reports": {}})",
       base + "report is not a partial result of tallyforge grade --shard"},
      {"future", R"({"format": "tallyforge-partial", "version": 2})",
       base + "future was written by another version of tallyforge (partial format 2, expected 1)"},
      {"broken", R"({"format": "tallyforge-partial", "version": 1, "shard": {"index": 4, "count": 3}})",
       base + "broken: shard 4/3 is impossible"},
      {"truncated", R"({"format": "tallyforge-partial", "version": 1, "sha)",
       base + "truncated/partial.json: "},
  };
  for (const Case& c : cases) {
    std::filesystem::create_directories(dir.path() / c.name);
    // Without a text the folder exists but stays empty.
    if (c.text) dir.write(std::string(c.name) + "/partial.json", c.text);
    auto read = read_partial(dir.path() / c.name);
    ASSERT_FALSE(read.ok()) << c.name;
    // Compared as a prefix, because the "truncated" message goes on with the parser's own wording
    // after the path.
    EXPECT_TRUE(read.error().starts_with(c.message)) << c.name << ": " << read.error();
  }
}

}  // namespace
}  // namespace tf
