// Whether the interpreter given for students' code (`--python`, `python=`)
// starts and is Python 3, asked once before a run: a name that is on no
// PATH folder, a path that cannot be executed or a program that fails is a
// mistake of the teacher's command line and stops the run, instead of
// every student failing every case with "Failed to spawn". Runs the
// interpreter once, with `-c`, outside any sandbox (it runs no student
// code).
#pragma once

#include <optional>
#include <string>

namespace tf {

/// Nullopt when `python` starts and reports Python 3; else one sentence
/// naming what was tried and what the system said:
/// "the interpreter `python9` does not start: no such program on PATH".
std::optional<std::string> interpreter_problem(const std::string& python);

}  // namespace tf
