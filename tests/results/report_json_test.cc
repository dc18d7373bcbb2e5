/*
 * Pins the JSON form of student reports and its reading back. The tests build CaseResult,
 * TestResult and StudentReport values by hand, turn them into Json with to_json,
 * to_json_with_inputs or reports_to_json, and compare the dumped text or single keys. Round-trip
 * tests hand that Json to report_from_json and check the fields that return, while malformed input
 * must give an error naming the path of the bad key. full_case() supplies the failed case that
 * several tests share.
 */
#include "results/report_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tf {
namespace {

// nlohmann's dump shows kinds (100.0 vs 100), nulls and key order at once.
std::string dumped(const Json& json) { return json.dump(); }

// A failed case with actual, expected, failure and elapsed_ms set, while call, stdin_text and
// name_matches are left for a test to add to its own copy. The expected texts below spell out
// these values, so a change here has to be made there too.
CaseResult full_case() {
  CaseResult c;
  c.case_name = "adds";
  c.status = TestStatus::kFailed;
  c.actual = "3";
  c.expected = "4";
  c.failure = FailureDetail{"expected 4, got 3", "more"};
  c.elapsed_ms = 12;
  return c;
}

// Compared with Json strings, so a status sent as its enum number would fail.
TEST(ReportJson, StatusesAreTheirTexts) {
  EXPECT_EQ(to_json(TestStatus::kPassed), Json("passed"));
  EXPECT_EQ(to_json(TestStatus::kTimeout), Json("timeout"));
  EXPECT_EQ(to_json(TestStatus::kMissing), Json("missing"));
}

// `details` is a plain string, so an empty one stays "" and does not turn into null the way an
// absent optional of a case does.
TEST(ReportJson, FailureDetailKeepsEmptyDetailsAsString) {
  EXPECT_EQ(dumped(to_json(FailureDetail{"boom", ""})), R"({"details":"","message":"boom"})");
}

// The keys are expected in alphabetical order, not in the order full_case() sets the fields.
TEST(ReportJson, CaseResultWithEveryField) {
  EXPECT_EQ(dumped(to_json(full_case())),
            R"({"actual":"3","case_name":"adds","elapsed_ms":12,"expected":"4",)"
            R"("failure":{"details":"more","message":"expected 4, got 3"},"status":"failed"})");
  // Checks the kind of the stored value itself, apart from how dump prints it.
  EXPECT_TRUE(to_json(full_case())["elapsed_ms"].is_number_integer());
}

// An absent optional keeps its key and gets null, so these six keys are there for a bare case too.
// name_matches, call and stdin follow another rule and are left out when unset.
TEST(ReportJson, CaseResultAbsentOptionalsAreNull) {
  CaseResult c;
  c.case_name = "bare";
  c.status = TestStatus::kPassed;
  EXPECT_EQ(dumped(to_json(c)),
            R"({"actual":null,"case_name":"bare","elapsed_ms":null,"expected":null,"failure":null,)"
            R"("status":"passed"})");
}

// Names used in place of the asked ones are listed on the case, file
// first, and come back as they went out; a case without any has no key.
TEST(ReportJson, NameMatchesGoOutOnlyWhenThereAreAndComeBack) {
  CaseResult c = full_case();
  c.name_matches = {{NameKind::kFile, "hw1.py", "hw_1.py"}, {NameKind::kFunction, "calc_sum", "calcSum"}};
  const Json json = to_json(c);
  EXPECT_EQ(dumped(json["name_matches"]),
            R"([{"asked":"hw1.py","kind":"file","used":"hw_1.py"},)"
            R"({"asked":"calc_sum","kind":"function","used":"calcSum"}])");
  // Without matches the key is left out altogether; an empty list would fail here.
  EXPECT_FALSE(to_json(full_case()).contains("name_matches"));

  // report_from_json reads whole reports, so the case is wrapped in one to make the round trip.
  StudentReport report;
  report.student_id = "a";
  report.test_results.push_back(TestResult{"s", {c}});
  auto back = report_from_json(to_json(report));
  // ASSERT, not EXPECT: `back` is dereferenced next, which needs a value to be there.
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->test_results[0].cases[0].name_matches, c.name_matches);
}

