#pragma once
// A malloc'd block of bytes that can grow with realloc, so that a file's
// content and the encoder's output are held without zero-filling or copying.

#include <cstddef>
#include <cstdint>
#include <string_view>

class ByteBuffer {
 public:
  ByteBuffer() = default;
  ~ByteBuffer();
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  const std::uint8_t* Data() const { return data_; }
  std::uint8_t* Data() { return data_; }
  std::size_t Size() const { return size_; }
  std::size_t Capacity() const { return capacity_; }
  bool Empty() const { return size_ == 0; }
  std::string_view View() const { return {reinterpret_cast<const char*>(data_), size_}; }

  // Both return false, leaving the buffer as it was, when memory runs out.
  bool Reserve(std::size_t capacity);
  bool Resize(std::size_t size);
  void Clear();

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
