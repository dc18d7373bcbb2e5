#include "interpreter/harness_programs.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/text.h"

#include "interpreter/harness_text.h"
#include "process/process_runner.h"
#include "json/json_text.h"

namespace tf {
namespace {

// How long the interpreter may take to compile the harnesses.
constexpr uint64_t kCompileSecs = 60;

// Compiles each text of the payload's "texts" as "<string>" and writes it
// as "<index>.pyc" (read-only) in the payload's "dir": the interpreter's
// magic number, a header of zeros (nothing checks it when a bytecode file
// is run directly) and the marshalled code. Beside it "<index>.split": the
// magic number and the marshalled pair (code of every statement but the
// last, code of the last statement), both with the text's line numbers,
// which a warm interpreter loads instead of compiling the text. Answers
// "ok".
constexpr const char* kCompiler = R"py(
import ast, importlib.util, json, marshal, os
payload = json.loads(open(3, "rb").read())

def write(path, data):
    with open(path, "xb") as out:
        out.write(data)
    os.chmod(path, 0o444)

for index, text in enumerate(payload["texts"]):
    code = compile(text, "<string>", "exec")
    write(os.path.join(payload["dir"], f"{index}.pyc"), importlib.util.MAGIC_NUMBER + bytes(12) + marshal.dumps(code))
    tree = ast.parse(text, "<string>")
    last = ast.Module([tree.body.pop()], [])
    split = compile(tree, "<string>", "exec"), compile(last, "<string>", "exec")
    write(os.path.join(payload["dir"], f"{index}.split"), importlib.util.MAGIC_NUMBER + marshal.dumps(split))
open(4, "w").write("ok")
)py";

}  // namespace

Expected<std::shared_ptr<const HarnessPrograms>> HarnessPrograms::compile(const std::string& python_path) {
  auto dir = ScratchDirectory::create();
  if (!dir) return unexpected("cannot create a directory for the compiled harnesses: " + dir.error());
  // Readable by every child: a jail built as root runs its children as ids
  // of their own.
  if (chmod(dir->path().c_str(), 0755) != 0) {
    return unexpected("cannot open the directory for the compiled harnesses: " + os_error_text(errno));
  }
  std::shared_ptr<HarnessPrograms> programs(new HarnessPrograms(std::move(*dir)));
  const std::string* texts[] = {&single_call_harness_text(), &chain_harness_text(), &program_launcher_text(),
                                &warm_server_text(), &shared_server_text()};
  Json payload = Json::object();
  payload["dir"] = programs->dir();
  payload["texts"] = Json::array();
  for (size_t i = 0; i < std::size(texts); ++i) {
    payload["texts"].push_back(*texts[i]);
    const std::string stem = programs->dir() + "/" + std::to_string(i);
    programs->files_.push_back(Files{texts[i], stem + ".pyc", stem + ".split"});
  }
  Command cmd(python_path);
  cmd.env_clear().env("PATH", "/usr/bin:/bin").arg("-I").arg("-B").arg("-c").arg(kCompiler);
  cmd.channel_payload(to_json_text(payload));
  ChildRunOutcome run = system_process_runner().run(cmd, Deadline::after_seconds(kCompileSecs), nullptr);
  if (run.status != RunStatus::kFinished || run.output.result_bytes != "ok") {
    return unexpected("the interpreter " + python_path + " could not compile the harnesses");
  }
  return std::shared_ptr<const HarnessPrograms>(std::move(programs));
}

const HarnessPrograms::Files* HarnessPrograms::files_of(std::string_view text) const {
  for (const Files& files : files_) {
    // The callers pass the texts themselves: the address settles it.
    if (files.text->data() == text.data() || *files.text == text) return &files;
  }
  return nullptr;
}

const std::string* HarnessPrograms::file_of(std::string_view text) const {
  const Files* files = files_of(text);
  return files ? &files->compiled : nullptr;
}

const std::string* HarnessPrograms::split_file_of(std::string_view text) const {
  const Files* files = files_of(text);
  return files ? &files->split : nullptr;
}

const std::string* HarnessPrograms::text_of(std::string_view path) const {
  for (const Files& files : files_) {
    if (files.compiled == path) return files.text;
  }
  return nullptr;
}

}  // namespace tf
