/*
 * Keeps the title, main window, cursor, test hook and terminating flag in file-level globals that
 * the static Application methods read and set. MessageBox chooses its answer in this order: the
 * escape answer once terminating, then the hook when one is set, then a real Qt box. ShowException
 * and ShowExceptionMessage go through it with the title as caption.
 */
#include "platform/widgets/Application.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "platform/WinTypes.h"

namespace {

std::string g_title = "Pelorin";
// Becomes null when the window is destroyed, so later boxes get no parent.
QPointer<QWidget> g_mainWindow;
Application::MessageBoxHook g_messageBoxHook;
Application::Cursor g_cursor = Application::Cursor::Default;
bool g_terminating = false;

// The answer of a box closed with Esc.
int EscapeAnswer(unsigned flags) { return (flags & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK; }

QMessageBox::Icon IconOf(unsigned flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

int ShowRealBox(const std::string& text, const std::string& caption, unsigned flags) {
  // A QMessageBox cannot be made without an application object.
  if (QApplication::instance() == nullptr) return 0;
  QMessageBox box(IconOf(flags), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::NoButton, g_mainWindow.data());
  box.setWindowModality(Qt::ApplicationModal);
  box.setTextFormat(Qt::PlainText);
  // Buttons carry their own Japanese texts, so no translation file is needed.
  if ((flags & MB_TYPEMASK) == MB_YESNO) {
    QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("いいえ(&N)"), QMessageBox::NoRole);
    // MB_DEFBUTTON2 makes No the default; every other default value makes Yes the default.
    box.setDefaultButton((flags & MB_DEFMASK) == MB_DEFBUTTON2 ? no : yes);
    box.setEscapeButton(no);
    box.exec();
    // Esc or closing the box counts as the No button, so the answer is IDNO, the same as
    // EscapeAnswer gives.
    return box.clickedButton() == yes ? IDYES : IDNO;
  }
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
  box.exec();
  // An OK box has only one answer, however it is closed.
  return IDOK;
}

}  // namespace

void Application::SetTitle(const std::string& title) {
  g_title = title;
  // Not the display name: Qt would append that to every window caption.
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::setApplicationName(QString::fromStdString(title));
}

std::string Application::Title() { return g_title; }

void Application::SetMainWindow(QWidget* window) { g_mainWindow = window; }

QWidget* Application::MainWindow() { return g_mainWindow.data(); }

int Application::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  if (g_terminating) return EscapeAnswer(flags);
  if (g_messageBoxHook) return g_messageBoxHook(text, caption, flags);
  return ShowRealBox(text, caption, flags);
}

std::string Application::ExceptionBoxText(const std::string& message) {
  // A full stop is added when the last byte is above '.': "Disk full" becomes "Disk full.", while
  // "Done." and "Stop!" stay as they are. The bytes of a multibyte UTF-8 character are above '.'
  // too.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void Application::ShowException(const std::exception& e) { ShowExceptionMessage(e.what()); }

void Application::ShowExceptionMessage(const std::string& message) {
  MessageBox(ExceptionBoxText(message), g_title, MB_ICONERROR | MB_OK);
}

void Application::SetCursor(Cursor cursor) {
  // Stored even when there is no window, so CurrentCursor reports it; SetMainWindow does not apply
  // it later.
  g_cursor = cursor;
  // A cursor of the window, not of the application: boxes keep the arrow.
  if (QWidget* window = g_mainWindow.data()) {
    if (cursor == Cursor::HourGlass)
      window->setCursor(Qt::WaitCursor);
    else
      window->unsetCursor();
  }
}

Application::Cursor Application::CurrentCursor() { return g_cursor; }

// The flag is never cleared.
void Application::SetTerminating() { g_terminating = true; }

bool Application::Terminating() { return g_terminating; }

// An empty std::function tests false in MessageBox, which then shows the real box.
void Application::SetMessageBoxHook(MessageBoxHook hook) { g_messageBoxHook = std::move(hook); }
