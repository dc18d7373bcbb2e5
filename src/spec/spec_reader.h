// SpecReader: turns the text of one TOML test specification into a TestSpec.
// toml++ parses the text; our own typed reader maps the document onto the
// model and produces the schema messages teachers see ("missing field
// `cases`", "invalid type: integer `5`, expected a string", ...). Every error
// carries the position of the offending node (a missing field points at its
// table) and reads:
//
//   TOML parse error at line L, column C
//     |
//   L | <the offending line>
//     |    ^^^
//   <message>
//
// Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "base/expected.h"
#include "spec/test_spec.h"

namespace tf {

/// Parses a specification from its text. The error is the reader's full text.
Expected<TestSpec> parse_spec_text(std::string_view text);

}  // namespace tf
