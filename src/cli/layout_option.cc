#include "cli/layout_option.h"

#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "discovery/class_discovery.h"

namespace tf {

namespace {

CLI::Option* add_option(CLI::App& cmd, std::string& name, const std::string& help) {
  std::vector<std::string> names;
  for (SubmissionLayout layout :
       {SubmissionLayout::kFlat, SubmissionLayout::kFolders, SubmissionLayout::kCanvas, SubmissionLayout::kMoodle,
        SubmissionLayout::kGradescope, SubmissionLayout::kBlackboard, SubmissionLayout::kGithubClassroom}) {
    names.emplace_back(layout_name(layout));
  }
  // The names are listed in words after the help text rather than as the
  // validator's set after the type.
  std::string listed;
  for (size_t i = 0; i < names.size(); ++i) {
    listed += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  return cmd.add_option("--layout", name, help + "; one of " + listed)
      ->check(CLI::IsMember(names).description(""))
      ->option_text("NAME");
}

}  // namespace

void add_layout_option(CLI::App& cmd, std::string& name, const std::string& help) { add_option(cmd, name, help); }

void add_guessed_layout_option(CLI::App& cmd, std::string& name, const std::vector<std::string>& submissions) {
  CLI::Option* option = add_option(cmd, name, "how the folders map files to students (default: guessed from their names)");
  cmd.parse_complete_callback([option, &name, &submissions] {
    if (option->count() > 0) return;
    const SubmissionLayout layout =
        guess_layout(std::vector<std::filesystem::path>(submissions.begin(), submissions.end()));
    name = std::string(layout_name(layout));
    // Flat, the layout of every run before the guess, goes without saying;
    // the lines the tool prints for such runs stay as they were.
    if (layout != SubmissionLayout::kFlat) fmt::print(stderr, "{}\n", guessed_layout_line(layout));
  });
}

std::string guessed_layout_line(SubmissionLayout layout) {
  return "Layout: " + std::string(layout_name(layout)) + " (guessed; choose another with --layout)";
}

SubmissionLayout layout_of_option(const std::string& name) {
  return parse_layout(name).value_or(SubmissionLayout::kFlat);
}

}  // namespace tf
