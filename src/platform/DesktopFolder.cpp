/*
 * Finds the desktop folder, or returns whatever a locator set by tests gives. The real lookup
 * needs HOME, with trailing slashes dropped. It reads XDG_DESKTOP_DIR from user-dirs.dirs under
 * XDG_CONFIG_HOME or ~/.config, and falls back to HOME/Desktop.
 */
#include "platform/DesktopFolder.h"

#include <cstdlib>
#include <fstream>

namespace {

std::function<DesktopLocation()> g_locator;

// The value of XDG_DESKTOP_DIR in a user-dirs.dirs file, "$HOME" expanded;
// empty when the file or the key is missing.
std::string DesktopFromUserDirs(const std::string& file, const std::string& home) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  std::string value;
  // Every matching line is read and the last one wins; a missing file gives no lines and so an
  // empty value.
  while (std::getline(in, line)) {
    const std::string key = "XDG_DESKTOP_DIR=";
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
      value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
  }
  // Only a leading $HOME is replaced: "$HOME/Desk" with home /u gives "/u/Desk".
  if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
  return value;
}

DesktopLocation LocateRealDesktop() {
  const char* homeVariable = std::getenv("HOME");
  // Without a home folder the result is E_FAIL, which the window reports through its shell-error
  // caption.
  if (homeVariable == nullptr || homeVariable[0] == '\0') return {E_FAIL, false, {}};
  std::string home = homeVariable;
  while (home.size() > 1 && home.back() == '/') home.pop_back();

  const char* configVariable = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME is ignored in favour of HOME/.config.
  std::string config = configVariable != nullptr && configVariable[0] == '/' ? configVariable
                                                                              : home + "/.config";
  std::string desktop = DesktopFromUserDirs(config + "/user-dirs.dirs", home);
  if (desktop.empty()) desktop = home + "/Desktop";
  while (desktop.size() > 1 && desktop.back() == '/') desktop.pop_back();
  // A location that is no absolute path cannot be used as a folder.
  if (desktop.front() != '/') return {S_OK, false, {}};
  return {S_OK, true, desktop};
}

}  // namespace

DesktopLocation LocateDesktop() { return g_locator ? g_locator() : LocateRealDesktop(); }

void SetDesktopLocatorForTesting(std::function<DesktopLocation()> locator) {
  g_locator = std::move(locator);
}
