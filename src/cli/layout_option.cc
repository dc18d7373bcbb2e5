#include "cli/layout_option.h"

#include <vector>

namespace tf {

void add_layout_option(CLI::App& cmd, std::string& name, const std::string& help) {
  std::vector<std::string> names;
  for (SubmissionLayout layout :
       {SubmissionLayout::kFlat, SubmissionLayout::kFolders, SubmissionLayout::kCanvas, SubmissionLayout::kMoodle,
        SubmissionLayout::kGradescope, SubmissionLayout::kBlackboard, SubmissionLayout::kGithubClassroom}) {
    names.emplace_back(layout_name(layout));
  }
  cmd.add_option("--layout", name, help)->check(CLI::IsMember(names));
}

SubmissionLayout layout_of_option(const std::string& name) {
  return parse_layout(name).value_or(SubmissionLayout::kFlat);
}

}  // namespace tf
