#pragma once
// Shared test helpers: a scratch folder, one that plays the executable's
// folder, and small file helpers.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes <folder>/pelorin the module path for the test's lifetime, so that
// error.txt and pelorin.ini land in a scratch folder. Unless something is
// there already, <folder>/pelorin becomes a link to the built program.
class ModulePathScope {
 public:
  explicit ModulePathScope(const std::string& folder, const std::string& exeName = "pelorin");
  ~ModulePathScope();
  ModulePathScope(const ModulePathScope&) = delete;
  ModulePathScope& operator=(const ModulePathScope&) = delete;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The names in folder, sorted, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& folder);
// Temporary files of an interrupted or failed save below root: hidden names
// beside their targets.
std::vector<std::string> LeftoverTemporaryFiles(const std::string& root);

// The user the tests run code as where root, whom no permission bit stops,
// must be stopped.
inline constexpr uid_t kNobody = 65534;

// Makes the calling process (a child of the test) user and group id,
// without supplementary groups; false when that is refused.
bool BecomeUser(uid_t id);

// Runs body in a forked child and gives its exit code (body's result), or
// nothing when the child died of a signal or had not ended by the deadline
// (it is then killed), so that a call that would hang cannot hang the test.
std::optional<int> RunInChild(const std::function<int()>& body, std::chrono::milliseconds deadline);
