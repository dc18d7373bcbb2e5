// A whole class through run_all: S students x C trivial function cases,
// against the physical floor of the same S x C interpreter starts (with the
// harness's imports) spread over the same number of processors, in the
// default mode and in fast mode (a warm interpreter per student), and a
// plain loop of one interpreter per case as a teacher would write it.
// Prints cases per second, the ratios to the floor, the ratio of a run with one
// permit to a run with all permits, and the host's peak memory for a run
// of 40 and of 400 students (each measured in a fresh process of this
// program, since peak memory only grows).
//
//   class_bench [students=40] [cases=25]
//   class_bench --memory STUDENTS      (internal: one run, prints peak KiB)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "exec/jail.h"
#include "exec/python_executor.h"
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

double run_class(const Class& c, std::optional<size_t> limit, int* passed,
                 std::shared_ptr<const tf::JailConfig> jail = nullptr, bool fast = false) {
  tf::CancelToken cancel;
  tf::PythonExecutor py(tf::resolve_python_path(TF_TEST_PYTHON));
  py.cancel = &cancel;
  py.jail = std::move(jail);
  py.fast = fast;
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
// student's file and prints the result, `threads` at a time.
double plain_loop_seconds(const Class& c, int cases, size_t threads) {
  std::string python = tf::resolve_python_path(TF_TEST_PYTHON);
  std::vector<std::string> codes;
  for (const auto& [id, files] : c.submissions) {
    for (int i = 0; i < cases; ++i) {
      codes.push_back("import sys; sys.path.insert(0, " + std::string("'") + c.dir.string() + "'); from " + id +
                      "_hw import add; print(add(" + std::to_string(i) + ", 1))");
    }
  }
  std::atomic<size_t> next{0};
  auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (size_t i; (i = next++) < codes.size();) tf::bench::run_code(python, codes[i]);
    });
  }
  for (auto& w : workers) w.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// CPU time and minor page faults of this process and of its (reaped)
// descendants, to tell what a case costs the host and the children.
struct Usage {
  double host_cpu = 0, child_cpu = 0;
  long child_faults = 0;

  static Usage now() {
    rusage self, children;
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    auto secs = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return Usage{secs(self.ru_utime) + secs(self.ru_stime), secs(children.ru_utime) + secs(children.ru_stime),
                 children.ru_minflt};
  }
};

void print_costs(const char* label, const Usage& before, int cases) {
  Usage after = Usage::now();
  std::printf("  %-22s host CPU %.3f ms/case, children CPU %.1f ms/case, %ld page faults/case\n", label,
              (after.host_cpu - before.host_cpu) * 1e3 / cases, (after.child_cpu - before.child_cpu) * 1e3 / cases,
              (after.child_faults - before.child_faults) / cases);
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
  if (argc > 2 && std::string(argv[1]) == "--memory") return memory_mode(std::atoi(argv[2]));
  int students = argc > 1 ? std::atoi(argv[1]) : 40;
  int cases = argc > 2 ? std::atoi(argv[2]) : 25;
  // "jail" as a third argument: only the default mode, the floor and the
  // namespaces.
  const bool only_jail = argc > 3 && std::string(argv[3]) == "jail";
  size_t processors = tf::available_processors(4);
  Class c = make_class(students, cases);
  int total = students * cases;
  std::printf("%d students x %d cases = %d cases, %zu processors\n", students, cases, total, processors);

  int passed = 0;
  Usage usage = Usage::now();
  double all = run_class(c, std::nullopt, &passed);
  std::printf("run_all, all permits:   %7.2f s  %7.1f cases/s  (%d/%d passed)\n", all, total / all, passed, total);
  print_costs("default mode:", usage, total);
  usage = Usage::now();
  double floor = floor_seconds(total, processors);
  print_costs("floor:", usage, total);
  std::printf("floor (bare starts):    %7.2f s  %7.1f starts/s\n", floor, total / floor);
  std::printf("ratio run_all / floor:  %7.3f  (goal <= 1.10)\n", all / floor);
  // The default sandbox: namespaces, where this host allows them.
  tf::JailSupport jail = tf::probe_jail(tf::resolve_python_path(TF_TEST_PYTHON));
  if (jail.config) {
    usage = Usage::now();
    double jailed = run_class(c, std::nullopt, &passed, std::make_shared<const tf::JailConfig>(*jail.config));
    print_costs("in namespaces:", usage, total);
    std::printf("run_all in namespaces:  %7.2f s  %7.1f cases/s  (%d/%d passed)\n", jailed, total / jailed, passed,
                total);
    std::printf("ratio namespaces / floor: %5.3f  (goal <= 1.10)\n", jailed / floor);
    if (jail.config->cgroups) {
      // The share of the children's control groups in that cost.
      tf::JailConfig no_groups = *jail.config;
      no_groups.cgroups.reset();
      usage = Usage::now();
      double bare = run_class(c, std::nullopt, &passed, std::make_shared<const tf::JailConfig>(no_groups));
      print_costs("namespaces, no cgroups:", usage, total);
      std::printf("namespaces, no cgroups: %7.2f s  %7.1f cases/s  (%d/%d passed), %.3f x the floor\n", bare,
                  total / bare, passed, total, bare / floor);
    }
    if (only_jail) return 0;
  } else {
    std::printf("namespaces unavailable: %s\n", jail.missing.c_str());
  }
  usage = Usage::now();
  double fast = run_class(c, std::nullopt, &passed, nullptr, true);
  print_costs("fast mode:", usage, total);
  std::printf("fast mode:              %7.2f s  %7.1f cases/s  (%d/%d passed)\n", fast, total / fast, passed, total);
  usage = Usage::now();
  double plain = plain_loop_seconds(c, cases, processors);
  print_costs("plain loop:", usage, total);
  std::printf("plain subprocess loop:  %7.2f s  %7.1f cases/s\n", plain, total / plain);
  std::printf("ratio fast / floor:       %5.2f x the cases per second  (goal >= 15)\n", floor / fast);
  std::printf("ratio fast / plain loop:  %5.2f x the cases per second  (goal >= 10)\n", plain / fast);
  if (jail.config) {
    double jailed_fast = run_class(c, std::nullopt, &passed, std::make_shared<const tf::JailConfig>(*jail.config), true);
    std::printf("fast mode in namespaces: %6.2f s  %7.1f cases/s  (%d/%d passed), %.2f x the floor\n", jailed_fast,
                total / jailed_fast, passed, total, floor / jailed_fast);
  }
  double one = run_class(c, 1, &passed);
  std::printf("run_all, one permit:    %7.2f s  (%d/%d passed)\n", one, passed, total);
  std::printf("ratio one / all permits: %6.2f  (goal: close to %zu)\n", one / all, processors);
  fs::remove_all(c.dir);

  long small = measure_peak_in_child(40), large = measure_peak_in_child(400);
  std::printf("peak memory, 40 students:  %ld KiB\n", small);
  std::printf("peak memory, 400 students: %ld KiB  (ratio %.3f, goal within 10%%)\n", large,
              small > 0 ? static_cast<double>(large) / small : 0.0);
  return 0;
}
