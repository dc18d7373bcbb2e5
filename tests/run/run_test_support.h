// Helpers for the run tests: a temporary directory of student files and the
// real interpreter as the executor.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "discovery/student_file.h"
#include "interpreter/python_executor.h"
#include "spec/test_spec.h"

namespace tf::testing {

// Owns a fresh directory and deletes it with all its contents on destruction, so paths handed out
// by write and student_file are good only while the object lives.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/tf_run_XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }

  /// Writes a file and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& text) const {
    std::filesystem::path p = path_ / name;
    // A name may hold subdirectories: "a/b.py" needs path_/a to exist first, since ofstream
    // creates no directories.
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream is closed at the end of the statement, so the text is on file before
    // the path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  StudentFile student_file(const std::string& name, const std::string& text) const {
    return StudentFile{write(name, text), "python"};
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline PythonExecutor test_executor() { return PythonExecutor(TF_TEST_PYTHON); }

inline TestSpec function_spec(const std::string& file, const std::string& function) {
  TestSpec spec;
  spec.meta.name = "spec";
  spec.meta.file = file;
  spec.meta.language = "python";
  spec.meta.function = function;
  return spec;
}

inline TestCase make_case(const std::string& name, std::vector<Json> args = {}) {
  TestCase c;
  c.name = name;
  c.args = std::move(args);
  return c;
}

}  // namespace tf::testing
