/*
 * Turns the grading options into three forms: CLI11 options that fill a RunOptions, a map from
 * option name to text value, and an argument list that another grading command can parse. A caller
 * registers the options, lets CLI11 parse, then calls validate_run_options, because an unreadable
 * curve name does not stop the parse. The argument list is built from the map, so the two cannot
 * drift apart in what they cover. The callbacks hold references to the RunOptions, which must
 * therefore outlive the parse.
 */
#include "cli/run_options.h"

#include <map>

#include "audit/nearest_name.h"

namespace tf {

void add_run_options(CLI::App& app, RunOptions& options, bool with_policy) {
  app.add_option("--timeout", options.timeout, "seconds a case may run when it sets no timeout of its own")
      ->capture_default_str();
  app.add_option("--python", options.python, "interpreter that runs the students' code")->capture_default_str();
  if (with_policy) {
    // The name is read into the curve here, once; a name that is no curve
    // waits for validate_run_options, which reports it with a suggestion.
    app.add_option_function<std::string>(
           "--policy",
           [&options](const std::string& name) {
             // An unknown name leaves options.policy as it was, so the field still holds a real
             // curve while unknown_policy waits to be reported.
             const std::optional<GradingCurve> curve = parse_grading_curve(name);
             options.policy = curve.value_or(options.policy);
             options.unknown_policy = curve ? "" : name;
           },
           "grading curve: auto (points when a specification declares points, else linear), points, linear, "
           "sqrt, log, strict or none")
        ->default_str(std::string(grading_curve_name(options.policy)));
  }
  // Only the names are accepted (in any case); the validator, which would
  // list them with their numbers after the type, stays out of the help.
  std::vector<std::string> modes(kSandboxModeNames.all().begin(), kSandboxModeNames.all().end());
  // CLI11 runs the check before the callback, and the callback relies on that: it dereferences the
  // parsed mode without testing for a value.
  app.add_option_function<std::string>(
         "--sandbox", [&options](const std::string& name) { options.sandbox = *kSandboxModeNames.parse(name); },
         "isolation of students' code. auto: the namespaces jail when this machine can make one, else none with "
         "a notice; namespaces: always the jail, stop when it cannot be made; none: resource limits only, no "
         "isolation")
      ->check(CLI::IsMember(modes, CLI::ignore_case).description(""))
      ->option_text("MODE=" + std::string(kSandboxModeNames.name(options.sandbox)));
  // options.fast has three states: when neither flag is given an unset value stays unset, and
  // result_options records it as "default".
  app.add_flag_callback("--fast", [&options] { options.fast = true; },
                        "one warm interpreter per student forks a child per case (the default)");
  app.add_flag_callback("--no-fast", [&options] { options.fast = false; }, "a fresh interpreter for every case");
  std::vector<std::string> isolations(kIsolationNames.all().begin(), kIsolationNames.all().end());
  // Unlike --sandbox, this check is case-sensitive: only the exact spelling from the name table
  // reaches the dereferenced parse.
  app.add_option_function<std::string>(
         "--isolation", [&options](const std::string& name) { options.isolation = *kIsolationNames.parse(name); },
         "what a student's cases share. case: nothing, each starts from a fresh (or, with --fast, forked) "
         "interpreter; student: one interpreter per student runs its cases one after another, checked after "
         "every case and replaced when a case changed something the next could see")
      ->check(CLI::IsMember(isolations).description(""))
      ->option_text("WHO=" + std::string(kIsolationNames.name(options.isolation)));
  app.add_option("--seed", options.seed,
                 "string-hash seed of the students' code (PYTHONHASHSEED, 0 to 4294967295); grading again with "
                 "another seed shows answers that depend on set order")
      ->capture_default_str();
  app.add_flag("--exact-names", options.exact_names,
               "look every specification's file and functions up by their exact names only (a missing name "
               "fails its cases as not found), as exact_names = true in a specification's [meta] does");
}

void add_force_option(CLI::App& app, RunOptions& options) {
  app.add_flag("--force", options.force,
               "grade even when the specifications have errors (the report and results.json say so)");
}

// Returns the first problem only, so a zero timeout is reported before an unknown curve; nothing
// means the options passed both tests.
std::optional<std::string> validate_run_options(const RunOptions& options) {
  if (options.timeout == 0) return "--timeout must be at least 1 second";
  if (options.unknown_policy.empty()) return std::nullopt;
  std::string message = "unknown grading policy `" + options.unknown_policy + "`";
  if (auto suggestion = nearest_name(options.unknown_policy, grading_curve_names())) {
    message += "; did you mean `" + *suggestion + "`?";
  }
  std::string known;
  // The separator goes in front of each name but the first, so the list has no trailing comma.
  for (std::string_view name : grading_curve_names()) known += (known.empty() ? "" : ", ") + std::string(name);
  return message + " (known: " + known + ")";
}


// The map sorts by name, which gives a fixed order that run_option_arguments inherits. An empty
// layout is recorded as "flat", so leaving it empty and naming flat give equal entries.
std::map<std::string, std::string> result_options(const RunOptions& options) {
  const char* fast = !options.fast ? "default" : *options.fast ? "yes" : "no";
  return {{"timeout", std::to_string(options.timeout)},
          {"layout", options.layout.empty() ? "flat" : options.layout},
          {"python", options.python},
          {"policy", std::string(grading_curve_name(options.policy))},
          {"sandbox", std::string(kSandboxModeNames.name(options.sandbox))},
          {"fast", fast},
          {"isolation", std::string(kIsolationNames.name(options.isolation))},
          {"seed", std::to_string(options.seed)},
          {"exact-names", options.exact_names ? "yes" : "no"},
          {"force", options.force ? "yes" : "no"}};
}


// Name and value are separate, unquoted elements: a timeout of 10 becomes "--timeout" and "10". An
// option added to result_options comes out here in that form, so a flag that takes no value needs
// a branch of its own.
std::vector<std::string> run_option_arguments(const RunOptions& options) {
  std::vector<std::string> args;
  for (const auto& [name, value] : result_options(options)) {
    // These flags have no negative form, so "no" is expressed by leaving them out.
    if (name == "exact-names" || name == "force") {
      if (value == "yes") args.push_back("--" + name);
    } else if (name != "fast") {
      args.insert(args.end(), {"--" + name, value});
    } else if (value != "default") {
      // Reached only when the choice was made explicitly; an unset one adds no argument and the
      // receiving command applies its own default.
      args.push_back(value == "yes" ? "--fast" : "--no-fast");
    }
  }
  return args;
}

}  // namespace tf
