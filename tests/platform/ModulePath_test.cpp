// The program's own path, and the folder of error.txt and the settings file.
#include "platform/ModulePath.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "ProcessSupport.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;

// What runs in a child process as user nobody (the test runs as root, whom
// no permission bit stops), its result (a short text, within the pipe's
// buffer) handed back through a pipe.
std::string InChildAsNobody(const std::function<std::string()>& what) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  const std::optional<int> exit = RunInChild(
      [&] {
        close(fds[0]);
        if (geteuid() == 0 && !BecomeUser(kNobody)) return 1;
        const std::string result = what();
        return write(fds[1], result.data(), result.size()) == ssize_t(result.size()) ? 0 : 1;
      },
      30s);
  close(fds[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, size_t(n));
  close(fds[0]);
  return exit == 0 ? result : "child failed";
}

TEST(ProgramDataDirectoryTest, BesideAProgramWhoseFolderCanBeWritten) {
  TempDir dir;
  ModulePathScope program(dir.Path());
  TempDir config;
  setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
  EXPECT_EQ(ProgramDataDirectory(), dir.Path() + "/");
  {
    // A folder that is gone is no installed copy: writing there fails as before.
    ModulePathScope gone(dir / "removed");
    EXPECT_EQ(ProgramDataDirectory(), dir / "removed/");
  }
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_FALSE(FileExists(config / "pelorin"));
}

TEST(ProgramDataDirectoryTest, InTheUsersConfigFolderWhenTheProgramsCannotBeWritten) {
  TempDir dir;
  chmod(dir.Path().c_str(), 0755);
  const std::string bin = dir / "bin";
  const std::string user = dir / "user";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(user + "/home");
  chmod(bin.c_str(), 0555);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(user.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown((user + "/home").c_str(), kNobody, kNobody), 0);
  }
  struct Case {
    const char* name;
    const char* xdgConfigHome;  // null: unset
    std::string expected;
  } cases[] = {
      {"absolute XDG_CONFIG_HOME, made with its parents", "/config/deeper", user + "/config/deeper/pelorin/"},
      {"relative XDG_CONFIG_HOME is ignored", "config", user + "/home/.config/pelorin/"},
      {"no XDG_CONFIG_HOME", nullptr, user + "/home/.config/pelorin/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(user + "/home/.config");
    const std::string found = InChildAsNobody([&] {
      SetModulePathForTesting(bin + "/pelorin");
      setenv("HOME", (user + "/home").c_str(), 1);
      if (c.xdgConfigHome == nullptr)
        unsetenv("XDG_CONFIG_HOME");
      else
        setenv("XDG_CONFIG_HOME", c.xdgConfigHome[0] == '/' ? (user + c.xdgConfigHome).c_str() : c.xdgConfigHome, 1);
      return ProgramDataDirectory();
    });
    EXPECT_EQ(found, c.expected);
    struct stat st;
    ASSERT_EQ(stat(c.expected.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

// Without /proc (a private mount namespace with an empty /proc) the program
// cannot know its folder: it says so on standard error and writes nothing,
// neither there nor in the working directory.
TEST(ModulePathTest, WithoutItTheProgramRefusesToStartAndWritesNothing) {
  if (std::system("unshare -m true >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs unshare -m (root)";
  TempDir exeDir;
  TempDir work;
  TempDir runtime;
  TempDir scratch;
  const std::string program = CopyProgramTo(exeDir.Path());
  ChildProcess child("/bin/sh",
                     {"-c", "exec unshare -m sh -c 'mount -t tmpfs none /proc && exec \"$0\" 2>\"$1\"' \"$0\" \"$1\"",
                      program, scratch / "stderr.txt"},
                     {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime.Path()}, work.Path());
  EXPECT_EQ(child.Wait(30s), std::optional<int>(1));
  EXPECT_NE(ReadFileBytes(scratch / "stderr.txt").find("/proc/self/exe"), std::string::npos)
      << ReadFileBytes(scratch / "stderr.txt");
  EXPECT_TRUE(std::filesystem::is_empty(work.Path()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(exeDir.Path()), {}), 1) << "the program alone";
}

}  // namespace
