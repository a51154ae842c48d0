#pragma once
// The application object: title, application-modal message boxes with the
// program's Japanese buttons, the standard exception box and the cursor
// over the main window. Tests replace the message box with a hook that
// answers in its place.

#include <exception>
#include <functional>
#include <string>

class QWidget;

class Application {
 public:
  using MessageBoxHook =
      std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;

  enum class Cursor { Default, HourGlass };

  static void SetTitle(const std::string& title);
  static std::string Title();

  // The window that owns message boxes and dialogs; null before it exists.
  static void SetMainWindow(QWidget* window);
  static QWidget* MainWindow();

  // Shows a box with the text, the caption and the MB_ style flags and returns
  // IDOK, IDYES or IDNO; 0 when no box can be shown.
  static int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

  // The standard exception box: the message with a full stop added where the
  // rule asks for one, captioned with the application title.
  static void ShowException(const std::exception& e);
  static void ShowExceptionMessage(const std::string& message);
  static std::string ExceptionBoxText(const std::string& message);

  // The wait cursor shows over the main window only, never over a box.
  static void SetCursor(Cursor cursor);
  static Cursor CurrentCursor();

  // Once the session asks the program to end (SIGTERM), no box waits for an
  // answer any more: each gets its escape answer at once, without being shown.
  static void SetTerminating();
  static bool Terminating();

  // An empty hook restores the real message box.
  static void SetMessageBoxHook(MessageBoxHook hook);
};
