#pragma once
// The progress of a run on a terminal: files done of the total, megapixels
// per second and the time left, redrawn at most ten times a second.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{100};

  // totalBytes: the sizes of the sources, which the time left is reckoned by.
  ProgressLine(int totalFiles, std::uint64_t totalBytes, Clock::time_point start);

  void FileDone(std::uint64_t sourceBytes, std::uint64_t pixels);
  // The text to draw at now, or nothing when the last was drawn less than
  // kInterval before (unless forced: the first and the last state).
  std::optional<std::string> Due(Clock::time_point now, bool force = false);
  // The text at now, drawn or not: "3/20 files  41.5 MP/s  0:12 left", and
  // "20/20 files  41.5 MP/s  done in 0:05" at the end.
  std::string Text(Clock::time_point now) const;

 private:
  int totalFiles_;
  std::uint64_t totalBytes_;
  Clock::time_point start_;
  int filesDone_ = 0;
  std::uint64_t bytesDone_ = 0;
  std::uint64_t pixelsDone_ = 0;
  std::optional<Clock::time_point> lastDrawn_;
};

// Seconds as "M:SS", or "H:MM:SS" from an hour on.
std::string DurationText(double seconds);
