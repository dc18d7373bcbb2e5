#include "exec/process_runner.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "exec/pipe_io.h"

namespace tf {
namespace {

// How long the output pipes are drained after the child has exited and its
// group has been killed: ample for data already in the pipes, short enough
// that a process that left the group and holds a pipe costs little.
constexpr auto kDrainGrace = std::chrono::milliseconds(100);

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
  ChildRunOutcome outcome;
  ChildOutput& out = outcome.output;
  const std::string_view input = cmd.input() ? std::string_view(*cmd.input()) : std::string_view();
  const std::string_view payload = cmd.payload() ? std::string_view(*cmd.payload()) : std::string_view();
  const OutputLimits& limits = cmd.output_limits();
  size_t input_written = 0;
  size_t payload_written = 0;
  if (input.empty()) child.stdin_pipe().reset();
  if (payload.empty()) child.payload_pipe().reset();
  // Set once the child has exited: the end of the drain.
  std::optional<Deadline> drain;

  for (;;) {
    enum Slot { kExit, kOut, kErr, kResult, kIn, kPayload, kCancel, kSlots };
    pollfd fds[kSlots];
    const int wanted[kSlots] = {child.reaped() ? -1 : child.pidfd(),
                                child.stdout_pipe().get(),
                                child.stderr_pipe().get(),
                                child.result_pipe().get(),
                                child.stdin_pipe().get(),
                                child.payload_pipe().get(),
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
    for (const Stream& stream : {Stream{kOut, child.stdout_pipe(), out.stdout_bytes, limits.stdout_bytes},
                                 Stream{kErr, child.stderr_pipe(), out.stderr_bytes, limits.stderr_bytes},
                                 Stream{kResult, child.result_pipe(), out.result_bytes, limits.result_bytes}}) {
      if (!fds[stream.slot].revents) continue;
      if (read_pipe(stream.pipe, stream.buffer, stream.limit) == PipeState::kOverLimit) {
        outcome.limit_bytes = stream.limit;
        return stop_child(child, std::move(outcome), RunStatus::kOutputLimit);
      }
    }
    if (fds[kIn].revents) write_pipe(child.stdin_pipe(), input, &input_written);
    if (fds[kPayload].revents) write_pipe(child.payload_pipe(), payload, &payload_written);
    if (fds[kExit].revents) {
      // The child has exited but is not reaped yet, so its group id is still
      // its own: end whatever it left running, then reap it.
      child.kill();
      auto status = child.try_wait();
      if (!status) {
        outcome.error = status.error();
        return stop_child(child, std::move(outcome), RunStatus::kFailed);
      }
      if (*status) {
        // Input the child never read can no longer be delivered.
        child.stdin_pipe().reset();
        child.payload_pipe().reset();
        drain = Deadline::at(Deadline::Clock::now() + kDrainGrace);
      }
    }

    const bool drained = !child.stdout_pipe() && !child.stderr_pipe() && !child.result_pipe();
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