// A case's inputs go out in the form of results.json and partial results
// and come back; the form `run` returns has no such keys.
TEST(ReportJson, InputsGoOutWithInputsOnlyAndComeBack) {
  // One case has just a call and the other just stdin text, so each can show that the key of the
  // other kind stays out.
  CaseResult call = full_case();
  call.call = "add(1, 2)";
  CaseResult program;
  program.case_name = "reads";
  program.stdin_text = "1\n2\n";
  StudentReport report;
  report.student_id = "a";
  report.test_results.push_back(TestResult{"s", {call, program}});

  // to_json leaves the call out even though it is set; to_json_with_inputs is what adds it.
  EXPECT_FALSE(to_json(report)["test_results"][0]["cases"][0].contains("call"));
  const Json json = to_json_with_inputs(report);
  const Json& cases = json["test_results"][0]["cases"];
  EXPECT_EQ(cases[0]["call"], Json("add(1, 2)"));
  EXPECT_FALSE(cases[0].contains("stdin"));
  EXPECT_EQ(cases[1]["stdin"], Json("1\n2\n"));
  EXPECT_FALSE(cases[1].contains("call"));

  auto back = report_from_json(json);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->test_results[0].cases[0].call, call.call);
  // An input that was not written must come back as nullopt, not as an empty string, which would
  // mean a program given empty input.
  EXPECT_EQ(back->test_results[0].cases[0].stdin_text, std::nullopt);
  EXPECT_EQ(back->test_results[0].cases[1].stdin_text, program.stdin_text);
  EXPECT_EQ(back->test_results[0].cases[1].call, std::nullopt);
}

// Before grading, student_name, final_grade and lint_score are unset and go out as null.
TEST(ReportJson, ReportAfterRunBeforeGrading) {
  StudentReport report;
  report.student_id = "alice";
  report.backend_name = "python";
  CaseResult passed;
  passed.case_name = "ok";
  passed.status = TestStatus::kPassed;
  passed.actual = "1";
  passed.expected = "1";
  // Zero milliseconds is a measured time, so it must go out as 0 and not be taken for an absent
  // value.
  passed.elapsed_ms = 0;
  // A test result without cases is still listed, with an empty `cases` array.
  report.test_results = {TestResult{"sum", {passed, full_case()}}, TestResult{"empty", {}}};
  EXPECT_EQ(dumped(to_json(report)),
            R"({"backend_name":"python","final_grade":null,"lint_score":null,"student_id":"alice",)"
            R"("student_name":null,"test_results":[{"cases":[)"
            R"({"actual":"1","case_name":"ok","elapsed_ms":0,"expected":"1","failure":null,"status":"passed"},)"
            R"({"actual":"3","case_name":"adds","elapsed_ms":12,"expected":"4",)"
            R"("failure":{"details":"more","message":"expected 4, got 3"},"status":"failed"}],)"
            R"("spec_name":"sum"},{"cases":[],"spec_name":"empty"}]})");
}

// Whole-numbered grades must stay floats: 100.0 is dumped as 100.0, not 100.
TEST(ReportJson, FloatFieldsStayFloatsAndNonFiniteBecomeNull) {
  StudentReport report;
  report.student_id = "bob";
  report.student_name = "Bob";
  report.final_grade = 100.0;
  report.lint_score = 0.0;
  Json json = to_json(report);
  EXPECT_TRUE(json["final_grade"].is_number_float());
  EXPECT_TRUE(json["lint_score"].is_number_float());
  EXPECT_EQ(dumped(json),
            R"({"backend_name":null,"final_grade":100.0,"lint_score":0.0,"student_id":"bob",)"
            R"("student_name":"Bob","test_results":[]})");

  // JSON has no NaN or infinity. is_null below looks at the value to_json stored, because nlohmann
  // would dump a non-finite float as null anyway.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (auto [grade, lint] : {std::pair{nan, inf}, std::pair{inf, -inf}}) {
    report.final_grade = grade;
    report.lint_score = lint;
    Json bad = to_json(report);
    EXPECT_TRUE(bad["final_grade"].is_null());
    EXPECT_TRUE(bad["lint_score"].is_null());
  }
}

// Sorting is by byte value, so upper case comes first: "Zed" precedes "alice" and "bob".
TEST(ReportJson, RunMapIsKeyedBySortedStudentId) {
  std::map<std::string, StudentReport> reports;
  for (const char* id : {"bob", "Zed", "alice"}) {
    StudentReport r;
    r.student_id = id;
    reports[id] = r;
  }
  Json json = reports_to_json(reports);
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) {
    keys.push_back(it.key());
    EXPECT_EQ(it.value()["student_id"], Json(it.key()));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"Zed", "alice", "bob"}));
  // No reports must give an empty object; a default-made Json would dump as null.
  EXPECT_EQ(dumped(reports_to_json({})), "{}");
}

