// StderrCapture: what the code under test writes to file descriptor 2, for
// tests of warnings. Shared by the test folders; the capture is process-wide,
// so a test that uses it must not run beside another that writes there.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace tf::testing {

/// Sends file descriptor 2 to a temporary file until `text()` is called.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
    std::fflush(stderr);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    restore();
    std::fclose(file_);
  }

  /// Restores fd 2 and returns everything written to it meanwhile.
  std::string text() {
    restore();
    std::string out;
    char buf[4096];
    ::lseek(::fileno(file_), 0, SEEK_SET);
    for (ssize_t n; (n = ::read(::fileno(file_), buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

}  // namespace tf::testing
