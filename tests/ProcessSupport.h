#pragma once
// Starting the real executable from tests: a copy in a scratch folder (so
// error.txt and pelorin.ini land beside it), headless, with its own runtime
// folder for the single-instance lock.

#include <sys/resource.h>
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

// How RunProgram and PipedProcess start a program.
struct ProcessOptions {
  std::string input;                 // written to its standard input, which is then closed
  std::vector<std::string> env;      // "NAME=value", added to or replacing the test's environment
  std::vector<std::string> unset;    // names removed from the environment
  std::string workingDirectory;
  std::optional<rlim_t> fileSizeLimit;  // RLIMIT_FSIZE in bytes
  std::optional<uid_t> user;         // run as this user and group id (the test runs as root)
  bool errorOnTerminal = false;      // standard error on a pseudo-terminal
};

struct ProcessResult {
  std::optional<int> exitCode;  // nothing when it died of a signal or was killed
  std::string out;
  std::string err;
};

// A program with its standard streams on pipes (standard error on a
// pseudo-terminal when asked), read while it runs.
class PipedProcess {
 public:
  PipedProcess(const std::string& program, const std::vector<std::string>& args, const ProcessOptions& options = {});
  ~PipedProcess();
  PipedProcess(const PipedProcess&) = delete;
  PipedProcess& operator=(const PipedProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The next line of standard output (without its line feed), once written;
  // nothing when the output ends first or the time runs out.
  std::optional<std::string> ReadOutputLine(std::chrono::milliseconds timeout);
  // Closes the reading end of standard output, as a reader that goes away does.
  void CloseOutput();
  // Reads both outputs to their end and waits for the exit; a program still
  // running after timeout is killed.
  ProcessResult Finish(std::chrono::milliseconds timeout);

 private:
  // Serves the three streams once, waiting up to timeout; false when there
  // is nothing left to serve.
  bool Pump(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string input_;
  size_t inputWritten_ = 0;
  std::string outText_, errText_;
  size_t outTaken_ = 0;  // bytes of outText_ handed out as lines
  bool reaped_ = false;
};

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

// A copy of program without its version record section, or with the
// record's signature broken (its first byte zeroed); throws when objcopy
// fails.
void CopyWithoutVersionRecord(const std::string& program, const std::string& copy);
void CopyWithBrokenVersionSignature(const std::string& program, const std::string& copy);
