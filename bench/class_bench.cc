// A whole class through run_all: S students x C trivial function cases,
// against the physical floor of the same S x C interpreter starts (with the
// harness's imports) spread over the same number of processors, in every
// way of running a student's cases: the default mode (a fresh interpreter
// per case), fast mode (a warm interpreter per student, forked per case) and
// shared mode (one interpreter per student running its cases one after
// another, isolation "student"), each without and with the namespace
// sandbox; and a plain loop of one `python -c` per case calling the
// student's function, as a teacher would write it (no sandbox, no harness).
// All of them are measured in alternating rounds of a few students beside
// the floor (see measure_in_rounds).
// Prints, for each, cases per second, the ratio to the floor, and per case
// the page faults and CPU time (user + system) of the processes it started
// (child_costs.h) and of this process; then the ratio of a run with one
// permit to a run with all permits, and the host's peak memory for a run
// of 40 and of 400 students (each measured in a fresh process of this
// program, since peak memory only grows).
//
//   class_bench [students=40] [cases=25] [jail|shared [students per round]]
//   class_bench --memory STUDENTS      (internal: one run, prints peak KiB)
// "jail" as the third argument: only the floor and the default mode;
// "shared": only the floor, shared mode (both ways) and the plain loop,
// in rounds of the given number of students (a whole run each: its
// workers, and without the sandbox their templates, start once per round).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_costs.h"
#include "sandbox/jail.h"
#include "interpreter/python_executor.h"
#include "floor_start.h"
#include "run/orchestrator.h"
#include "run/worker_pool.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Class {
  fs::path dir;
  std::map<std::string, std::vector<tf::StudentFile>> submissions;
  std::vector<tf::TestSpec> specs;
};

Class make_class(int students, int cases) {
  char tmpl[] = "/tmp/tf_class_XXXXXX";
  Class c;
  c.dir = mkdtemp(tmpl);
  for (int s = 0; s < students; ++s) {
    std::string id = "s" + std::to_string(s);
    fs::path file = c.dir / (id + "_hw.py");
    std::ofstream(file) << "def add(a, b):\n    return a + b\n";
    c.submissions[id] = {tf::StudentFile{file, "python"}};
  }
  tf::TestSpec spec;
  spec.meta = tf::TestMeta{"bench", "hw.py", "python", "add", std::nullopt, {}, true, {}};
  for (int i = 0; i < cases; ++i) {
    tf::TestCase tc;
    tc.name = "case " + std::to_string(i);
    tc.args = {tf::Json(i), tf::Json(1)};
    tc.expect = tf::Json(i + 1);
    spec.cases.push_back(tc);
  }
  c.specs.push_back(spec);
  return c;
}

// How a student's cases run.
enum class Way { kDefault, kFast, kShared };

double run_class(const Class& c, std::optional<size_t> limit, int* passed,
                 std::shared_ptr<const tf::JailConfig> jail = nullptr, Way way = Way::kDefault) {
  tf::CancelToken cancel;
  tf::PythonExecutor py(tf::resolve_python_path(TF_TEST_PYTHON));
  py.cancel = &cancel;
  py.jail = std::move(jail);
  py.fast = way == Way::kFast;
  if (way == Way::kShared) py.isolation = tf::Isolation::kStudent;
  // As a grading run does: the harnesses compiled once.
  if (auto programs = tf::HarnessPrograms::compile(py.python_path)) py.programs = *programs;
  tf::RunSettings settings;
  settings.cancel = &cancel;
  settings.concurrency_limit = limit;
  auto t0 = std::chrono::steady_clock::now();
  tf::RunAllResult r = tf::run_all(c.submissions, c.specs, py, settings);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  *passed = 0;
  for (auto& [id, report] : r.reports) *passed += static_cast<int>(report.total_passed());
  return secs;
}


