#include "interpreter/shared_interpreter.h"

#include <cerrno>
#include <csignal>

#include "interpreter/control_socket.h"
#include "interpreter/harness_text.h"

namespace tf {
namespace {

// A case running in the shared server, as collect_output drives it: its end
// is the server's first answer on the control socket; stopping it kills the
// server.
class SharedCase final : public RunningChild {
 public:
  SharedCase(ChildPipes pipes, int control, ServerProcess& server)
      : pipes_(std::move(pipes)), control_(control), server_(server) {}

  ChildPipes& pipes() override { return pipes_; }
  int end_fd() const override { return status_ || ended_ ? -1 : control_; }

  Expected<std::optional<ExitStatus>, ProcessError> collect_end() override {
    auto answer = case_answer(control_);
    if (!answer) {
      // The server ended during the case.
      ended_ = true;
      return unexpected(answer.error());
    }
    if (!*answer) return std::optional<ExitStatus>();
    auto code = (*answer)->find("code");
    if (code == (*answer)->end() || !code->is_number_integer()) {
      ended_ = true;
      return unexpected(ProcessError::wait(EPROTO));
    }
    status_ = ExitStatus::exited(code->get<int>());
    return status_;
  }

  std::optional<ExitStatus> exit_status() const override { return status_; }

  void stop() override {
    if (status_) return;
    server_.kill();
    status_ = ExitStatus::signaled(SIGKILL);
    ended_ = true;
  }

  /// The server is gone: killed to stop the case, or ended by it.
  bool server_ended() const { return ended_; }

 private:
  ChildPipes pipes_;
  int control_;
  ServerProcess& server_;
  std::optional<ExitStatus> status_;
  bool ended_ = false;
};

}  // namespace

SharedInterpreter::SharedInterpreter(const PythonExecutor& executor, std::vector<std::string> visible)
    : cpu_limit_secs_(executor.cpu_limit_secs),
      cancel_(executor.cancel),
      own_(visible),
      programs_(executor.programs),
      server_(executor, shared_server_text(), std::move(visible), kServerMemory, ServerProcess::Start::kFromTemplate) {}

SharedInterpreter::~SharedInterpreter() { retire(); }

void SharedInterpreter::retire() {
  checking_ = false;
  server_.retire();
}

void SharedInterpreter::settle() {
  if (!server_.running() || !checking_) return;
  checking_ = false;
  last_changes_.clear();
  bool clean = false;
  if (auto check = server_.await(kServerCheckMillis)) {
    clean = answered_clean(*check);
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
  if (failures_ >= kMaxServerFailures) return std::nullopt;
  const std::optional<HarnessCommand> program = server_.program_of(cmd, visible);
  if (!program) return std::nullopt;
  if (cancel_ && cancel_->cancelled()) return std::nullopt;
  settle();
  if (!server_.running()) {
    Json config = Json::object();
    config["cpu"] = cpu_limit_secs_;
    config["own"] = own_;
    config["preload"] = preload_;
    if (!server_.start(std::move(config), kServerStartMillis)) {
      ++failures_;
      return std::nullopt;
    }
  }

  const std::string& text = *program->text;
  Json request = Json::object();
  const auto [code, fresh] = server_.code_of(text);
  if (fresh) {
    request["text"] = text;
    // The run's compiled harnesses: the server loads the code instead of
    // compiling the text.
    if (const std::string* compiled = programs_ ? programs_->file_of(text) : nullptr) request["compiled"] = *compiled;
  }
  request["run"] = code;
  auto sent = server_.send_case(cmd, *program, std::move(request), timeout_secs);
  if (!sent) {
    checking_ = false;
    return std::nullopt;
  }

  SharedCase shared_case(std::move(sent->pipes), server_.control(), server_);
  ChildRunOutcome outcome = collect_output(shared_case, cmd, sent->deadline, cancel_);
  outcome.elapsed = std::chrono::steady_clock::now() - sent->begin;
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
