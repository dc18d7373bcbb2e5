/*
 * Checks that merge_partials joins the partial results of a split class into one report, whatever
 * their order, and that it refuses a set that does not fit together with an exact message. Both
 * tests start from three_shards(), which builds three partials that agree with each other. The
 * error test breaks one thing in a new set per case, so the expected message can be traced to that
 * change alone.
 */
#include "shard/partial_merge.h"

#include <gtest/gtest.h>

#include <functional>

namespace tf {
namespace {

// A class of six students split in three shards, as `grade --shard`
// leaves it: the students of each shard are the ones their id hashes to.
const std::set<std::string> kClass = {"ada", "bob", "cy", "dee", "eve", "fay"};

// The partials share one fingerprint, the same folders and the same class identity, and differ in
// shard number and reports. Labels follow the shard number, so partials[0] is p1 and holds shard
// 1/3.
std::vector<LabeledPartial> three_shards() {
  std::vector<LabeledPartial> partials;
  for (size_t k = 1; k <= 3; ++k) {
    PartialResult p;
    p.shard = Shard{k, 3};
    p.fingerprint = RunFingerprint{"fnv1a64:1", {{"policy", "linear"}, {"timeout", "10"}}};
    p.tests = "/class/tests";
    p.submissions = {"/class/subs"};
    p.whole_class = class_identity(kClass);
    for (const std::string& id : kClass) {
      // shard_of counts from 1, as k does, so a student lands in exactly one of the three
      // partials.
      if (shard_of(id, 3) != k) continue;
      StudentReport report;
      report.student_id = id;
      p.reports.emplace(id, report);
    }
    partials.push_back(LabeledPartial{"p" + std::to_string(k), std::move(p)});
  }
  return partials;
}

TEST(PartialMerge, JoinsEveryShardIntoTheClass) {
  std::vector<LabeledPartial> partials = three_shards();
  // The fixture is only useful when no shard holds the whole class.
  for (const LabeledPartial& p : partials) ASSERT_LT(p.partial.reports.size(), kClass.size()) << p.label;
  std::swap(partials[0], partials[2]);  // any order
  auto merged = merge_partials(partials);
  ASSERT_TRUE(merged.ok()) << merged.error();
  // Ids come from the reports and not from the map keys, so a report filed under another student's
  // key would show.
  std::set<std::string> ids;
  for (const auto& [id, report] : merged->reports) ids.insert(report.student_id);
  EXPECT_EQ(ids, kClass);
  EXPECT_EQ(merged->tests, "/class/tests");
  EXPECT_EQ(merged->fingerprint.options.at("policy"), "linear");
}

TEST(PartialMerge, NamesTheCulprit) {
  // The id of a student who is not in shard 1.
  std::string not_in_one;
  // Ends on the last matching id in set order. The student cases below need one to exist, which
  // the size check in the test above establishes.
  for (const std::string& id : kClass) {
    if (shard_of(id, 3) != 1) not_in_one = id;
  }
  struct Case {
    const char* what;
    // Gets the whole vector, so a case can drop, repeat or edit partials.
    std::function<void(std::vector<LabeledPartial>&)> change;
    std::string message;
  };
  const Case cases[] = {
      {"missing shard", [](auto& p) { p.erase(p.begin() + 1); }, "shard 2/3 is missing"},
      {"two missing shards", [](auto& p) { p.resize(1); }, "shards 2/3, 3/3 are missing"},
      {"shard given twice",
       [](auto& p) {
         // The copy equals p1 in everything but its label, so the repeated shard number is what
         // gives it away.
         p.push_back(p[0]);
         p.back().label = "copy";
       },
       "shard 1/3 given twice: p1 and copy"},
      {"other tests", [](auto& p) { p[2].partial.fingerprint.tests = "fnv1a64:2"; },
       "partial p3 was graded with other tests than p1"},
      {"other timeout", [](auto& p) { p[1].partial.fingerprint.options["timeout"] = "5"; },
       "partial p2 was graded with --timeout 5, p1 with --timeout 10"},
      {"other split", [](auto& p) { p[1].partial.shard = Shard{2, 4}; },
       "partial p2 is shard 2/4, p1 is shard 1/3: they split the class differently"},
      {"other folders", [](auto& p) { p[2].partial.submissions = {"/class/subs", "/class/late"}; },
       "partial p3 was graded from other submission folders than p1"},
      {"late submission", [](auto& p) { p[2].partial.whole_class = class_identity({"ada", "bob", "cy", "dee", "eve", "fay", "gus"}); },
       "partial p3 saw 7 students, p1 saw 6: the submissions changed between their runs"},
      {"renamed student", [](auto& p) { p[2].partial.whole_class = class_identity({"ada", "bob", "cy", "dee", "eve", "fy"}); },
       "partial p3 saw other students than p1: the submissions changed between their runs"},
      {"student twice",
       [&](auto& p) {
         // Shards count from 1 and the vector from 0: a student of shard 3 is found in p[2].
         const size_t home = shard_of(not_in_one, 3) - 1;
         // Copied and not moved, so the student is now in p1 and still in the home partial.
         p[0].partial.reports.emplace(not_in_one, p[home].partial.reports.at(not_in_one));
       },
       "student " + not_in_one + " appears in p1 and p" + std::to_string(shard_of(not_in_one, 3))},
      {"student in the wrong shard",
       [&](auto& p) {
         const size_t home = shard_of(not_in_one, 3) - 1;
         // extract moves the entry out of its home, so the number of reports stays six and a plain
         // count would notice nothing.
         p[0].partial.reports.insert(p[home].partial.reports.extract(not_in_one));
       },
       "student " + not_in_one + " in p1 does not belong to shard 1/3"},
      {"student lost",
       [&](auto& p) {
         const size_t home = shard_of(not_in_one, 3) - 1;
         // The reports left are all in their right shards. Only the count against the class
         // identity shows the loss: 5 held, 6 expected.
         p[home].partial.reports.erase(not_in_one);
       },
       "the partials hold 5 students, the class has 6"},
      {"nothing given", [](auto& p) { p.clear(); }, "no partial results to merge"},
  };
  for (const Case& c : cases) {
    // Built again for each case, since a change edits the partials in place and must not reach the
    // next case.
    std::vector<LabeledPartial> partials = three_shards();
    c.change(partials);
    auto merged = merge_partials(partials);
    ASSERT_FALSE(merged.ok()) << c.what;
    EXPECT_EQ(merged.error(), c.message) << c.what;
  }
}

}  // namespace
}  // namespace tf
