/*
 * Asks a Python child process which names a file binds at its top level and caches the answer by
 * path. On a miss, names_in calls ask, which runs the embedded script and turns its one line of
 * JSON into a set of names or an error text. The script reports syntax and read errors as JSON
 * with a successful exit, so a failing exit status is left for what it does not catch.
 */
#include "audit/reference_names.h"

#include "base/text.h"
#include "process/command.h"
#include "process/process_runner.h"
#include "interpreter/python_executor.h"
#include "json/json_text.h"

namespace tf {

namespace {

// Parsing a small file takes milliseconds; a starting interpreter well under
// a second.
constexpr uint64_t kAskSeconds = 20;

// Prints {"names": [...]} or {"error": "..."} for the file in argv[1].
constexpr const char* kListNames = R"PY(
import ast, json, sys
def names_of(body, out):
    for node in body:
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            out.add(node.name)
        elif isinstance(node, ast.Assign):
            out.update(t.id for t in node.targets if isinstance(t, ast.Name))
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            out.add(node.target.id)
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            out.update((a.asname or a.name).split(".")[0] for a in node.names)
        elif isinstance(node, (ast.If, ast.With, ast.Try)):
            for part in ("body", "orelse", "finalbody"):
                names_of(getattr(node, part, []), out)
            for handler in getattr(node, "handlers", []):
                names_of(handler.body, out)
try:
    with open(sys.argv[1], "rb") as f:
        tree = ast.parse(f.read(), sys.argv[1])
except SyntaxError as e:
    print(json.dumps({"error": f"{type(e).__name__}: {e.msg} (line {e.lineno})"}))
except (OSError, ValueError) as e:
    print(json.dumps({"error": str(e)}))
else:
    found = set()
    names_of(tree.body, found)
    print(json.dumps({"names": sorted(found)}))
)PY";

// `-I` keeps PYTHON* variables and the current folder out of the script's imports, and `-B` writes
// no bytecode. The path follows the script, which makes it sys.argv[1].
Expected<std::set<std::string>> ask(const std::string& python, const std::filesystem::path& file) {
  Command cmd(resolve_python_path(python));
  cmd.arg("-I").arg("-B").arg("-c").arg(kListNames).arg(path_text(file));
  ChildRunOutcome run = system_process_runner().run(cmd, Deadline::after_seconds(kAskSeconds), nullptr);
  if (run.status == RunStatus::kFailed) return unexpected("the interpreter could not start: " + run.error.message);
  if (run.status != RunStatus::kFinished || !run.output.status.success()) {
    return unexpected("the interpreter could not read it: " + std::string(trim(run.output.stderr_bytes)));
  }
  auto answer = parse_json(trim(run.output.stdout_bytes));
  if (!answer || !answer->is_object()) return unexpected("the interpreter gave no answer");
  // The script prints either `error` or `names`, so `names` is read only once `error` is ruled
  // out.
  if (answer->contains("error")) return unexpected("does not parse: " + (*answer)["error"].get<std::string>());
  std::set<std::string> names;
  for (const Json& name : (*answer)["names"]) names.insert(name.get<std::string>());
  return names;
}

}  // namespace

// The returned reference stays valid while other files are added, because std::map does not move
// its elements. Errors are cached too, so a file that does not parse is not asked about again.
const Expected<std::set<std::string>>& ReferenceNames::names_in(const std::filesystem::path& file) {
  auto found = known_.find(file);
  if (found == known_.end()) found = known_.emplace(file, ask(python_, file)).first;
  return found->second;
}

}  // namespace tf
