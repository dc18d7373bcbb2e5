// The payloads of the single-call and chain harnesses: what a case,
// prepared from its specification, hands to a harness text on its payload
// channel (descriptor 3). The harness texts themselves, which know nothing
// of specifications, are in interpreter/harness_text.h; the messages in
// both directions, the channels and what the warm server relies on are
// described in docs/harness-protocol.md.
//
// Thread safety: all functions may be called from any thread.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "spec/test_spec.h"

namespace tf {

/// A student's own modules by name (the name an import uses) -> absolute
/// path.
using OwnModules = std::map<std::string, std::string>;

/// The single-call payload as compact JSON text with keys in order:
/// "allowed_imports", "args", "exact_names" (only when the specification
/// asks for exact names: no lookup by similar name), "file" (the path as
/// lossy UTF-8), "function", "modules" (the student's own modules),
/// "paths" (directories the student's file may import from), "traceback"
/// (only with `traceback`: an error answer then carries the traceback of
/// what was raised), "vars".
std::string single_call_payload(const std::filesystem::path& file, const TestSpec& spec, const TestCase& test_case,
                                const std::vector<std::string>& import_dirs, const OwnModules& own_modules = {},
                                bool traceback = false);

/// The in-process checker that judges `test_case` inside the chain child:
/// the `function` of its check table when the specification has teacher
/// modules (only they define such checkers). Nullopt: the host judges the
/// case from the value the child returns, and neither the checker's name
/// nor the expected value enters the child.
std::optional<std::string> in_process_checker(const TestSpec& spec, const TestCase& test_case);

/// The chain payload as compact JSON text with keys in order:
///   "allowed_imports";
///   "cases": one object per case, in order, with "args", "check_function"
///     and "expected" (only for a case with an in_process_checker, the
///     latter only when the case expects a value), "function" (the case's,
///     else the specification's, else "__missing__") and "name";
///   "copy_refs";
///   "exact_names" (only when the specification asks for exact names);
///   "file" (the path as lossy UTF-8);
///   "imports": the teacher modules, made absolute;
///   "modules": the student's own modules;
///   "paths": directories the student's file may import from;
///   "setup": the setup steps that call a function, each with "args",
///     "function" and "id";
///   "traceback": only with `traceback` (as in the single-call payload);
///   "vars".
std::string chain_payload(const std::filesystem::path& file, const TestSpec& spec, const std::vector<TestCase>& cases,
                          const std::vector<std::string>& import_dirs, const OwnModules& own_modules = {},
                          bool traceback = false);

/// The payload that asks the chain harness which checkers the
/// specification's teacher modules define: "imports" (made absolute),
/// "paths" (empty) and "probe".
std::string checker_probe_payload(const TestSpec& spec);

}  // namespace tf
