// What the processes a benchmark starts cost the machine: page faults
// (minor and major) and CPU time (user + system). The kernel counts them
// for this process and everything it starts, through perf software
// counters that every fork and clone inherits and that are added to ours
// as each process ends, reaped or not: the jail's processes are counted
// even when its init dies before reaping them, which getrusage's children
// figures miss. This process's own share (getrusage(RUSAGE_SELF), its ended
// threads included) is taken off. Where perf counters are refused
// (perf_event_paranoid, a container without them), the figures are
// getrusage(RUSAGE_CHILDREN)'s.
//
// Open the counters (ChildCosts::open) before starting any thread or child
// whose costs must count. Read only while no worker thread of this process
// is running: a running thread's share reaches the counters when it ends.
#pragma once

#include <linux/perf_event.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace tf::bench {

struct ChildCosts {
  double faults = 0;
  double cpu_ms = 0;

  /// Opens the inherited counters; false when the kernel refuses them (the
  /// figures then come from getrusage).
  static bool open() { return counters().faults >= 0 && counters().clock >= 0; }

  /// What this process's children and their descendants have cost so far.
  static ChildCosts now() {
    const Counters& c = counters();
    if (c.faults >= 0 && c.clock >= 0) {
      rusage self;
      getrusage(RUSAGE_SELF, &self);
      return {static_cast<double>(read_counter(c.faults)) - static_cast<double>(self.ru_minflt + self.ru_majflt),
              static_cast<double>(read_counter(c.clock)) / 1e6 - (ms(self.ru_utime) + ms(self.ru_stime))};
    }
    rusage children;
    getrusage(RUSAGE_CHILDREN, &children);
    return {static_cast<double>(children.ru_minflt + children.ru_majflt),
            ms(children.ru_utime) + ms(children.ru_stime)};
  }

  /// "perf counters" or "getrusage": where the figures come from.
  static const char* source() { return open() ? "perf counters" : "getrusage"; }

  ChildCosts operator-(const ChildCosts& o) const { return {faults - o.faults, cpu_ms - o.cpu_ms}; }
  ChildCosts operator+(const ChildCosts& o) const { return {faults + o.faults, cpu_ms + o.cpu_ms}; }
  ChildCosts operator/(double n) const { return {faults / n, cpu_ms / n}; }
  ChildCosts& operator+=(const ChildCosts& o) { return *this = *this + o; }

 private:
  struct Counters {
    int faults = -1;
    int clock = -1;
  };

  static double ms(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

  static int open_counter(uint64_t config) {
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_SOFTWARE;
    attr.config = config;
    attr.inherit = 1;
    // Counted in the kernel too: a fault's handling and a fork's copying
    // are what is being measured.
    attr.exclude_hv = 1;
    return static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
  }

  static uint64_t read_counter(int fd) {
    uint64_t value = 0;
    if (read(fd, &value, sizeof value) != sizeof value) return 0;
    return value;
  }

  static const Counters& counters() {
    static const Counters opened = [] {
      Counters c{open_counter(PERF_COUNT_SW_PAGE_FAULTS), open_counter(PERF_COUNT_SW_TASK_CLOCK)};
      if (c.faults < 0 || c.clock < 0) {
        if (c.faults >= 0) close(c.faults);
        if (c.clock >= 0) close(c.clock);
        c = Counters{};
      }
      return c;
    }();
    return opened;
  }
};

}  // namespace tf::bench
