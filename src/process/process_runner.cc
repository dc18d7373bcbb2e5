#include "process/process_runner.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "process/pipe_io.h"

namespace tf {
namespace {

// How long the output pipes are drained after the child has exited and its
// group has been killed: ample for data already in the pipes, short enough
// that a process that left the group and holds a pipe costs little.
constexpr auto kDrainGrace = std::chrono::milliseconds(100);

// A child started by this runner: its end shows on its pidfd; its group is
// killed before it is reaped.
class StartedChild final : public RunningChild {
 public:
  explicit StartedChild(ChildProcess& child) : child_(child) {}
  ChildPipes& pipes() override { return child_.pipes(); }
  int end_fd() const override { return child_.reaped() ? -1 : child_.pidfd(); }
  Expected<std::optional<ExitStatus>, ProcessError> collect_end() override {
    // The child has exited but is not reaped yet, so its group id is still
    // its own: end whatever it left running, then reap it.
    child_.kill();
    return child_.try_wait();
  }
  std::optional<ExitStatus> exit_status() const override { return child_.exit_status(); }
  void stop() override { (void)child_.kill_and_reap(); }

 private:
  ChildProcess& child_;
};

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
      outcome = collect_output(*child, cmd, deadline, cancel);
    }
    outcome.elapsed = std::chrono::steady_clock::now() - start;
    return outcome;
  }
};

// Kills and reaps the child and returns the outcome with `status`, keeping
// what was read so far.
ChildRunOutcome stop_child(RunningChild& child, ChildRunOutcome outcome, RunStatus status) {
  child.stop();
  outcome.status = status;
  return outcome;
}

}  // namespace

ProcessRunner& system_process_runner() {
  static SystemProcessRunner runner;
  return runner;
}

std::string output_limit_message(size_t limit_bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  constexpr size_t kKiB = size_t{1} << 10;
  std::string amount = limit_bytes % kMiB == 0 ? std::to_string(limit_bytes / kMiB) + " MiB"
                       : limit_bytes % kKiB == 0 ? std::to_string(limit_bytes / kKiB) + " KiB"
                                                 : std::to_string(limit_bytes) + " bytes";
  return "Output limit exceeded (" + amount + ")";
}

ChildRunOutcome collect_output(ChildProcess& child, const Command& cmd, const Deadline& deadline,
                               const CancelToken* cancel) {
  StartedChild started(child);
  return collect_output(started, cmd, deadline, cancel);
}

ChildRunOutcome collect_output(RunningChild& child, const Command& cmd, const Deadline& deadline,
                               const CancelToken* cancel) {
  ChildRunOutcome outcome;
  ChildOutput& out = outcome.output;
  const std::string_view input = cmd.input() ? std::string_view(*cmd.input()) : std::string_view();
  const std::string_view payload = cmd.payload() ? std::string_view(*cmd.payload()) : std::string_view();
  const OutputLimits& limits = cmd.output_limits();
  size_t input_written = 0;
  size_t payload_written = 0;
  ChildPipes& pipes = child.pipes();
  if (input.empty()) pipes.stdin_pipe.reset();
  if (payload.empty()) pipes.payload.reset();
  // Set once the child has exited: the end of the drain.
  std::optional<Deadline> drain;

  for (;;) {
    enum Slot { kExit, kOut, kErr, kResult, kIn, kPayload, kCancel, kSlots };
    pollfd fds[kSlots];
    const int wanted[kSlots] = {child.end_fd(),
                                pipes.stdout_pipe.get(),
                                pipes.stderr_pipe.get(),
                                pipes.result.get(),
                                pipes.stdin_pipe.get(),
                                pipes.payload.get(),
                                cancel ? cancel->fd() : -1};
    for (int i = 0; i < kSlots; ++i) {
      // poll() skips negative descriptors.
      fds[i] = {wanted[i], static_cast<short>(i == kIn || i == kPayload ? POLLOUT : POLLIN), 0};
    }
    int timeout_ms = deadline.poll_timeout_ms();
    if (drain) {
      const int drain_ms = drain->poll_timeout_ms();
      timeout_ms = timeout_ms < 0 ? drain_ms : std::min(timeout_ms, drain_ms);
    }
    const int ready = poll(fds, kSlots, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      outcome.error = ProcessError::wait(errno);
      return stop_child(child, std::move(outcome), RunStatus::kFailed);
    }
    if (cancel && cancel->cancelled()) return stop_child(child, std::move(outcome), RunStatus::kCancelled);

    struct Stream {
      Slot slot;
      UniqueFd& pipe;
      std::string& buffer;
      size_t limit;
    };
    // Standard error never decides a result: what passes its bound is
    // discarded and the child goes on.
    if (fds[kErr].revents) read_pipe_truncating(pipes.stderr_pipe, out.stderr_bytes, limits.stderr_bytes);
    for (const Stream& stream : {Stream{kOut, pipes.stdout_pipe, out.stdout_bytes, limits.stdout_bytes},
                                 Stream{kResult, pipes.result, out.result_bytes, limits.result_bytes}}) {
      if (!fds[stream.slot].revents) continue;
      if (read_pipe(stream.pipe, stream.buffer, stream.limit) == PipeState::kOverLimit) {
        outcome.limit_bytes = stream.limit;
        return stop_child(child, std::move(outcome), RunStatus::kOutputLimit);
      }
    }
    if (fds[kIn].revents) write_pipe(pipes.stdin_pipe, input, &input_written);
    if (fds[kPayload].revents) write_pipe(pipes.payload, payload, &payload_written);
    if (fds[kExit].revents) {
      auto status = child.collect_end();
      if (!status) {
        outcome.error = status.error();
        return stop_child(child, std::move(outcome), RunStatus::kFailed);
      }
      if (*status) {
        // Input the child never read can no longer be delivered.
        pipes.stdin_pipe.reset();
        pipes.payload.reset();
        drain = Deadline::at(Deadline::Clock::now() + kDrainGrace);
      }
    }

    const bool drained = !pipes.stdout_pipe && !pipes.stderr_pipe && !pipes.result;
    if (child.exit_status() && (drained || (drain && drain->passed()))) {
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
