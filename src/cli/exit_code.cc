/*
 * Prints the message on standard error and returns the matching status, so callers can write
 * `return fail(...)`.
 */
#include "cli/exit_code.h"

#include <fmt/format.h>

#include <cstdio>

namespace tf {

int fail(std::string_view message) {
  fmt::print(stderr, "tallyforge: error: {}\n", message);
  return kExitInputError;
}

int fail_output(std::string_view message) {
  fmt::print(stderr, "tallyforge: error: {}\n", message);
  return kExitOutputError;
}

}  // namespace tf
