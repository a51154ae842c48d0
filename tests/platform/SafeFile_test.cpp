/*
 * Tests ReplaceFileContents, which puts new bytes under a path and, as these tests expect, leaves
 * no extra entry in the folder whether it succeeds, fails or the process dies. Small helpers read
 * a path's mode and set the umask for a scope. ReplaceWithAFileSizeLimit runs the call in a child
 * process under RLIMIT_FSIZE, so a write can fail part-way or kill the process. TemporaryFilesFail
 * uses FailTemporaryFilesForTesting to make creating a temporary file fail with a chosen errno,
 * which exercises the fallback of writing a writable target in place.
 */
#include "platform/SafeFile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/Exceptions.h"

namespace {

// stat follows links, so this is the mode of a link's target; a path that cannot be stat'ed gives
// 0, which matches no real file type.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// umask can only be read by setting it, so 022 is set for a moment and the old mask is put back
// straight away.
mode_t CurrentUmask() {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// Sets the process umask for its lifetime and restores the previous one on destruction, so later
// tests see the mask they started with.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : saved_(umask(mask)) {}
  ~UmaskScope() { umask(saved_); }

 private:
  mode_t saved_;
};

TEST(SafeFileTest, CreatesANewFileWithTheUmasksMode) {
  TempDir dir;
  // With mask 022 a new file should get 0644, and with 077 it should get 0600.
  for (mode_t mask : {022, 077}) {
    UmaskScope scope(mask);
    const std::string path = dir / ("new-" + std::to_string(mask));
    ReplaceFileContents(path, "fresh bytes");
    EXPECT_EQ(ReadFileBytes(path), "fresh bytes");
    EXPECT_EQ(ModeOf(path) & 07777, 0666 & ~mask);
  }
  // std::to_string prints the masks in decimal, so 022 names "new-18" and 077 names "new-63".
  EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"new-18", "new-63"})) << "no temporary file left";
}

TEST(SafeFileTest, ReplacesAFileAndKeepsItsPermissionBits) {
  TempDir dir;
  // The replaced file must keep each of these modes rather than get the umask default, including
  // the owner-write-only 0200.
  for (mode_t mode : {0600, 0640, 0755, 0200}) {
    SCOPED_TRACE(mode);
    const std::string path = dir / "photo.jpg";
    // The old content is longer than "new", so any old bytes left past the new end would show up
    // in the read-back.
    WriteFileBytes(path, "old content that is longer than the new one");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ReplaceFileContents(path, "new");
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(ModeOf(path) & 07777, mode);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"photo.jpg"});
  }
}

TEST(SafeFileTest, RefusesTargetsItMustNotReplaceAndLeavesThemAsTheyWere) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "folder.jpg").c_str(), 0755), 0);
  WriteFileBytes(dir / "readonly.jpg", "keep me");
  ASSERT_EQ(chmod((dir / "readonly.jpg").c_str(), 0444), 0);
  WriteFileBytes(dir / "file", "a file where a folder is needed");
  ASSERT_EQ(mkfifo((dir / "fifo.jpg").c_str(), 0666), 0);
  const std::vector<std::string> before = FolderEntries(dir.Path());

  // In turn: a folder, a read-only file, a path whose parent is a file, a path whose parent is
  // missing, and a FIFO; each must raise EFCreateError.
  for (const std::string name : {"folder.jpg", "readonly.jpg", "file/out.jpg", "missing/out.jpg", "fifo.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(ReplaceFileContents(dir / name, "new bytes"), EFCreateError);
  }
  // The snapshot taken before the loop must match exactly, so neither a half-made target nor a
  // temporary file may remain.
  EXPECT_EQ(FolderEntries(dir.Path()), before) << "nothing created, no temporary file left";
  EXPECT_TRUE(S_ISDIR(ModeOf(dir / "folder.jpg")));
  EXPECT_TRUE(FolderEntries(dir / "folder.jpg").empty());
  EXPECT_EQ(ReadFileBytes(dir / "readonly.jpg"), "keep me");
  EXPECT_EQ(ModeOf(dir / "readonly.jpg") & 07777, 0444u);
  EXPECT_EQ(ReadFileBytes(dir / "file"), "a file where a folder is needed");
}

