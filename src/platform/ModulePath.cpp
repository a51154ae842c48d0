#include "platform/ModulePath.h"

#include <unistd.h>

#include <vector>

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

void SetModulePathForTesting(const std::string& path) { g_override = path; }
