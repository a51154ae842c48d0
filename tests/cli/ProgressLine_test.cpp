/*
 * Checks ProgressLine's limit on redraws, its status text of files, megapixels per second and time
 * left, and the wording of DurationText. A fixed starting time_point is passed in, and every later
 * instant is built from it, so no real time passes.
 */
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = ProgressLine::Clock;

TEST(ProgressLineTest, DrawnAtMostTenTimesASecondExceptWhenForced) {
  const Clock::time_point start{};
  ProgressLine line(100, 1000, start);
  int drawn = 0;
  // Ticks every 7 ms for two seconds.
  for (auto t = start; t < start + 2s; t += 7ms)
    if (line.Due(t)) ++drawn;
  // One draw per 100 ms over two seconds gives about 20, and these are the bounds accepted.
  EXPECT_GE(drawn, 18);
  EXPECT_LE(drawn, 20);
  // A forced draw is due at once; the unforced call 1 ms later is not.
  EXPECT_TRUE(line.Due(start + 2s + 1ms, true));
  EXPECT_FALSE(line.Due(start + 2s + 2ms));
}

TEST(ProgressLineTest, FilesRateAndTimeLeftByTheSourcesBytes) {
  const Clock::time_point start{};
  ProgressLine line(4, 4000, start);
  EXPECT_EQ(line.Text(start + 1s), "0/4 files");
  line.FileDone(1000, 12'000'000);
  // A quarter of the bytes in 2 s: 6 s left.
  EXPECT_EQ(line.Text(start + 2s), "1/4 files  6.0 MP/s  0:06 left");
  line.FileDone(2000, 24'000'000);
  // 36 MP done in 3 s is 12.0 MP/s; 3000 of 4000 bytes in 3 s leaves 1 s.
  EXPECT_EQ(line.Text(start + 3s), "2/4 files  12.0 MP/s  0:01 left");
  line.FileDone(1000, 0);  // a failed file: no pixels
  line.FileDone(0, 0);
  // 36 MP over 4 s is 9.0 MP/s; once all files are done, the elapsed time replaces the time left.
  EXPECT_EQ(line.Text(start + 4s), "4/4 files  9.0 MP/s  done in 0:04");
}

TEST(ProgressLineTest, Durations) {
  EXPECT_EQ(DurationText(0), "0:00");
  EXPECT_EQ(DurationText(59.4), "0:59");
  EXPECT_EQ(DurationText(61), "1:01");
  EXPECT_EQ(DurationText(3599), "59:59");
  EXPECT_EQ(DurationText(3600), "1:00:00");
  EXPECT_EQ(DurationText(90061), "25:01:01");
  EXPECT_EQ(DurationText(-3), "0:00");
}

}  // namespace