// With LinkAtPath::Replace the link itself gives way to a new regular file that belongs to the
// caller and gets the umask mode. With Follow the bytes go to the link's target, which keeps its
// 0640 mode. Either way the files in "real" that are not targeted stay untouched.
TEST(SafeFileTest, AnOutputReplacesALinkAndTheSettingsFollowIt) {
  constexpr uid_t kOtherUser = 12345;
  struct Case {
    const char* what;
    const char* linkTo;
    bool othersLink;  // owned by another user
    LinkAtPath link;
  } cases[] = {
      {"link to a file", "real/photo.jpg", false, LinkAtPath::Replace},
      {"another user's link to a file", "real/photo.jpg", true, LinkAtPath::Replace},
      {"link to a read-only file", "real/readonly.jpg", false, LinkAtPath::Replace},
      {"link to a folder", "real", false, LinkAtPath::Replace},
      {"dangling link", "real/missing.jpg", false, LinkAtPath::Replace},
      {"followed link", "real/photo.jpg", false, LinkAtPath::Follow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
    WriteFileBytes(dir / "real/photo.jpg", "old");
    ASSERT_EQ(chmod((dir / "real/photo.jpg").c_str(), 0640), 0);
    WriteFileBytes(dir / "real/readonly.jpg", "old");
    ASSERT_EQ(chmod((dir / "real/readonly.jpg").c_str(), 0444), 0);
    ASSERT_EQ(symlink(c.linkTo, (dir / "link.jpg").c_str()), 0);
    if (c.othersLink) {
      // The link then belongs to another user, yet the new file must still belong to geteuid().
      ASSERT_EQ(lchown((dir / "link.jpg").c_str(), kOtherUser, kOtherUser), 0);
    }

    ReplaceFileContents(dir / "link.jpg", "new", c.link);

    struct stat st;
    ASSERT_EQ(lstat((dir / "link.jpg").c_str(), &st), 0);
    // The target folder must not gain a temporary file or, for the dangling link, the missing
    // file.
    EXPECT_EQ(FolderEntries(dir / "real"), (std::vector<std::string>{"photo.jpg", "readonly.jpg"}));
    EXPECT_EQ(ReadFileBytes(dir / "real/readonly.jpg"), "old");
    if (c.link == LinkAtPath::Follow) {
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      EXPECT_EQ(ReadFileBytes(dir / "real/photo.jpg"), "new");
      EXPECT_EQ(ModeOf(dir / "real/photo.jpg") & 07777, 0640u);
    } else {
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(ReadFileBytes(dir / "link.jpg"), "new");
      EXPECT_EQ(st.st_uid, geteuid()) << "the new file is not given to the link's owner";
      EXPECT_EQ(st.st_mode & 07777, 0666 & ~CurrentUmask());
      EXPECT_EQ(ReadFileBytes(dir / "real/photo.jpg"), "old");
      EXPECT_EQ(ModeOf(dir / "real/photo.jpg") & 07777, 0640u);
    }
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"link.jpg", "real"}));
  }
}

TEST(SafeFileTest, LongestPossibleNameStillGetsATemporaryFile) {
  TempDir dir;
  // A 255-byte name is the longest most Linux file systems accept, so no temporary name made by
  // adding to it would fit; the write must still succeed and leave one entry.
  const std::string name(255, 'n');
  ReplaceFileContents(dir / name, "bytes");
  EXPECT_EQ(ReadFileBytes(dir / name), "bytes");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{name});
}

// Selects the SIGXFSZ disposition in the child: ignored, so the write returns an error, or
// default, so the process is killed.
enum class AtTheLimit { WriteFails, ProcessDies };

// Runs ReplaceFileContents in a child whose file size limit is `limit`
// bytes. With SIGXFSZ ignored the write past it fails with EFBIG, the way it
// fails on a full disk; with SIGXFSZ's default action the process dies in the
// middle of the write, as in a crash. Returns what the child saw: 0 success,
// 1 EWriteError, 2 another exception; nothing when it died.
std::optional<int> ReplaceWithAFileSizeLimit(const std::string& path, const std::string& bytes, rlim_t limit,
                                             AtTheLimit at = AtTheLimit::WriteFails) {
  using namespace std::chrono_literals;
  return RunInChild(
      [&] {
        // When SIGXFSZ is ignored, writing past RLIMIT_FSIZE fails with EFBIG instead of raising
        // the signal.
        signal(SIGXFSZ, at == AtTheLimit::WriteFails ? SIG_IGN : SIG_DFL);
        const rlimit rl{limit, limit};
        // 3 marks a limit that could not be set, so it is never taken for one of the call's own
        // outcomes.
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 3;
        try {
          ReplaceFileContents(path, bytes);
          return 0;
        } catch (const EWriteError&) {
          return 1;
        } catch (...) {
          return 2;
        }
      },
      30s);
}

TEST(SafeFileTest, AWriteThatFailsPartWayLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string old = "the photograph as it was";
  WriteFileBytes(dir / "photo.jpg", old);
  const std::string large(256 * 1024, 'x');

  // 256 KiB cannot fit under a 64 KiB limit; the old file must survive whole and no temporary file
  // may be left.
  EXPECT_EQ(ReplaceWithAFileSizeLimit(dir / "photo.jpg", large, 64 * 1024), 1);
  EXPECT_EQ(ReadFileBytes(dir / "photo.jpg"), old);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"photo.jpg"});

  EXPECT_EQ(ReplaceWithAFileSizeLimit(dir / "new.jpg", large, 64 * 1024), 1);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"photo.jpg"}) << "nothing of the new file left";

  // The same 256 KiB fits under 1 MiB, which shows that only the limit caused the earlier
  // failures.
  EXPECT_EQ(ReplaceWithAFileSizeLimit(dir / "photo.jpg", large, 1024 * 1024), 0)
      << "the same write fits under a higher limit";
  EXPECT_EQ(ReadFileBytes(dir / "photo.jpg"), large);
}

