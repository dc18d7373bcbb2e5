/*
 * Pins down the JSON text that hands work to the Python harness, then runs the assembled harness
 * to see what comes back. The payload tests compare whole strings, so a changed key, key order or
 * default shows up as a failure. The fixture tests go through one helper that writes a student
 * file, builds a payload for it and spawns the harness. They then read the answer on a result
 * channel kept apart from the student's stdout and stderr.
 */
#include "run/harness_payload.h"

#include <gtest/gtest.h>

#include "interpreter/harness_text.h"
#include "interpreter/python_executor.h"
#include "process/child_test_support.h"

namespace tf {
namespace {

// Keys come out sorted, not in insertion order: N is set before A, yet A is written first. A null
// inside an argument is kept as null.
TEST(SingleCallPayloadTest, CompactTextWithKeysInOrder) {
  TestSpec spec;
  spec.meta.function = "add";
  spec.meta.allowed_imports = {"numpy"};
  spec.vars["N"] = 5;
  spec.vars["A"] = Json::array({1.5, "x"});
  TestCase c;
  c.args = {Json(1), Json("two"), Json::object({{"k", nullptr}})};
  EXPECT_EQ(single_call_payload("/sub/hw1.py", spec, c, {"/sub/x"}, {{"helper", "/sub/alice_helper.py"}}),
            R"({"allowed_imports":["numpy"],"args":[1,"two",{"k":null}],"file":"/sub/hw1.py",)"
            R"("function":"add","modules":{"helper":"/sub/alice_helper.py"},"paths":["/sub/x"],)"
            R"("vars":{"A":[1.5,"x"],"N":5}})");

  // With nothing set, the containers are still written as empty ones instead of being left out.
  // The byte 0xFF is not valid UTF-8, so it is written as U+FFFD (EF BF BD) and the payload stays
  // valid JSON.
  TestSpec bare;
  bare.meta.function = "f";
  EXPECT_EQ(single_call_payload(std::string("/sub/caf\xff.py"), bare, TestCase{}, {}),
            "{\"allowed_imports\":[],\"args\":[],\"file\":\"/sub/caf\xEF\xBF\xBD.py\",\"function\":\"f\",\"modules\":{},\"paths\":[],"
            "\"vars\":{}}");
}

TestCase named_case(const std::string& name) {
  TestCase c;
  c.name = name;
  return c;
}

TEST(ChainPayload, CarriesTheSpecAndEveryCase) {
  TestSpec spec;
  spec.meta.file = "hw1.py";
  spec.meta.function = "solve";
  spec.meta.imports = {"tests/helpers.py"};
  spec.meta.allowed_imports = {"numpy"};
  spec.vars = {{"LIMIT", Json(3)}, {"names", Json::array({"a"})}};
  // One step of each shape: function, script file, neither. Only the function step reaches the
  // payload's setup list, and its "$LIMIT" argument travels unresolved.
  SetupStep built{"box", std::string("make_box"), {Json(1), Json("$LIMIT")}, std::nullopt};
  SetupStep scripted{"data", std::nullopt, {}, std::string("data.py")};
  SetupStep empty{"nothing", std::nullopt, {}, std::nullopt};
  spec.setup = {built, scripted, empty};

  // The expected value, timeout and stdin text set here must not appear in the payload. The
  // argument 2.0 must keep its decimal point, or Python would receive an int.
  TestCase plain = named_case("plain");
  plain.expect = Json(0);
  plain.args = {Json("$box"), Json(2.0)};
  plain.timeout = 5;
  plain.stdin_text = "ignored";
  // The case's own function wins over the one in meta. Its check table names both a builtin and a
  // function; the function is what gets sent, as check_function.
  TestCase own = named_case("own");
  own.function = "other";
  CheckSpec with_function;
  with_function.builtin = BuiltinChecker::kApprox;
  with_function.function = "check_other";
  own.check = CheckMethod{with_function};
  TestCase by_name = named_case("by name");
  by_name.check = CheckMethod{BuiltinChecker::kApprox};
  own.expect = Json::array({1});
  // A check table without a function sends neither check_function nor the expected value, even
  // though one is set.
  TestCase table_without_function = named_case("table");
  CheckSpec rhai_only;
  rhai_only.rhai = "true";
  table_without_function.check = CheckMethod{rhai_only};
  table_without_function.expect = Json(true);

  // Teacher modules are handed over as absolute paths.
  const std::string helpers = (std::filesystem::current_path() / "tests/helpers.py").string();
  std::string payload =
      chain_payload("/sub/alice_hw1.py", spec, {plain, own, by_name, table_without_function}, {"/sub"});
  EXPECT_EQ(payload,
            R"({"allowed_imports":["numpy"],)"
            // Only the case a teacher's checker judges carries its expected value.
            R"("cases":[{"args":["$box",2.0],"function":"solve","name":"plain"},)"
            R"({"args":[],"check_function":"check_other","expected":[1],"function":"other","name":"own"},)"
            R"({"args":[],"function":"solve","name":"by name"},)"
            R"({"args":[],"function":"solve","name":"table"}],)"
            R"("copy_refs":true,"file":"/sub/alice_hw1.py","imports":[")" + helpers + R"("],"modules":{},"paths":["/sub"],)"
            R"("setup":[{"args":[1,"$LIMIT"],"function":"make_box","id":"box"}],)"
            R"("vars":{"LIMIT":3,"names":["a"]}})");

  // With no function in meta or in the case, the name sent is "__missing__". The traceback key
  // appears only when requested: the payload above has none.
  spec.meta.function.reset();
  spec.meta.copy_refs = false;
  spec.setup.clear();
  spec.vars.clear();
  EXPECT_EQ(chain_payload("f.py", spec, {named_case("x")}, {}, {{"util", "/sub/util.py"}}, /*traceback=*/true),
            R"({"allowed_imports":["numpy"],"cases":[{"args":[],"function":"__missing__","name":"x"}],)"
            R"("copy_refs":false,"file":"f.py","imports":[")" + helpers +
                R"("],"modules":{"util":"/sub/util.py"},"paths":[],"setup":[],"traceback":true,"vars":{}})");

  // Without teacher modules no checker runs in the child: a check table's
  // function is not sent, nor is any expected value.
  spec.meta.imports.clear();
  EXPECT_EQ(chain_payload("f.py", spec, {own}, {}),
            R"({"allowed_imports":["numpy"],"cases":[{"args":[],"function":"other","name":"own"}],)"
            R"("copy_refs":false,"file":"f.py","imports":[],"modules":{},"paths":[],"setup":[],"vars":{}})");
  // This has to agree with the payload above: the case still names check_other, but without
  // imports no in-process checker is reported.
  EXPECT_EQ(in_process_checker(spec, own), std::nullopt);
  EXPECT_EQ(checker_probe_payload(spec), R"({"imports":[],"paths":[],"probe":true})");
}

