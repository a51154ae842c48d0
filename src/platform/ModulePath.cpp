#include "platform/ModulePath.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/FileSystem.h"

namespace {
std::string g_override;
}

std::string ModulePath() {
  if (!g_override.empty()) return g_override;
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

std::string ModuleDirectory() {
  std::string path = ModulePath();
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

// The user's configuration folder, without a trailing "/"; empty when there
// is none to be found.
std::string ConfigHome() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.config";
}

}  // namespace

std::string ProgramDataDirectory() {
  const std::string beside = ModuleDirectory();
  // Only a folder that is there and refuses writing counts as read-only; a
  // folder that is gone stays the place, and writing there fails as it would.
  if (beside.empty() || FolderWriteRefusal(beside) == 0) return beside;
  const std::string config = ConfigHome();
  if (config.empty()) return beside;
  const std::string folder = config + "/pelorin";
  // Private to the user; what cannot be made shows when a file is written there.
  ForceDirectories(folder, 0700);
  return folder + "/";
}

void SetModulePathForTesting(const std::string& path) { g_override = path; }
