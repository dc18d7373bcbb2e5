// The fixture shared by the tests of the interpreters that run a student's
// cases in a server of their own (WarmInterpreter, SharedInterpreter): every
// test runs with and without the namespace jail (when the host has one), in
// a scratch working directory, and the checks both interpreters must pass
// the same way.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interpreter/python_executor.h"
#include "process/cancel_token.h"
#include "sandbox/jail.h"
#include "sandbox/scratch_directory.h"

namespace tf::testing {

template <class Interpreter>
class ServerInterpreterTest : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    JailSupport support = probe_jail(resolve_python_path(TF_TEST_PYTHON));
    if (support.config) jail_ = std::make_shared<const JailConfig>(std::move(*support.config));
  }

  void SetUp() override {
    if (GetParam() && !jail_) GTEST_SKIP() << "no namespace jail on this host";
    py_.python_path = resolve_python_path(TF_TEST_PYTHON);
    py_.cancel = &cancel_;
    if (GetParam()) py_.jail = jail_;
    auto scratch = ScratchDirectory::create();
    ASSERT_TRUE(scratch.ok());
    scratch_ = std::make_unique<ScratchDirectory>(std::move(*scratch));
    py_.work_dir = scratch_->path();
  }

  /// A harness-shaped command running `text`, with `payload` on descriptor 3.
  Command harness(const std::string& text, const std::string& payload = "{}") const {
    return py_.harness_cmd(text, payload);
  }

  /// Runs `cmd` in `server`; a case it gives back fails the test.
  ChildRunOutcome run(Interpreter& server, const Command& cmd, uint64_t seconds = 20) {
    auto outcome = server.run(cmd, seconds, {});
    EXPECT_TRUE(outcome.has_value()) << "the case was given back for a fresh child";
    return outcome ? std::move(*outcome) : ChildRunOutcome{};
  }

  /// A whole program (no channels) that prints whether descriptors 3 and 4
  /// are open and exits with 7.
  Command channel_probe() const {
    Command program = py_.sandboxed_cmd();
    program.arg("-c").arg(
        "import os\n"
        "for fd in (3, 4):\n"
        "    try:\n"
        "        os.fstat(fd)\n"
        "        print(fd, 'open')\n"
        "    except OSError:\n"
        "        print(fd, 'closed')\n"
        "raise SystemExit(7)\n");
    return program;
  }

  /// Cases hash strings as a fresh child with the run's PYTHONHASHSEED does.
  void expect_hashes_as_a_fresh_child() {
    const std::string script = "print(hash('tallyforge'), list({'a', 'b', 'c', 'd', 'e', 'f'}))";
    py_.hash_seed = 12345;
    Command cold = py_.sandboxed_cmd();
    cold.arg("-c").arg(script);
    ChildRunOutcome expected = py_.spawn_with_timeout(cold, 20);
    ASSERT_EQ(expected.status, RunStatus::kFinished);
    Interpreter server(py_, {});
    EXPECT_EQ(run(server, harness(script)).output.stdout_bytes, expected.output.stdout_bytes);
    EXPECT_EQ(run(server, harness(script)).output.stdout_bytes, expected.output.stdout_bytes);
  }

  /// Only harness commands of the executor's interpreter, over files the
  /// server shows, run in it, and none once the run is cancelled; a command
  /// it gives back starts no server.
  void expect_runs_only_harness_commands_over_what_it_shows() {
    Interpreter server(py_, {"/shown"});
    Command other("/bin/echo");
    other.arg(kIsolationOption).arg("-B").arg("-c").arg("x");
    EXPECT_FALSE(server.run(other, 5, {}));
    EXPECT_FALSE(server.run(harness("pass"), 5, {"/elsewhere/file.py"}));
    EXPECT_FALSE(server.run(harness("pass"), 5, {"/shownot/file.py"}));
    EXPECT_EQ(server.starts(), 0u);
    EXPECT_TRUE(server.run(harness("pass"), 20, {"/shown/a/file.py"}));
    cancel_.cancel();
    EXPECT_FALSE(server.run(harness("pass"), 20, {}));
  }

  static inline std::shared_ptr<const JailConfig> jail_;
  CancelToken cancel_;
  PythonExecutor py_{""};
  std::unique_ptr<ScratchDirectory> scratch_;
};

/// Names the jailed and unjailed instances of a server interpreter test.
inline std::string sandbox_name(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Jailed" : "Unjailed";
}

}  // namespace tf::testing
