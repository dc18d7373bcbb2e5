#include "interpreter/warm_interpreter.h"

#include "interpreter/control_socket.h"
#include "interpreter/harness_text.h"

namespace tf {
namespace {

// How long a server may take to kill a case and answer, before the host
// kills the server itself.
constexpr int kStopMillis = 2'000;
// A case running in the warm server, as collect_output drives it: its end
// is the server's answer on the control socket.
class WarmCase final : public RunningChild {
 public:
  WarmCase(ChildPipes pipes, int control) : pipes_(std::move(pipes)), control_(control) {}

  ChildPipes& pipes() override { return pipes_; }
  int end_fd() const override { return status_ || broken_ ? -1 : control_; }

  Expected<std::optional<ExitStatus>, ProcessError> collect_end() override {
    auto answer = case_answer(control_);
    if (!answer) {
      broken_ = true;
      return unexpected(answer.error());
    }
    if (!*answer) return std::optional<ExitStatus>();
    return take(**answer);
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
    : cpu_limit_secs_(executor.cpu_limit_secs),
      cancel_(executor.cancel),
      programs_(executor.programs),
      server_(executor, warm_server_text(), std::move(visible), kServerMemory) {}

WarmInterpreter::~WarmInterpreter() { server_.retire(); }

std::optional<ChildRunOutcome> WarmInterpreter::run(const Command& cmd, uint64_t timeout_secs,
                                                    const std::vector<std::string>& visible) {
  if (failures_ >= kMaxServerFailures) return std::nullopt;
  const std::optional<HarnessCommand> program = server_.program_of(cmd, visible);
  if (!program) return std::nullopt;
  if (cancel_ && cancel_->cancelled()) return std::nullopt;
  if (server_.running() && tidying_) {
    // The last case's directories must be back to how they were.
    auto tidied = server_.await(kServerCheckMillis);
    tidying_ = false;
    if (!tidied || !answered_clean(*tidied)) server_.retire();
  }
  if (!server_.running()) {
    tidying_ = false;
    Json config = Json::object();
    config["cpu"] = cpu_limit_secs_;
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
  request["run"] = code;
  auto sent = server_.send_case(cmd, *program, std::move(request), timeout_secs);
  if (!sent) {
    // A server that could not take the request has been retired.
    if (!server_.running()) ++failures_;
    return std::nullopt;
  }

  WarmCase warm_case(std::move(sent->pipes), server_.control());
  ChildRunOutcome outcome = collect_output(warm_case, cmd, sent->deadline, cancel_);
  outcome.elapsed = std::chrono::steady_clock::now() - sent->begin;
  if (warm_case.broken() || outcome.status == RunStatus::kFailed) {
    // The server died, was stopped or did not answer: whatever the case
    // did to it, the case is run again the default way, and the next case
    // gets a new server.
    server_.retire();
    ++failures_;
    return std::nullopt;
  }
  tidying_ = true;
  return outcome;
}

}  // namespace tf
