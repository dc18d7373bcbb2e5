// libFuzzer target: parses and evaluates arbitrary text as a Rhai script
// with a checker's variables in scope, then renders the value the ways
// the host does. Any crash, sanitizer report, leak or hang is a finding.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rhai/engine.h"
#include "rhai/format.h"
#include "rhai/json_conversion.h"

using namespace tf::rhai;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  EvalOptions options;
  // A lower operation limit than the default keeps each run short; the
  // counting itself is the same.
  options.max_operations = 300000;
  options.on_print = [](const std::string&) {};
  options.on_debug = [](const std::string&) {};
  Engine engine(options);
  Variables vars = {
      {"result", Value(Array{Value(Int{1}), Value(-2.5), Value("x")})},
      {"expected", Value(Map{{"a", Value(Int{1})}, {"b", Value()}})},
      {"context", Value()},
  };
  auto result = engine.eval(text, vars);
  try {
    if (result.ok()) {
      (void)host_display(result.value());
      (void)host_debug(result.value());
      (void)internal_type_name(result.value());
      (void)dynamic_to_json(result.value()).dump();
    } else {
      (void)result.error().to_string();
    }
  } catch (const Error&) {
    // Rendering a huge or deeply nested value stops with an error.
  }
  return 0;
}
