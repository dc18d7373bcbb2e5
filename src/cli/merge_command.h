// `tallyforge merge PARTIAL_DIR... --out DIR`: joins the partial results
// that `tallyforge grade --shard K/N` wrote for every shard of a class and
// writes exactly the report folder a single `tallyforge grade --out DIR`
// would have written (timings aside): the curve and the class-wide
// figures are computed over the joined class, as one run does. Refuses,
// naming the culprit, partials that do not make one whole grading (see
// merge_partials), and a tests folder changed since the shards ran. With
// --gradebook it writes the gradebook files as `grade` does.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/class_outputs.h"

namespace tf {

struct MergeArgs {
  std::vector<std::string> partials;
  std::string out;
  /// Empty: the tests folder the partials name.
  std::string tests;
  GradebookOptions gradebooks;
};

CLI::App* add_merge_command(CLI::App& app, MergeArgs& args);

int run_merge_command(const MergeArgs& args);

}  // namespace tf
