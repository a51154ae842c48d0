/*
 * Starts the program under test as a child process and watches it from the test. ChildProcess
 * forks and execs with a merged environment and polls for the exit. PipedProcess connects standard
 * input and output to non-blocking pipes, with standard error on a pipe or a pseudo-terminal, and
 * serves them with poll until Finish reaps the child. Both build argv and envp before fork, so the
 * child only switches descriptors, limits, user and folder before execve. The lock and signal
 * waits read /proc instead of touching the process, and the objcopy helpers make altered
 * executables through RunProgram.
 */
#include "ProcessSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "TestSupport.h"

// The process environment that MergedEnvironment copies from.
extern char** environ;

namespace {

// The test's environment with entries added or replaced, and names removed.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& add,
                                           const std::vector<std::string>& unset) {
  // The name is everything before the first '='; an entry without '=' is its own name.
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool dropped = false;
    // Example: with add {"HOME=/x"}, an inherited HOME=/root is dropped here and HOME=/x is
    // appended at the end, so the added value replaces the inherited one.
    for (const std::string& a : add) dropped = dropped || nameOf(a) == nameOf(entry);
    for (const std::string& name : unset) dropped = dropped || name == nameOf(entry);
    if (!dropped) environment.push_back(entry);
  }
  environment.insert(environment.end(), add.begin(), add.end());
  return environment;
}

// A NULL-ended vector for execve: first (when not empty), then the strings.
std::vector<char*> ArgumentVector(const std::string& first, const std::vector<std::string>& strings) {
  std::vector<char*> vector;
  // An empty first lets envp skip it; for argv the program path serves as argv[0].
  if (!first.empty()) vector.push_back(const_cast<char*>(first.c_str()));
  for (const std::string& s : strings) vector.push_back(const_cast<char*>(s.c_str()));
  // The pointers refer into first and strings, which must outlive every use of the vector by
  // execve.
  vector.push_back(nullptr);
  return vector;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env,
                           const std::string& workingDirectory) {
  std::vector<std::string> environment = MergedEnvironment(env, {});
  std::vector<char*> argv = ArgumentVector(program, args);
  std::vector<char*> envp = ArgumentVector({}, environment);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Exit code 126 marks a failed chdir and 127 a failed execve; the parent sees either through
    // Wait.
    if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  // A child that is still running is killed and reaped, so a test that ends early does not leave
  // the program running.
  if (Running()) {
    kill(pid_, SIGKILL);
    Wait(std::chrono::seconds(10));
  }
}

bool ChildProcess::Running() {
  // status_ caches the result once the child is reaped; a reaped pid cannot be waited for again,
  // so every later call answers from the cache.
  if (status_ || pid_ <= 0) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  // A child ended by a signal is stored as -1, which Wait turns into nothing.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

void ChildProcess::Terminate() {
  if (Running()) kill(pid_, SIGTERM);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    // The deadline is checked after Running, so a child that ended right at the deadline still
    // reports its code.
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A -1 status (death by signal) gives nothing, just as a timeout does.
  if (status_ && *status_ >= 0) return status_;
  return std::nullopt;
}

std::string CopyProgramTo(const std::string& folder) {
  const std::string copy = folder + "/pelorin";
  std::filesystem::copy_file(PELORIN_EXECUTABLE, copy,
                             std::filesystem::copy_options::overwrite_existing);
  return copy;
}

std::string InstanceLockPath(const std::string& runtimeDir) {
  return runtimeDir + "/Pelorin 正式版.lock";
}

namespace {

// Whether /proc/locks lists an flock on the file, read without touching the
// lock itself (trying it could make the program see a second instance).
bool FlockHeld(const std::string& path) {
  struct stat st;
  // No file means no lock.
  if (stat(path.c_str(), &st) != 0) return false;
  // /proc/locks lists each file as MAJOR:MINOR:INODE followed by a space. Searching for ":<inode>
  // " in the line with a space appended anchors the number at both ends, so inode 12 does not
  // match 123.
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line))
    if (line.find("FLOCK") != std::string::npos && (line + " ").find(inode) != std::string::npos)
      return true;
  return false;
}

}  // namespace

