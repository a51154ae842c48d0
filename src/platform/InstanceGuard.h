#pragma once
// The single-instance guard: an exclusive flock on a lock file named after the
// guard. The lock, not the file, is the guard, so a lock file left behind by a
// crashed instance never blocks the next start.

#include <string>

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

  // $XDG_RUNTIME_DIR/<name>.lock, else <temp>/<name>-<uid>.lock.
  static std::string LockFilePath(const std::string& name);

 private:
  int fd_ = -1;
  int error_ = 0;
};
