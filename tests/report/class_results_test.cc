#include "report/class_results.h"

#include <gtest/gtest.h>

namespace tf {
namespace {

const NameMatch kCamel{NameKind::kFunction, "calc_sum", "calcSum"};
const NameMatch kShort{NameKind::kFunction, "calc_sum", "csum"};
const NameMatch kFile{NameKind::kFile, "lab.py", "lab_final.py"};

/// A suite of two specifications, "a" and "b".
TestSuite two_specs() {
  TestSuite suite;
  for (const char* name : {"a", "b"}) {
    TestSpec spec;
    spec.meta.name = name;
    suite.specs.push_back(spec);
  }
  return suite;
}

/// A student with two cases in "a" (the first holding `first`, the second
/// `second`) and one in "b" holding `in_b`.
StudentReport student(const std::string& id, std::vector<NameMatch> first, std::vector<NameMatch> second = {},
                      std::vector<NameMatch> in_b = {}) {
  auto with = [](std::vector<NameMatch> matches) {
    CaseResult c;
    c.case_name = "c";
    c.status = TestStatus::kPassed;
    c.name_matches = std::move(matches);
    return c;
  };
  StudentReport report;
  report.student_id = id;
  report.test_results = {TestResult{"a", {with(first), with(second)}}, TestResult{"b", {with(in_b)}}};
  return report;
}

// Each student's names once (two cases with the same name count once), the
// class's per name with who, in suite order then by kind and names.
TEST(ClassResults, NamesAreListedOncePerStudentAndPerName) {
  const std::vector<StudentReport> reports = {student("ann", {kCamel}, {kCamel}, {kFile}),
                                              student("ben", {kShort}, {kCamel}), student("cal", {})};
  const ClassResults r = summarize_class(reports, two_specs(), GradingCurve::kLinear);
  EXPECT_EQ(r.students[0].name_matches, (std::vector<SpecNameMatch>{{0, kCamel}, {1, kFile}}));
  EXPECT_EQ(r.students[1].name_matches, (std::vector<SpecNameMatch>{{0, kShort}, {0, kCamel}}));
  EXPECT_TRUE(r.students[2].name_matches.empty());
  ASSERT_EQ(r.name_matches.size(), 3u);
  EXPECT_EQ(r.name_matches[0].name, (SpecNameMatch{0, kCamel}));
  EXPECT_EQ(r.name_matches[0].students, (std::vector<std::string>{"ann", "ben"}));
  EXPECT_EQ(r.name_matches[1].name, (SpecNameMatch{0, kShort}));
  EXPECT_EQ(r.name_matches[2].name, (SpecNameMatch{1, kFile}));
  EXPECT_EQ(spec_name_match_text(r, r.name_matches[2].name), "b: file 'lab.py' \u2192 'lab_final.py'");
}

// A name is a probable typo when more than half of the class needed a
// similar one for it, whichever names they had instead.
TEST(ClassResults, ProbableTypoNeedsMoreThanHalfTheClass) {
  struct Case {
    std::vector<StudentReport> reports;
    size_t typos;
  };
  const Case cases[] = {
      {{student("a", {kCamel}), student("b", {})}, 0},                        // one of two: half
      {{student("a", {kCamel}), student("b", {kShort}), student("c", {})}, 1},  // two of three
      {{student("a", {kCamel}), student("b", {kFile}), student("c", {})}, 0},   // a function and a file
      {{student("a", {}, {}, {kFile})}, 1},                                     // one of one
      {{}, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ClassResults r = summarize_class(cases[i].reports, two_specs(), GradingCurve::kLinear);
    EXPECT_EQ(r.probable_typos.size(), cases[i].typos) << "case " << i;
  }
  const std::vector<StudentReport> reports = {student("a", {kCamel}), student("b", {kShort}), student("c", {})};
  const ClassResults r = summarize_class(reports, two_specs(), GradingCurve::kLinear);
  const ProbableTypo& typo = r.probable_typos.front();
  EXPECT_EQ(typo.spec_index, 0u);
  EXPECT_EQ(typo.kind, NameKind::kFunction);
  EXPECT_EQ(typo.asked, "calc_sum");
  EXPECT_EQ(probable_typo_text(r, typo),
            "specification 'a': 2 of 3 students have no function named 'calc_sum' and were graded with a similar "
            "name; the function name in the specification is probably a typo (exact_names = true in [meta] turns "
            "similar names off)");
}

}  // namespace
}  // namespace tf
