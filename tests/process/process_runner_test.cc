/*
 * Drives the process runner with real children whose scripts each force one situation: full pipes,
 * unread input, timeouts, surviving grandchildren, output bounds, cancellation and parallel runs.
 * Each run returns a ChildRunOutcome whose status says how it ended, with the output gathered up
 * to then. Scripts that are to be checked after their end print a process id first, which the test
 * reads back from stdout_bytes. Commands are mostly run through the fixture's run helper, whose
 * timeout also keeps a stuck child from hanging the suite.
 */
#include "process/process_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <thread>
#include <vector>

#include "process/child_test_support.h"

namespace tf {
namespace {

using testing::is_reaped;
using testing::python_script;

// The inherited teardown applies to every outcome: a run that timed out or was cancelled must
// leave no child either.
class ProcessRunnerTest : public testing::NoChildLeft {
 protected:
  ChildRunOutcome run(const Command& cmd, uint64_t timeout_secs = 60, const CancelToken* cancel = nullptr) {
    return system_process_runner().run(cmd, Deadline::after_seconds(timeout_secs), cancel);
  }
};

TEST_F(ProcessRunnerTest, FinishedChildHandsBackBothStreamsAndItsStatus) {
  auto r = run(python_script("import sys; print('out'); print('err', file=sys.stderr); sys.exit(1)"));
  ASSERT_EQ(r.status, RunStatus::kFinished);
  EXPECT_EQ(r.output.stdout_bytes, "out\n");
  EXPECT_EQ(r.output.stderr_bytes, "err\n");
  EXPECT_EQ(r.output.status, ExitStatus::exited(1));
  EXPECT_GT(r.elapsed.count(), 0);
}

// The script writes 4 MiB to standard error. A collector that read standard output to its end
// first would wait forever, with the child blocked on the full pipe before it reaches print.
TEST_F(ProcessRunnerTest, ChildFloodingStderrFinishesWithBothStreamsComplete) {
  // Far more than a pipe holds, on the stream read second, with a little
  // output on the other one afterwards.
  auto r = run(python_script(
      "import sys\n"
      "for _ in range(64): sys.stderr.write('e' * 65536)\n"
      "sys.stderr.flush()\n"
      "print('done')"));
  ASSERT_EQ(r.status, RunStatus::kFinished);
  EXPECT_EQ(r.output.stderr_bytes, std::string(64 * 65536, 'e'));
  EXPECT_EQ(r.output.stdout_bytes, "done\n");
}

TEST_F(ProcessRunnerTest, InputIsWrittenWhileOutputIsCollected) {
  // The child echoes as it reads: with input and output both larger than a
  // pipe, writing everything first would deadlock.
  std::string input;
  // Numbered lines make a lost, repeated or swapped chunk show up in the comparison, which a run
  // of equal characters would hide.
  for (int i = 0; input.size() < (2 << 20); ++i) input += "line " + std::to_string(i) + "\n";
  Command cmd = python_script("import sys\nfor line in sys.stdin: sys.stdout.write(line)");
  cmd.stdin_text(input);
  auto r = run(cmd);
  ASSERT_EQ(r.status, RunStatus::kFinished);
  EXPECT_EQ(r.output.stdout_bytes, input);
}

TEST_F(ProcessRunnerTest, ChildThatNeverReadsCannotHoldTheWriter) {
  const std::string big_input(4 << 20, 'x');
  // It exits without reading: the unwritten rest is dropped.
  Command exits = python_script("print('bye')");
  exits.stdin_text(big_input);
  auto finished = run(exits);
  // Writing to a pipe whose reader has gone fails with EPIPE and raises SIGPIPE, which by default
  // ends the writer. Getting a finished outcome shows that the host survives this.
  ASSERT_EQ(finished.status, RunStatus::kFinished);
  EXPECT_EQ(finished.output.stdout_bytes, "bye\n");

  // It neither reads nor exits: the deadline still applies to the writing.
  Command stalls = python_script("import time; time.sleep(60)");
  stalls.stdin_text(big_input);
  EXPECT_EQ(run(stalls, 1).status, RunStatus::kTimedOut);
}

TEST_F(ProcessRunnerTest, TimeoutKillsAndReapsTheChild) {
  // The flush is needed: Python buffers output to a pipe, and a killed interpreter would lose the
  // pid. The one second has to cover interpreter startup, or stoi below gets no number.
  auto r = run(python_script("import os, time; print(os.getpid(), flush=True); time.sleep(60)"), 1);
  ASSERT_EQ(r.status, RunStatus::kTimedOut);
  const pid_t pid = std::stoi(r.output.stdout_bytes);
  EXPECT_TRUE(is_reaped(pid));
  EXPECT_EQ(kill(pid, 0), -1) << "the child still exists";
}

// The deadline has passed before the child can finish, and the result is still an ordinary
// timeout, with the child killed and reaped.
TEST_F(ProcessRunnerTest, ZeroTimeoutStopsAChildNotFinishedAtTheFirstPoll) {
  EXPECT_EQ(run(python_script("import time; time.sleep(60)"), 0).status, RunStatus::kTimedOut);
}

TEST_F(ProcessRunnerTest, GrandchildrenEndWithTheirParentAndCannotStretchTheRun) {
  // The child exits at once; its own child keeps the output pipe open. The
  // run ends with the child, and the grandchild, in the child's process
  // group, is killed with it.
  auto r = run(python_script(
                   "import subprocess\n"
                   "p = subprocess.Popen(['sleep', '60'])\n"
                   "print(p.pid, flush=True)"),
               30);
  ASSERT_EQ(r.status, RunStatus::kFinished);
  // Waiting for end of file on the pipe would last until the 30 second deadline, because the
  // grandchild holds the write end; ten seconds tells the two apart.
  EXPECT_LT(r.elapsed, std::chrono::seconds(10));
  // is_reaped would prove nothing here: a grandchild is not a child of this process, so waitpid
  // gives ECHILD even while it runs.
  EXPECT_TRUE(testing::process_gone(std::stoi(r.output.stdout_bytes)));

  // A grandchild that left the group still holds the pipe: the run ends
  // after a short drain all the same (the sandbox contains such escapes).
  auto escaped = run(python_script(
                         "import subprocess\n"
                         "p = subprocess.Popen(['sleep', '60'], start_new_session=True)\n"
                         "print(p.pid, flush=True)"),
                     30);
  ASSERT_EQ(escaped.status, RunStatus::kFinished);
  EXPECT_LT(escaped.elapsed, std::chrono::seconds(10));
  // Both check and cleanup: a result of 0 shows that the grandchild was still there, and the
  // signal ends its 60 second sleep.
  EXPECT_EQ(kill(std::stoi(escaped.output.stdout_bytes), SIGKILL), 0);
}

TEST_F(ProcessRunnerTest, TimeoutKillsTheWholeGroup) {
  auto r = run(python_script(
                   "import subprocess, time\n"
                   "p = subprocess.Popen(['sleep', '60'])\n"
                   "print(p.pid, flush=True)\n"
                   "time.sleep(60)"),
               1);
  ASSERT_EQ(r.status, RunStatus::kTimedOut);
  EXPECT_TRUE(testing::process_gone(std::stoi(r.output.stdout_bytes)));
}

// 4 MiB are written and exactly the first 1 MiB is kept. The rest must still be read from the
// pipe, or the child would block before printing "done".
TEST_F(ProcessRunnerTest, StandardErrorPastItsBoundIsCutAndTheChildGoesOn) {
  Command cmd = python_script(
      "import sys\n"
      "for _ in range(64): sys.stderr.write('e' * 65536)\n"
      "sys.stderr.flush()\n"
      "print('done')\n");
  OutputLimits limits;
  limits.stderr_bytes = 1 << 20;
  cmd.output_limits(limits);
  auto r = run(cmd);
  ASSERT_EQ(r.status, RunStatus::kFinished);
  EXPECT_TRUE(r.output.status.success());
  EXPECT_EQ(r.output.stdout_bytes, "done\n");
  EXPECT_EQ(r.output.stderr_bytes, std::string(size_t{1} << 20, 'e'));
}

TEST_F(ProcessRunnerTest, StreamPassingItsBoundKillsTheChild) {
  // Standard output and the result against a small bound; the host keeps
  // at most the bound plus one read.
  struct Row {
    const char* script;
    // A pointer to member, so that each row picks the one limit to lower while the others keep
    // their defaults.
    size_t OutputLimits::*bound;
  };
  const Row rows[] = {
      {"import sys\nwhile True: sys.stdout.write('o' * 65536)", &OutputLimits::stdout_bytes},
      {"import os\nf = open(4, 'w')\nwhile True: f.write('r' * 65536)", &OutputLimits::result_bytes},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.script);
    Command cmd = python_script(row.script);
    // Opens the private channels; the second script writes to descriptor 4, which would not exist
    // without them.
    cmd.channel_payload("{}");
    OutputLimits limits;
    limits.*row.bound = 1 << 20;
    cmd.output_limits(limits);
    auto r = run(cmd);
    ASSERT_EQ(r.status, RunStatus::kOutputLimit) << r.output.stderr_bytes;
    EXPECT_EQ(r.limit_bytes, size_t{1} << 20);
    // The bound is noticed only after the read that crosses it, hence the allowance of one 65536
    // byte read: at most 1114112 bytes over all streams.
    EXPECT_LE(r.output.stdout_bytes.size() + r.output.stderr_bytes.size() + r.output.result_bytes.size(),
              (size_t{1} << 20) + 65536);
  }
  // The largest unit that divides evenly is shown: 65536 bytes are 64 KiB, while 1000 is no
  // multiple of 1024 and stays in bytes.
  EXPECT_EQ(output_limit_message(8 << 20), "Output limit exceeded (8 MiB)");
  EXPECT_EQ(output_limit_message(64 << 10), "Output limit exceeded (64 KiB)");
  EXPECT_EQ(output_limit_message(1000), "Output limit exceeded (1000 bytes)");
}

TEST_F(ProcessRunnerTest, CancelStopsEveryRunningChildAndEveryLaterRun) {
  CancelToken token;
  // Sized before the threads start, so elements never move and each worker writes its own without
  // a lock.
  std::vector<ChildRunOutcome> outcomes(3);
  std::vector<std::thread> workers;
  for (auto& outcome : outcomes) {
    workers.emplace_back([&] {
      outcome = system_process_runner().run(python_script("import time; time.sleep(60)"), Deadline::never(), &token);
    });
  }
  // Whether a worker has started its child yet or not, it ends cancelled.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  token.cancel();
  for (auto& w : workers) w.join();
  for (const auto& outcome : outcomes) EXPECT_EQ(outcome.status, RunStatus::kCancelled);
  // The token stays cancelled, so even a script that would finish at once is reported as
  // cancelled.
  EXPECT_EQ(run(python_script("print('never')"), 60, &token).status, RunStatus::kCancelled);
}

TEST_F(ProcessRunnerTest, CancelledCollectionReapsItsChild) {
  CancelToken token;
  const Command cmd = python_script("import time; time.sleep(60)");
  auto child = spawn_child(cmd);
  ASSERT_TRUE(child.ok());
  const pid_t pid = child->pid();
  // The cancel may land before or during the collection; both orders must give the same outcome.
  std::thread canceller([&] { token.cancel(); });
  auto r = collect_output(*child, cmd, Deadline::never(), &token);
  canceller.join();
  EXPECT_EQ(r.status, RunStatus::kCancelled);
  // The handle is still in scope, so it was collect_output and not the destructor that reaped the
  // child.
  EXPECT_TRUE(is_reaped(pid));
}

// Each child reads to end of file, so a write end leaked into a sibling started at the same time
// could stall it. Doubling the tag, as in "2-3;2-3;", shows that input and output belong to the
// same run.
TEST_F(ProcessRunnerTest, ConcurrentRunsOnManyThreadsKeepTheirOwnOutput) {
  constexpr int kThreads = 4, kRunsEach = 4;
  std::vector<std::vector<std::string>> seen(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kRunsEach; ++i) {
        Command cmd = python_script("import sys; print(sys.stdin.read() * 2, end='')");
        cmd.stdin_text(std::to_string(t) + "-" + std::to_string(i) + ";");
        seen[t].push_back(run(cmd).output.stdout_bytes);
      }
    });
  }
  for (auto& w : workers) w.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRunsEach; ++i) {
      const std::string id = std::to_string(t) + "-" + std::to_string(i) + ";";
      EXPECT_EQ(seen[t][i], id + id);
    }
  }
}

// The runner passes the spawn error on unchanged, under a status of its own, so callers can tell
// it from a program that ran and exited badly.
TEST_F(ProcessRunnerTest, ProgramThatCannotStartIsAFailure) {
  auto r = run(Command("/no/such/python"));
  ASSERT_EQ(r.status, RunStatus::kFailed);
  EXPECT_EQ(r.error.code, ProcessErrorCode::kSpawn);
  EXPECT_EQ(r.error.message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tf
