/*
 * Decides whether a set of partial results forms one complete grading and, if so, joins their
 * reports into one map. Each partial is first compared with the front one, then the shard indices
 * are checked, then the student ids, and only after that are reports moved out of the input. The
 * first check that fails ends the merge with its message. Later steps lean on earlier ones: the
 * shard count and class size are read from the front partial alone because the others are known to
 * agree.
 */
#include "shard/partial_merge.h"

namespace tf {

namespace {

// Why `other` is not a shard of the same grading as `first`, if it is not.
std::optional<std::string> disagreement(const LabeledPartial& first, const LabeledPartial& other) {
  const PartialResult& a = first.partial;
  const PartialResult& b = other.partial;
  if (auto mismatch = fingerprint_mismatch(first.label, a.fingerprint, other.label, b.fingerprint)) return mismatch;
  if (a.shard.count != b.shard.count) {
    return "partial " + other.label + " is shard " + b.shard.text() + ", " + first.label + " is shard " +
           a.shard.text() + ": they split the class differently";
  }
  // The folder lists are compared element by element, so the same folders in another order count
  // as different.
  if (a.submissions != b.submissions) {
    return "partial " + other.label + " was graded from other submission folders than " + first.label;
  }
  // The size is compared before the whole identity so the message can give both numbers; classes
  // of equal size with different ids are caught by the digest below.
  if (a.whole_class.students != b.whole_class.students) {
    return "partial " + other.label + " saw " + std::to_string(b.whole_class.students) + " students, " +
           first.label + " saw " + std::to_string(a.whole_class.students) +
           ": the submissions changed between their runs";
  }
  if (a.whole_class != b.whole_class) {
    return "partial " + other.label + " saw other students than " + first.label +
           ": the submissions changed between their runs";
  }
  return std::nullopt;
}

}  // namespace

Expected<MergedClass> merge_partials(std::vector<LabeledPartial> partials) {
  if (partials.empty()) return unexpected(std::string("no partial results to merge"));
  const LabeledPartial& first = partials.front();
  for (const LabeledPartial& other : partials) {
    if (auto why = disagreement(first, other)) return unexpected(*why);
  }

  const size_t count = first.partial.shard.count;
  // Points at labels inside `partials`, which is neither resized nor relabelled here, so the
  // pointers stay valid.
  std::map<size_t, const std::string*> shards;
  for (const LabeledPartial& p : partials) {
    auto [it, inserted] = shards.emplace(p.partial.shard.index, &p.label);
    if (!inserted) return unexpected("shard " + p.partial.shard.text() + " given twice: " + *it->second + " and " + p.label);
  }
  std::vector<std::string> missing;
  // Indices start at 1: with count 3 and shards 1 and 3 given, only 2/3 is listed as missing.
  for (size_t index = 1; index <= count; ++index) {
    if (!shards.contains(index)) missing.push_back(Shard{index, count}.text());
  }
  if (missing.size() == 1) return unexpected("shard " + missing.front() + " is missing");
  if (!missing.empty()) {
    std::string list;
    for (const std::string& shard : missing) list += (list.empty() ? "" : ", ") + shard;
    return unexpected("shards " + list + " are missing");
  }

  // Students twice first: a copied student is also in a shard not its own,
  // and "appears in A and B" names both places.
  std::map<std::string, const std::string*> owner;
  for (const LabeledPartial& p : partials) {
    for (const auto& [id, report] : p.partial.reports) {
      auto [it, inserted] = owner.emplace(id, &p.label);
      if (!inserted) return unexpected("student " + id + " appears in " + *it->second + " and " + p.label);
    }
  }
  MergedClass merged{first.partial.fingerprint, first.partial.tests, {}};
  for (LabeledPartial& p : partials) {
    for (auto& [id, report] : p.partial.reports) {
      if (shard_of(id, count) != p.partial.shard.index) {
        return unexpected("student " + id + " in " + p.label + " does not belong to shard " + p.partial.shard.text());
      }
      // The emplace cannot meet an existing id, since the owner pass has ruled out duplicates.
      merged.reports.emplace(id, std::move(report));
    }
  }
  // Catches a shard that lost students: partials of 10, 10 and 9 reports for a class of 30 give 29
  // and are refused.
  if (merged.reports.size() != first.partial.whole_class.students) {
    return unexpected("the partials hold " + std::to_string(merged.reports.size()) + " students, the class has " +
                      std::to_string(first.partial.whole_class.students));
  }
  return merged;
}

}  // namespace tf
