#pragma once
// Starting the real executable from tests: a copy in a scratch folder (so
// error.txt and pelorin.ini land beside it), headless, with its own runtime
// folder for the single-instance lock.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
 public:
  // Starts program with args; env entries "NAME=value" are added to (or
  // replace) the test's environment.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const std::string& workingDirectory = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running();
  void Terminate();  // SIGTERM
  // The exit code, or nothing when it has not ended in time (or died of a signal).
  std::optional<int> Wait(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Copies the built program into folder and returns the copy's path.
std::string CopyProgramTo(const std::string& folder);

// The lock file the running program holds in runtimeDir.
std::string InstanceLockPath(const std::string& runtimeDir);
// True once some process holds the lock in runtimeDir.
bool WaitForInstanceLock(const std::string& runtimeDir, std::chrono::milliseconds timeout);

// True once the process catches SIGTERM (the program's first act in main),
// so that a SIGTERM sent now closes its windows instead of killing it.
bool WaitForTerminationHandler(pid_t pid, std::chrono::milliseconds timeout);
