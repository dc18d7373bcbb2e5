#include "interpreter/warm_interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "interpreter/server_test_support.h"
#include "sandbox/scratch_directory.h"

namespace tf {
namespace {

class WarmInterpreterTest : public testing::ServerInterpreterTest<WarmInterpreter> {};

TEST_P(WarmInterpreterTest, CaseHasItsOwnChannelsStreamsAndInput) {
  WarmInterpreter warm(py_, {});
  Command cmd = harness(
      "import sys\n"
      "payload = open(3).read()\n"
      "print('out', sys.argv[1:], input())\n"
      "print('err', file=sys.stderr)\n"
      "open(4, 'w').write(payload[::-1])\n",
      "abc");
  cmd.arg("first").arg("second").stdin_text("typed\n");
  ChildRunOutcome r = run(warm, cmd);
  EXPECT_EQ(r.status, RunStatus::kFinished);
  EXPECT_EQ(r.output.result_bytes, "cba");
  EXPECT_EQ(r.output.stdout_bytes, "out ['first', 'second'] typed\n");
  EXPECT_EQ(r.output.stderr_bytes, "err\n");
  EXPECT_TRUE(r.output.status.success());
  // A program run without channels finds descriptors 3 and 4 closed.
  r = run(warm, channel_probe());
  EXPECT_EQ(r.output.stdout_bytes, "3 closed\n4 closed\n");
  EXPECT_EQ(r.output.status, ExitStatus::exited(7));
  EXPECT_EQ(warm.starts(), 1u);
}

TEST_P(WarmInterpreterTest, NothingPassesFromOneCaseToTheNext) {
  WarmInterpreter warm(py_, {});
  // Each case reports what an earlier one could have left, then leaves it:
  // a changed module, files in its working directory, the random state and,
  // in the jail, a file in the jail's /dev/shm and a daemon (outside it, the
  // host's /dev/shm is the host's, and a daemon that left the case's
  // process group outlives it as it would without warm interpreters).
  const bool jailed = GetParam();
  std::string text =
      "import json, os, random, time\n"
      "jailed = " + std::string(jailed ? "True" : "False") + "\n"
      "found = [getattr(json, 'mark', None), os.listdir('.'), jailed and os.path.exists('/dev/shm/mark')]\n"
      "json.mark = 1\n"
      "open('mark', 'w').write('x')\n"
      "os.mkdir('locked'); open('locked/f', 'w').close(); os.chmod('locked', 0)\n"
      "if jailed: open('/dev/shm/mark', 'w').close()\n"
      "print(json.dumps(found), random.getrandbits(64))\n"
      "if jailed and os.fork() == 0:\n    os.setsid()\n    time.sleep(60)\n    os._exit(0)\n";
  ChildRunOutcome first = run(warm, harness(text));
  ChildRunOutcome second = run(warm, harness(text));
  ASSERT_EQ(first.status, RunStatus::kFinished);
  ASSERT_EQ(second.status, RunStatus::kFinished);
  const std::string clean = "[null, [], false]";
  EXPECT_TRUE(first.output.stdout_bytes.starts_with(clean)) << first.output.stdout_bytes;
  EXPECT_TRUE(second.output.stdout_bytes.starts_with(clean)) << second.output.stdout_bytes;
  // Reseeded after the fork, as in a fresh interpreter.
  EXPECT_NE(first.output.stdout_bytes, second.output.stdout_bytes);
  if (jailed) {
    // In the jail, the daemon is gone with the case: only the jail's init,
    // the server and the case itself are left.
    // (The jail's init reaps the killed daemon soon after the case.)
    ChildRunOutcome procs = run(warm, harness("import os, time\n"
                                              "for _ in range(100):\n"
                                              "    procs = sorted(p for p in os.listdir('/proc') if p.isdigit())\n"
                                              "    if len(procs) <= 3: break\n"
                                              "    time.sleep(0.01)\n"
                                              "print(procs)\n"));
    EXPECT_EQ(procs.output.stdout_bytes.substr(0, 11), "['1', '2', ") << procs.output.stdout_bytes;
    EXPECT_EQ(std::count(procs.output.stdout_bytes.begin(), procs.output.stdout_bytes.end(), ','), 2)
        << procs.output.stdout_bytes;
  }
  EXPECT_EQ(warm.starts(), 1u);
}

TEST_P(WarmInterpreterTest, ServerThatCannotTidyUpIsReplaced) {
  if (!GetParam()) GTEST_SKIP() << "only the jail's /dev can lose an entry";
  WarmInterpreter warm(py_, {});
  EXPECT_EQ(run(warm, harness("import os\nos.unlink('/dev/stdin')\n")).status, RunStatus::kFinished);
  EXPECT_EQ(run(warm, harness("import os\nprint(os.path.islink('/dev/stdin'))\n")).output.stdout_bytes, "True\n");
  EXPECT_EQ(warm.starts(), 2u);
}

TEST_P(WarmInterpreterTest, DeadlineBoundAndCpuLimitEndTheCaseNotTheServer) {
  py_.cpu_limit_secs = 1;
  WarmInterpreter warm(py_, {});
  ChildRunOutcome slow = run(warm, harness("import time\ntime.sleep(30)\n"), 1);
  EXPECT_EQ(slow.status, RunStatus::kTimedOut);
  EXPECT_LT(slow.elapsed, std::chrono::seconds(10));
  ChildRunOutcome loud = run(warm, harness("import sys\nsys.stdout.write('x' * (9 << 20))\n"));
  EXPECT_EQ(loud.status, RunStatus::kOutputLimit);
  EXPECT_EQ(loud.limit_bytes, OutputLimits::student().stdout_bytes);
  // Each case gets the whole CPU limit: three cases of 0.6 s all finish.
  for (int i = 0; i < 3; ++i) {
    ChildRunOutcome busy = run(warm, harness("import time\nend = time.process_time() + 0.6\n"
                                             "while time.process_time() < end: pass\nprint('done')\n"));
    EXPECT_EQ(busy.output.stdout_bytes, "done\n") << i;
  }
  ChildRunOutcome spin = run(warm, harness("while True: pass\n"), 30);
  EXPECT_EQ(spin.status, RunStatus::kFinished);
  EXPECT_TRUE(spin.output.status.signal().has_value()) << spin.output.status.text();
  EXPECT_LT(spin.elapsed, std::chrono::seconds(20));
  EXPECT_EQ(run(warm, harness("print('alive')")).output.stdout_bytes, "alive\n");
  EXPECT_EQ(warm.starts(), 1u);
}

TEST_P(WarmInterpreterTest, CaseThatKillsItsServerIsLeftToTheDefaultWay) {
  WarmInterpreter warm(py_, {});
  auto killed = warm.run(harness("import os\nos.kill(os.getppid(), 9)\nimport time\ntime.sleep(5)\n"),
                         20, {});
  EXPECT_FALSE(killed.has_value());
  EXPECT_EQ(run(warm, harness("print('fresh')")).output.stdout_bytes, "fresh\n");
  EXPECT_EQ(warm.starts(), 2u);
  // A stopped server answers nothing, not even to the kill at the deadline.
  auto stopped = warm.run(harness("import os, signal\nos.kill(os.getppid(), signal.SIGSTOP)\n"),
                          1, {});
  EXPECT_FALSE(stopped.has_value());
  EXPECT_EQ(run(warm, harness("print('fresh')")).output.stdout_bytes, "fresh\n");
  EXPECT_EQ(warm.starts(), 3u);
}

// A warm case hashes strings as a child started the default way with the
// same seed does: the server starts with the executor's PYTHONHASHSEED.
TEST_P(WarmInterpreterTest, CasesHashStringsWithTheRunsSeed) { expect_hashes_as_a_fresh_child(); }

TEST_P(WarmInterpreterTest, RunsOnlyHarnessCommandsOverWhatItShows) {
  expect_runs_only_harness_commands_over_what_it_shows();
}

INSTANTIATE_TEST_SUITE_P(Sandbox, WarmInterpreterTest, ::testing::Values(false, true), testing::sandbox_name);

}  // namespace
}  // namespace tf
