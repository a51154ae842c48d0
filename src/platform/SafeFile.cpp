#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"

namespace {

int temporaryFileFailure = 0;

// The name of the temporary file, ending in six characters to be made
// unique: hidden, beside the target, and short enough for the file system
// whatever the target's name.
std::string TempPattern(const std::string& folder, const std::string& name) {
  constexpr size_t kMaxNameStem = 200;
  return folder + "." + name.substr(0, kMaxNameStem) + ".XXXXXX";
}

// Replaces the trailing XXXXXX of pattern with random letters and digits.
std::string RandomName(const std::string& pattern) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    for (unsigned char& r : random) r = static_cast<unsigned char>(std::rand());
  }
  std::string name = pattern;
  for (size_t i = 0; i < sizeof random; ++i) name[name.size() - 6 + i] = kLetters[random[i] % (sizeof kLetters - 1)];
  return name;
}

// The file the new bytes are written to before they replace the target.
// Where the file system allows it the file has no name until it is complete
// (O_TMPFILE), so that a crash part-way leaves nothing behind; elsewhere it
// is a hidden file beside the target, removed unless it was renamed into
// place.
class TempFile {
 public:
  TempFile(const std::string& folder, const std::string& targetName) : pattern_(TempPattern(folder, targetName)) {
    if (temporaryFileFailure != 0) {
      error_ = temporaryFileFailure;
      return;
    }
    fd_ = FileDescriptor(open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd_.Valid()) return;
    // Only a file system without unnamed files gets the named method; any
    // other failure (no rights, no such folder) would meet it too.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
      name_ = pattern_;
      fd_ = FileDescriptor(mkostemp(name_.data(), O_CLOEXEC));
      if (!fd_.Valid()) name_.clear();
    }
    error_ = fd_.Valid() ? 0 : errno;
  }
  ~TempFile() {
    if (!name_.empty() && !committed_) unlink(name_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int Fd() const { return fd_.Get(); }
  // The errno of a failed creation, 0 when the file was made.
  int Error() const { return error_; }

  // Gives an unnamed file its hidden name, as late as possible: a rename
  // needs one.
  bool Name() {
    if (!name_.empty()) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = RandomName(pattern_);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = std::move(candidate);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
  bool Close() { return fd_.Close(); }
  bool RenameOver(const std::string& target) {
    committed_ = rename(name_.c_str(), target.c_str()) == 0;
    return committed_;
  }

 private:
  std::string pattern_;
  std::string name_;  // empty while the file has no name
  FileDescriptor fd_;
  int error_ = 0;
  bool committed_ = false;
};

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

// The folder allows no new file, but the target itself may be writable: its
// bytes are then replaced in place. A write that fails part-way leaves the
// target damaged, which is why this is only the way out when nothing else
// works.
void WriteInPlace(const std::string& target, const struct stat& found, std::string_view bytes,
                  const std::string& path) {
  struct stat st;
  // O_NOFOLLOW: a link put in the file's place meanwhile is not written through.
  FileDescriptor file = OpenRegularFile(target, O_WRONLY | O_NOFOLLOW, st);
  if (!file.Valid()) throw EFCreateError(path);
  if (st.st_dev != found.st_dev || st.st_ino != found.st_ino) throw EFCreateError(path, "replaced meanwhile");
  if (ftruncate(file.Get(), 0) != 0 || !WriteAll(file.Get(), bytes) || fsync(file.Get()) != 0 || !file.Close())
    throw EWriteError();
}

}  // namespace

void ReplaceFileContents(const std::string& path, std::string_view bytes, LinkAtPath link, InPlaceWrite inPlace) {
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
    if (S_ISDIR(st.st_mode)) throw EFCreateError(path, EISDIR);
    if (!S_ISREG(st.st_mode)) throw EFCreateError(path, "not a regular file");
    if ((st.st_mode & 0222) == 0) throw EFCreateError(path, "read-only file");
    if (access(target.c_str(), W_OK) != 0) throw EFCreateError(path);
  }

  const size_t slash = target.rfind('/');
  TempFile temp(slash == std::string::npos ? std::string() : target.substr(0, slash + 1),
                slash == std::string::npos ? target : target.substr(slash + 1));
  if (temp.Fd() < 0) {
    if (!exists || inPlace == InPlaceWrite::Refused || (temp.Error() != EACCES && temp.Error() != EPERM))
      throw EFCreateError(path, temp.Error());
    WriteInPlace(target, st, bytes, path);
    return;
  }

  // The temporary file is made with mode 0600; give it the bits the replaced
  // file had, or those a newly created file would get. The owner is set
  // first, since changing it clears the set-user-ID and set-group-ID bits.
  if (exists && (st.st_uid != geteuid() || st.st_gid != getegid())) {
    // Only root can give the file away; others keep their own ownership.
    if (fchown(temp.Fd(), st.st_uid, st.st_gid) != 0 && geteuid() == 0) throw EFCreateError(path);
  }
  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (fchmod(temp.Fd(), mode) != 0) throw EFCreateError(path);

  if (!WriteAll(temp.Fd(), bytes) || fsync(temp.Fd()) != 0) throw EWriteError();
  if (!temp.Name()) throw EFCreateError(path);
  if (!temp.Close()) throw EWriteError();
  if (!temp.RenameOver(target)) throw EFCreateError(path);
}

void FailTemporaryFilesForTesting(int error) { temporaryFileFailure = error; }
