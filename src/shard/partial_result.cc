/*
 * Converts a shard's result to JSON and back, and computes the digest that identifies a class.
 * Writing builds the whole document in memory and puts it in place with a rename. Reading goes
 * from the general to the particular: the file exists, it parses, its format and version match,
 * and only then does from_json check and copy each member. The JSON member names are spelled out
 * in both to_json and from_json, so a layout change has to touch both, along with kPartialVersion.
 */
#include "shard/partial_result.h"

#include "base/file_text.h"
#include "base/text.h"
#include "json/json_text.h"
#include "report/report_folder.h"
#include "results/report_json.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFormatName = "tallyforge-partial";

Json to_json(const PartialResult& p) {
  Json reports = Json::object();
  for (const auto& [id, report] : p.reports) {
    // Works on a copy, so the caller's report keeps its final grade.
    StudentReport ungraded = report;
    ungraded.final_grade.reset();
    reports[id] = tf::to_json_with_inputs(ungraded);
  }
  Json doc = Json::object();
  doc["format"] = kFormatName;
  doc["version"] = kPartialVersion;
  doc["shard"] = Json{{"index", p.shard.index}, {"count", p.shard.count}};
  doc["fingerprint"] = fingerprint_to_json(p.fingerprint);
  doc["tests"] = p.tests;
  doc["submissions"] = p.submissions;
  doc["class"] = Json{{"students", p.whole_class.students}, {"digest", p.whole_class.digest}};
  doc["reports"] = std::move(reports);
  return doc;
}

// The value at `key` of `object` when it has the kind `is_kind` checks.
template <class IsKind>
const Json* field(const Json& object, const char* key, IsKind is_kind) {
  // A missing key, a value of the wrong kind and a parent that is not an object all give nullptr,
  // so callers need one test. The pointer refers into `object` and is valid only as long as that
  // lives.
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && is_kind(*it) ? &*it : nullptr;
}

bool is_string(const Json& j) { return j.is_string(); }
// The parser stores non-negative integers as unsigned, so -1, 2.0 and "3" are all refused as
// counts.
bool is_count(const Json& j) { return j.is_number_unsigned(); }
bool is_object(const Json& j) { return j.is_object(); }
bool is_array(const Json& j) { return j.is_array(); }

// Stops at the first problem and puts `where` in front of its description. Every member is checked
// for its kind before get is called, because get throws on a mismatch.
Expected<PartialResult> from_json(const Json& doc, const std::string& where) {
  auto bad = [&](const std::string& what) { return unexpected(where + ": " + what); };
  const Json* shard = field(doc, "shard", is_object);
  const Json* index = shard ? field(*shard, "index", is_count) : nullptr;
  const Json* count = shard ? field(*shard, "count", is_count) : nullptr;
  if (!index || !count) return bad("no shard index and count");
  PartialResult p;
  p.shard = Shard{index->get<size_t>(), count->get<size_t>()};
  // Refuses 0/3 and 4/3, and any index with a count of 0, so merge can rely on indices from 1 to
  // count.
  if (p.shard.index < 1 || p.shard.index > p.shard.count) return bad("shard " + p.shard.text() + " is impossible");

  const Json* fingerprint = field(doc, "fingerprint", is_object);
  // An absent fingerprint is passed on as a null value, leaving the error text to
  // fingerprint_from_json.
  auto read_fingerprint = fingerprint_from_json(fingerprint ? *fingerprint : Json());
  if (!read_fingerprint) return bad(read_fingerprint.error());
  p.fingerprint = std::move(read_fingerprint).value();

  const Json* tests = field(doc, "tests", is_string);
  const Json* submissions = field(doc, "submissions", is_array);
  if (!tests || !submissions) return bad("no tests or submission folders");
  p.tests = tests->get<std::string>();
  for (const Json& folder : *submissions) {
    if (!folder.is_string()) return bad("a submission folder is not a string");
    p.submissions.push_back(folder.get<std::string>());
  }

  const Json* whole_class = field(doc, "class", is_object);
  const Json* students = whole_class ? field(*whole_class, "students", is_count) : nullptr;
  const Json* digest = whole_class ? field(*whole_class, "digest", is_string) : nullptr;
  if (!students || !digest) return bad("no class size and digest");
  p.whole_class = ClassIdentity{students->get<size_t>(), digest->get<std::string>()};

  const Json* reports = field(doc, "reports", is_object);
  if (!reports) return bad("no reports");
  for (const auto& [id, json] : reports->items()) {
    auto report = report_from_json(json);
    if (!report) return bad("report of " + id + ": " + report.error());
    // The id is stored twice, as the key and inside the report. Merge assigns students to shards
    // by the key, so a report that names someone else must not get through.
    if (report->student_id != id) return bad("report of " + id + " names student " + report->student_id);
    p.reports.emplace(id, std::move(report).value());
  }
  return p;
}

}  // namespace

// The set iterates in sorted order without duplicates, so the digest does not depend on the order
// in which students were found.
ClassIdentity class_identity(const std::set<std::string>& student_ids) {
  uint64_t hash = fnv1a_64("");
  for (const std::string& id : student_ids) {
    // Each call continues from the previous hash. Without the zero byte that follows, the ids
    // "ab", "c" and "a", "bc" would feed the same bytes and give the same digest.
    hash = fnv1a_64(id, hash);
    hash = fnv1a_64(std::string_view("\0", 1), hash);  // ids may not run into each other
  }
  return ClassIdentity{student_ids.size(), fnv1a_64_text(hash)};
}

Expected<bool> write_partial(const fs::path& dir, const PartialResult& partial) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return unexpected("cannot create " + path_text(dir) + ": " + ec.message());
  // Written under another name and renamed, so a job killed while writing
  // never leaves a truncated partial that merge would take for a whole one.
  const fs::path file = dir / kPartialFileName;
  const fs::path temporary = dir / (std::string(kPartialFileName) + ".tmp");
  // With the replace handler, text that is not valid UTF-8 is written with replacement characters;
  // the default handler would throw.
  auto written = write_text_file(temporary, to_json(partial).dump(1, '\t', false, Json::error_handler_t::replace) + "\n");
  if (!written) return written;
  // Both names are in the same folder, so the rename stays within one file system and replaces an
  // earlier partial in a single step.
  fs::rename(temporary, file, ec);
  if (ec) return unexpected("cannot write " + path_text(file) + ": " + ec.message());
  return true;
}

Expected<PartialResult> read_partial(const fs::path& dir) {
  const std::string where = path_text(dir);
  const fs::path file = dir / kPartialFileName;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    return unexpected(where + " is not a partial result of tallyforge grade --shard (no " + kPartialFileName + ")");
  }
  auto text = read_utf8_file(file);
  if (!text) return unexpected("cannot read " + path_text(file) + ": " + text.error());
  auto doc = parse_json(*text);
  if (!doc) return unexpected(path_text(file) + ": " + doc.error());
  const Json* format = field(*doc, "format", is_string);
  // Tested before the version, so an unrelated JSON file is called no partial result rather than
  // one from another version.
  if (!format || *format != kFormatName) {
    return unexpected(where + " is not a partial result of tallyforge grade --shard");
  }
  const Json* version = field(*doc, "version", is_count);
  if (!version || version->get<int>() != kPartialVersion) {
    // A file with version 2 is reported as "partial format 2, expected 1"; a version that is
    // absent or not a count reads "unknown".
    return unexpected(where + " was written by another version of tallyforge (partial format " +
                      (version ? version->dump() : "unknown") + ", expected " + std::to_string(kPartialVersion) +
                      ")");
  }
  return from_json(*doc, where);
}

}  // namespace tf
