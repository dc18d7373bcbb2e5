#include "discovery/submission_layout.h"

#include <array>
#include <utility>

namespace tf {
namespace {

constexpr std::array<std::pair<SubmissionLayout, std::string_view>, 7> kLayoutNames{{
    {SubmissionLayout::kFlat, "flat"},
    {SubmissionLayout::kFolders, "folders"},
    {SubmissionLayout::kCanvas, "canvas"},
    {SubmissionLayout::kMoodle, "moodle"},
    {SubmissionLayout::kGradescope, "gradescope"},
    {SubmissionLayout::kBlackboard, "blackboard"},
    {SubmissionLayout::kGithubClassroom, "github-classroom"},
}};

}  // namespace

std::string_view layout_name(SubmissionLayout layout) {
  for (const auto& [value, name] : kLayoutNames) {
    if (value == layout) return name;
  }
  return "flat";
}

std::optional<SubmissionLayout> parse_layout(std::string_view name) {
  for (const auto& [value, text] : kLayoutNames) {
    if (text == name) return value;
  }
  return std::nullopt;
}

std::string unknown_layout_message(std::string_view name) {
  std::string message = "unknown layout '" + std::string(name) + "' (expected one of: ";
  for (size_t i = 0; i < kLayoutNames.size(); ++i) {
    if (i > 0) message += ", ";
    message += kLayoutNames[i].second;
  }
  return message + ")";
}

}  // namespace tf
