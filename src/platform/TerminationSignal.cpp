/*
 * Turns SIGTERM into a window close through a socket pair: the handler only writes one byte to one
 * end, and a notifier on the other end, run by Qt's event loop, reads it and closes the window. A
 * byte written before the notifier exists waits in the socket until then.
 */
#include "platform/TerminationSignal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>
#include <csignal>

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_pipe[0], &byte, 1);
}

}  // namespace

void InstallTerminationHandler() {
  // A second call keeps the first pair and handler.
  if (g_pipe[0] >= 0) return;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return;
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
}

void CloseOnTerminationSignal(QWidget* window) {
  if (g_pipe[1] < 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, window);
  QPointer<QWidget> target(window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [target] {
    char byte;
    [[maybe_unused]] ssize_t n = read(g_pipe[1], &byte, 1);
    if (target) target->close();
  });
}