// The three keys are optional in the output: a report that declares no points and is not late does
// not carry them.
TEST(ReportJson, PointsAndLateGoOutOnlyWhenThereAreAndLateComesBack) {
  CaseResult passed;
  passed.case_name = "ok";
  passed.status = TestStatus::kPassed;
  StudentReport report;
  report.student_id = "ana";
  report.test_results = {TestResult{"sum", {passed, full_case()}}, TestResult{"echo", {passed}}};
  Json plain = to_json(report);
  for (const char* key : {"points", "max_points", "late"}) EXPECT_FALSE(plain.contains(key)) << key;
  EXPECT_FALSE(plain["test_results"][0].contains("points"));

  // One entry per case, in case order: the passed case earns its 2.5, the failed one earns 0 of
  // 7.5. The maximum is 2.5 + 7.5 = 10, plus 1 for the echo case, which makes 11.
  report.test_results[0].case_points = {2.5, 7.5};
  report.test_results[0].declares_points = true;
  report.late = true;
  Json json = to_json(report);
  EXPECT_EQ(dumped(json["points"]), "3.5");  // 2.5 earned + 1 for the unscored echo case
  EXPECT_EQ(dumped(json["max_points"]), "11.0");
  EXPECT_EQ(dumped(json["test_results"][0]["points"]), "2.5");
  EXPECT_EQ(dumped(json["test_results"][0]["max_points"]), "10.0");
  EXPECT_EQ(dumped(json["test_results"][1]["max_points"]), "1.0");
  EXPECT_EQ(json["late"], Json(true));

  auto back = report_from_json(to_json_with_inputs(report));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_TRUE(back->late);
  // The text "yes" is not converted to a boolean; a wrong kind is an error.
  auto bad = report_from_json(Json::parse(R"({"student_id": "a", "student_name": null, "backend_name": null,
      "final_grade": null, "lint_score": null, "late": "yes", "test_results": []})"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "late: not true or false");
}

// Each row is well-formed JSON with one fault, so the error comes from report_from_json and not
// from the parser. The message is the path to the key, with list positions counted from 0, then a
// colon and the reason.
TEST(ReportJson, ReadingBackNamesTheFaultyKey) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({"student_name": null, "backend_name": null, "final_grade": null, "lint_score": null,
           "test_results": []})",
       "student_id: missing"},
      {R"({"student_id": "a", "student_name": null, "backend_name": null, "final_grade": null, "lint_score": "x",
           "test_results": []})",
       "lint_score: not a number or null"},
      {R"({"student_id": "a", "student_name": null, "backend_name": null, "final_grade": null, "lint_score": null,
           "test_results": [{"spec_name": "s", "cases": [{"case_name": "c", "status": "skipped", "actual": null,
           "expected": null, "failure": null, "elapsed_ms": null}]}]})",
       "test_results[0].cases[0].status: unknown status `skipped`"},
      {R"({"student_id": "a", "student_name": null, "backend_name": null, "final_grade": null, "lint_score": null,
           "test_results": [{"spec_name": "s", "cases": [{"case_name": "c", "status": "passed", "actual": null,
           "expected": null, "failure": null, "elapsed_ms": -1}]}]})",
       "test_results[0].cases[0].elapsed_ms: not a whole number of milliseconds or null"},
      {R"({"student_id": "a", "student_name": null, "backend_name": null, "final_grade": null, "lint_score": null,
           "test_results": [{"spec_name": "s", "cases": [{"case_name": "c", "status": "passed", "actual": null,
           "expected": null, "failure": null, "elapsed_ms": 1,
           "name_matches": [{"kind": "module", "asked": "f", "used": "g"}]}]}]})",
       "test_results[0].cases[0].name_matches[0].kind: unknown kind `module`"},
  };
  for (const Case& c : cases) {
    auto report = report_from_json(Json::parse(c.json));
    ASSERT_FALSE(report.ok()) << c.json;
    EXPECT_EQ(report.error(), c.message);
  }
}

}  // namespace
}  // namespace tf
