#include "platform/FileSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/Exceptions.h"

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.Release();
  }
  return *this;
}

void FileDescriptor::Reset() {
  if (fd_ < 0) return;
  const int saved = errno;
  close(Release());
  errno = saved;
}

bool FileDescriptor::Close() { return fd_ < 0 || close(Release()) == 0; }

FileDescriptor OpenRegularFile(const std::string& path, int flags, struct stat& st, mode_t mode) {
  FileDescriptor file(open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode));
  if (!file.Valid() || fstat(file.Get(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return {};
  }
  return file;
}

bool ReadToEnd(int fd, std::uint64_t sizeHint, ByteBuffer& out, std::uint64_t maxBytes) {
  // The buffer never grows past one byte more than maxBytes: filling that
  // byte shows the content is too long.
  const std::uint64_t cap = std::min<std::uint64_t>(maxBytes, SIZE_MAX - 1) + 1;
  if (!out.Reserve(static_cast<std::size_t>(std::min(sizeHint, cap - 1) + 1))) throw EOutOfMemory();
  for (;;) {
    if (out.Size() == out.Capacity()) {
      if (out.Capacity() >= cap) throw EOutOfMemory("the file is larger than the memory left");
      const std::uint64_t grown = std::min<std::uint64_t>(std::uint64_t(out.Capacity()) * 2, cap);
      if (!out.Reserve(static_cast<std::size_t>(grown))) throw EOutOfMemory();
    }
    const ssize_t n = read(fd, out.Data() + out.Size(), out.Capacity() - out.Size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.Resize(out.Size() + static_cast<std::size_t>(n));
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

int FolderWriteRefusal(const std::string& folder) {
  if (access(folder.c_str(), W_OK) == 0) return 0;
  return errno == EACCES || errno == EPERM || errno == EROFS ? errno : 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Another user's link in a folder everyone can write may have been planted
// there to send the output elsewhere; the kernel refuses to follow such
// links only where protected_symlinks is set, so the rule is applied here.
bool MayFollowLink(const struct stat& link, const std::string& folder) {
  if (link.st_uid == geteuid()) return true;
  struct stat parent;
  if (stat(folder.c_str(), &parent) != 0) return false;
  return link.st_uid == parent.st_uid || (parent.st_mode & S_IWOTH) == 0;
}

// Makes folder, or checks the entry found there, whose parent is known to be
// a folder the program may enter.
bool EnterOrMake(const std::string& folder, const std::string& parent, mode_t mode) {
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT) return false;
    if (mkdir(folder.c_str(), mode) == 0) return true;
    // Made by someone else meanwhile: checked as found.
    if (errno != EEXIST || lstat(folder.c_str(), &st) != 0) return false;
  }
  if (S_ISLNK(st.st_mode)) {
    if (!MayFollowLink(st, parent)) {
      errno = EACCES;  // as the kernel refuses such a link
      return false;
    }
    if (stat(folder.c_str(), &st) != 0) return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    errno = EEXIST;  // as mkdir says of a file in the way
    return false;
  }
  return true;
}

}  // namespace

bool ForceDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) throw Exception("ディレクトリを作成できません");
  // Each name of the path in turn, from the root or the working folder.
  std::string parent = path.front() == '/' ? "/" : ".";
  std::string prefix = path.front() == '/' ? "/" : "";
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      const std::string folder = prefix + path.substr(start, end - start);
      if (!EnterOrMake(folder, parent, mode)) return false;
      parent = folder;
      prefix = folder + "/";
    }
    start = end + 1;
  }
  return true;
}