// The same number of interpreter starts, spread over `threads` processors.
double floor_seconds(int starts, size_t threads) {
  std::string python = tf::resolve_python_path(TF_TEST_PYTHON);
  std::atomic<int> next{0};
  auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      while (next++ < starts) tf::bench::bare_start(python);
    });
  }
  for (auto& w : workers) w.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// What a teacher would write: one interpreter per case that imports the
// student's file and prints the result, `threads` at a time. `passed`:
// the runs that ended with status 0.
double plain_loop_seconds(const Class& c, int cases, size_t threads, int* passed) {
  std::string python = tf::resolve_python_path(TF_TEST_PYTHON);
  std::vector<std::string> codes;
  for (const auto& [id, files] : c.submissions) {
    for (int i = 0; i < cases; ++i) {
      codes.push_back("import sys; sys.path.insert(0, " + std::string("'") + c.dir.string() + "'); from " + id +
                      "_hw import add; print(add(" + std::to_string(i) + ", 1))");
    }
  }
  std::atomic<size_t> next{0};
  std::atomic<int> ok{0};
  auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < codes.size();) ok += tf::bench::run_code(python, codes[i]) ? 1 : 0;
    });
  }
  for (auto& w : workers) w.join();
  *passed = ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// CPU time and page faults of this process and of the processes it started
// (child_costs.h), to tell what a case costs the host and the children.
// The whole machine's time too (from /proc/stat, in seconds over all
// processors): busy (user, system, interrupts; kernel workers included, which
// no process is charged for) and idle (a processor with nothing to run).
struct Usage {
  double host_cpu = 0, child_cpu = 0;
  long child_faults = 0;
  double busy = 0, idle = 0;

  static Usage now() {
    rusage self;
    getrusage(RUSAGE_SELF, &self);
    auto secs = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    const tf::bench::ChildCosts costs = tf::bench::ChildCosts::now();
    Usage u{secs(self.ru_utime) + secs(self.ru_stime), costs.cpu_ms / 1e3, static_cast<long>(costs.faults)};
    std::ifstream stat("/proc/stat");
    std::string cpu;
    double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    if (stat >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq && cpu == "cpu") {
      const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
      u.busy = (user + nice + system + irq + softirq) / tick;
      u.idle = (idle + iowait) / tick;
    }
    return u;
  }

  Usage& operator+=(const Usage& o) {
    host_cpu += o.host_cpu;
    child_cpu += o.child_cpu;
    child_faults += o.child_faults;
    busy += o.busy;
    idle += o.idle;
    return *this;
  }

  Usage operator-(const Usage& o) const {
    return Usage{host_cpu - o.host_cpu, child_cpu - o.child_cpu, child_faults - o.child_faults, busy - o.busy,
                 idle - o.idle};
  }
};

void print_usage(const char* label, const Usage& used, int cases) {
  std::printf("  %-22s %ld page faults/case; CPU %.1f ms/case (children %.1f, host %.3f)\n", label,
              used.child_faults / cases, (used.child_cpu + used.host_cpu) * 1e3 / cases,
              used.child_cpu * 1e3 / cases, used.host_cpu * 1e3 / cases);
  std::printf("  %-22s machine busy %.1f ms/case, idle %.1f ms/case\n", "", used.busy * 1e3 / cases,
              used.idle * 1e3 / cases);
}

// One way of running the class, measured in rounds beside the floor.
struct Mode {
  const char* label;
  std::function<double(const Class&, int* passed)> run;  // seconds
  double seconds = 0;
  int passed = 0;
  Usage used;
  std::vector<double> round_ratios;  // to the floor of the same round
};

