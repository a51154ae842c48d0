#include "platform/InstanceGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/FileSystem.h"

namespace {

// A folder no other user can read, write or enter.
bool IsPrivateFolder(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
}

// $XDG_RUNTIME_DIR if it names a private folder; another user's folder is
// what it names after su, where the lock would not be ours to make.
std::string RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime == nullptr || runtime[0] != '/' || stat(runtime, &st) != 0 || !IsPrivateFolder(st)) return {};
  return runtime;
}

// A folder of the user's own in the shared temp folder; the user id keeps
// users apart.
std::string TempFolder(const std::string& name) {
  std::error_code ec;
  std::string temp = std::filesystem::temp_directory_path(ec).string();
  if (ec || temp.empty()) temp = "/tmp";
  if (temp.back() != '/') temp += '/';
  return temp + name + "-" + std::to_string(getuid());
}

// Opens the lock's folder, so that the lock is made in the folder that was
// checked even if the name is taken over meanwhile.
FileDescriptor OpenLockFolder(const std::string& name) {
  const std::string runtime = RuntimeFolder();
  if (!runtime.empty()) return FileDescriptor(open(runtime.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::string temp = TempFolder(name);
  if (mkdir(temp.c_str(), 0700) != 0 && errno != EEXIST) return {};
  FileDescriptor folder(open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!folder.Valid() || fstat(folder.Get(), &st) != 0) return {};
  // A folder of the user's own that a umask or the user left open is closed.
  if (S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0777) != 0700 && fchmod(folder.Get(), 0700) == 0)
    st.st_mode = (st.st_mode & ~07777) | 0700;
  if (!IsPrivateFolder(st)) {
    errno = EPERM;
    return {};
  }
  return folder;
}

}  // namespace

std::string InstanceGuard::LockFilePath(const std::string& name) {
  const std::string runtime = RuntimeFolder();
  return (runtime.empty() ? TempFolder(name) : runtime) + "/" + name + ".lock";
}

InstanceGuard::Result InstanceGuard::Create(const std::string& name) {
  Close();
  const FileDescriptor folder = OpenLockFolder(name);
  if (!folder.Valid()) {
    error_ = errno;
    return Result::Failed;
  }
  // O_NOFOLLOW: a link in the lock's place is refused rather than followed.
  fd_ = FileDescriptor(openat(folder.Get(), (name + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd_.Valid()) {
    error_ = errno;
    return Result::Failed;
  }
  if (flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0) return Result::Created;
  error_ = errno;
  if (error_ == EWOULDBLOCK) return Result::AlreadyExists;
  Close();
  return Result::Failed;
}

void InstanceGuard::Close() { fd_ = FileDescriptor(); }
