/*
 * Tests a checker that hands a Python script one JSON document on stdin and reads its verdict from
 * stdout. The first tests take the two ends alone: parsing an answer and building the input text.
 * The fixture then writes small scripts to a scratch directory and runs them with a real
 * interpreter, covering answers, crashes, large streams and the time limit. Last, a fake runner
 * stands in for the process, so that the command can be inspected and failures that are hard to
 * provoke can be turned into messages.
 */
#include "checker/python_checker.h"

#include <gtest/gtest.h>

#include "process/child_test_support.h"

namespace tf {
namespace {

// An answer is an object with `pass` and an optional `message`, or an array holding the same two
// in that order. A missing message reads as empty. Unknown fields are ignored, and a repeated key
// inside one of them does no harm, unlike a repeated `pass`.
TEST(CheckerAnswerTest, AcceptedAnswers) {
  struct Case {
    const char* text;
    bool pass;
    const char* message;
  } cases[] = {
      {R"({"pass": true})", true, ""},
      {R"({"pass": false, "message": "too small"})", false, "too small"},
      {R"({"pass": true, "message": "fine", "score": 3})", true, "fine"},
      {R"({"pass": true, "nested": {"a": 1, "a": 2}})", true, ""},
      {R"([true])", true, ""},
      {R"([false, "off by one"])", false, "off by one"},
  };
  for (const auto& c : cases) {
    auto answer = parse_checker_answer(c.text);
    // Stops the test on a failed parse, because the lines below read through the answer.
    ASSERT_TRUE(answer.ok()) << c.text << ": " << answer.error();
    EXPECT_EQ(answer->pass, c.pass) << c.text;
    EXPECT_EQ(answer->message, c.message) << c.text;
  }
}

// In each row the reported position is the last character of the text, not the place of the wrong
// value. In {"pass": 1} the integer stands at column 10, but the error names column 11, the
// closing brace. A `pass` inside a nested object does not count as the answer's own.
TEST(CheckerAnswerTest, RejectedAnswers) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"message": "x"})", "missing field `pass` at line 1 column 16"},
      {R"({"message": "x", "inner": {"pass": true}})", "missing field `pass` at line 1 column 41"},
      {"{\"pass\": true,\n \"pass\": false}", "duplicate field `pass` at line 2 column 15"},
      {R"({"pass": true, "message": null})", "invalid type: null, expected a string at line 1 column 31"},
      {R"({"pass": 1})", "invalid type: integer `1`, expected a boolean at line 1 column 11"},
      {R"(["yes", "m"])", "invalid type: string \"yes\", expected a boolean at line 1 column 12"},
      {R"([true, 2.5])", "invalid type: floating point `2.5`, expected a string at line 1 column 11"},
      {R"([])", "invalid length 0, expected an array [pass] or [pass, message] at line 1 column 2"},
      {R"([true, "a", "b"])", "invalid length 3, expected an array [pass] or [pass, message] at line 1 column 16"},
      {R"(true)", "invalid type: boolean `true`, expected an object with `pass` or an array [pass, message] at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto answer = parse_checker_answer(c.text);
    ASSERT_FALSE(answer.ok()) << c.text;
    EXPECT_EQ(answer.error(), c.error) << c.text;
  }
}

// The outer members keep the order result, expected, context, while keys of objects inside them
// are sorted: b, a becomes a, b. The float 2.0 keeps its fraction and is not written as 2.
TEST(CheckerInputTest, MembersInWireOrderWithSortedObjectsInside) {
  EXPECT_EQ(checker_input_text({Json::array({1, 2}), Json::array({1, 2}), nullptr}),
            R"({"result":[1,2],"expected":[1,2],"context":null})");
  EXPECT_EQ(checker_input_text({Json::object({{"b", 1}, {"a", 2.0}}), "x", nullptr}),
            R"({"result":{"a":2.0,"b":1},"expected":"x","context":null})");
}

TEST(PythonCheckerTest, DefaultsBeforeConfiguration) {
  PythonChecker checker("check.py");
  EXPECT_EQ(checker.script(), "check.py");
  EXPECT_EQ(checker.python_cmd(), "python3");
  EXPECT_EQ(checker.timeout_secs(), 10u);
  // The setter is called on an rvalue, so the checker is given up here and must not be read
  // afterwards.
  EXPECT_EQ(std::move(checker).with_python_cmd("/usr/bin/python3").python_cmd(), "/usr/bin/python3");
}

// Scripts run by the real interpreter.
class PythonCheckerScriptTest : public testing::NoChildLeft {
 protected:
  std::string script(const std::string& source) {
    const std::string name = "check" + std::to_string(counter_++) + ".py";
    return dir_.write(name, "import json, os, sys, time\n" + source).string();
  }

