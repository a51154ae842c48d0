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
      if (out.Capacity() >= cap) throw EOutOfMemory();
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

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) throw Exception("ディレクトリを作成できません");
  std::string folder = path;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder == "/" || IsDirectory(folder)) return true;
  const size_t slash = folder.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  if (parent == folder) return true;
  if (!parent.empty() && !ForceDirectories(parent)) return false;
  return mkdir(folder.c_str(), 0777) == 0 || (errno == EEXIST && IsDirectory(folder));
}
