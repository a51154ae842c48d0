#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/Exceptions.h"

namespace {

// Removes the temporary file unless it has been renamed into place.
class TempFile {
 public:
  explicit TempFile(std::string pattern) : path_(std::move(pattern)) {
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!committed_) unlink(path_.c_str());
  }
  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  bool CloseFile() {
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }
  void Committed() { committed_ = true; }

 private:
  std::string path_;
  int fd_;
  bool committed_ = false;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

void ReplaceFileContents(const std::string& path, std::string_view bytes) {
  std::string target = path;
  struct stat st;
  bool exists = lstat(target.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    // Replace the file the link points to, not the link.
    char resolved[PATH_MAX];
    if (realpath(target.c_str(), resolved) == nullptr) throw EFCreateError(path);
    target = resolved;
    exists = lstat(target.c_str(), &st) == 0;
  }
  if (exists) {
    // A read-only file stays read-only, also for root, whose rename would
    // otherwise ignore the missing write permission.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)
      throw EFCreateError(path);
  }

  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  TempFile temp(folder + "." + name + ".XXXXXX");
  if (temp.Fd() < 0) throw EFCreateError(path);

  if (exists) {
    fchmod(temp.Fd(), st.st_mode & 07777);
    if (st.st_uid != geteuid() || st.st_gid != getegid())
      [[maybe_unused]] int ignored = fchown(temp.Fd(), st.st_uid, st.st_gid);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(temp.Fd(), 0666 & ~mask);
  }

  if (!WriteAll(temp.Fd(), bytes) || fsync(temp.Fd()) != 0 || !temp.CloseFile())
    throw EWriteError();
  if (rename(temp.Path().c_str(), target.c_str()) != 0) throw EFCreateError(path);
  temp.Committed();
}