bool WaitForInstanceLock(const std::string& runtimeDir, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  const std::string path = InstanceLockPath(runtimeDir);
  // Polled every 20 ms, because the lock appears only once the program has got that far in
  // starting.
  while (std::chrono::steady_clock::now() < end) {
    if (FlockHeld(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool WaitForTerminationHandler(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
  while (std::chrono::steady_clock::now() < end) {
    // Reopened on each pass, since the status file is a snapshot taken at read time; a file that
    // cannot be opened just gives no lines until the timeout.
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line)) {
      // SigCgt is the hex mask of caught signals, and bit n-1 stands for signal n, so SIGTERM (15)
      // is bit 14, 0x4000.
      if (line.rfind("SigCgt:", 0) == 0) {
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        if (caught & (1ULL << (SIGTERM - 1))) return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

PipedProcess::PipedProcess(const std::string& program, const std::vector<std::string>& args,
                           const ProcessOptions& options)
    : input_(options.input) {
  // A program that exits before reading all of its input must not kill the test.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2] = {-1, -1};
  // O_CLOEXEC keeps the test's ends from leaking into other children. dup2 in the child makes
  // copies without the flag, so the standard streams survive execve.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (options.errorOnTerminal) {
    if (openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    // openpty takes no close-on-exec flag, so the flag is set afterwards.
    fcntl(err[0], F_SETFD, FD_CLOEXEC);
    fcntl(err[1], F_SETFD, FD_CLOEXEC);
  } else if (pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const std::vector<std::string> environment = MergedEnvironment(options.env, options.unset);
  std::vector<char*> argv = ArgumentVector(program, args);
  std::vector<char*> envp = ArgumentVector({}, environment);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Any failed redirection ends the child with 126 before exec.
    if (dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 || dup2(err[1], STDERR_FILENO) < 0)
      _exit(126);
    // Signal dispositions set to ignore and the signal mask are inherited across execve, so the
    // program gets the default SIGPIPE and an empty mask back.
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.fileSizeLimit) {
      // Both the soft and the hard limit are set, so the program cannot raise the limit itself.
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // The user is switched after setrlimit and before chdir, so the limit is set with root rights
    // and the folder is entered with the user's.
    if (options.user && !BecomeUser(*options.user)) _exit(126);
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // The parent closes the child's ends; while the parent still held the write end, reading out_
  // would never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  // Non-blocking, so Pump never stalls on a partial write or on an empty read after poll.
  for (const int fd : {in_, out_, err_}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // With no input, standard input is closed at once and the program reads end of file.
  if (input_.empty()) {
    close(in_);
    in_ = -1;
  }
}

PipedProcess::~PipedProcess() {
  // A process that Finish never reaped is killed and reaped before its descriptors are closed.
  if (!reaped_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (const int fd : {in_, out_, err_})
    if (fd >= 0) close(fd);
}

bool PipedProcess::Pump(std::chrono::milliseconds timeout) {
  pollfd fds[3];
  int count = 0;
  if (in_ >= 0) fds[count++] = {in_, POLLOUT, 0};
  if (out_ >= 0) fds[count++] = {out_, POLLIN, 0};
  if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
  // Nothing is open any more; Finish stops pumping on false.
  if (count == 0) return false;
  // A timeout or a poll error still counts as served, so callers keep pumping until their own
  // deadline.
  if (poll(fds, nfds_t(count), int(timeout.count())) <= 0) return true;
  for (int i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == in_) {
      // Writes on from where the last write stopped, because the pipe may take only part of
      // input_.
      const ssize_t n = write(in_, input_.data() + inputWritten_, input_.size() - inputWritten_);
      if (n > 0) inputWritten_ += size_t(n);
      // The write end closes once all input is written, or on a hard error such as EPIPE from a
      // program that stopped reading (SIGPIPE is ignored here). Closing it gives the program end
      // of file.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || inputWritten_ == input_.size()) {
        close(in_);
        in_ = -1;
      }
      continue;
    }
    // fd is a reference, so closing it below sets out_ or err_ itself to -1.
    int& fd = fds[i].fd == out_ ? out_ : err_;
    std::string& text = fds[i].fd == out_ ? outText_ : errText_;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, size_t(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      // EIO on a pseudo-terminal: the program has closed its side.
      close(fd);
      fd = -1;
    }
  }
  return true;
}

std::optional<std::string> PipedProcess::ReadOutputLine(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The search starts past outTaken_, so lines already handed out are not returned again;
    // outText_ keeps all output for Finish.
    const size_t lineEnd = outText_.find('\n', outTaken_);
    if (lineEnd != std::string::npos) {
      std::string line = outText_.substr(outTaken_, lineEnd - outTaken_);
      outTaken_ = lineEnd + 1;
      return line;
    }
    const auto now = std::chrono::steady_clock::now();
    // Once out_ is closed no more data can arrive, so a last part without a line feed is never
    // returned as a line.
    if (now >= end || out_ < 0) return std::nullopt;
    // The extra millisecond covers the cast rounding down, so a remaining fraction does not become
    // a zero poll timeout that returns at once.
    Pump(std::chrono::duration_cast<std::chrono::milliseconds>(end - now) + std::chrono::milliseconds(1));
  }
}

void PipedProcess::CloseOutput() {
  // The program's next write to standard output then fails with EPIPE or raises SIGPIPE, whose
  // default was restored in the child.
  if (out_ >= 0) close(out_);
  out_ = -1;
}

ProcessResult PipedProcess::Finish(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The time left, clamped at zero.
  auto left = [&] {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
  };
  // Pumps in slices of at most 100 ms until every stream is closed or the time runs out.
  while (left().count() > 0 && Pump(std::min(left(), std::chrono::milliseconds(100)))) {
  }
  ProcessResult result;
  int status = 0;
  bool killed = false;
  // Once the streams have ended, waits for the exit, and kills the child when the time is used up.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (left().count() == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      killed = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reaped_ = true;
  // A killed or signalled child leaves exitCode empty.
  if (!killed && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  // Includes any lines already handed out by ReadOutputLine.
  result.out = outText_;
  result.err = errText_;
  return result;
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  // Each program gets five minutes; afterwards the temporary's destructor finds it already reaped.
  return PipedProcess(program, args, options).Finish(std::chrono::minutes(5));
}

namespace {

void Objcopy(const std::vector<std::string>& args) {
  const ProcessResult result = RunProgram("/usr/bin/objcopy", args);
  // A nonzero exit or a death by signal throws, with objcopy's standard error in the message.
  if (result.exitCode != std::optional<int>(0)) throw std::runtime_error("objcopy failed: " + result.err);
}

}  // namespace

void CopyWithoutVersionRecord(const std::string& program, const std::string& copy) {
  Objcopy({"--remove-section", ".fileversion", program, copy});
}

void CopyWithBrokenVersionSignature(const std::string& program, const std::string& copy) {
  const std::string record = copy + ".record";
  // Dumps the section's bytes to a side file; sending the output to /dev/null writes no second
  // binary.
  Objcopy({"--dump-section", ".fileversion=" + record, program, "/dev/null"});
  std::string bytes = ReadFileBytes(record);
  // Any other size throws before anything is written.
  if (bytes.size() != 52) throw std::runtime_error("the version record is not 52 bytes");
  bytes[0] = 0;
  WriteFileBytes(record, bytes);
  // Writes the changed bytes back into the same section of the copy, and program stays as it was;
  // the side file is then removed.
  Objcopy({"--update-section", ".fileversion=" + record, program, copy});
  std::remove(record.c_str());
}
