/*
 * Reduces a tests folder to one digest, compares it and the options of two runs, and carries both
 * through JSON. tests_digest threads a single running hash through the kept files, so their order
 * and the separators between them are part of the result. fingerprint_mismatch only words what
 * fingerprint_difference finds, which looks at the tests before the options.
 */
#include "shard/run_fingerprint.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/text.h"
#include "shard/shard.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

// Judges a single name, not a whole path, so the folder given to tests_digest may itself be
// hidden.
bool skipped(const fs::path& name) {
  const std::string text = name.string();
  return text.starts_with('.') || text == "__pycache__";
}

// Feeds the bytes of `file` into `hash`.
Expected<uint64_t> hash_file(const fs::path& file, uint64_t hash) {
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
  if (!in) return unexpected("cannot read " + path_text(file) + ": " + os_error_text(errno));
  char buffer[1 << 16];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) hash = fnv1a_64({buffer, got}, hash);
  // fread returns 0 both at the end of the file and on failure; without this check a half-read
  // file would yield a plausible digest.
  if (std::ferror(in.get())) return unexpected("cannot read " + path_text(file) + ": " + os_error_text(errno));
  return hash;
}

// "--name value", as the option was given on the command line; the
// interpreter binary, which no option names, as "the interpreter PATH".
std::string option_text(const std::map<std::string, std::string>& options, const std::string& name) {
  auto it = options.find(name);
  if (name == "interpreter") return it == options.end() ? "no known interpreter" : "the interpreter " + it->second;
  return it == options.end() ? "no --" + name : "--" + name + " " + it->second;
}

}  // namespace

Expected<std::string> tests_digest(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> files;
  fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec);
  if (ec) return unexpected("cannot read " + path_text(dir) + ": " + ec.message());
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) return unexpected("cannot read " + path_text(dir) + ": " + ec.message());
    if (skipped(it->path().filename())) {
      // Skipping the entry alone would still let the iterator descend into it and hash what lies
      // inside.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    // Relative paths keep the digest the same when the folder is copied elsewhere.
    if (it->is_regular_file(ec)) files.push_back(it->path().lexically_relative(dir));
  }
  // A failed increment moves the iterator to the end, so the loop stops as if finished; this keeps
  // a partial listing from being hashed.
  if (ec) return unexpected("cannot read " + path_text(dir) + ": " + ec.message());
  // Directory iteration order is unspecified, and the chained hash depends on order.
  std::sort(files.begin(), files.end());
  uint64_t hash = fnv1a_64("");
  for (const fs::path& file : files) {
    // The name and a separator first, so moving bytes from one file into
    // the next changes the digest.
    hash = fnv1a_64(file.generic_string(), hash);
    hash = fnv1a_64(std::string_view("\0", 1), hash);
    auto content = hash_file(dir / file, hash);
    if (!content) return unexpected(content.error());
    hash = fnv1a_64(std::string_view("\0", 1), *content);
  }
  return fnv1a_64_text(hash);
}

std::optional<FingerprintDifference> fingerprint_difference(const RunFingerprint& first, const RunFingerprint& other) {
  // Different tests outrank any option, and both option texts stay empty.
  if (first.tests != other.tests) return FingerprintDifference{true, "", ""};
  std::map<std::string, std::string> names = first.options;
  // Forms the union of names, so an option given in only one run is seen too. With {timeout: 10}
  // against {seed: 3, timeout: 10}, seed comes first and yields "no --seed" and "--seed 3".
  names.insert(other.options.begin(), other.options.end());
  for (const auto& [name, unused] : names) {
    std::string a = option_text(first.options, name);
    std::string b = option_text(other.options, name);
    if (a != b) return FingerprintDifference{false, std::move(a), std::move(b)};
  }
  return std::nullopt;
}

Json fingerprint_to_json(const RunFingerprint& fingerprint) {
  Json options = Json::object();
  for (const auto& [name, value] : fingerprint.options) options[name] = value;
  return Json{{"tests", fingerprint.tests}, {"options", std::move(options)}};
}

Expected<RunFingerprint> fingerprint_from_json(const Json& json) {
  // For a non-object both iterators become end(), so the one condition below rejects wrong types
  // and absent keys alike.
  auto tests = json.is_object() ? json.find("tests") : json.end();
  auto options = json.is_object() ? json.find("options") : json.end();
  if (tests == json.end() || !tests->is_string() || options == json.end() || !options->is_object()) {
    return unexpected(std::string("no fingerprint"));
  }
  RunFingerprint fingerprint;
  fingerprint.tests = tests->get<std::string>();
  for (const auto& [name, value] : options->items()) {
    if (!value.is_string()) return unexpected("fingerprint option " + name + " is not a string");
    fingerprint.options[name] = value.get<std::string>();
  }
  return fingerprint;
}

std::optional<std::string> fingerprint_mismatch(const std::string& first_label, const RunFingerprint& first,
                                                const std::string& other_label, const RunFingerprint& other) {
  auto difference = fingerprint_difference(first, other);
  if (!difference) return std::nullopt;
  if (difference->tests) return "partial " + other_label + " was graded with other tests than " + first_label;
  return "partial " + other_label + " was graded with " + difference->other_option + ", " + first_label + " with " +
         difference->first_option;
}

}  // namespace tf
