/*
 * Implements the shared test helpers: a mkdtemp scratch folder that is torn down recursively, a
 * scope that points the module path at a scratch folder, and file reading, writing and listing. It
 * also drops root to another user, which the process helpers do in their children before execve,
 * and runs a body in a forked child under a deadline.
 */
#include "TestSupport.h"

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "platform/ModulePath.h"

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the buffer then holds the new folder's path.
  std::string pattern = (std::filesystem::temp_directory_path() / "pelorin-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Files without write permission bits must not keep the folder alive.
  // Links are skipped: chmod would reach what they point to.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
    if (!entry.is_symlink()) chmod(entry.path().c_str(), entry.is_directory() ? 0700 : 0600);
  // Errors go to ec instead of being thrown, since an exception leaving a destructor ends the
  // program.
  std::filesystem::remove_all(path_, ec);
}

ModulePathScope::ModulePathScope(const std::string& folder, const std::string& exeName) {
  const std::string path = folder + "/" + exeName;
  // A link to the built program, so that its version record reads as it
  // would at a real start; a test that put something there keeps it.
  struct stat st;
  // lstat rather than stat, so a dangling link also counts as something already there.
  if (lstat(path.c_str(), &st) != 0) [[maybe_unused]] int r = symlink(PELORIN_EXECUTABLE, path.c_str());
  SetModulePathForTesting(path);
}

ModulePathScope::~ModulePathScope() { SetModulePathForTesting({}); }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, not an error.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream check catches both a failed open and a failed write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> LeftoverTemporaryFiles(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.path().filename().string().rfind('.', 0) == 0) found.push_back(entry.path().string());
  return found;
}

bool BecomeUser(uid_t id) {
  // The order matters: groups and group ids are dropped while still root, because after setresuid
  // the process could no longer change them.
  return setgroups(0, nullptr) == 0 && setresgid(id, id, id) == 0 && setresuid(id, id, id) == 0;
}

std::optional<int> RunInChild(const std::function<int()>& body, std::chrono::milliseconds deadline) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  // Only the low 8 bits of body's result reach the parent, so 256 reads as 0.
  if (child == 0) _exit(body());
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A child ended by a signal gives nothing, just like one killed at the deadline.
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}