// The students taken `per_round` at a time; in each round the floor (as many
// bare starts as the round has cases) and every mode run one after the
// other, in an order that rotates from round to round. The machines these
// run on drift by a fifth in speed between runs a minute apart, so a floor
// measured once is no yardstick for a run measured later: in rounds of a few
// seconds, the drift falls on the floor and the modes alike.
void measure_in_rounds(const Class& c, size_t per_round, Mode& floor, const std::vector<Mode*>& modes) {
  std::vector<Class> rounds;
  for (auto it = c.submissions.begin(); it != c.submissions.end();) {
    Class round{c.dir, {}, c.specs};
    for (size_t i = 0; i < per_round && it != c.submissions.end(); ++i, ++it) round.submissions.insert(*it);
    rounds.push_back(std::move(round));
  }
  std::vector<Mode*> all = {&floor};
  all.insert(all.end(), modes.begin(), modes.end());
  for (size_t r = 0; r < rounds.size(); ++r) {
    std::vector<double> seconds(all.size());
    for (size_t k = 0; k < all.size(); ++k) {
      const size_t m = (r + k) % all.size();
      int passed = 0;
      const Usage before = Usage::now();
      seconds[m] = all[m]->run(rounds[r], &passed);
      all[m]->used += Usage::now() - before;
      all[m]->seconds += seconds[m];
      all[m]->passed += passed;
    }
    for (size_t m = 1; m < all.size(); ++m) all[m]->round_ratios.push_back(seconds[m] / seconds[0]);
  }
}

void print_mode(const Mode& mode, const Mode& floor, int total) {
  std::vector<double> ratios = mode.round_ratios;
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  std::printf("%-28s %7.2f s  %7.1f cases/s  (%d/%d passed)\n", mode.label, mode.seconds, total / mode.seconds,
              mode.passed, total);
  std::printf("  time / the floor's:    %7.3f  (rounds from %.3f to %.3f, median %.3f); %.2f x its cases/s\n",
              mode.seconds / floor.seconds, ratios.front(), ratios.back(), ratios[ratios.size() / 2],
              floor.seconds / mode.seconds);
  print_usage("", mode.used, total);
}

long peak_kib() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

int memory_mode(int students) {
  Class c = make_class(students, 1);
  int passed;
  run_class(c, std::nullopt, &passed);
  std::printf("%ld\n", peak_kib());
  fs::remove_all(c.dir);
  return passed == students ? 0 : 1;
}

