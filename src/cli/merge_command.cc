#include "cli/merge_command.h"

#include <charconv>

#include <fmt/format.h>

#include "audit/spec_audit.h"
#include "base/text.h"
#include "cli/class_outputs.h"
#include "cli/exit_code.h"
#include "report/test_suite.h"
#include "results/grading_policy.h"
#include "run/grading_run.h"
#include "shard/partial_merge.h"

namespace tf {

CLI::App* add_merge_command(CLI::App& app, MergeArgs& args) {
  CLI::App* cmd = app.add_subcommand("merge", "Join the partial results of every shard into one report folder");
  cmd->add_option("partials", args.partials, "folders written by `tallyforge grade --shard K/N --out DIR`")
      ->required();
  cmd->add_option("--out", args.out, "folder for grades.csv, results.json, report.html and feedback/")->required();
  cmd->add_option("--tests", args.tests,
                  "the tests folder, when it is no longer where the shards read it (it must be unchanged)");
  add_gradebook_options(*cmd, args.gradebooks);
  return cmd;
}

int run_merge_command(const MergeArgs& args) {
  std::vector<LabeledPartial> partials;
  for (const std::string& dir : args.partials) {
    auto partial = read_partial(dir);
    if (!partial) return fail(partial.error());
    partials.push_back(LabeledPartial{dir, std::move(partial).value()});
  }
  auto merged = merge_partials(std::move(partials));
  if (!merged) return fail(merged.error());

  const std::string tests = args.tests.empty() ? merged->tests : args.tests;
  auto digest = tests_digest(tests);
  if (!digest) return fail(digest.error());
  if (*digest != merged->fingerprint.tests) {
    return fail("the tests in " + tests + " changed since the shards were graded");
  }
  auto suite = load_test_suite(tests);
  if (!suite) return fail(suite.error());
  auto policy_option = merged->fingerprint.options.find("policy");
  if (policy_option == merged->fingerprint.options.end()) return fail("the partials name no grading policy");
  const std::optional<GradingCurve> policy = parse_grading_curve(policy_option->second);
  if (!policy) return fail("the partials name an unknown grading policy `" + policy_option->second + "`");
  // Partials written before the seed was an option name none.
  std::optional<uint32_t> seed;
  if (auto given = merged->fingerprint.options.find("seed"); given != merged->fingerprint.options.end()) {
    uint32_t value = 0;
    const std::string& text = given->second;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
      return fail("the partials name a bad seed `" + text + "`");
    }
    seed = value;
  }
  // The report shows what the shards' audit showed: the same tests folder
  // gives the same findings (reference names aside, which need the
  // interpreter and stop the shards when wrong).
  AuditNotes audit;
  if (auto forced = merged->fingerprint.options.find("force"); forced != merged->fingerprint.options.end()) {
    audit.forced = forced->second == "yes";
  }
  if (auto findings = audit_tests_dir(tests)) {
    for (AuditFinding& finding : *findings) {
      if (audit.forced || finding.severity == Severity::kWarning) audit.findings.push_back(std::move(finding));
    }
  }
  // Partial results carry the cases, not what each is worth: the tests
  // folder, unchanged since the shards ran, says it again.
  for (auto& [id, report] : merged->reports) score_report(report, suite->scores);
  // The merged folder records the shards' fingerprint, so that students
  // can later be regraded into it.
  // The layout the shards read the class in says what the ids are.
  SubmissionLayout layout = SubmissionLayout::kFlat;
  if (auto given = merged->fingerprint.options.find("layout"); given != merged->fingerprint.options.end()) {
    layout = parse_layout(given->second).value_or(SubmissionLayout::kFlat);
  }
  return publish_class(grade_reports(std::move(merged->reports), *policy), *suite, *policy, args.out, seed, audit,
                       gradebook_request(args.gradebooks, tests, layout), RunRecord{merged->fingerprint, std::nullopt});
}

}  // namespace tf
