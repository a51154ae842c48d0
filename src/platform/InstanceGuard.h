#pragma once
// The single-instance guard: an exclusive flock on a lock file named after the
// guard. The lock, not the file, is the guard, so a lock file left behind by a
// crashed instance never blocks the next start.

#include <string>

#include "platform/FileSystem.h"

class InstanceGuard {
 public:
  enum class Result { Created, AlreadyExists, Failed };

  InstanceGuard() = default;
  InstanceGuard(const InstanceGuard&) = delete;
  InstanceGuard& operator=(const InstanceGuard&) = delete;
  ~InstanceGuard() { Close(); }

  // Takes the guard. On Failed, Error() holds the errno of the failing call.
  Result Create(const std::string& name);
  void Close();
  int Error() const { return error_; }

  // <folder>/<name>.lock. The folder is $XDG_RUNTIME_DIR when that is a
  // folder of the user's own with mode 0700. Otherwise it is <temp>/<name>-<uid>,
  // which Create makes with mode 0700 and uses only when it is a folder of
  // the user's own, not a link: no other user can then plant the lock file
  // or a link in its place.
  static std::string LockFilePath(const std::string& name);

 private:
  FileDescriptor fd_;
  int error_ = 0;
};
