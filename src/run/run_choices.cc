/*
 * Flattens a run's choices and inputs into one GradingOptions, field by field; `policy` is not
 * carried over.
 */
#include "run/run_choices.h"

#include <utility>

namespace tf {

GradingOptions grading_options(const RunChoices& choices, RunInputs inputs) {
  GradingOptions options;
  options.submissions = std::move(inputs.submissions);
  options.tests = std::move(inputs.tests);
  options.layout = inputs.layout;
  options.default_timeout = choices.timeout;
  options.python = choices.python;
  options.sandbox = choices.sandbox;
  // Unset and true both give true; only an explicit false selects one interpreter per case.
  options.fast = choices.fast.value_or(true);
  options.isolation = choices.isolation;
  options.hash_seed = choices.seed;
  options.exact_names = choices.exact_names;
  return options;
}

}  // namespace tf
