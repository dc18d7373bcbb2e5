// The cost of one case against its floor: execute_case on a trivial
// function (harness, payload, sandbox, judging), the interpreter started with
// the harness's imports through the process runner, and the same start
// through a bare posix_spawn + waitpid loop (the floor). Prints wall time and
// this process's own CPU time (user + system) per start, and the ratio of
// execute_case to the floor.
//
//   runner_bench [starts=50] [host_mb=0] [threads=1]
// host_mb touches that many MiB in this process first, to show that the
// start cost does not grow with the host's size (a grading host is a large
// Python process). threads > 1 starts that many at once each time, as the
// workers of a class run do, to show what the starts cost each other.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sandbox/jail.h"
#include "interpreter/python_executor.h"
#include "floor_start.h"
#include "run/case_executor.h"

extern char** environ;

namespace {

constexpr const char* kImports = tf::bench::kHarnessImports;

double seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

double cpu_seconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// User and system CPU time of the reaped children.
std::pair<double, double> children_seconds() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return {seconds(u.ru_utime), seconds(u.ru_stime)};
}

struct Way {
  const char* label;
  std::function<bool()> start;
  std::vector<double> wall_ms;
  double cpu_secs = 0, child_user = 0, child_system = 0;
  int failures = 0;
};

// Runs `start` on `threads` threads at once (one start each); false when
// any of them failed.
bool start_together(const std::function<bool()>& start, int threads) {
  if (threads <= 1) return start();
  std::atomic<bool> ok = true;
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&] {
      if (!start()) ok = false;
    });
  }
  for (auto& t : running) t.join();
  return ok;
}

// Starts each way n times, alternating between them so that load from
// elsewhere on the machine falls on both alike; prints the median and mean
// wall time, this process's CPU time and the children's user and system
// time per start. With threads > 1, each measured start is that many
// starts at once, and the CPU times are per start.
void measure(std::vector<Way>& ways, int n, int threads) {
  for (auto& way : ways) way.start();  // warm the page cache and the interpreter's files
  for (int i = 0; i < n; ++i) {
    for (auto& way : ways) {
      const double cpu0 = cpu_seconds();
      const auto [user0, system0] = children_seconds();
      const auto wall0 = std::chrono::steady_clock::now();
      way.failures += start_together(way.start, threads) ? 0 : 1;
      way.wall_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count());
      way.cpu_secs += cpu_seconds() - cpu0;
      const auto [user1, system1] = children_seconds();
      way.child_user += user1 - user0;
      way.child_system += system1 - system0;
    }
  }
  const int total = n * std::max(threads, 1);
  std::printf("%-34s %10s %9s %12s %11s %11s\n", "", "median ms", "mean ms", "host cpu ms", "child user",
              "child sys");
  for (auto& way : ways) {
    std::sort(way.wall_ms.begin(), way.wall_ms.end());
    const double mean = std::accumulate(way.wall_ms.begin(), way.wall_ms.end(), 0.0) / n;
    std::printf("%-34s %10.2f %9.2f %12.3f %11.2f %11.2f%s\n", way.label, way.wall_ms[n / 2], mean,
                way.cpu_secs * 1000 / total, way.child_user * 1000 / total, way.child_system * 1000 / total,
                way.failures ? "  (some starts failed)" : "");
  }
  const auto median = [](const Way& w) { return w.wall_ms[w.wall_ms.size() / 2]; };
  std::printf("ratio %s / %s (median): %.3f\n", ways.front().label, ways.back().label,
              median(ways.front()) / median(ways.back()));
}

// One passing case of a trivial function through the whole case path.
bool run_trivial_case(const tf::PythonExecutor& py, const std::vector<tf::StudentFile>& files, const tf::TestSpec& spec,
                      const tf::TestCase& test_case) {
  return tf::execute_case(py, files, spec, test_case, 60).status == tf::TestStatus::kPassed;
}

bool start_through_runner(const tf::PythonExecutor& py) {
  tf::Command cmd = py.sandboxed_cmd();
  cmd.arg("-c").arg(kImports);
  auto r = py.spawn_with_timeout(cmd, 60);
  return r.status == tf::RunStatus::kFinished && r.output.status.success();
}


}  // namespace

int main(int argc, char** argv) {
  const int starts = std::max(1, argc > 1 ? std::atoi(argv[1]) : 50);
  const size_t host_mb = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
  const int threads = std::max(1, argc > 3 ? std::atoi(argv[3]) : 1);
  std::vector<char> ballast(host_mb << 20);
  std::memset(ballast.data(), 1, ballast.size());

  tf::PythonExecutor py(tf::resolve_python_path(TF_TEST_PYTHON));
  // As a grading run does: the harnesses compiled once.
  if (auto programs = tf::HarnessPrograms::compile(py.python_path)) py.programs = *programs;
  std::printf("%d starts of %s -c \"%s\", host ballast %zu MiB\n", starts, py.python_path.c_str(), kImports,
              host_mb);
  char dir_template[] = "/tmp/tf_bench_XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string file = dir + "/bench_hw.py";
  std::FILE* f = std::fopen(file.c_str(), "w");
  std::fputs("def add(a, b):\n    return a + b\n", f);
  std::fclose(f);
  const std::vector<tf::StudentFile> files{{file, "python"}};
  tf::TestSpec spec;
  spec.meta.name = "bench";
  spec.meta.file = "hw.py";
  spec.meta.language = "python";
  spec.meta.function = "add";
  tf::TestCase test_case;
  test_case.name = "add";
  test_case.args = {tf::Json(1), tf::Json(2)};
  test_case.expect = tf::Json(3);

  // The same case in the namespace jail, when this host allows one.
  tf::PythonExecutor jailed = py;
  tf::JailSupport jail = tf::probe_jail(py.python_path);
  if (jail.config) jailed.jail = std::make_shared<const tf::JailConfig>(*jail.config);
  std::printf("namespace jail: %s%s\n", jail.config ? "available" : "unavailable",
              jail.missing.empty() ? "" : (" (" + jail.missing + ")").c_str());

  std::vector<Way> ways = {
      {"execute_case (trivial function)", [&] { return run_trivial_case(py, files, spec, test_case); }},
      {"process runner (sandboxed, piped)", [&] { return start_through_runner(py); }},
      {"posix_spawn + waitpid", [&] { return tf::bench::bare_start(py.python_path); }},
  };
  // And without its control groups, to show their share.
  tf::PythonExecutor ungrouped = jailed;
  if (jail.config && jail.config->cgroups) {
    tf::JailConfig no_groups = *jail.config;
    no_groups.cgroups.reset();
    ungrouped.jail = std::make_shared<const tf::JailConfig>(no_groups);
    ways.insert(ways.begin(), Way{"in namespaces, no cgroups", [&] {
                                    return run_trivial_case(ungrouped, files, spec, test_case);
                                  }});
  }
  if (jail.config) {
    ways.insert(ways.begin(), Way{"execute_case in namespaces", [&] {
                                    return run_trivial_case(jailed, files, spec, test_case);
                                  }});
  }
  measure(ways, starts, threads);
  if (jail.config) {
    const auto median = [](const Way& w) { return w.wall_ms[w.wall_ms.size() / 2]; };
    std::printf("ratio namespaces / none (median execute_case): %.3f  (goal <= 1.10)\n",
                median(ways[0]) / median(ways[ways.size() - 3]));
  }
  std::remove(file.c_str());
  std::remove(dir.c_str());
  return 0;
}
