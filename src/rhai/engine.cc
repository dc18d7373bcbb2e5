/*
 * Runs a script from text to value: parse, optimise, push the host variables, interpret.
 * Exceptions raised while interpreting are turned into returned errors, and a syntax check stops
 * after parsing.
 */
#include "rhai/engine.h"

#include <new>
#include <stdexcept>

#include "rhai/optimizer.h"
#include "rhai/parser.h"

namespace tf::rhai {

Expected<Value, Error> Engine::eval(std::string_view script, const Variables& vars) const {
  NameTable names;
  // The parser fills the name table and the interpreter goes on using it, so both must receive the
  // same one.
  auto parsed = parse_script(script, names);
  if (!parsed.ok()) return unexpected(parsed.error());
  optimize_script(*parsed.value());
  try {
    Interpreter interp(*parsed.value(), names, options_);
    for (const auto& [name, value] : vars) interp.push_variable(name, value);
    try {
      // The inner try makes an exit signal a successful result carrying its value, rather than an
      // error.
      return interp.run();
    } catch (ExitSignal& exit) {
      return Value(exit.value.flat());
    }
  } catch (Error& e) {
    return unexpected(std::move(e));
  } catch (const std::bad_alloc&) {
    return unexpected(make_error(ErrorKind::kDataTooLarge, "Out of memory", Position{}));
  } catch (const std::length_error&) {
    return unexpected(make_error(ErrorKind::kDataTooLarge, "Out of memory", Position{}));
  }
}

Expected<bool, Error> Engine::check_syntax(std::string_view script) const {
  NameTable names;
  auto parsed = parse_script(script, names);
  if (!parsed.ok()) return unexpected(parsed.error());
  return true;
}

}  // namespace tf::rhai
