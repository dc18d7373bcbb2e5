/*
 * Hands a case to a separate script as one JSON document and turns whatever happens into a
 * verdict. PythonChecker::check serializes the input, runs the interpreter under a deadline, maps
 * every unfinished run to a failed check and passes the trimmed standard output to
 * parse_checker_answer. That parser returns its complaints as error text, which check reports
 * together with the raw answer.
 */
#include "checker/python_checker.h"

#include <exception>
#include <set>

#include "base/text.h"
#include "process/command.h"
#include "process/deadline.h"
#include "json/json_text.h"

namespace tf {
namespace {

CheckOutput failed(std::string message) { return CheckOutput{false, std::move(message)}; }

// A value as named in reader errors: `invalid type: integer `3`, expected ...`.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + to_json_text(v) + "`";
    case Json::value_t::number_float: return "floating point `" + to_json_text(v) + "`";
    case Json::value_t::string: return "string " + to_json_text(v);
    case Json::value_t::array: return "sequence";
    default: return "map";
  }
}

// The first member name given twice in the top-level object, if any (the
// value model keeps only the last of them).
std::optional<std::string> duplicate_member(std::string_view text) {
  std::set<std::string> seen;
  std::optional<std::string> duplicate;
  Json::parser_callback_t note_key = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Depth 1 limits this to keys of the top-level object, so a repeat inside a nested value is
    // ignored. The insert fails on a key already seen, and once a duplicate is recorded the test
    // stops before inserting, which keeps the first one.
    if (event == Json::parse_event_t::key && depth == 1 && !duplicate && !seen.insert(parsed.get<std::string>()).second) {
      duplicate = parsed.get<std::string>();
    }
    return true;
  };
  // Parsed again only to drive the callback; the resulting value is dropped.
  [[maybe_unused]] Json document = Json::parse(text, note_key, /*allow_exceptions=*/false);
  return duplicate;
}

}  // namespace

PythonChecker::PythonChecker(std::string script) : script_(std::move(script)) {}

// Like the other with_ methods, callable only on an rvalue: the state moves into the returned
// checker, so calls are chained on a temporary.
PythonChecker PythonChecker::with_python_cmd(std::string python_cmd) && {
  python_cmd_ = std::move(python_cmd);
  return std::move(*this);
}

PythonChecker PythonChecker::with_timeout_secs(uint64_t secs) && {
  timeout_secs_ = secs;
  return std::move(*this);
}

PythonChecker PythonChecker::with_runner(ProcessRunner& runner, const CancelToken* cancel) && {
  runner_ = &runner;
  cancel_ = cancel;
  return std::move(*this);
}

std::string checker_input_text(const CheckInput& input) {
  return "{\"result\":" + to_json_text(input.result) + ",\"expected\":" + to_json_text(input.expected) +
         ",\"context\":" + to_json_text(input.context) + "}";
}

Expected<CheckOutput> parse_checker_answer(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) return unexpected(parsed.error());
  const Json& answer = *parsed;
  // The position is computed from the whole text, not from the offending member.
  auto shape_error = [&](const std::string& what) { return unexpected(what + reader_position(text)); };

  const Json* pass = nullptr;
  const Json* message = nullptr;
  if (answer.is_object()) {
    // Must come before reading members, since {"pass":true,"pass":false} would otherwise quietly
    // count as false.
    if (auto name = duplicate_member(text)) return shape_error("duplicate field `" + *name + "`");
    // Indexing a const Json with an absent key is not allowed, so presence is tested first.
    if (!answer.contains("pass")) return shape_error("missing field `pass`");
    pass = &answer["pass"];
    if (answer.contains("message")) message = &answer["message"];
  } else if (answer.is_array()) {
    if (answer.empty() || answer.size() > 2) {
      return shape_error("invalid length " + std::to_string(answer.size()) +
                         ", expected an array [pass] or [pass, message]");
    }
    pass = &answer[0];
    if (answer.size() == 2) message = &answer[1];
  } else {
    return shape_error("invalid type: " + describe(answer) +
                       ", expected an object with `pass` or an array [pass, message]");
  }
  if (!pass->is_boolean()) return shape_error("invalid type: " + describe(*pass) + ", expected a boolean");
  // An absent message becomes empty text, but a present one must be a string:
  // {"pass":true,"message":null} is rejected with "invalid type: null, expected a string".
  if (message && !message->is_string()) {
    return shape_error("invalid type: " + describe(*message) + ", expected a string");
  }
  return CheckOutput{pass->get<bool>(), message ? message->get<std::string>() : ""};
}

CheckOutput PythonChecker::check(const CheckInput& input) const {
  std::string document;
  // Checkers must not throw, so an exception while building the document becomes a failed check.
  try {
    document = checker_input_text(input);
  } catch (const std::exception& e) {
    return failed(std::string("Failed to serialize checker input: ") + e.what());
  }

  Command cmd(python_cmd_);
  cmd.arg(script_).stdin_text(std::move(document));
  const ChildRunOutcome run = runner_->run(cmd, Deadline::after_seconds(timeout_secs_), cancel_);
  // Only kFinished goes on to the output below; every other status returns its own message.
  switch (run.status) {
    case RunStatus::kFailed:
      if (run.error.code == ProcessErrorCode::kSpawn) {
        return failed("Failed to spawn Python checker '" + script_ + "': " + run.error.message);
      }
      return failed("Error waiting for Python checker: " + run.error.message);
    case RunStatus::kTimedOut:
      return failed("Python checker '" + script_ + "' timed out after " + std::to_string(timeout_secs_) + "s");
    case RunStatus::kCancelled:
      return failed("Python checker '" + script_ + "' was interrupted");
    case RunStatus::kOutputLimit:
      return failed("Python checker '" + script_ + "': " + output_limit_message(run.limit_bytes));
    case RunStatus::kFinished:
      break;
  }

  const ChildOutput& out = run.output;
  // Output that is not valid UTF-8 counts as no answer at all.
  const std::string answer = is_valid_utf8(out.stdout_bytes) ? std::string(trim(out.stdout_bytes)) : "";
  // The exit status matters only when there is no answer: a script that prints {"pass":false} and
  // exits with 1 is still judged by its answer. With a successful exit, empty output goes on to
  // the parser.
  if (!out.status.success() && answer.empty()) {
    return failed("Python checker '" + script_ + "' exited with " + out.status.text() + ": " +
                  std::string(trim(lossy_utf8(out.stderr_bytes))));
  }
  auto parsed = parse_checker_answer(answer);
  if (!parsed) return failed("Failed to parse checker output: " + parsed.error() + "\nRaw output: " + answer);
  return *parsed;
}

}  // namespace tf
