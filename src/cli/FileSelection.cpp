/*
 * Decides which files a run converts and where each output goes, before any file is read.
 * SelectFiles gives each named path to a Selector. With -r, folders are walked in sorted order.
 * JPEG names become PlannedFiles with their output paths, and refused inputs stay in place as
 * settled entries. Finish then compares files by device and inode, settling duplicates, output
 * collisions, outputs that are sources, and existing outputs, while keeping the order of entries.
 * A stop flag, checked between named paths and during walks, cuts the selection short.
 */
#include "cli/FileSelection.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "conversion/ConversionRun.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "support/FileNames.h"

namespace {

// A file on disk, whatever path names it (links included).
struct FileId {
  dev_t device;
  ino_t inode;
  // The defaulted ordering lets FileId serve as a key in the std::set and std::map of Finish.
  auto operator<=>(const FileId&) const = default;
};

FileId IdOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The name a named folder's tree gets under the output folder: its own
// name, so that two folders with files of the same names do not meet; none
// for ".", ".." and "/" (whose name is empty).
std::string TreeNameOf(const std::string& folder) {
  // Trailing slashes go first, so "photos/" names its tree "photos" rather than an empty name.
  const std::string name = FileNameOf(WithoutTrailingSlashes(folder));
  return name == "." || name == ".." ? std::string() : name;
}

class Selector {
 public:
  Selector(const SelectionRules& rules, const std::atomic<bool>* stop) : rules_(rules), stop_(stop) {
    struct stat st;
    // The output folder's identity is taken once, and only if it already exists as a folder. Walk
    // uses it to avoid descending into the output folder when it lies inside a walked tree.
    if (!rules.inPlace && stat(rules.outputFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      outputFolderId_ = IdOf(st);
  }

  void AddNamed(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to a folder named on the line is a folder here. A path that
    // cannot be stat'ed is judged by its name alone, so a missing x.jpg is still taken.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      if (rules_.recursive)
        Walk(path, TreeNameOf(path));
      else
        Settle(path, FileStatus::Failed, kInputCode, path, "is a folder (-r takes the JPEG files in it)");
      return;
    }
    if (!IsSupportedExtension(path)) {
      Settle(path, FileStatus::Failed, kInputCode, path, "not a JPEG file name (.jpeg .jpg .jpe .jfif .jfi .jif)");
      return;
    }
    // A file named on the line has no relative part, so its output lands directly in the output
    // folder.
    Take(path, {});
  }

  // Settles collisions and existing outputs, in order.
  std::vector<PlannedFile> Finish() {
    std::set<FileId> sources;
    std::vector<std::optional<FileId>> ids(files_.size());
    for (size_t i = 0; i < files_.size(); ++i) {
      struct stat st;
      // A source that is settled, or that stat cannot reach, gets no id and no size, and takes no
      // part in the identity checks below.
      if (files_[i].settled || stat(files_[i].source.c_str(), &st) != 0) continue;
      ids[i] = IdOf(st);
      files_[i].sourceBytes = std::uint64_t(st.st_size);
      sources.insert(*ids[i]);
    }
    std::map<std::string, size_t> outputClaims;
    std::map<FileId, size_t> idClaims;
    for (size_t i = 0; i < files_.size(); ++i) {
      PlannedFile& file = files_[i];
      if (file.settled) continue;
      // In place, the output is the source, so duplicates are found by the source's identity. For
      // example, "a.jpg" and "./a.jpg" are the same file, and the later one is skipped.
      if (rules_.inPlace) {
        // The same file twice would be encoded twice over itself.
        if (!ids[i]) continue;
        const auto [first, fresh] = idClaims.emplace(*ids[i], i);
        if (!fresh) {
          Settle(file, FileStatus::Skipped, kCollisionCode, "the same file as " + files_[first->second].source);
        } else if (const int refusal = FolderWriteRefusal(file.outputFolder); refusal != 0) {
          // Where no new file may be made, the run would refuse to write into
          // the source itself (a failed write would damage it); said here, the
          // source is not even read.
          Settle(file, FileStatus::Failed, ReportOf(RunStage::Save).code,
                 "cannot make a file in " + file.outputFolder + " (" + ErrnoText(refusal) +
                     "), so the source cannot be replaced atomically");
        }
        continue;
      }
      // Collisions are first found by text. Sources "a/x.jpg" and "b/x.jpg" named on the line both
      // map to DIR/x.jpg; the earlier one keeps the output and the later one is skipped.
      if (const auto claim = outputClaims.find(file.output); claim != outputClaims.end()) {
        Settle(file, FileStatus::Skipped, kCollisionCode,
               file.output + " is also the output of " + files_[claim->second].source);
        continue;
      }
      // The claim is recorded before the stat, so a later file with the same output text collides
      // even when that output does not exist yet.
      outputClaims.emplace(file.output, i);
      struct stat st;
      if (stat(file.output.c_str(), &st) != 0) continue;
      const FileId outputId = IdOf(st);
      // This catches an output that is one of the run's own sources, as when DIR is the source
      // folder.
      if (sources.count(outputId) != 0) {
        Settle(file, FileStatus::Skipped, kCollisionCode, file.output + " is a source of this run");
        continue;
      }
      // The same file by another path: a link in the output tree.
      const auto [first, fresh] = idClaims.emplace(outputId, i);
      if (!fresh) {
        Settle(file, FileStatus::Skipped, kCollisionCode,
               file.output + " is also the output of " + files_[first->second].source);
        continue;
      }
      // An existing folder at the output path is not settled here, even without --overwrite.
      if (!rules_.overwrite && !S_ISDIR(st.st_mode))
        Settle(file, FileStatus::Skipped, kSkipCode, file.output + " exists");
    }
    // files_ is moved out, so the Selector holds nothing usable afterwards.
    return std::move(files_);
  }

 private:
  // A null stop pointer means the selection is never stopped.
  bool Stopped() const { return stop_ != nullptr && stop_->load(); }

  void Settle(const std::string& source, FileStatus status, const char* code, const std::string& head,
              std::string message) {
    PlannedFile file;
    file.source = source;
    files_.push_back(std::move(file));
    Settle(files_.back(), status, code, std::move(message));
    // The head is set after the static Settle, which sets it to the source; this lets a folder's
    // failure name the folder.
    files_.back().head = head;
  }

  static void Settle(PlannedFile& file, FileStatus status, const char* code, std::string message) {
    file.settled = true;
    file.status = status;
    file.code = code;
    file.head = file.source;
    file.message = std::move(message);
  }

  void Take(const std::string& source, const std::string& relative) {
    PlannedFile file;
    file.source = source;
    // In place, the replacement is made in the source's own parent folder. Otherwise, with output
    // folder "out/", relative "p/x" and source "in/p/x/a.jpg", the output is "out/p/x/a.jpg".
    if (rules_.inPlace) {
      file.outputFolder = ParentFolderOf(source);
      file.output = source;
    } else {
      // Stripping trailing slashes makes "out/" and "out" give identical output strings, which
      // Finish compares as text.
      file.outputFolder = WithoutTrailingSlashes(rules_.outputFolder);
      if (!relative.empty()) file.outputFolder = JoinPath(file.outputFolder, relative);
      file.output = JoinPath(file.outputFolder, FileNameOf(source));
    }
    files_.push_back(std::move(file));
  }

  void Walk(const std::string& folder, const std::string& relative) {
    if (Stopped()) return;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
      Settle(folder, FileStatus::Failed, ReportOf(RunStage::Load).code, folder, ErrnoText(errno));
      return;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno, reset before each call,
    // tells them apart.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
      errno = 0;
    }
    const int readError = errno;
    closedir(dir);
    if (readError != 0) {
      Settle(folder, FileStatus::Failed, ReportOf(RunStage::Load).code, folder, ErrnoText(readError));
      return;
    }
    // Sorting by bytes gives the same file order whatever order the file system lists entries in.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::string path = JoinPath(folder, name);
      struct stat st;
      // lstat keeps a link to a folder from being walked, so links cannot lead a walk round in a
      // loop.
      if (lstat(path.c_str(), &st) != 0) continue;  // gone since the listing
      if (S_ISDIR(st.st_mode)) {
        if (outputFolderId_ && IdOf(st) == *outputFolderId_) continue;
        Walk(path, relative.empty() ? name : JoinPath(relative, name));
        // The stop flag is checked after each subfolder, so a stop during a deep walk unwinds at
        // once.
        if (Stopped()) return;
        continue;
      }
      // The extension is checked on the entry's own name, not on a link's target.
      if (!IsSupportedExtension(name)) continue;
      // A link counts as the file it points to, if that is a file.
      if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) continue;
      // Only regular files are taken; fifos, devices and broken links are passed over without a
      // report.
      if (S_ISREG(st.st_mode)) Take(path, relative);
    }
  }

  const SelectionRules& rules_;
  const std::atomic<bool>* stop_;
  std::optional<FileId> outputFolderId_;
  std::vector<PlannedFile> files_;
};

}  // namespace

std::string JoinPath(const std::string& path, const std::string& name) {
  // JoinPath("", "a") gives "a", and both ("out/", "a") and ("out", "a") give "out/a".
  if (path.empty()) return name;
  return path.back() == '/' ? path + name : path + "/" + name;
}

std::string ParentFolderOf(const std::string& path) {
  const std::string trimmed = WithoutTrailingSlashes(path);
  // "a.jpg" gives ".", "/a.jpg" gives "/", and "x//a.jpg" gives "x", because the slashes left
  // after cutting are stripped.
  const size_t slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return WithoutTrailingSlashes(trimmed.substr(0, slash));
}

std::vector<PlannedFile> SelectFiles(const std::vector<std::string>& paths, const SelectionRules& rules,
                                     const std::atomic<bool>* stop) {
  Selector selector(rules, stop);
  for (const std::string& path : paths) {
    // After a stop, Finish still runs over the paths gathered so far.
    if (stop != nullptr && stop->load()) break;
    selector.AddNamed(path);
  }
  return selector.Finish();
}
