// Benchmarks of the Rhai interpreter:
//  - one check: parse and evaluate `result == expected` with small values;
//  - a loop summing 0..1000000 and a recursive fib(25), each timed beside
//    the equivalent CPython code run in the same session (the Python
//    interpreter times itself, so its start-up is not counted);
//  - `a.push(i)` in a loop for 25,000, 50,000 and 100,000 pushes under the
//    default operation limit, with the time per push, which stays flat
//    when pushing is linear.
// Prints figures and the ratio interpreter time / CPython time.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "rhai/engine.h"

using namespace tf::rhai;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of `runs` timings of one evaluation.
double time_script(const std::string& script, const Variables& vars, int runs, std::string& value) {
  Engine engine;
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    auto r = engine.eval(script, vars);
    best = std::min(best, seconds_since(start));
    value = r.ok() ? std::to_string(r.value().is_int() ? r.value().as_int() : -1) : r.error().to_string();
  }
  return best;
}

// Runs Python code that prints its own best-of-3 time in seconds.
double time_python(const std::string& body) {
  std::string code =
      "import time\n"
      "def bench():\n" + body +
      "best = 1e9\n"
      "for _ in range(3):\n"
      "    t = time.perf_counter(); bench(); best = min(best, time.perf_counter() - t)\n"
      "print(best)\n";
  std::string cmd = std::string(TF_TEST_PYTHON) + " -c '" + code + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  if (!pipe) return -1;
  char buf[64] = {0};
  if (!fgets(buf, sizeof buf, pipe.get())) return -1;
  return std::atof(buf);
}

void compare(const char* name, const std::string& script, const std::string& python) {
  std::string value;
  double ours = time_script(script, {}, 3, value);
  double theirs = time_python(python);
  std::printf("%-28s rhai %8.2f ms   cpython %8.2f ms   ratio %.2f   (value %s)\n", name, ours * 1e3, theirs * 1e3,
              ours / theirs, value.c_str());
}

}  // namespace

int main() {
  // Per check.
  {
    Engine engine;
    Variables vars = {{"result", Value(Int{42})}, {"expected", Value(Int{42})}, {"context", Value()}};
    const int n = 200000;
    auto start = Clock::now();
    int passed = 0;
    for (int i = 0; i < n; ++i) {
      auto r = engine.eval("result == expected", vars);
      passed += r.ok() && r.value().is_bool() && r.value().as_bool();
    }
    double per = seconds_since(start) / n;
    std::printf("check `result == expected`    %.2f us per check (goal < 20 us; %d of %d passed)\n", per * 1e6,
                passed, n);
  }
  compare("loop sum 0..1000000", "let s = 0; for i in 0..1000000 { s += i; } s",
          "    s = 0\n"
          "    for i in range(1000000):\n"
          "        s += i\n"
          "    return s\n");
  compare("recursive fib(25)", "fn fib(n) { if n < 2 { n } else { fib(n - 1) + fib(n - 2) } } fib(25)",
          "    def fib(n):\n"
          "        return n if n < 2 else fib(n - 1) + fib(n - 2)\n"
          "    return fib(25)\n");
  // Pushes: the time per push of each size against the smallest.
  double first_per_push = 0;
  for (int n : {25000, 50000, 100000}) {
    std::string value;
    double t = time_script("let a = []; for i in 0.." + std::to_string(n) + " { a.push(i); } a.len()", {}, 5, value);
    double per = t / n;
    if (first_per_push == 0) first_per_push = per;
    std::printf("push x %-7d %10.2f ms   %6.1f ns per push   x%.2f per push vs 25000   (value %s)\n", n, t * 1e3,
                per * 1e9, per / first_per_push, value.c_str());
  }
  return 0;
}
