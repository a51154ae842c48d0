#pragma once
// What the benchmarks share: timing, whole-file reads, the JPEG files of a
// folder, and the plain-libjpeg side every figure is held against.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start);

std::string ReadFile(const std::string& path);

// The *.jpg and *.jpeg names (any case) in folder, sorted.
std::vector<std::string> JpegNamesIn(const std::string& folder);

// Plain libjpeg on a file's bytes already in memory: decode and encode into
// memory with the program's parameters (accurate integer IDCT, fancy
// upsampling, block smoothing, grey quantized to 236 levels and expanded,
// quality 90 with baseline tables, simple progression for multi-scan
// sources). Returns the size of the encoded output; a libjpeg error ends the
// process.
std::size_t PlainReencode(const std::string& source);
