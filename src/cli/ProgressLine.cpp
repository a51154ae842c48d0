/*
 * Keeps running totals of finished files, source bytes and decoded pixels, and turns them into the
 * progress text. Due limits redraws to one per kInterval. Text works out the speed and the time
 * left from the time since start.
 */
#include "cli/ProgressLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

ProgressLine::ProgressLine(int totalFiles, std::uint64_t totalBytes, Clock::time_point start)
    : totalFiles_(totalFiles), totalBytes_(totalBytes), start_(start) {}

void ProgressLine::FileDone(std::uint64_t sourceBytes, std::uint64_t pixels) {
  ++filesDone_;
  bytesDone_ += sourceBytes;
  pixelsDone_ += pixels;
}

std::optional<std::string> ProgressLine::Due(Clock::time_point now, bool force) {
  // The first call always draws, since lastDrawn_ is still empty.
  if (!force && lastDrawn_ && now - *lastDrawn_ < kInterval) return std::nullopt;
  lastDrawn_ = now;
  return Text(now);
}

std::string ProgressLine::Text(Clock::time_point now) const {
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string text = std::to_string(filesDone_) + "/" + std::to_string(totalFiles_) + " files";
  if (filesDone_ == 0 || seconds <= 0) return text;
  char rate[32];
  std::snprintf(rate, sizeof rate, "  %.1f MP/s", double(pixelsDone_) / 1e6 / seconds);
  text += rate;
  if (filesDone_ >= totalFiles_) return text + "  done in " + DurationText(seconds);
  // The sources' sizes stand for the work left: the pixels of a file are
  // known only once it is decoded.
  if (bytesDone_ > 0 && totalBytes_ >= bytesDone_)
    text += "  " + DurationText(seconds * double(totalBytes_ - bytesDone_) / double(bytesDone_)) + " left";
  return text;
}

std::string DurationText(double seconds) {
  const long long whole = std::llround(std::max(0.0, seconds));
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}
