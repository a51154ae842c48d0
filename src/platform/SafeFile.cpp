#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/Exceptions.h"

namespace {

// Removes the temporary file unless it has been renamed into place.
class TempFile {
 public:
  explicit TempFile(std::string pattern)
      : path_(std::move(pattern)), fd_(mkostemp(path_.data(), O_CLOEXEC)), created_(fd_ >= 0) {}
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (created_ && !committed_) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int Fd() const { return fd_; }
  const std::string& Path() const { return path_; }
  bool Close() { return close(std::exchange(fd_, -1)) == 0; }
  void Committed() { committed_ = true; }

 private:
  std::string path_;
  int fd_;
  bool created_;
  bool committed_ = false;
};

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

// The process's umask, read without changing it (umask() can only be read by
// setting it, which would race with any other thread creating files).
mode_t CurrentUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr)
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask);
  }
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// The name of the temporary file: hidden, beside the target, and short
// enough for the file system whatever the target's name.
std::string TempPattern(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  constexpr size_t kMaxNameStem = 200;
  if (name.size() > kMaxNameStem) name.resize(kMaxNameStem);
  return folder + "." + name + ".XXXXXX";
}

}  // namespace

void ReplaceFileContents(const std::string& path, std::string_view bytes, LinkAtPath link) {
  std::string target = path;
  struct stat st;
  bool exists = lstat(target.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    if (link == LinkAtPath::Follow) {
      char resolved[PATH_MAX];
      if (realpath(target.c_str(), resolved) == nullptr) throw EFCreateError(path);
      target = resolved;
      exists = lstat(target.c_str(), &st) == 0;
    } else {
      // The link is replaced as a new file would be: neither its owner (who
      // may have planted it) nor the bits of what it names carry over.
      exists = false;
    }
  }
  if (exists) {
    // A file without any write permission bit is read-only, also for root,
    // whose rename would otherwise ignore the missing permission. A folder or
    // any other non-regular file is never replaced.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)
      throw EFCreateError(path);
  }

  TempFile temp(TempPattern(target));
  if (temp.Fd() < 0) throw EFCreateError(path);

  // mkostemp creates the file with mode 0600; give it the bits the replaced
  // file had, or those a newly created file would get. The owner is set
  // first, since changing it clears the set-user-ID and set-group-ID bits.
  if (exists && (st.st_uid != geteuid() || st.st_gid != getegid())) {
    // Only root can give the file away; others keep their own ownership.
    if (fchown(temp.Fd(), st.st_uid, st.st_gid) != 0 && geteuid() == 0) throw EFCreateError(path);
  }
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (fchmod(temp.Fd(), mode) != 0) throw EFCreateError(path);

  if (!WriteAll(temp.Fd(), bytes) || fsync(temp.Fd()) != 0 || !temp.Close()) throw EWriteError();
  if (rename(temp.Path().c_str(), target.c_str()) != 0) throw EFCreateError(path);
  temp.Committed();
}
