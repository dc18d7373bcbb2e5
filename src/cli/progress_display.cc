/*
 * Turns counts of finished students into a status text and decides when to print it.
 * student_done() stores the counts and adds the failed cases, then it and tick() both go through
 * show(), which applies the time limits and records when it last printed; finish() depends on that
 * record to know whether a terminal line is open.
 */
#include "cli/progress_display.h"

#include <fmt/format.h>

namespace tf {
namespace {

// Rounds to the nearest second: 3725.4 becomes 3725 and prints as 1:02:05, while 59.6 prints as
// 1:00.
std::string duration_text(double seconds) {
  const auto total = static_cast<long long>(seconds + 0.5);
  if (total >= 3600) return fmt::format("{}:{:02}:{:02}", total / 3600, total / 60 % 60, total % 60);
  return fmt::format("{}:{:02}", total / 60, total % 60);
}

}  // namespace

ProgressDisplay::ProgressDisplay(std::FILE* out, bool terminal, uint64_t cases_per_student)
    : out_(out), terminal_(terminal), cases_per_student_(cases_per_student) {}

std::string ProgressDisplay::status_line() const {
  const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
  if (done_ == 0) return fmt::format("grading, {} elapsed", duration_text(elapsed));
  std::string line = fmt::format("graded {}/{} students", done_, students_);
  const double cases = static_cast<double>(done_ * cases_per_student_);
  line += fmt::format(", {:.1f} cases/s", elapsed > 0 ? cases / elapsed : 0.0);
  if (done_ < students_) {
    // Average time per finished student times those remaining: 10 of 40 done after 20 s gives 2 *
    // 30, about 1:00 left.
    const double left = elapsed / static_cast<double>(done_) * static_cast<double>(students_ - done_);
    line += fmt::format(", about {} left", duration_text(left));
  } else {
    line += fmt::format(", took {}", duration_text(elapsed));
  }
  return line + fmt::format(", {} failed {}", failures_, failures_ == 1 ? "case" : "cases");
}

void ProgressDisplay::student_done(size_t done, size_t students, const StudentReport* report) {
  done_ = done;
  students_ = students;
  if (report != nullptr) failures_ += report->total_cases() - report->total_passed();
  show(/*force=*/done == 1 || done == students_);
}

void ProgressDisplay::tick() { show(false); }

void ProgressDisplay::show(bool force) {
  const Clock::time_point now = Clock::now();
  if (terminal_) {
    if (!force && shown_once_ && now - last_shown_ < kRedrawInterval) return;
    fmt::print(out_, "\r\x1b[K{}", status_line());
  } else {
    // Before the first line the interval counts from the start, so ticks alone print once 10 s
    // have passed.
    if (!force && (shown_once_ ? now - last_shown_ : now - start_) < kPlainInterval) return;
    fmt::print(out_, "{}\n", status_line());
  }
  std::fflush(out_);
  last_shown_ = now;
  shown_once_ = true;
}

void ProgressDisplay::finish() {
  if (terminal_ && shown_once_) {
    fmt::print(out_, "\n");
    std::fflush(out_);
  }
}

}  // namespace tf