// The assembled harness run through the real sandbox with a payload, as
// case execution runs it.
class SingleCallHarnessTest : public testing::NoChildLeft {
 protected:
  ChildRunOutcome call(const std::string& source, const TestSpec& spec, const TestCase& c) {
    const auto file = dir_.write("hw1.py", source);
    PythonExecutor py(TF_TEST_PYTHON);
    return py.spawn_with_timeout(py.harness_cmd(single_call_harness_text(), single_call_payload(file, spec, c, {})), 60);
  }

  // GoogleTest builds a new fixture for each test, so no test sees another's hw1.py.
  testing::ScratchDir dir_{"tf_harness_"};
};

// The student prints a line shaped like a harness answer with value 0. It must stay in stdout,
// while the result channel carries 2 + 3 + 100 = 105; OFFSET reaches the student's code through
// vars alone.
TEST_F(SingleCallHarnessTest, AnswersOnTheResultChannelWhateverTheStudentPrints) {
  TestSpec spec;
  spec.meta.function = "add_up";
  spec.vars["OFFSET"] = 100;
  TestCase c;
  c.args = {Json(2), Json(3)};
  auto r = call("import random, sys\nprint('top')\n"
                "def addUp(a, b):\n"
                "    print('{\"ok\": true, \"value\": 0}')\n"
                "    print('debug', file=sys.stderr)\n"
                "    return a + b + OFFSET\n",
                spec, c);
  ASSERT_EQ(r.status, RunStatus::kFinished) << r.error.message;
  // Found by its similar name, which the answer says.
  EXPECT_EQ(r.output.result_bytes, "{\"ok\": true, \"value\": 105, \"type\": \"int\", \"matched\": \"addUp\"}\n")
      << r.output.stderr_bytes;
  EXPECT_EQ(r.output.stdout_bytes, "top\n{\"ok\": true, \"value\": 0}\n");
  EXPECT_EQ(r.output.stderr_bytes, "debug\n");
  EXPECT_EQ(r.output.status, ExitStatus::exited(0));
}

TEST_F(SingleCallHarnessTest, PayloadLargerThanAnArgumentVectorTravelsOnItsChannel) {
  TestSpec spec;
  spec.meta.function = "total";
  TestCase c;
  Json numbers = Json::array();
  // The numbers 0 to 199999 take over a megabyte as JSON, beyond what Linux accepts as a single
  // argument. Their sum is 199999 * 200000 / 2 = 19999900000, which also needs more than 32 bits.
  for (int i = 0; i < 200000; ++i) numbers.push_back(i);
  c.args = {numbers};
  auto r = call("def total(xs): return sum(xs)\n", spec, c);
  ASSERT_EQ(r.status, RunStatus::kFinished) << r.error.message;
  EXPECT_EQ(r.output.result_bytes, "{\"ok\": true, \"value\": 19999900000, \"type\": \"int\"}\n")
      << r.output.stderr_bytes;
}

TEST_F(SingleCallHarnessTest, HugeReturnedTextIsCutAtTheResultBound) {
  TestSpec spec;
  spec.meta.function = "f";
  // The function returns 1 GiB of text without printing anything, so the limit reported must be
  // the result channel's.
  auto r = call("def f(): return 'x' * (1 << 30)\n", spec, TestCase{});
  ASSERT_EQ(r.status, RunStatus::kOutputLimit) << r.output.stderr_bytes;
  EXPECT_EQ(r.limit_bytes, OutputLimits{}.result_bytes);
}

TEST_F(SingleCallHarnessTest, RefusedImportIsAnImportErrorObject) {
  TestSpec spec;
  spec.meta.function = "f";
  auto r = call("import socket\ndef f(): pass\n", spec, TestCase{});
  // A student file that fails to load still counts as a finished run; the failure is told in the
  // answer, with stage "load" because f was never called. The traceback shows the bare file name
  // and no harness frames.
  ASSERT_EQ(r.status, RunStatus::kFinished);
  EXPECT_EQ(r.output.result_bytes,
            "{\"ok\": false, \"error_type\": \"ImportError\", "
            "\"error_message\": \"Module 'socket' is not allowed in student code\", \"stage\": \"load\", "
            "\"traceback\": \"Traceback (most recent call last):\\n  File \\\"hw1.py\\\", line 1, in <module>\\n"
            "    import socket\\nImportError: Module 'socket' is not allowed in student code\\n\"}\n");
}

}  // namespace
}  // namespace tf
