#include "cli/layout_option.h"

#include <vector>

namespace tf {

void add_layout_option(CLI::App& cmd, std::string& name, const std::string& help) {
  std::vector<std::string> names;
  for (SubmissionLayout layout : {SubmissionLayout::flat, SubmissionLayout::folders, SubmissionLayout::canvas,
                                  SubmissionLayout::moodle, SubmissionLayout::gradescope, SubmissionLayout::blackboard,
                                  SubmissionLayout::github_classroom}) {
    names.emplace_back(layout_name(layout));
  }
  cmd.add_option("--layout", name, help)->check(CLI::IsMember(names));
}

SubmissionLayout layout_of_option(const std::string& name) {
  return parse_layout(name).value_or(SubmissionLayout::flat);
}

}  // namespace tf
