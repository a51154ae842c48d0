#pragma once
// File-system services shared by the program: an owned descriptor, opening
// and reading a regular file without ever waiting on a FIFO or device, full
// writes, and making the output folders.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ByteBuffer.h"

// Owns a file descriptor and closes it once. Closing keeps errno as it was,
// so that a caller can still report the error of the call that failed.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Hands the descriptor over to the caller, who closes it.
  int Release() { return std::exchange(fd_, -1); }
  // Closes now and reports what close reported (on some file systems the
  // first word of a failed write).
  bool Close();

 private:
  void Reset();
  int fd_ = -1;
};

// Opens path with flags (plus O_CLOEXEC, O_NOCTTY and O_NONBLOCK, so that a
// FIFO or device of that name cannot make the open wait) and keeps it only
// when it is a regular file, whose status goes to st. Anything else gives an
// invalid descriptor with errno set (EISDIR for a folder, EINVAL for other
// kinds of file). mode applies when flags hold O_CREAT.
FileDescriptor OpenRegularFile(const std::string& path, int flags, struct stat& st, mode_t mode = 0);

// Reads fd from its position to its end into out, which must be empty.
// sizeHint bytes and one more are reserved at once, so that a file of that
// size is read without growing the buffer; a file that grows meanwhile is
// still read whole. Returns false on a read error (errno set); throws
// EOutOfMemory when memory runs out or the content passes maxBytes.
bool ReadToEnd(int fd, std::uint64_t sizeHint, ByteBuffer& out, std::uint64_t maxBytes = UINT64_MAX);

// Writes all of bytes, resuming after interrupted or partial writes.
bool WriteAll(int fd, std::string_view bytes);

// Why the folder refuses new files: EACCES, EPERM or EROFS; 0 when it does
// not say so (it takes them, or it is missing or otherwise unreadable).
int FolderWriteRefusal(const std::string& folder);

// True when path names a folder, or a link to one.
bool IsDirectory(const std::string& path);

// Makes the folder and any missing parents. True when the folder exists
// afterwards; false when making it failed (a file in the way, no rights) or
// when the path runs through a link that the program does not follow: one
// owned by another user, sitting in a folder every user can write, unless
// that folder's owner owns the link too (the kernel's protected-symlinks
// rule, applied whatever the system's setting). A link of the user's own is
// followed. On failure errno says why (EEXIST for a file in the way, EACCES
// for a link refused). Folders are made with mode (less the umask). An empty
// path raises.
bool ForceDirectories(const std::string& path, mode_t mode = 0777);
