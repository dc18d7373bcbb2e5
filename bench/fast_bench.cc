// What fast mode costs the machine, split into a student's start (the warm
// interpreter started in the student's sandbox, through its first case) and
// each further case (a fork of the warm interpreter). One student at a time
// goes through run_all with one permit, once with one case and once with
// `cases` cases; the page faults and CPU time (user + system) of all the
// processes that run reaps (getrusage(RUSAGE_CHILDREN): the warm interpreter
// and, through it, every case's child and whatever the jail started) give
//   per case  = (cost of `cases` cases - cost of one case) / (cases - 1)
//   per start = cost of one case - per case
// averaged over `students` students. Counts, not time, so the figures hold
// while other work shares the processors. The default mode's per-case cost
// (a fresh interpreter per case) is printed beside them.
//
//   fast_bench [students=10] [cases=41]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_costs.h"
#include "interpreter/harness_programs.h"
#include "interpreter/python_executor.h"
#include "run/orchestrator.h"
#include "sandbox/jail.h"

namespace {

namespace fs = std::filesystem;

using Cost = tf::bench::ChildCosts;

tf::TestSpec spec_of(int cases) {
  tf::TestSpec spec;
  spec.meta = tf::TestMeta{"bench", "hw.py", "python", "add", std::nullopt, {}, true, {}};
  for (int i = 0; i < cases; ++i) {
    tf::TestCase tc;
    tc.name = "case " + std::to_string(i);
    tc.args = {tf::Json(i), tf::Json(1)};
    tc.expect = tf::Json(i + 1);
    spec.cases.push_back(tc);
  }
  return spec;
}

// One student's run of `cases` cases: what its processes cost, and whether
// every case passed.
Cost student_cost(const fs::path& file, int cases, std::shared_ptr<const tf::JailConfig> jail, bool fast,
                  bool* all_passed) {
  tf::CancelToken cancel;
  tf::PythonExecutor py(tf::resolve_python_path(TF_TEST_PYTHON));
  py.cancel = &cancel;
  py.jail = std::move(jail);
  py.fast = fast;
  if (auto programs = tf::HarnessPrograms::compile(py.python_path)) py.programs = *programs;
  tf::RunSettings settings;
  settings.cancel = &cancel;
  settings.concurrency_limit = 1;
  std::map<std::string, std::vector<tf::StudentFile>> submissions{{"s", {tf::StudentFile{file, "python"}}}};
  // Compiling the harnesses starts interpreters too: counted before.
  const Cost before = Cost::now();
  tf::RunAllResult r = tf::run_all(submissions, {spec_of(cases)}, py, settings);
  const Cost used = Cost::now() - before;
  *all_passed = *all_passed && r.reports.size() == 1 &&
                static_cast<int>(r.reports.begin()->second.total_passed()) == cases;
  return used;
}

void measure(const char* label, const fs::path& file, int students, int cases,
             std::shared_ptr<const tf::JailConfig> jail) {
  bool passed = true;
  Cost one, many, plain;
  for (int s = 0; s < students; ++s) {
    one = one + student_cost(file, 1, jail, true, &passed);
    many = many + student_cost(file, cases, jail, true, &passed);
    plain = plain + student_cost(file, cases, jail, false, &passed);
  }
  one = one / students;
  many = many / students;
  plain = plain / students;
  const Cost per_case = (many - one) / (cases - 1);
  const Cost per_start = one - per_case;
  std::printf("%s%s\n", label, passed ? "" : "  (SOME CASES FAILED)");
  std::printf("  fast, per case:      %7.0f page faults  %7.2f ms CPU\n", per_case.faults, per_case.cpu_ms);
  std::printf("  fast, per student:   %7.0f page faults  %7.2f ms CPU  (start and first case, less a case)\n",
              per_start.faults, per_start.cpu_ms);
  std::printf("  default, per case:   %7.0f page faults  %7.2f ms CPU\n", plain.faults / cases,
              plain.cpu_ms / cases);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int students = argc > 1 ? std::atoi(argv[1]) : 10;
  const int cases = argc > 2 ? std::max(2, std::atoi(argv[2])) : 41;
  char tmpl[] = "/tmp/tf_fast_XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const fs::path file = dir / "s_hw.py";
  std::ofstream(file) << "def add(a, b):\n    return a + b\n";
  tf::bench::ChildCosts::open();
  std::printf("%d students, 1 and %d cases each, averaged; costs from %s\n", students, cases,
              tf::bench::ChildCosts::source());
  measure("no sandbox:", file, students, cases, nullptr);
  tf::JailSupport jail = tf::probe_jail(tf::resolve_python_path(TF_TEST_PYTHON));
  if (jail.config) {
    measure("namespaces:", file, students, cases, std::make_shared<const tf::JailConfig>(*jail.config));
  } else {
    std::printf("namespaces unavailable: %s\n", jail.missing.c_str());
  }
  fs::remove_all(dir);
  return 0;
}
