#pragma once
// pelorin-strip from its arguments to its exit status: the command line, the
// paths from standard input, the selection, the run and its reports.

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kExitConverted = 0;
inline constexpr int kExitFileNotConverted = 1;
inline constexpr int kExitUsage = 2;
// Not an exit status: the run was stopped through stop, and the caller
// exits with 128 + the signal that asked for it.
inline constexpr int kStopped = -1;

// args: the arguments after the program's name. stop, set from a signal
// handler, ends the run after the file being written.
int RunStripCommand(const std::vector<std::string>& args, std::atomic<bool>& stop);

// The NUL-separated paths of the bytes; empty ones (as after the last NUL)
// are left out.
std::vector<std::string> SplitNullSeparated(std::string_view bytes);
