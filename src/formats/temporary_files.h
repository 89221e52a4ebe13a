// Temporary files that an interrupted run does not leave behind.
//
// An output is written to a temporary file beside it (see files.h). When the process is ended
// by SIGINT or SIGTERM, a handler unlinks every temporary file registered here and raises the
// signal again with its default action, so that the process still ends as the signal says
// (a shell sees status 130 or 143). SIGKILL cannot be caught: a `kill -9` may leave a file.
//
// The handler can reach only what a global holds, so the registry is one, of fixed capacity:
// a slot holds a copy of its path made when it is registered, and the handler claims a slot
// with an atomic exchange before it reads the path, so it never reads a path being written or
// one whose slot is being freed, and it calls nothing but unlink and raise. The handlers are
// installed on the first registration, and only for a signal left at its default: a run whose
// signals are ignored (under nohup) keeps them ignored.
//
// Registration is best effort: with every slot taken, or a path longer than a slot, the file is
// not registered and only an interrupted run may leave it; everything else works the same.
#ifndef TAXMIRLON_FORMATS_TEMPORARY_FILES_H_
#define TAXMIRLON_FORMATS_TEMPORARY_FILES_H_

#include <signal.h>

#include <string>

namespace taxmirlon::formats {

// Registers a temporary file for removal on SIGINT and SIGTERM while it lives.
class RemovedOnSignal {
 public:
  RemovedOnSignal() = default;
  // REQUIRES: the file at `path` exists or is about to; create it and register it with
  // `SignalsHeld` alive, so that no signal can come between the two.
  explicit RemovedOnSignal(const std::string& path);
  RemovedOnSignal(RemovedOnSignal&& other) noexcept;
  RemovedOnSignal& operator=(RemovedOnSignal&& other) noexcept;
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;
  ~RemovedOnSignal();  // unregisters; the file itself stays as it is

  bool registered() const { return slot_ >= 0; }

 private:
  void release();
  int slot_ = -1;
};

// Holds SIGINT and SIGTERM back from the calling thread while it lives (they are delivered when
// it ends), for the step between creating a temporary file and registering it. Another thread
// could still take the signal: the threads of a run are started after its outputs are made.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_{};
};

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_TEMPORARY_FILES_H_
