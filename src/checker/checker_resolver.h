// resolve_checker: the checker that judges a case's returned value, chosen
// from the case's `check`:
//   none                 -> exact comparison
//   a name               -> that built-in (no tolerance); the reader made an
//                           unknown name exact
//   a table with builtin -> that built-in with the table's tolerance (the
//                           reader left an unknown name unset)
//                else rhai   -> a Rhai expression checker
//                else python -> the teacher's checker script, run with the
//                               executor's interpreter
//                else        -> exact comparison
#pragma once

#include "checker/checker.h"
#include "interpreter/python_executor.h"
#include "spec/test_spec.h"

namespace tf {

CheckerPtr resolve_checker(const PythonExecutor& executor, const TestCase& test_case);

}  // namespace tf
