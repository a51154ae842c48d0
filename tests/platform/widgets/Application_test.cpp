#include "platform/widgets/Application.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <optional>

#include "platform/WinTypes.h"

TEST(ApplicationTest, ExceptionBoxTextAddsFullStopOnlyAfterCharactersAboveIt) {
  struct Case {
    const char* message;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"abc", "abc."},
      {"done.", "done."},
      {"what?", "what?."},
      {"a-", "a-"},  // '-' sorts below '.'
      {"x ", "x "},
      {"path/", "path/."},
      {"開けません", "開けません."},  // multibyte text ends in a byte above '.'
  };
  for (const Case& c : cases) EXPECT_EQ(Application::ExceptionBoxText(c.message), c.shown) << c.message;
}

// A run sets the wait cursor and may show boxes before it ends: the wait
// cursor is the main window's, so a box shows the arrow, and no cursor of
// the whole application is left behind.
TEST(ApplicationTest, TheWaitCursorIsTheWindowsAndABoxShowsTheArrow) {
  QWidget window;
  Application::SetMainWindow(&window);
  Application::SetCursor(Application::Cursor::HourGlass);
  EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);
  std::optional<Qt::CursorShape> overBox;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    overBox = box->cursor().shape();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    box->done(0);
  });
  EXPECT_EQ(Application::MessageBox("text", "caption", MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(overBox, std::optional<Qt::CursorShape>(Qt::ArrowCursor));
  EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);
  Application::SetCursor(Application::Cursor::Default);
  EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(Application::CurrentCursor(), Application::Cursor::Default);
  Application::SetMainWindow(nullptr);
}
