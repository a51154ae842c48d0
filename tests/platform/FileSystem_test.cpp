/*
 * Tests the file helpers. OpenRegularFile must open only regular files, following links to them,
 * with close-on-exec set and without waiting on a fifo. ReadToEnd must read a whole file whatever
 * size hint it is given, and throw EOutOfMemory past its byte limit without reserving more than
 * that limit. ForceDirectories must create nested folders, accept existing ones, refuse a file in
 * the way, and follow a link in a folder anyone can write only when the link belongs to the user
 * or to the folder's owner.
 */
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "TestSupport.h"
#include "platform/Exceptions.h"

namespace {

using namespace std::chrono_literals;

TEST(OpenRegularFileTest, OpensOnlyRegularFilesAndNeverWaits) {
  TempDir dir;
  WriteFileBytes(dir / "file", "bytes");
  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
  // device is a link to /dev/null, so the check must apply to the link's target, which is not a
  // regular file, and not to the link itself.
  ASSERT_EQ(symlink("/dev/null", (dir / "device").c_str()), 0);
  ASSERT_EQ(symlink("file", (dir / "link").c_str()), 0);
  struct Case {
    const char* name;
    int flags;
    int error;  // 0: opened
  } cases[] = {
      {"file", O_RDONLY, 0},
      {"link", O_RDONLY, 0},
      {"file", O_WRONLY | O_APPEND, 0},
      {"new", O_WRONLY | O_CREAT, 0},
      {"missing", O_RDONLY, ENOENT},
      {"folder", O_RDONLY, EISDIR},
      {"fifo", O_RDONLY, EINVAL},  // no writer: a blocking open would wait for one
      {"fifo", O_WRONLY, ENXIO},   // no reader
      {"device", O_RDONLY, EINVAL},
      {"device", O_WRONLY | O_APPEND, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
    // Each open runs in a child process with a 10-second bound, so an open that blocks on the fifo
    // cannot hang the whole run. The child's exit code carries errno, or 255 when a file opened
    // but was not regular or lacked FD_CLOEXEC.
    const std::optional<int> error = RunInChild(
        [&] {
          struct stat st;
          // 0600 is the mode used only by the case that creates "new".
          const FileDescriptor file = OpenRegularFile(dir / c.name, c.flags, st, 0600);
          if (!file.Valid()) return errno;
          return S_ISREG(st.st_mode) && (fcntl(file.Get(), F_GETFD) & FD_CLOEXEC) ? 0 : 255;
        },
        10s);
    EXPECT_EQ(error, c.error);
  }
  // The file the child created is still there in the parent, because the child works on the same
  // file system.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "new"));
}

TEST(ReadToEndTest, ReadsTheWholeFileUpToTheLimit) {
  TempDir dir;
  WriteFileBytes(dir / "file", std::string(1000, 'x') + "end");
  struct Case {
    std::uint64_t sizeHint;
    std::uint64_t maxBytes;
    bool reads;
  } cases[] = {
      {1003, UINT64_MAX, true},
      {10, UINT64_MAX, true},  // the file grew after its size was taken
      {0, UINT64_MAX, true},
      {5000, UINT64_MAX, true},
      {1003, 1003, true},
      {10, 1003, true},
      {1003, 1002, false},
      {10, 1002, false},
      {UINT64_MAX, 1002, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sizeHint) + " " + std::to_string(c.maxBytes));
    struct stat st;
    const FileDescriptor file = OpenRegularFile(dir / "file", O_RDONLY, st);
    ASSERT_TRUE(file.Valid());
    ByteBuffer bytes;
    if (c.reads) {
      EXPECT_TRUE(ReadToEnd(file.Get(), c.sizeHint, bytes, c.maxBytes));
      EXPECT_EQ(bytes.View(), std::string(1000, 'x') + "end");
    } else {
      // Going over the limit throws rather than returning false. The capacity check allows at most
      // maxBytes + 1, so even a hint of UINT64_MAX must not make it reserve that much.
      EXPECT_THROW(ReadToEnd(file.Get(), c.sizeHint, bytes, c.maxBytes), EOutOfMemory);
      EXPECT_LE(bytes.Capacity(), c.maxBytes + 1) << "never more memory than the limit allows";
    }
  }
}

TEST(ForceDirectoriesTest, MakesMissingParentsAndFailsOnAFileInTheWay) {
  TempDir dir;
  // A trailing slash is accepted, and a second call on a folder that already exists still
  // succeeds.
  EXPECT_TRUE(ForceDirectories(dir / "a/b/c/"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(ForceDirectories(dir / "a/b/c"));  // existing
  EXPECT_TRUE(ForceDirectories("/"));
  // A doubled slash inside the path is accepted and creates the single folder KOVA.
  EXPECT_TRUE(ForceDirectories(dir.Path() + "//KOVA"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "KOVA"));
  WriteFileBytes(dir / "file", "x");
  EXPECT_FALSE(ForceDirectories(dir / "file"));
  // A file partway along the path stops creation, and errno is left at EEXIST.
  EXPECT_FALSE(ForceDirectories(dir / "file/KOVA"));
  EXPECT_EQ(errno, EEXIST) << "as mkdir says of a file in the way";
  // The failed calls leave the file's contents untouched.
  EXPECT_EQ(ReadFileBytes(dir / "file"), "x");
  // An empty path throws instead of returning false.
  EXPECT_THROW(ForceDirectories(""), std::exception);

  // A relative two-letter folder is made too (no drive-root rule here).
  const auto cwd = std::filesystem::current_path();
  // The working directory changes only around the call and is restored before the check, which
  // goes through the absolute path.
  std::filesystem::current_path(dir.Path());
  EXPECT_TRUE(ForceDirectories("ab"));
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "ab"));
}

// A link in a folder every user can write is followed only when the user or
// the folder's owner owns it: another user may have planted it there to send
// the output into a folder of the user's choosing.
TEST(ForceDirectoriesTest, FollowsOnlyLinksNoOtherUserCouldHavePlanted) {
  // An arbitrary uid. lchown and chown to it need the test to run with the right to change
  // ownership.
  constexpr uid_t kOtherUser = 12345;
  struct Case {
    const char* what;
    mode_t sharedMode;
    bool othersLink;
    bool othersFolder;
    bool follows;
  } cases[] = {
      {"own link in a sticky folder everyone can write", 01777, false, false, true},
      {"another user's link in a sticky folder everyone can write", 01777, true, false, false},
      {"another user's link in a folder everyone can write", 0777, true, false, false},
      {"another user's link in a folder only its owner can write", 0755, true, false, true},
      {"a link of the folder's own owner", 01777, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "target").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "shared").c_str(), 0755), 0);
    // Each case builds shared/out as a link to target, changes the link's or the folder's owner as
    // the case says, and sets the folder's mode last.
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "shared/out").c_str()), 0);
    if (c.othersLink) {
      ASSERT_EQ(lchown((dir / "shared/out").c_str(), kOtherUser, kOtherUser), 0);
    }
    if (c.othersFolder) {
      ASSERT_EQ(chown((dir / "shared").c_str(), kOtherUser, kOtherUser), 0);
    }
    ASSERT_EQ(chmod((dir / "shared").c_str(), c.sharedMode), 0);

    // Worked cases: another user's link in a 0777 or 01777 folder is refused, while the same link
    // in a 0755 folder, or one owned by the folder's owner, is followed.
    EXPECT_EQ(ForceDirectories(dir / "shared/out"), c.follows) << "the link as the chosen folder";
    EXPECT_EQ(ForceDirectories(dir / "shared/out/KOVA"), c.follows) << "the link on the way to KOVA";
    if (!c.follows) {
      EXPECT_EQ(errno, EACCES) << "as the kernel refuses such a link";
    }
    // A refused link must not lead to KOVA being made inside the link's target.
    EXPECT_EQ(std::filesystem::exists(dir / "target/KOVA"), c.follows);
  }
}

}  // namespace
