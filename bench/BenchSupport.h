#pragma once
// What the benchmarks share: timing, peak memory of the process, the JPEG
// files of a folder, and plain libjpeg decode + encode in memory, the
// yardstick every benchmark measures the program against.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start);
std::string ReadFile(const std::string& path);
void WriteFileText(const std::string& path, const std::string& bytes);

// The field "Name:  N kB" of /proc/self/status (name without the colon)
// in KiB, or -1.
long StatusKib(const char* field);
// Resets VmHWM to the current resident set (Linux 4.0 and later).
bool ResetPeak();

// Runs this program again with the arguments (a child mode of the benchmark,
// for a fresh process's peak memory) and gives what it printed, or nothing
// when it failed.
std::string RunSelf(const std::vector<std::string>& arguments);

// The names of the files in folder that the program takes as JPEG pictures,
// sorted; none, with a message on standard error, when it holds none.
std::vector<std::string> JpegNamesIn(const std::string& folder);
// A new folder for outputs in parent; empty when it cannot be made.
std::string ScratchFolder(const std::string& parent = "/tmp");

// Plain libjpeg on a file's bytes, in memory and on one thread, with the
// program's parameters (accurate integer IDCT, fancy upsampling, block
// smoothing; grey quantized to 236 levels and expanded; quality 90 with
// baseline tables, simple progression for multi-scan sources). Returns the
// size of the encoded output. With hugePages the picture is held the way the
// program holds it (huge pages where the system offers them) instead of in a
// plain new[] block.
std::size_t PlainReencode(const std::string& source, bool hugePages = false);
