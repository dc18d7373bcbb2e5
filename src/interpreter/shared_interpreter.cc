#include "interpreter/shared_interpreter.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>

#include "interpreter/control_socket.h"
#include "interpreter/harness_command.h"
#include "interpreter/harness_text.h"
#include "json/json_text.h"

namespace tf {
namespace {

// How long a server may take to start and import the harness modules and
// those earlier cases imported.
constexpr int kStartMillis = 30'000;
// What the server itself may hold in its control group besides a case, so
// a case has the memory a case of the default way has.
constexpr uint64_t kServerMemory = uint64_t{256} << 20;
// How long a server may take to check and tidy up after a case (a case may
// leave many files behind).
constexpr int kCheckMillis = 30'000;
// After this many servers that failed to start, a student's cases run in
// fresh children.
constexpr int kMaxFailures = 3;

// A case running in the shared server, as collect_output drives it: its end
// is the server's first answer on the control socket; stopping it kills the
// server.
class SharedCase final : public RunningChild {
 public:
  SharedCase(ChildPipes pipes, int control, ChildProcess& server)
      : pipes_(std::move(pipes)), control_(control), server_(server) {}

  ChildPipes& pipes() override { return pipes_; }
  int end_fd() const override { return status_ || ended_ ? -1 : control_; }

  Expected<std::optional<ExitStatus>, ProcessError> collect_end() override {
    bool would_block = false;
    auto answer = receive_packet(control_, &would_block);
    if (!answer) {
      if (would_block) return std::optional<ExitStatus>();
      // The server ended during the case.
      ended_ = true;
      return unexpected(ProcessError::wait(EPIPE));
    }
    auto code = answer->find("code");
    if (code == answer->end() || !code->is_number_integer()) {
      ended_ = true;
      return unexpected(ProcessError::wait(EPROTO));
    }
    status_ = ExitStatus::exited(code->get<int>());
    return status_;
  }

  std::optional<ExitStatus> exit_status() const override { return status_; }

  void stop() override {
    if (status_) return;
    (void)server_.kill_and_reap();
    status_ = ExitStatus::signaled(SIGKILL);
    ended_ = true;
  }

  /// The server is gone: killed to stop the case, or ended by it.
  bool server_ended() const { return ended_; }

 private:
  ChildPipes pipes_;
  int control_;
  ChildProcess& server_;
  std::optional<ExitStatus> status_;
  bool ended_ = false;
};

}  // namespace

SharedInterpreter::SharedInterpreter(const PythonExecutor& executor, std::vector<std::string> visible)
    : python_path_(executor.python_path),
      cpu_limit_secs_(executor.cpu_limit_secs),
      cancel_(executor.cancel),
      programs_(executor.programs),
      server_executor_(executor),
      visible_(std::move(visible)) {
  // The server's own CPU time grows with every case; it sets each case's
  // limit itself.
  server_executor_.cpu_limit_secs = RLIM_INFINITY;
  server_executor_.interpreter.reset();
}

SharedInterpreter::~SharedInterpreter() { retire(); }

void SharedInterpreter::retire() {
  // Closing the control socket ends the server; killing its group (and the
  // jail's namespace with it) makes sure of it.
  control_.reset();
  checking_ = false;
  if (server_) (void)server_->kill_and_reap();
  server_.reset();
  group_.reset();
  codes_.clear();
}

bool SharedInterpreter::runs(const Command& cmd, const std::vector<std::string>& visible) const {
  return cmd.passed_descriptor() < 0 && harness_command_of(cmd, python_path_, programs_.get()) &&
         all_within(visible, visible_);
}

bool SharedInterpreter::start() {
  ++starts_;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  UniqueFd host_end(pair[0]);
  UniqueFd server_end(pair[1]);
  Command cmd = server_executor_.sandboxed_cmd();
  cmd.arg("-c").arg(shared_server_text()).pass_descriptor(server_end.get());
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
  config["own"] = visible_;
  config["preload"] = preload_;
  auto ready = send_packet(control_.get(), to_json_text(config), nullptr, 0)
                   ? await_packet(control_.get(), kStartMillis)
                   : std::nullopt;
  if (!ready || ready->find("ready") == ready->end()) {
    retire();
    return false;
  }
  return true;
}

void SharedInterpreter::settle() {
  if (!server_ || !checking_) return;
  checking_ = false;
  last_changes_.clear();
  bool clean = false;
  if (auto check = await_packet(control_.get(), kCheckMillis)) {
    auto answer = check->find("clean");
    clean = answer != check->end() && answer->is_boolean() && answer->get<bool>();
    if (auto added = check->find("added"); added != check->end() && added->is_array()) {
      for (const Json& name : *added) {
        if (name.is_string()) preload_.insert(name.get<std::string>());
      }
    }
    if (auto changed = check->find("changed"); changed != check->end() && changed->is_array()) {
      for (const Json& what : *changed) {
        if (what.is_string()) last_changes_.push_back(what.get<std::string>());
      }
    }
  }
  if (!clean) {
    ++replaced_;
    retire();
  }
}

std::optional<ChildRunOutcome> SharedInterpreter::run(const Command& cmd, uint64_t timeout_secs,
                                                      const std::vector<std::string>& visible) {
  if (failures_ >= kMaxFailures || !runs(cmd, visible)) return std::nullopt;
  if (cancel_ && cancel_->cancelled()) return std::nullopt;
  settle();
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
  }
  request["run"] = known->second;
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
    return std::nullopt;
  }
  ends = ChildEnds{};  // the server holds them now

  SharedCase shared_case(std::move(pipes), control_.get(), *server_);
  ChildRunOutcome outcome = collect_output(shared_case, cmd, deadline, cancel_);
  outcome.elapsed = std::chrono::steady_clock::now() - begin;
  if (outcome.status == RunStatus::kFailed) {
    // The server ended during the case (or answered nonsense): whatever the
    // case did to it, the case runs again in a fresh child, and the next
    // case gets a new server.
    ++replaced_;
    retire();
    return std::nullopt;
  }
  if (shared_case.server_ended()) {
    // Stopped by its deadline, an output bound or the cancel token: the
    // case ended as a fresh child stopped at that moment would.
    ++replaced_;
    retire();
    return outcome;
  }
  checking_ = true;
  return outcome;
}

}  // namespace tf