  // Runs a script through the real process path. Without an explicit timeout a script gets 60
  // seconds here, not the checker's own default of 10.
  CheckOutput check(const std::string& path, const CheckInput& input = {1, 1, nullptr}, uint64_t timeout = 60) {
    return PythonChecker(path).with_python_cmd(TF_TEST_PYTHON).with_timeout_secs(timeout).check(input);
  }

  testing::ScratchDir dir_{"tf_checker_"};
  // Starts at 0 for each test, since gtest builds a new fixture object every time.
  int counter_ = 0;
};

// The script sends its whole stdin back as the message, so comparing the message also shows that
// no newline follows the document.
TEST_F(PythonCheckerScriptTest, ScriptReadsTheInputDocumentExactly) {
  const auto path = script("print(json.dumps({'pass': True, 'message': sys.stdin.read()}))\n");
  CheckOutput out = check(path, {Json::array({1, 2}), Json::array({1, 2}), nullptr});
  EXPECT_TRUE(out.pass);
  EXPECT_EQ(out.message, R"({"result":[1,2],"expected":[1,2],"context":null})");
}

// An answer on stdout outranks the exit status: the script that prints one and exits with 3 is
// still judged. With nothing on stdout the exit status or signal is reported, followed by stderr
// with its outer white space trimmed. Output that is not UTF-8 counts as empty, hence the parse
// error at column 0 and the blank raw output.
TEST_F(PythonCheckerScriptTest, AnswersAndFailuresOfScripts) {
  struct Case {
    std::string source;
    bool pass;
    std::string message;  // "{}" stands for the script's path
  } cases[] = {
      {"print('{\"pass\": true}')\n", true, ""},
      {"print('[false, \"too small\"]')\n", false, "too small"},
      {"print(json.dumps({'pass': True, 'message': 'fine', 'score': 3}))\n", true, "fine"},
      {"print('[true, \"judged anyway\"]')\nsys.exit(3)\n", true, "judged anyway"},
      {"print('{\"message\": \"x\"}')\n", false,
       "Failed to parse checker output: missing field `pass` at line 1 column 16\nRaw output: {\"message\": \"x\"}"},
      {"print('debug')\nprint('{\"pass\": true}')\n", false,
       "Failed to parse checker output: expected value at line 1 column 1\nRaw output: debug\n{\"pass\": true}"},
      {"sys.stdout.buffer.write(b'\\xff[true]')\n", false,
       "Failed to parse checker output: EOF while parsing a value at line 1 column 0\nRaw output: "},
      {"os.kill(os.getpid(), 9)\n", false, "Python checker '{}' exited with signal: 9 (SIGKILL): "},
      {"sys.stderr.write('  bad input\\n')\nsys.exit(2)\n", false, "Python checker '{}' exited with exit status: 2: bad input"},
  };
  for (auto& c : cases) {
    const std::string path = script(c.source);
    // The path is known only once the script is written, so it is filled in here; this edit is why
    // the loop takes the cases by non-const reference.
    if (auto at = c.message.find("{}"); at != std::string::npos) c.message.replace(at, 2, path);
    CheckOutput out = check(path);
    EXPECT_EQ(out.pass, c.pass) << c.source;
    EXPECT_EQ(out.message, c.message) << c.source;
  }
}

TEST_F(PythonCheckerScriptTest, ScriptRaisingShowsItsTraceback) {
  const auto path = script("raise ValueError('boom')\n");
  CheckOutput out = check(path);
  EXPECT_FALSE(out.pass);
  // Only the start and the end of the message are compared, because the traceback between them
  // depends on the interpreter.
  const std::string head = "Python checker '" + path + "' exited with exit status: 1: Traceback (most recent call last):";
  EXPECT_EQ(out.message.substr(0, head.size()), head) << out.message;
  // 16 is the length of "ValueError: boom"; the match at the very end also shows that the
  // traceback's final newline was trimmed.
  EXPECT_EQ(out.message.substr(out.message.size() - 16), "ValueError: boom");
}

// The interpreter itself starts and then exits with status 2, so this is reported as an exit and
// not as a failed spawn.
TEST_F(PythonCheckerScriptTest, MissingScriptIsReportedByTheInterpreter) {
  const std::string path = (dir_.path() / "absent.py").string();
  CheckOutput out = check(path);
  EXPECT_FALSE(out.pass);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(out.message.rfind("Python checker '" + path + "' exited with exit status: 2: ", 0), 0u) << out.message;
  EXPECT_NE(out.message.find("can't open file"), std::string::npos) << out.message;
}

TEST_F(PythonCheckerScriptTest, MissingInterpreterCannotSpawn) {
  CheckOutput out = PythonChecker("check.py").with_python_cmd("/no/such/python3").check({1, 1, nullptr});
  EXPECT_FALSE(out.pass);
  // The message names the script even though the interpreter is what could not be found.
  EXPECT_EQ(out.message, "Failed to spawn Python checker 'check.py': No such file or directory (os error 2)");
}

