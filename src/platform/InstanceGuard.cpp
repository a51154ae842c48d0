#include "platform/InstanceGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

std::string InstanceGuard::LockFilePath(const std::string& name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/" + name + ".lock";
  // A shared temp folder: the user id keeps users apart, O_NOFOLLOW keeps a
  // planted link from redirecting the open.
  std::error_code ec;
  std::string temp = std::filesystem::temp_directory_path(ec).string();
  if (ec || temp.empty()) temp = "/tmp";
  if (temp.back() != '/') temp += '/';
  return temp + name + "-" + std::to_string(getuid()) + ".lock";
}

InstanceGuard::Result InstanceGuard::Create(const std::string& name) {
  Close();
  std::string path = LockFilePath(name);
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    error_ = errno;
    return Result::Failed;
  }
  if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return Result::Created;
  error_ = errno;
  if (error_ == EWOULDBLOCK) return Result::AlreadyExists;
  Close();
  return Result::Failed;
}

void InstanceGuard::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}