TEST(SafeFileTest, ACrashDuringTheWriteLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string old = "the photograph as it was";
  WriteFileBytes(dir / "photo.jpg", old);
  const std::string large(256 * 1024, 'x');
  for (const char* name : {"photo.jpg", "new.jpg"}) {
    SCOPED_TRACE(name);
    // nullopt means the child was killed in the middle of the write; it had no chance to clean up,
    // yet the folder must list only the original file.
    EXPECT_EQ(ReplaceWithAFileSizeLimit(dir / name, large, 64 * 1024, AtTheLimit::ProcessDies), std::nullopt);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"photo.jpg"});
    EXPECT_EQ(ReadFileBytes(dir / "photo.jpg"), old);
  }
}

// Makes the creation of temporary files fail with an errno for a scope.
class TemporaryFilesFail {
 public:
  explicit TemporaryFilesFail(int error) { FailTemporaryFilesForTesting(error); }
  // errno 0 turns the forced failure off again.
  ~TemporaryFilesFail() { FailTemporaryFilesForTesting(0); }
};

// Writing in place is expected only when making the temporary file fails with EACCES or EPERM, the
// target is a regular writable file rather than a link, and InPlaceWrite::Allowed is given. EIO, a
// missing target, a read-only target, a link or Refused must each raise EFCreateError instead.
TEST(SafeFileTest, WithoutRightsToMakeAFileAWritableTargetIsOverwrittenInPlace) {
  struct Case {
    const char* what;
    int error;
    const char* setUp;  // "file", "readonly", "link" or "" for none
    bool inPlace;
    InPlaceWrite allowed = InPlaceWrite::Allowed;
  } cases[] = {
      {"writable file, EACCES", EACCES, "file", true},
      {"writable file, in place refused", EACCES, "file", false, InPlaceWrite::Refused},
      {"writable file, EPERM", EPERM, "file", true},
      {"another failure", EIO, "file", false},
      {"no file yet", EACCES, "", false},
      {"read-only file", EACCES, "readonly", false},
      {"link to a writable file", EACCES, "link", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string old = "old content, longer than the new";
    WriteFileBytes(dir / "elsewhere.jpg", old);
    const std::string setUp = c.setUp;
    if (setUp == "file" || setUp == "readonly") {
      WriteFileBytes(dir / "photo.jpg", old);
      ASSERT_EQ(chmod((dir / "photo.jpg").c_str(), setUp == "file" ? 0640 : 0444), 0);
    } else if (setUp == "link") {
      ASSERT_EQ(symlink("elsewhere.jpg", (dir / "photo.jpg").c_str()), 0);
    }
    // Zero-initialised because lstat fails in the "no file yet" case, and the result is not
    // checked.
    struct stat before = {};
    lstat((dir / "photo.jpg").c_str(), &before);
    const std::vector<std::string> entries = FolderEntries(dir.Path());

    TemporaryFilesFail fail(c.error);
    if (c.inPlace) {
      ReplaceFileContents(dir / "photo.jpg", "new", LinkAtPath::Replace, c.allowed);
      struct stat after;
      ASSERT_EQ(lstat((dir / "photo.jpg").c_str(), &after), 0);
      // An unchanged inode shows the file was written in place rather than swapped for a new one.
      EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written in place";
      EXPECT_EQ(after.st_mode & 07777, 0640u);
      EXPECT_EQ(ReadFileBytes(dir / "photo.jpg"), "new");
    } else {
      EXPECT_THROW(ReplaceFileContents(dir / "photo.jpg", "new", LinkAtPath::Replace, c.allowed), EFCreateError);
      // In the "no file yet" case there is nothing to read back.
      if (setUp != "") {
        EXPECT_EQ(ReadFileBytes(dir / "photo.jpg"), old);
      }
    }
    EXPECT_EQ(ReadFileBytes(dir / "elsewhere.jpg"), old);
    EXPECT_EQ(FolderEntries(dir.Path()), entries);
  }
}

// Temporary files fail, so the call writes in place; the write then hits the 64 KiB limit, and the
// result must be EWriteError (1) rather than a create error.
TEST(SafeFileTest, AFailedWriteInPlaceIsAWriteError) {
  TempDir dir;
  WriteFileBytes(dir / "photo.jpg", "old");
  TemporaryFilesFail fail(EACCES);
  EXPECT_EQ(ReplaceWithAFileSizeLimit(dir / "photo.jpg", std::string(256 * 1024, 'x'), 64 * 1024), 1);
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"photo.jpg"});
}

}  // namespace
