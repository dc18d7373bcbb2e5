#include "exec/process_runner.h"

#include <poll.h>

#include <cerrno>

#include "exec/pipe_io.h"

namespace tf {
namespace {

class SystemProcessRunner final : public ProcessRunner {
 public:
  ChildRunOutcome run(const Command& cmd, const Deadline& deadline, const CancelToken* cancel) override {
    const auto start = std::chrono::steady_clock::now();
    ChildRunOutcome outcome;
    if (cancel && cancel->cancelled()) {
      outcome.status = RunStatus::kCancelled;
    } else if (auto child = spawn_child(cmd); !child) {
      outcome.status = RunStatus::kFailed;
      outcome.error = child.error();
    } else {
      outcome = collect_output(*child, cmd.input().value_or(""), deadline, cancel);
    }
    outcome.elapsed = std::chrono::steady_clock::now() - start;
    return outcome;
  }
};

// Kills and reaps the child and returns the outcome with `status`, keeping
// what was read so far.
ChildRunOutcome stop_child(ChildProcess& child, ChildRunOutcome outcome, RunStatus status) {
  (void)child.kill_and_reap();
  outcome.status = status;
  return outcome;
}

}  // namespace

ProcessRunner& system_process_runner() {
  static SystemProcessRunner runner;
  return runner;
}

ChildRunOutcome collect_output(ChildProcess& child, std::string_view input, const Deadline& deadline,
                               const CancelToken* cancel) {
  ChildRunOutcome outcome;
  ChildOutput& out = outcome.output;
  size_t written = 0;
  if (input.empty()) child.stdin_pipe().reset();

  for (;;) {
    enum Slot { kExit, kOut, kErr, kIn, kCancel, kSlots };
    pollfd fds[kSlots];
    const int wanted[kSlots] = {
        child.reaped() ? -1 : child.pidfd(), child.stdout_pipe().get(), child.stderr_pipe().get(),
        child.stdin_pipe().get(), cancel ? cancel->fd() : -1};
    for (int i = 0; i < kSlots; ++i) {
      // poll() skips negative descriptors.
      fds[i] = {wanted[i], static_cast<short>(i == kIn ? POLLOUT : POLLIN), 0};
    }
    const int ready = poll(fds, kSlots, deadline.poll_timeout_ms());
    if (ready < 0) {
      if (errno == EINTR) continue;
      outcome.error = ProcessError::wait(errno);
      return stop_child(child, std::move(outcome), RunStatus::kFailed);
    }
    if (cancel && cancel->cancelled()) return stop_child(child, std::move(outcome), RunStatus::kCancelled);

    if (fds[kOut].revents) read_pipe(child.stdout_pipe(), out.stdout_bytes);
    if (fds[kErr].revents) read_pipe(child.stderr_pipe(), out.stderr_bytes);
    if (fds[kIn].revents) write_pipe(child.stdin_pipe(), input, &written);
    if (fds[kExit].revents) {
      auto status = child.try_wait();
      if (!status) {
        outcome.error = status.error();
        return stop_child(child, std::move(outcome), RunStatus::kFailed);
      }
      // Input the child never read can no longer be delivered.
      if (*status) child.stdin_pipe().reset();
    }

    if (child.exit_status() && !child.stdout_pipe() && !child.stderr_pipe()) {
      out.status = *child.exit_status();
      outcome.status = RunStatus::kFinished;
      return outcome;
    }
    // Compared only after a first poll, so a zero timeout still sees a child
    // that has already finished.
    if (deadline.passed()) return stop_child(child, std::move(outcome), RunStatus::kTimedOut);
  }
}

}  // namespace tf
