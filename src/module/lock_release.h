// LockRelease: gives up the interpreter lock for a scope, so that the host
// program's other Python threads keep running while the module waits for
// worker threads and child processes. Inside that scope a
// LockRelease::Retake takes the lock back for the Python calls the wait
// makes (a signal check, a progress callback) and gives it up again when it
// ends.
//
// Thread safety: both are used on the thread that held the lock when the
// LockRelease was made; no Python API may be called between them except
// under a Retake.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace tf::py {

class LockRelease {
 public:
  LockRelease() : state_(PyEval_SaveThread()) {}
  ~LockRelease() { PyEval_RestoreThread(state_); }
  LockRelease(const LockRelease&) = delete;
  LockRelease& operator=(const LockRelease&) = delete;

  class Retake {
   public:
    explicit Retake(LockRelease& released) : released_(released) { PyEval_RestoreThread(released_.state_); }
    ~Retake() { released_.state_ = PyEval_SaveThread(); }
    Retake(const Retake&) = delete;
    Retake& operator=(const Retake&) = delete;

   private:
    LockRelease& released_;
  };

 private:
  PyThreadState* state_;
};

}  // namespace tf::py