TEST_F(PythonCheckerScriptTest, ChattyScriptAndLargeUnreadInputCannotDeadlock) {
  // 2 MiB, sent as both result and expected, gives over 4 MiB of input, and the script writes 4
  // MiB to stderr. Both are far more than a pipe holds, so a parent that wrote all input before
  // reading would wait on the child while the child waits on it.
  const std::string big(2 << 20, 'v');
  // Floods both of its streams before it reads a byte of its input.
  const auto chatty = script(
      "sys.stderr.write('e' * (4 << 20))\n"
      "data = json.load(sys.stdin)\n"
      "print(json.dumps({'pass': len(data['result']) == len(data['expected'])}))\n");
  EXPECT_TRUE(check(chatty, {big, big, nullptr}).pass);
  // Never reads its input at all.
  const auto deaf = script("print('[true]')\n");
  // The script exits with the input still unread, so the parent's write meets a closed pipe; that
  // must neither fail the check nor end the test process.
  EXPECT_TRUE(check(deaf, {big, big, nullptr}).pass);
}

TEST_F(PythonCheckerScriptTest, ScriptAtItsTimeLimitIsKilledAndReaped) {
  const auto path = script("time.sleep(60)\n");
  // One second against a sleep of 60: the check can come back early only by ending the script.
  CheckOutput out = check(path, {1, 1, nullptr}, 1);
  EXPECT_FALSE(out.pass);
  EXPECT_EQ(out.message, "Python checker '" + path + "' timed out after 1s");
  // NoChildLeft verifies that the killed script was reaped.
}

// A runner that records the command and answers with a fixed outcome.
class FakeRunner : public ProcessRunner {
 public:
  explicit FakeRunner(ChildRunOutcome outcome) : outcome_(std::move(outcome)) {}
  // Ignores the deadline and the token and returns at once, so a timeout or a cancellation can be
  // tested without waiting.
  ChildRunOutcome run(const Command& cmd, const Deadline&, const CancelToken*) override {
    seen.push_back(cmd);
    return outcome_;
  }
  std::vector<Command> seen;

 private:
  ChildRunOutcome outcome_;
};

TEST(PythonCheckerRunnerTest, ScriptRunsUnsandboxedWithTheInputOnStdin) {
  ChildRunOutcome ok;
  ok.status = RunStatus::kFinished;
  // The spaces and the newline around the answer must not disturb the parser.
  ok.output.stdout_bytes = "  [true, \"m\"]\n";
  FakeRunner runner(ok);
  CheckOutput out = PythonChecker("dir/check.py").with_python_cmd("py").with_runner(runner, nullptr).check({3, 4, nullptr});
  EXPECT_TRUE(out.pass);
  EXPECT_EQ(out.message, "m");
  // Asserted, since the next line takes the first recorded command.
  ASSERT_EQ(runner.seen.size(), 1u);
  const Command& cmd = runner.seen[0];
  EXPECT_EQ(cmd.program(), "py");
  EXPECT_EQ(cmd.args(), std::vector<std::string>{"dir/check.py"});
  EXPECT_FALSE(cmd.environment().has_value());  // the host's environment
  EXPECT_TRUE(cmd.hook().empty());              // no resource limits
  EXPECT_EQ(cmd.input(), std::optional<std::string>(R"({"result":3,"expected":4,"context":null})"));
}

// The runner's status picks the wording, and for kFailed the kind of error decides between
// spawning and waiting. The wait message leaves the script out; the others name it. The 10s comes
// from the default timeout, as none is set here.
TEST(PythonCheckerRunnerTest, RunnerFailuresBecomeMessages) {
  struct Case {
    RunStatus status;
    ProcessError error;
    const char* message;
  } cases[] = {
      {RunStatus::kFailed, ProcessError::wait(ECHILD), "Error waiting for Python checker: No child processes (os error 10)"},
      {RunStatus::kFailed, ProcessError::spawn(EACCES),
       "Failed to spawn Python checker 'c.py': Permission denied (os error 13)"},
      {RunStatus::kTimedOut, {}, "Python checker 'c.py' timed out after 10s"},
      {RunStatus::kCancelled, {}, "Python checker 'c.py' was interrupted"},
  };
  for (const auto& c : cases) {
    ChildRunOutcome outcome;
    outcome.status = c.status;
    outcome.error = c.error;
    FakeRunner runner(outcome);
    CheckOutput out = PythonChecker("c.py").with_runner(runner, nullptr).check({1, 1, nullptr});
    EXPECT_FALSE(out.pass);
    EXPECT_EQ(out.message, c.message);
  }
}

}  // namespace
}  // namespace tf
