/*
 * Tests LocateDesktop against a scratch HOME. Each case writes a user-dirs.dirs file under either
 * the default config folder or XDG_CONFIG_HOME, then compares the result code, hasPath and path. A
 * relative desktop entry gives S_OK with no path. A missing file or a missing desktop key falls
 * back to HOME/Desktop. A second test clears HOME and expects E_FAIL.
 */
#include "platform/DesktopFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "TestSupport.h"

namespace {

// Sets a variable, or unsets it when the value is null. When the scope ends it restores the
// earlier value, or removes the variable if it had none, so no case leaks into the next.
class EnvironmentScope {
 public:
  EnvironmentScope(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvironmentScope() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DesktopFolderTest, FromUserDirsElseHomeDesktop) {
  TempDir home;
  std::filesystem::create_directories(home / ".config");
  std::filesystem::create_directories(home / "cfg");
  struct Case {
    const char* what;
    const char* configHome;    // XDG_CONFIG_HOME, relative to home; null: unset
    const char* userDirsFile;  // where the file goes, relative to home; null: none
    const char* content;
    DesktopLocation expected;
  } cases[] = {
      {"no file", nullptr, nullptr, "", {S_OK, true, home / "Desktop"}},
      {"home expanded", nullptr, ".config/user-dirs.dirs",
       "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/デスクトップ\"\n",
       {S_OK, true, home / "デスクトップ"}},
      {"absolute", nullptr, ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk/\"\n",
       {S_OK, true, "/srv/desk"}},
      {"config home", "cfg", "cfg/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n",
       {S_OK, true, home / "Elsewhere"}},
      {"no desktop key", nullptr, ".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Music\"\n",
       {S_OK, true, home / "Desktop"}},
      {"relative location", nullptr, ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"Desktop\"\n",
       {S_OK, false, ""}},
  };
  // HOME is set once for the whole table, so cases differ only in XDG_CONFIG_HOME and in which
  // file is written.
  EnvironmentScope homeVariable("HOME", home.Path().c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both possible files are removed first so a file from an earlier case cannot be found by a
    // later one; removing a missing file is not an error here.
    std::filesystem::remove(home / ".config/user-dirs.dirs");
    std::filesystem::remove(home / "cfg/user-dirs.dirs");
    // The absolute config folder is built only when the case names one. Otherwise XDG_CONFIG_HOME
    // is unset and the empty string is never used.
    const std::string config = c.configHome ? home / c.configHome : std::string();
    EnvironmentScope configVariable("XDG_CONFIG_HOME", c.configHome ? config.c_str() : nullptr);
    if (c.userDirsFile) WriteFileBytes(home / c.userDirsFile, c.content);
    const DesktopLocation found = LocateDesktop();
    EXPECT_EQ(found.result, c.expected.result);
    EXPECT_EQ(found.hasPath, c.expected.hasPath);
    EXPECT_EQ(found.path, c.expected.path);
  }
}

TEST(DesktopFolderTest, NoHomeFolderFailsWithEFail) {
  // An unset HOME and an empty HOME both count as no home folder.
  for (const char* home : {static_cast<const char*>(nullptr), ""}) {
    EnvironmentScope homeVariable("HOME", home);
    EXPECT_EQ(LocateDesktop().result, E_FAIL);
  }
}

}  // namespace
