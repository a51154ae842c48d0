#include "platform/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The encoder writes into the whole block before it tells the size, so a
// block that grows keeps every byte it had, written up to its size or not:
// from small to small, small to large (mapped) and large to larger.
TEST(ByteBufferTest, GrowingKeepsEveryByteOfTheOldBlock) {
  const std::size_t steps[] = {1000, 300000, std::size_t(3) << 20, std::size_t(9) << 20, std::size_t(40) << 20};
  ByteBuffer buffer;
  std::size_t filled = 0;
  for (std::size_t capacity : steps) {
    SCOPED_TRACE(capacity);
    ASSERT_TRUE(buffer.Reserve(capacity));
    ASSERT_GE(buffer.Capacity(), capacity);
    for (std::size_t i = 0; i < filled; ++i) ASSERT_EQ(buffer.Data()[i], std::uint8_t(i * 7 + i / 4096)) << i;
    for (std::size_t i = filled; i < buffer.Capacity(); ++i) buffer.Data()[i] = std::uint8_t(i * 7 + i / 4096);
    filled = buffer.Capacity();
    EXPECT_EQ(buffer.Size(), 0u);
  }
  ASSERT_TRUE(buffer.Resize(filled));
  ByteBuffer moved = std::move(buffer);
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(moved.Size(), filled);
  EXPECT_EQ(moved.Data()[filled - 1], std::uint8_t((filled - 1) * 7 + (filled - 1) / 4096));
  moved.Clear();
  EXPECT_EQ(moved.Capacity(), 0u);
}

TEST(ByteBufferTest, ImpossibleSizeFailsAndLeavesTheBufferAsItWas) {
  ByteBuffer buffer;
  ASSERT_TRUE(buffer.Resize(5));
  std::memcpy(buffer.Data(), "bytes", 5);
  EXPECT_FALSE(buffer.Reserve(std::size_t(1) << 62));
  EXPECT_EQ(buffer.View(), "bytes");
}

}  // namespace
