#include "interpreter/warm_interpreter.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include "interpreter/control_socket.h"
#include "interpreter/harness_command.h"
#include "interpreter/harness_text.h"
#include "json/json_text.h"

namespace tf {
namespace {

// How long a server may take to start and import the harness modules.
constexpr int kStartMillis = 30'000;
// How long a server may take to kill a case and answer, before the host
// kills the server itself.
constexpr int kStopMillis = 2'000;
// What the server itself may hold in its control group besides a case's
// child, so a case has the memory a case of the default way has.
constexpr uint64_t kServerMemory = uint64_t{256} << 20;
// How long a server may take to tidy up after a case (a case may leave many
// files behind).
constexpr int kTidyMillis = 30'000;
// After this many failed or broken servers a student's cases run the
// default way.
constexpr int kMaxFailures = 3;
// A case running in the warm server, as collect_output drives it: its end
// is the server's answer on the control socket.
class WarmCase final : public RunningChild {
 public:
  WarmCase(ChildPipes pipes, int control) : pipes_(std::move(pipes)), control_(control) {}

  ChildPipes& pipes() override { return pipes_; }
  int end_fd() const override { return status_ || broken_ ? -1 : control_; }

  Expected<std::optional<ExitStatus>, ProcessError> collect_end() override {
    bool would_block = false;
    auto answer = receive_packet(control_, &would_block);
    if (!answer) {
      if (would_block) return std::optional<ExitStatus>();
      broken_ = true;
      return unexpected(ProcessError::wait(EPIPE));
    }
    return take(*answer);
  }

  std::optional<ExitStatus> exit_status() const override { return status_; }

  void stop() override {
    if (status_ || broken_) return;
    if (!send_packet(control_, R"({"kill": true})", nullptr, 0)) {
      broken_ = true;
      return;
    }
    auto answer = await_packet(control_, kStopMillis);
    if (!answer || !take(*answer)) broken_ = true;
  }

  /// The server failed this case: it must be replaced.
  bool broken() const { return broken_; }

 private:
  Expected<std::optional<ExitStatus>, ProcessError> take(const Json& answer) {
    auto code = answer.find("code");
    auto signal = answer.find("signal");
    if (code != answer.end() && code->is_number_integer()) {
      status_ = ExitStatus::exited(code->get<int>());
    } else if (signal != answer.end() && signal->is_number_integer()) {
      status_ = ExitStatus::signaled(signal->get<int>());
    } else {
      broken_ = true;
      return unexpected(ProcessError::wait(EPROTO));
    }
    return status_;
  }

