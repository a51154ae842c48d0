// pelorin-strip: the conversion run from the command line, without a window.
#include <signal.h>

#include <atomic>
#include <string>
#include <vector>

#include "cli/StripCommand.h"

namespace {

std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};

void OnStopSignal(int signal) {
  g_signal = signal;
  g_stop = true;
}

}  // namespace

int main(int argc, char** argv) {
  static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
  // Interrupting lets the file being written finish, so that no partial
  // output and no temporary file is left behind.
  struct sigaction stopAction {};
  stopAction.sa_handler = OnStopSignal;
  sigemptyset(&stopAction.sa_mask);
  stopAction.sa_flags = SA_RESTART;
  sigaction(SIGINT, &stopAction, nullptr);
  sigaction(SIGTERM, &stopAction, nullptr);
  // A closed pipe on standard output and a file size limit become errors
  // of the write that meets them instead of killing the process mid-file.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);

  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = RunStripCommand(args, g_stop);
  return status == kStopped ? 128 + g_signal.load() : status;
}
