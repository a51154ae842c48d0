#include "platform/ByteBuffer.h"

#include <sys/mman.h>

#include <cstdint>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Blocks from this size on are mapped on their own, 2 MiB aligned, and
// marked for transparent huge pages. A picture's memory is touched once,
// page by page, as it is decoded; on a virtual machine each 4 KiB page's
// first touch costs as much as decoding it, a 2 MiB page's a small part.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

bool IsMapped(std::size_t capacity) { return capacity >= kHugePage; }

std::size_t RoundedUp(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// A mapping of bytes (a multiple of kHugePage) at a kHugePage boundary.
void* MapAligned(std::size_t bytes) {
  const std::size_t span = bytes + kHugePage;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t end = start + span;
  if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
  void* block = reinterpret_cast<void*>(aligned);
  madvise(block, bytes, MADV_HUGEPAGE);
  return block;
}

void Release(std::uint8_t* data, std::size_t capacity) {
  if (data == nullptr) return;
  if (IsMapped(capacity))
    munmap(data, capacity);
  else
    std::free(data);
}

}  // namespace

ByteBuffer::~ByteBuffer() { Release(data_, capacity_); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    Release(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

bool ByteBuffer::Reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  if (!IsMapped(capacity)) {
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) return false;
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = capacity;
    return true;
  }
  // Whatever the old block holds is kept, written up to its size or not
  // (the encoder fills its block before it says how much it wrote).
  const std::size_t mapped = RoundedUp(capacity);
  void* grown;
  if (IsMapped(capacity_)) {
    grown = mremap(data_, capacity_, mapped, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) return false;
    madvise(grown, mapped, MADV_HUGEPAGE);
  } else {
    grown = MapAligned(mapped);
    if (grown == nullptr) return false;
    if (data_ != nullptr) std::memcpy(grown, data_, capacity_);
    std::free(data_);
  }
  data_ = static_cast<std::uint8_t*>(grown);
  capacity_ = mapped;
  return true;
}

bool ByteBuffer::Resize(std::size_t size) {
  if (!Reserve(size)) return false;
  size_ = size;
  return true;
}

void ByteBuffer::Clear() {
  Release(data_, capacity_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}
