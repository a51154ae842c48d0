/*
 * Tests ReportError's order of work with the clock and the message box replaced by hooks. The box
 * comes before any clock read or log write. When the log cannot be written, the box is still shown
 * and its answer returned.
 */
#include "app/ErrorReport.h"

#include <gtest/gtest.h>

#include "MessageBoxRecorder.h"
#include "TestSupport.h"
#include "platform/Clock.h"
#include "platform/WinTypes.h"
#include "platform/widgets/Application.h"
#include "support/ErrorLog.h"

namespace {

// The box comes first; the entry bears the moment the user closed it.
TEST(ErrorReportTest, BoxFirstThenTheEntryDatedWhenTheBoxClosed) {
  TempDir dir;
  ModulePathScope module(dir.Path());
  QDateTime now(QDate(2026, 12, 15), QTime(9, 7, 3));
  int clockReads = 0;
  // Counts the reads, so the box hook can show that no time was taken before the box.
  SetClockForTesting([&] {
    ++clockReads;
    return now;
  });
  std::vector<unsigned> flags;
  Application::SetMessageBoxHook([&](const std::string&, const std::string&, unsigned f) {
    flags.push_back(f);
    EXPECT_FALSE(FileExists(dir / "error.txt"));
    EXPECT_EQ(clockReads, 0);
    // Changing the time while the box is up shows that the entry takes its time after the box
    // closes.
    now = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 0));  // the user took a while
    return IDOK;
  });
  EXPECT_EQ(ReportError("起動に失敗しました。", "エラーコード：001　　CreateMutex 異常終了", MB_ICONERROR), IDOK);
  // Both hooks are reset before the checks, so a failing check leaves no hook behind for later
  // tests.
  Application::SetMessageBoxHook(nullptr);
  SetClockForTesting(nullptr);

  EXPECT_EQ(flags, std::vector<unsigned>{MB_ICONERROR});
  EXPECT_EQ(ReadFileBytes(dir / "error.txt"), "\r\n\r\n\r\n" + DateTimeText(now, QLocale::system()) +
                                                  "  catch error!\r\n\r\nエラーコード：001　　CreateMutex 異常終了\r\n"
                                                  "起動に失敗しました。\r\n");
}

TEST(ErrorReportTest, BoxIsShownAlsoWhenTheLogCannotBeWritten) {
  TempDir dir;
  WriteFileBytes(dir / "notafolder", "x");
  // A file in the place of the folder makes error.txt impossible to create.
  ModulePathScope module(dir / "notafolder");
  MessageBoxRecorder boxes;
  boxes.Answer(IDOK);
  EXPECT_EQ(ReportError("text", "caption", MB_ICONERROR), IDOK);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, "caption");
  // The file standing in the folder's place is left untouched.
  EXPECT_EQ(ReadFileBytes(dir / "notafolder"), "x");
}

}  // namespace
