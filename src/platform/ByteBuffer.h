#pragma once
// A block of bytes that can grow, so that a file's content, a picture and the
// encoder's output are held without zero-filling. Large blocks are mapped on
// their own and use huge pages where the system offers them.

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
  // The capacity may come out larger than asked.
  bool Reserve(std::size_t capacity);
  bool Resize(std::size_t size);
  void Clear();

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
