// ProgressDisplay: how far a grading run has got, on standard error. On a
// terminal one line is redrawn in place: students done of the total, cases
// per second, the time left and the failures so far. Elsewhere (a log, a
// CI job) the same text comes as plain lines: for the first and the last
// student and otherwise at most one every kPlainInterval, so logs stay
// short.
//
// Fed on the thread that runs the grading: student_done() as each student
// finishes, tick() whenever the run polls (a few times a second), so the
// terminal line keeps moving while a slow student runs. Not thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "results/student_report.h"

namespace tf {

class ProgressDisplay {
 public:
  using Clock = std::chrono::steady_clock;

  /// Shortest time between two plain lines.
  static constexpr std::chrono::seconds kPlainInterval{10};
  /// Shortest time between two redraws of the terminal line.
  static constexpr std::chrono::milliseconds kRedrawInterval{200};

  /// `cases_per_student`: executed cases of one student (the same for all).
  ProgressDisplay(std::FILE* out, bool terminal, uint64_t cases_per_student);

  /// `done` of `students` have finished; `report` is the last one's (null
  /// when its task failed).
  void student_done(size_t done, size_t students, const StudentReport* report);
  void tick();
  /// Ends the terminal line so that what follows starts on a fresh line.
  void finish();

  /// The text of the current state, without line end.
  std::string status_line() const;

 private:
  void show(bool force);

  std::FILE* out_;
  bool terminal_;
  size_t students_ = 0;  // known from the first finished student on
  uint64_t cases_per_student_;
  size_t done_ = 0;
  uint64_t failures_ = 0;
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_shown_{};
  bool shown_once_ = false;
};

}  // namespace tf
