/*
 * Turns SIGTERM into one byte on a socket pair, so that the windows are closed by Qt's event loop
 * rather than inside the signal handler. The byte stays buffered until it is read, so a signal
 * caught before the notifier existed still acts once a loop runs.
 */
#include "platform/widgets/TerminationSignal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>

#include "platform/widgets/Application.h"

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  // Only write() runs in the handler. A byte written to one end of the socket pair is read from
  // the other, g_pipe[1].
  [[maybe_unused]] ssize_t n = write(g_pipe[0], &byte, 1);
}

}  // namespace

void InstallTerminationHandler() {
  // A second call keeps the pair and handler already installed.
  if (g_pipe[0] >= 0) return;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return;
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
}

void CloseWindowsOnTerminationSignal() {
  if (g_pipe[1] < 0 || QCoreApplication::instance() == nullptr) return;
  auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char byte;
    [[maybe_unused]] ssize_t n = read(g_pipe[1], &byte, 1);
    Application::SetTerminating();
    // Boxes first, so that a box over the main window does not hold it.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    QApplication::closeAllWindows();
  });
}
