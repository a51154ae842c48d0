/*
 * Tests the error log: LogReport writes a dated entry to error.txt in the executable's folder,
 * LogLastError adds an error-number line, and AppendToLog writes text with CRLF line ends. The
 * fixture points the module path at a scratch folder with ModulePathScope and puts in a clock that
 * returns now_ and counts its reads. DateTimeText is checked on its own against the formats of
 * several locales.
 */
#include "support/ErrorLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Clock.h"

namespace {

class ErrorLogTest : public ::testing::Test {
 protected:
  // The clock lambda returns now_ as it is at each call, so a test can change the time before
  // logging.
  ErrorLogTest() : module_(dir_.Path()) {
    SetClockForTesting([this] {
      ++clockReads_;
      return now_;
    });
  }
  ~ErrorLogTest() override { SetClockForTesting(nullptr); }

  std::string Log() const { return ReadFileBytes(dir_ / "error.txt"); }

  TempDir dir_;
  ModulePathScope module_;
  QDateTime now_{QDate(2026, 12, 15), QTime(9, 7, 3)};
  int clockReads_ = 0;
};

TEST_F(ErrorLogTest, FirstReportCreatesLogWithExactEntryBytes) {
  LogReport("エラーコード：001　　CreateMutex 異常終了", "起動に失敗しました。");
  const std::string when = DateTimeText(now_, QLocale::system());
  // An entry is three CRLFs, the date, two spaces and "catch error!", an empty line, the caption,
  // then the text, each line ending in CRLF.
  EXPECT_EQ(Log(), "\r\n\r\n\r\n" + when +
                       "  catch error!\r\n\r\nエラーコード：001　　CreateMutex 異常終了\r\n"
                       "起動に失敗しました。\r\n");
}

TEST_F(ErrorLogTest, ReportsAreSeparatedByThreeEmptyLinesAndTextLinesEndInCrLf) {
  LogReport("A", "バージョン情報の取得に失敗しました。\n大きな問題はありません。");
  LogReport("B", "second");
  const std::string log = Log();
  EXPECT_NE(log.find("\r\nバージョン情報の取得に失敗しました。\r\n大きな問題はありません。\r\n\r\n\r\n\r\n"),
            std::string::npos);
  // The first LF must come straight after the first CR; the loop below checks every LF.
  EXPECT_EQ(log.find('\n'), log.find("\r\n") + 1);
  // No LF without its CR anywhere.
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\n') {
      EXPECT_EQ(log[i - 1], '\r') << i;
    }
  }
}

TEST_F(ErrorLogTest, LastErrorLineFollowsTheEntryDirectly) {
  LogReport("エラーコード：UTL-002　　GetFileVersionInfoSize 失敗",
            "バージョン情報の取得に失敗しました。\n大きな問題はありません。");
  LogLastError(5);
  const std::string log = Log();
  const std::string tail = "大きな問題はありません。\r\nGetLastError は 5\r\n";
  ASSERT_GE(log.size(), tail.size());
  // The error line follows the entry's last line with no empty line in between.
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST_F(ErrorLogTest, EntryBearsTheMomentItIsWritten) {
  now_ = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 0));
  LogReport("caption", "text");
  // Exactly one clock read per report, so the date shown is the moment of writing.
  EXPECT_EQ(clockReads_, 1);
  // Offset 6 skips the three leading CRLFs, and 14 is the length of "  catch error!".
  EXPECT_EQ(Log().substr(6, DateTimeText(now_, QLocale::system()).size() + 14),
            DateTimeText(now_, QLocale::system()) + "  catch error!");
}

TEST_F(ErrorLogTest, CrAlreadyInTextStaysAndNulEndsTheText) {
  // The length 7 keeps the NUL in the string. A lone CR is kept, the LF becomes CRLF, and the text
  // ends at the NUL, so "d" is never written.
  AppendToLog("error.txt", std::string("a\rb\nc\0d", 7));
  EXPECT_EQ(Log(), "a\rb\r\nc");
}

TEST(ErrorLogUnwritable, NothingIsWrittenAndNothingRaises) {
  TempDir dir;
  // A file stands where the executable's folder should be: the log cannot be opened.
  WriteFileBytes(dir / "notafolder", "x");
  // The module path is a regular file, so error.txt cannot be opened under it; both calls must
  // return without raising.
  ModulePathScope module(dir / "notafolder");
  LogReport("caption", "text");
  LogLastError(2);
  EXPECT_EQ(ReadFileBytes(dir / "notafolder"), "x");
  EXPECT_FALSE(FileExists(dir / "notafolder/error.txt"));
}

// Whatever else stands under the log's name is passed over at once, as an
// unwritable log is: a FIFO without a reader would otherwise hold the program
// in open() for good.
TEST(ErrorLogUnwritable, OnlyARegularFileIsAppendedToAndNothingElseIsWaitedOn) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    int (*make)(const std::string& path);
  } cases[] = {
      {"a FIFO", [](const std::string& p) { return mkfifo(p.c_str(), 0666); }},
      {"a folder", [](const std::string& p) { return mkdir(p.c_str(), 0755); }},
      {"a link to a device", [](const std::string& p) { return symlink("/dev/null", p.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ModulePathScope module(dir.Path());
    ASSERT_EQ(c.make(dir / "error.txt"), 0);
    struct stat before;
    ASSERT_EQ(lstat((dir / "error.txt").c_str(), &before), 0);
    // The child runs under a 10-second limit: if the open had blocked on the FIFO, the child would
    // not return 0.
    EXPECT_EQ(RunInChild(
                  [] {
                    AppendToLog(kErrorLogName, "entry\n");
                    return 0;
                  },
                  10s),
              0)
        << "the entry is dropped without waiting";
    struct stat after;
    ASSERT_EQ(lstat((dir / "error.txt").c_str(), &after), 0);
    // An unchanged mode and inode show that the entry in the way was neither replaced nor
    // followed.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
}

TEST(DateTimeTextTest, FollowsTheLocaleRule) {
  struct Case {
    const char* locale;
    QTime time;
    const char* expected;
  } cases[] = {
      {"ja_JP", QTime(9, 7, 3), "2026/12/15 9:07:03"},
      {"ja_JP", QTime(23, 59, 59), "2026/12/15 23:59:59"},
      {"ja_JP", QTime(0, 0, 0), "2026/12/15"},
      {"ja_JP", QTime(0, 0, 0, 999), "2026/12/15"},  // milliseconds do not count
      {"ja_JP", QTime(0, 0, 1), "2026/12/15 0:00:01"},
      {"en_US", QTime(9, 7, 3), "12/15/26 9:07:03 AM"},
      {"en_US", QTime(0, 30, 0), "12/15/26 12:30:00 AM"},
      {"en_US", QTime(12, 0, 5), "12/15/26 12:00:05 PM"},
      {"en_US", QTime(0, 0, 0), "12/15/26"},
      {"de_DE", QTime(9, 7, 3), "15.12.26 09:07:03"},
  };
  // Under ja_JP a time of exactly midnight is left out (milliseconds are ignored), and en_US uses
  // a 12-hour clock in which 0:30 reads as 12:30:00 AM.
  for (const Case& c : cases)
    EXPECT_EQ(DateTimeText(QDateTime(QDate(2026, 12, 15), c.time), QLocale(c.locale)), c.expected)
        << c.locale << " " << c.time.toString().toStdString();
}

}  // namespace