  ChildPipes pipes_;
  int control_;
  std::optional<ExitStatus> status_;
  bool broken_ = false;
};

}  // namespace

WarmInterpreter::WarmInterpreter(const PythonExecutor& executor, std::vector<std::string> visible)
    : python_path_(executor.python_path),
      cpu_limit_secs_(executor.cpu_limit_secs),
      cancel_(executor.cancel),
      programs_(executor.programs),
      server_executor_(executor),
      visible_(std::move(visible)) {
  // The server's own CPU time grows with every case; each case's child gets
  // the CPU limit afresh.
  server_executor_.cpu_limit_secs = RLIM_INFINITY;
}

WarmInterpreter::~WarmInterpreter() { retire(); }

void WarmInterpreter::retire() {
  // Closing the control socket ends the server; killing its group (and the
  // jail's namespace with it) makes sure of it.
  control_.reset();
  tidying_ = false;
  if (server_) (void)server_->kill_and_reap();
  server_.reset();
  group_.reset();
  codes_.clear();
}

bool WarmInterpreter::runs(const Command& cmd, const std::vector<std::string>& visible) const {
  return cmd.passed_descriptor() < 0 && harness_command_of(cmd, python_path_, programs_.get()) &&
         all_within(visible, visible_);
}

bool WarmInterpreter::start() {
  ++starts_;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  UniqueFd host_end(pair[0]);
  UniqueFd server_end(pair[1]);
  Command cmd = server_executor_.sandboxed_cmd();
  cmd.arg("-c").arg(warm_server_text()).pass_descriptor(server_end.get());
  ConfinedCommand confined = server_executor_.confined(cmd, visible_, kServerMemory);
  if (!confined.group_error.empty()) return false;
  auto child = spawn_child(confined.command);
  server_end.reset();
  if (!child) return false;
  server_ = std::move(*child);
  group_ = std::move(confined.group);
  control_ = std::move(host_end);
  Json config = Json::object();
  config["jailed"] = server_executor_.jail != nullptr;
  config["cpu"] = cpu_limit_secs_;
  auto ready = send_packet(control_.get(), to_json_text(config), nullptr, 0)
                   ? await_packet(control_.get(), kStartMillis)
                   : std::nullopt;
  if (!ready || ready->find("ready") == ready->end()) {
    retire();
    return false;
  }
  return true;
}

std::optional<ChildRunOutcome> WarmInterpreter::run(const Command& cmd, uint64_t timeout_secs,
                                                    const std::vector<std::string>& visible) {
  if (failures_ >= kMaxFailures || !runs(cmd, visible)) return std::nullopt;
  if (cancel_ && cancel_->cancelled()) return std::nullopt;
  if (server_ && tidying_) {
    // The last case's directories must be back to how they were.
    bool clean = false;
    if (auto tidied = await_packet(control_.get(), kTidyMillis)) {
      auto answer = tidied->find("clean");
      clean = answer != tidied->end() && answer->is_boolean() && answer->get<bool>();
    }
    tidying_ = false;
    if (!clean) retire();
  }
  if (!server_ && !start()) {
    ++failures_;
    return std::nullopt;
  }
  const auto begin = std::chrono::steady_clock::now();
  auto made = make_child_pipes(cmd);
  if (!made) return std::nullopt;
  auto& [pipes, ends] = *made;

  const HarnessCommand program = *harness_command_of(cmd, python_path_, programs_.get());
  const std::string& text = *program.text;
  Json request = Json::object();
  auto known = codes_.find(text);
  if (known == codes_.end()) {
    known = codes_.emplace(text, static_cast<int>(codes_.size())).first;
    request["text"] = text;
    // Our own harness texts define functions and end with the call that
    // does the work: the server runs their definitions once. Any other text
    // runs whole in each case's child, and so does student code that runs
    // in __main__ itself (a whole program): the end of such a case clears
    // __main__.
    const bool launcher = text == program_launcher_text();
    const bool split = launcher || text == single_call_harness_text() || text == chain_harness_text();
    request["split"] = split;
    request["student_main"] = launcher || !split;
    // The run's compiled harnesses hold the text split already: the server
    // loads it instead of compiling the text (it compiles the text when it
    // cannot).
    const std::string* compiled = split && programs_ ? programs_->split_file_of(text) : nullptr;
    if (compiled) request["compiled"] = *compiled;
  }
  request["run"] = known->second;
  // sys.argv as the interpreter would set it.
  request["argv"] = program.argv(cmd);
  const bool channels = cmd.payload().has_value();
  request["channels"] = channels;
  int fds[5];
  const size_t nfds = channels ? 5 : 3;
  for (size_t i = 0; i < nfds; ++i) fds[i] = ends.fds[i].get();
  // The case starts now.
  const Deadline deadline = Deadline::after_seconds(timeout_secs);
  if (!send_packet(control_.get(), to_json_text(request), fds, nfds)) {
    retire();
    ++failures_;
    return std::nullopt;
  }
  ends = ChildEnds{};  // the server holds them now

  WarmCase warm_case(std::move(pipes), control_.get());
  ChildRunOutcome outcome = collect_output(warm_case, cmd, deadline, cancel_);
  outcome.elapsed = std::chrono::steady_clock::now() - begin;
  if (warm_case.broken() || outcome.status == RunStatus::kFailed) {
    // The server died, was stopped or did not answer: whatever the case
    // did to it, the case is run again the default way, and the next case
    // gets a new server.
    retire();
    ++failures_;
    return std::nullopt;
  }
  tidying_ = true;
  return outcome;
}

}  // namespace tf
