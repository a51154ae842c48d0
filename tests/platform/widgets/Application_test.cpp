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

// A run sets the wait cursor and may show boxes before it ends: over a box the
// arrow shows, and the wait cursor comes back once the box is closed.
TEST(ApplicationTest, TheArrowShowsOverABoxAndTheRunsCursorComesBack) {
  struct Case {
    Application::Cursor set;
    std::optional<Qt::CursorShape> overBox;
    std::optional<Qt::CursorShape> after;
  } cases[] = {
      {Application::Cursor::HourGlass, Qt::ArrowCursor, Qt::WaitCursor},
      {Application::Cursor::Default, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Application::SetCursor(c.set);
    std::optional<Qt::CursorShape> overBox;
    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      shown = true;
      if (const QCursor* cursor = QGuiApplication::overrideCursor()) overBox = cursor->shape();
      box->done(0);
    });
    EXPECT_EQ(Application::MessageBox("text", "caption", MB_ICONINFORMATION), IDOK);
    EXPECT_TRUE(shown);
    EXPECT_EQ(overBox, c.overBox);
    const QCursor* cursor = QGuiApplication::overrideCursor();
    EXPECT_EQ(cursor ? std::optional<Qt::CursorShape>(cursor->shape()) : std::nullopt, c.after);
    Application::SetCursor(Application::Cursor::Default);
  }
}
