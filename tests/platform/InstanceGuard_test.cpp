/*
 * Tests InstanceGuard, a lock file through which a second guard sees a first one until it closes.
 * LockFilePath uses XDG_RUNTIME_DIR only when that is the user's own folder with mode 0700.
 * Otherwise it uses a private per-user folder under TMPDIR that Create makes, or tightens to mode
 * 0700. A leftover lock file does not block, while a folder, link or file in the way makes Create
 * fail with a matching errno.
 */
#include "platform/InstanceGuard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "TestSupport.h"

namespace {

// Points XDG_RUNTIME_DIR at a fresh scratch folder for each test and unsets it afterwards.
// runtime_ is built before the constructor body reads its path.
class InstanceGuardTest : public ::testing::Test {
 protected:
  InstanceGuardTest() { setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1); }
  ~InstanceGuardTest() override { unsetenv("XDG_RUNTIME_DIR"); }

  TempDir runtime_;
  // The name contains a space and non-ASCII characters and appears verbatim in the lock file's
  // name.
  const std::string name_ = "Pelorin 正式版";
};

TEST_F(InstanceGuardTest, SecondGuardSeesTheFirstUntilItCloses) {
  InstanceGuard first;
  ASSERT_EQ(first.Create(name_), InstanceGuard::Result::Created);
  EXPECT_EQ(InstanceGuard::LockFilePath(name_), runtime_ / "Pelorin 正式版.lock");
  struct stat st;
  ASSERT_EQ(stat((runtime_ / "Pelorin 正式版.lock").c_str(), &st), 0);
  // The lock file is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  InstanceGuard second;
  EXPECT_EQ(second.Create(name_), InstanceGuard::Result::AlreadyExists);
  // After the first guard closes, the same second guard succeeds, so a failed Create leaves the
  // object usable for another try.
  first.Close();
  EXPECT_EQ(second.Create(name_), InstanceGuard::Result::Created);
}

TEST_F(InstanceGuardTest, LockFileLeftBehindDoesNotBlock) {
  // An empty lock file that no running guard holds is taken over rather than treated as a running
  // instance.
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
    // rm -rf clears whatever the previous case left, whether a folder or a link, before the next
    // obstacle is made.
    std::system(("rm -rf '" + path + "'").c_str());
    c.make(path);
    InstanceGuard guard;
    EXPECT_EQ(guard.Create(name_), InstanceGuard::Result::Failed) << c.what;
    EXPECT_EQ(guard.Error(), c.error) << c.what;
  }
  // Create did not follow the planted link to create its target.
  EXPECT_FALSE(FileExists("/tmp/elsewhere"));
}

// Points TMPDIR at a scratch folder for the test's lifetime.
class TempFolderScope {
 public:
  TempFolderScope() {
    setenv("TMPDIR", temp_.Path().c_str(), 1);
    // XDG_RUNTIME_DIR is unset so that LockFilePath falls back to TMPDIR unless a case sets it
    // again.
    unsetenv("XDG_RUNTIME_DIR");
  }
  ~TempFolderScope() { unsetenv("TMPDIR"); }
  const TempDir& Temp() const { return temp_; }

 private:
  TempDir temp_;
};

constexpr uid_t kOtherUser = 12345;
const std::string kName = "Pelorin 正式版";

// A folder with exactly this mode (mkdir's goes through the umask).
void MakeFolder(const std::string& path, mode_t mode, uid_t owner = geteuid()) {
  ASSERT_EQ(mkdir(path.c_str(), mode), 0);
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
  // chown to the current user changes nothing, while another uid needs the right to change
  // ownership.
  ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
}

TEST(InstanceGuardPath, TheRuntimeFolderServesOnlyWhenItIsTheUsersOwnWithMode0700) {
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    bool used;
  } cases[] = {
      {"own, 0700", [](const std::string& p) { MakeFolder(p, 0700); }, true},
      {"own, 0755", [](const std::string& p) { MakeFolder(p, 0755); }, false},
      {"another user's, 0700", [](const std::string& p) { MakeFolder(p, 0700, kOtherUser); }, false},
      {"a file", [](const std::string& p) { WriteFileBytes(p, ""); }, false},
      {"missing", [](const std::string&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolderScope scope;
    const std::string runtime = scope.Temp() / "runtime";
    c.make(runtime);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The runtime folder when it qualifies, otherwise <TMPDIR>/<name>-<uid>/<name>.lock; for uid
    // 1000 the folder is "Pelorin 正式版-1000".
    const std::string expected = (c.used ? runtime : scope.Temp() / (kName + "-" + std::to_string(getuid()))) +
                                 "/" + kName + ".lock";
    EXPECT_EQ(InstanceGuard::LockFilePath(kName), expected);
    InstanceGuard guard;
    // Create succeeds in every case, through the fallback folder whenever the runtime folder is
    // rejected.
    EXPECT_EQ(guard.Create(kName), InstanceGuard::Result::Created);
    EXPECT_TRUE(FileExists(expected));
  }
}

// Expects the fallback folder to end up a real directory of mode 0700: a missing folder is made
// and an own 0777 folder is tightened. Another user's folder, a file, or a link (even to the
// user's own private folder) makes Create fail.
TEST(InstanceGuardPath, TheTempFolderIsMadePrivateAndOnlyTheUsersOwnServes) {
  const std::string folderName = kName + "-" + std::to_string(getuid());
  struct Case {
    const char* what;
    void (*make)(const std::string& folder, const std::string& temp);
    bool created;
  } cases[] = {
      {"missing", [](const std::string&, const std::string&) {}, true},
      {"own, left open", [](const std::string& f, const std::string&) { MakeFolder(f, 0777); }, true},
      {"made by another user", [](const std::string& f, const std::string&) { MakeFolder(f, 0777, kOtherUser); },
       false},
      {"a link to a folder of the user's own",
       [](const std::string& f, const std::string& temp) {
         MakeFolder(temp + "/mine", 0700);
         ASSERT_EQ(symlink((temp + "/mine").c_str(), f.c_str()), 0);
       },
       false},
      {"a file", [](const std::string& f, const std::string&) { WriteFileBytes(f, ""); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolderScope scope;
    const std::string folder = scope.Temp() / folderName;
    c.make(folder, scope.Temp().Path());
    InstanceGuard guard;
    if (c.created) {
      EXPECT_EQ(guard.Create(kName), InstanceGuard::Result::Created);
      struct stat st;
      // lstat rather than stat, so a link standing in for the folder could not pass as a
      // directory.
      ASSERT_EQ(lstat(folder.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      EXPECT_TRUE(FileExists(InstanceGuard::LockFilePath(kName)));
    } else {
      EXPECT_EQ(guard.Create(kName), InstanceGuard::Result::Failed);
      // A failed Create must write no lock through the link into mine, nor into the folder path
      // itself.
      EXPECT_FALSE(FileExists(scope.Temp() / ("mine/" + kName + ".lock")));
      EXPECT_FALSE(FileExists(folder + "/" + kName + ".lock"));
    }
  }
}

}  // namespace
