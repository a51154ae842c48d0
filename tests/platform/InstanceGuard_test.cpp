#include "platform/InstanceGuard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "TestSupport.h"

namespace {

class InstanceGuardTest : public ::testing::Test {
 protected:
  InstanceGuardTest() { setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1); }
  ~InstanceGuardTest() override { unsetenv("XDG_RUNTIME_DIR"); }

  TempDir runtime_;
  const std::string name_ = "Pelorin 正式版";
};

TEST_F(InstanceGuardTest, SecondGuardSeesTheFirstUntilItCloses) {
  InstanceGuard first;
  ASSERT_EQ(first.Create(name_), InstanceGuard::Result::Created);
  EXPECT_EQ(InstanceGuard::LockFilePath(name_), runtime_ / "Pelorin 正式版.lock");
  struct stat st;
  ASSERT_EQ(stat((runtime_ / "Pelorin 正式版.lock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  InstanceGuard second;
  EXPECT_EQ(second.Create(name_), InstanceGuard::Result::AlreadyExists);
  first.Close();
  EXPECT_EQ(second.Create(name_), InstanceGuard::Result::Created);
}

TEST_F(InstanceGuardTest, LockFileLeftBehindDoesNotBlock) {
  WriteFileBytes(runtime_ / "Pelorin 正式版.lock", "");
  InstanceGuard guard;
  EXPECT_EQ(guard.Create(name_), InstanceGuard::Result::Created);
}

TEST_F(InstanceGuardTest, GuardThatCannotBeCreatedFails) {
  struct Case {
    const char* what;
    int error;
    void (*make)(const std::string& path);
  } cases[] = {
      {"a folder in the way", EISDIR, [](const std::string& p) { mkdir(p.c_str(), 0700); }},
      {"a planted link", ELOOP,
       [](const std::string& p) { ASSERT_EQ(symlink("/tmp/elsewhere", p.c_str()), 0); }},
  };
  for (const Case& c : cases) {
    const std::string path = runtime_ / "Pelorin 正式版.lock";
    std::system(("rm -rf '" + path + "'").c_str());
    c.make(path);
    InstanceGuard guard;
    EXPECT_EQ(guard.Create(name_), InstanceGuard::Result::Failed) << c.what;
    EXPECT_EQ(guard.Error(), c.error) << c.what;
  }
  EXPECT_FALSE(FileExists("/tmp/elsewhere"));
}

TEST(InstanceGuardPath, WithoutRuntimeFolderTheTempFolderNameCarriesTheUserId) {
  unsetenv("XDG_RUNTIME_DIR");
  const std::string path = InstanceGuard::LockFilePath("Pelorin 正式版");
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "Pelorin 正式版-" + std::to_string(getuid()) + ".lock");
}

}  // namespace