long measure_peak_in_child(int students) {
  std::string cmd = "/proc/self/exe --memory " + std::to_string(students);
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  cmd = std::string(self) + " --memory " + std::to_string(students);
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  long kib = -1;
  if (std::fscanf(p, "%ld", &kib) != 1) kib = -1;
  pclose(p);
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures as they come, even into a file
  // Before any thread or child: every process started from here on counts.
  tf::bench::ChildCosts::open();
  if (argc > 2 && std::string(argv[1]) == "--memory") return memory_mode(std::atoi(argv[2]));
  int students = argc > 1 ? std::atoi(argv[1]) : 40;
  int cases = argc > 2 ? std::atoi(argv[2]) : 25;
  const bool only_jail = argc > 3 && std::string(argv[3]) == "jail";
  const bool only_shared = argc > 3 && std::string(argv[3]) == "shared";
  size_t processors = tf::available_processors(4);
  Class c = make_class(students, cases);
  int total = students * cases;
  std::printf("%d students x %d cases = %d cases, %zu processors; costs from %s\n", students, cases, total,
              processors, tf::bench::ChildCosts::source());

  // The default sandbox: namespaces, where this host allows them.
  tf::JailSupport jail = tf::probe_jail(tf::resolve_python_path(TF_TEST_PYTHON));
  std::shared_ptr<const tf::JailConfig> jailed_config, ungrouped_config;
  if (jail.config) {
    jailed_config = std::make_shared<const tf::JailConfig>(*jail.config);
    tf::JailConfig no_groups = *jail.config;
    no_groups.cgroups.reset();
    ungrouped_config = std::make_shared<const tf::JailConfig>(no_groups);
  }
  auto mode_of = [&](const char* label, Way way, std::shared_ptr<const tf::JailConfig> config) {
    return Mode{label, [way, config](const Class& round, int* passed) {
                  return run_class(round, std::nullopt, passed, config, way);
                }};
  };
  Mode floor{"floor (bare starts):", [&](const Class& round, int* passed) {
               *passed = static_cast<int>(round.submissions.size()) * cases;
               return floor_seconds(*passed, processors);
             }};
  Mode unjailed = mode_of("default, no sandbox:", Way::kDefault, nullptr);
  Mode jailed = mode_of("default in namespaces:", Way::kDefault, jailed_config);
  // The share of the children's control groups in that cost.
  Mode ungrouped = mode_of("default, no cgroups:", Way::kDefault, ungrouped_config);
  Mode fast = mode_of("fast, no sandbox:", Way::kFast, nullptr);
  Mode fast_jailed = mode_of("fast in namespaces:", Way::kFast, jailed_config);
  Mode shared = mode_of("shared, no sandbox:", Way::kShared, nullptr);
  Mode shared_jailed = mode_of("shared in namespaces:", Way::kShared, jailed_config);
  Mode plain{"plain subprocess loop:", [&](const Class& round, int* passed) {
               return plain_loop_seconds(round, cases, processors, passed);
             }};
  std::vector<Mode*> modes;
  if (!only_shared) modes.push_back(&unjailed);
  if (only_shared) {
    modes = {&shared};
    if (jail.config) modes.push_back(&shared_jailed);
    modes.push_back(&plain);
  } else if (jail.config) {
    modes.push_back(&jailed);
    if (jail.config->cgroups) modes.push_back(&ungrouped);
  } else {
    std::printf("namespaces unavailable: %s\n", jail.missing.c_str());
  }
  if (!only_jail && !only_shared) {
    for (Mode* mode : {&fast, &fast_jailed, &shared, &shared_jailed}) {
      if (mode == &fast || mode == &shared || jail.config) modes.push_back(mode);
    }
    modes.push_back(&plain);
  }
  // Rounds of four students per processor (five rounds of the default
  // class on two): long enough that a round's tail, where one worker has
  // finished its students and waits for the other (a whole class run has one
  // such tail, the floor's starts none), weighs little, short enough that
  // the machine's speed stays the same within a round.
  const size_t per_round = only_shared && argc > 4 ? static_cast<size_t>(std::atoi(argv[4])) : 4 * processors;
  measure_in_rounds(c, per_round > 0 ? per_round : 4 * processors, floor, modes);
  std::printf("%-28s %7.2f s  %7.1f starts/s\n", floor.label, floor.seconds, total / floor.seconds);
  print_usage("", floor.used, total);
  for (const Mode* mode : modes) print_mode(*mode, floor, total);
  std::printf("goals: default <= 1.10 x the floor's time; fast >= 15 x the floor's cases/s and >= 10 x the plain "
              "loop's\n");
  if (only_jail) return 0;
  if (only_shared) {
    std::printf("shared / plain loop:     %5.2f x the cases per second\n", plain.seconds / shared.seconds);
    if (jail.config) {
      std::printf("shared in namespaces / plain loop: %5.2f x the cases per second\n",
                  plain.seconds / shared_jailed.seconds);
    }
    fs::remove_all(c.dir);
    return 0;
  }
  std::printf("fast / plain loop:       %5.2f x the cases per second\n", plain.seconds / fast.seconds);
  std::printf("shared / plain loop:     %5.2f x the cases per second\n", plain.seconds / shared.seconds);
  if (jail.config) {
    std::printf("shared in namespaces / plain loop: %5.2f x the cases per second\n",
                plain.seconds / shared_jailed.seconds);
  }
  const double all = unjailed.seconds;
  int passed = 0;
  double one = run_class(c, 1, &passed);
  std::printf("default, one permit:    %7.2f s  (%d/%d passed)\n", one, passed, total);
  std::printf("ratio one / all permits: %6.2f  (goal: close to %zu)\n", one / all, processors);
  fs::remove_all(c.dir);

  long small = measure_peak_in_child(40), large = measure_peak_in_child(400);
  std::printf("peak memory, 40 students:  %ld KiB\n", small);
  std::printf("peak memory, 400 students: %ld KiB  (ratio %.3f, goal within 10%%)\n", large,
              small > 0 ? static_cast<double>(large) / small : 0.0);
  return 0;
}
