#include "discovery/export_name.h"

#include <algorithm>

#include "base/text.h"

namespace tf {
namespace {

constexpr std::string_view kMoodleMarker = "_assignsubmission_";
constexpr std::string_view kBlackboardMarker = "_attempt_";
// "YYYY-MM-DD-HH-MM-SS"
constexpr std::string_view kBlackboardStampShape = "dddd-dd-dd-dd-dd-dd";

// Splits off the text before the next underscore; nothing when there is none.
std::optional<std::string_view> take_field(std::string_view& text) {
  const size_t underscore = text.find('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  std::string_view field = text.substr(0, underscore);
  text.remove_prefix(underscore + 1);
  return field;
}

bool is_blackboard_stamp(std::string_view text) {
  if (text.size() != kBlackboardStampShape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kBlackboardStampShape[i] == 'd' ? !digit : text[i] != '-') return false;
  }
  return true;
}

// True when `text` starts with `word` in any case of ASCII letters,
// followed by an underscore.
bool starts_with_word(std::string_view text, std::string_view word) {
  if (text.size() <= word.size() || text[word.size()] != '_') return false;
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != word[i]) return false;
  }
  return true;
}

bool is_alphanumeric(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

}  // namespace

bool is_decimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<ExportName> parse_canvas_name(std::string_view name) {
  if (!is_valid_utf8(name)) return std::nullopt;
  std::string_view rest = name;
  // A late file's mark comes first in an anonymous download, after the
  // name otherwise; Canvas has written it in more than one case.
  const bool late_first = starts_with_word(rest, "late");
  if (late_first) rest.remove_prefix(5);
  if (starts_with_word(rest, "anon")) {
    // Anonymous grading: "[LATE_]anon_<anonymous id>_<submission id>_file".
    rest.remove_prefix(5);
    const auto anonymous = take_field(rest);
    const auto submission = take_field(rest);
    if (!anonymous || !submission || !is_alphanumeric(*anonymous) || !is_decimal(*submission) || rest.empty()) {
      return std::nullopt;
    }
    return ExportName{std::string(*anonymous), std::nullopt, "anon_" + std::string(*anonymous), std::string(rest),
                      late_first};
  }
  if (late_first) return std::nullopt;
  const auto student = take_field(rest);
  if (!student || student->empty()) return std::nullopt;
  const bool late = starts_with_word(rest, "late");
  if (late) rest.remove_prefix(5);
  const auto user = take_field(rest);
  const auto submission = take_field(rest);
  if (!user || !submission || !is_decimal(*user) || !is_decimal(*submission) || rest.empty()) return std::nullopt;
  return ExportName{std::string(*user), std::string(*student), std::string(*student) + "_" + std::string(*user),
                    std::string(rest), late};
}

std::optional<ExportName> parse_moodle_name(std::string_view name) {
  if (!is_valid_utf8(name)) return std::nullopt;
  const size_t marker = name.find(kMoodleMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string_view person = name.substr(0, marker);
  const size_t underscore = person.rfind('_');
  if (underscore == std::string_view::npos || underscore == 0) return std::nullopt;
  const std::string_view id = person.substr(underscore + 1);
  if (!is_decimal(id)) return std::nullopt;
  std::string_view after = name.substr(marker + kMoodleMarker.size());
  const auto plugin = take_field(after);
  if (!plugin || plugin->empty()) return std::nullopt;
  return ExportName{std::string(id), std::string(person.substr(0, underscore)), std::string(person),
                    std::string(after)};
}

std::optional<ExportName> parse_blackboard_name(std::string_view name) {
  if (!is_valid_utf8(name)) return std::nullopt;
  const size_t marker = name.find(kBlackboardMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string_view before = name.substr(0, marker);
  const size_t underscore = before.rfind('_');
  if (underscore == std::string_view::npos || underscore == 0 || underscore + 1 == before.size()) {
    return std::nullopt;
  }
  const size_t stamp_start = marker + kBlackboardMarker.size();
  const std::string_view stamp = name.substr(stamp_start, kBlackboardStampShape.size());
  if (!is_blackboard_stamp(stamp)) return std::nullopt;
  const std::string_view after = name.substr(stamp_start + stamp.size());
  std::string rest;
  if (after.starts_with('_') && after.size() > 1) {
    rest = after.substr(1);
  } else if (after != ".txt") {
    return std::nullopt;
  }
  return ExportName{std::string(before.substr(underscore + 1)), std::nullopt,
                    std::string(name.substr(0, stamp_start + stamp.size())), std::move(rest)};
}

bool is_blackboard_receipt(std::string_view name) {
  const auto parsed = parse_blackboard_name(name);
  return parsed && parsed->rest.empty();
}

std::optional<std::string> parse_gradescope_folder(std::string_view name) {
  constexpr std::string_view kPrefix = "submission_";
  if (!name.starts_with(kPrefix) || !is_decimal(name.substr(kPrefix.size()))) return std::nullopt;
  return std::string(name.substr(kPrefix.size()));
}

}  // namespace tf
