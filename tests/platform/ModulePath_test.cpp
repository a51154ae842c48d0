// The program's own path is where error.txt and the settings file live.
#include "platform/ModulePath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ProcessSupport.h"
#include "TestSupport.h"

namespace {

using namespace std::chrono_literals;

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
