/*
 * Builds and copies pixel stores. Create sizes a new store's buffer to row bytes times height and
 * reports any allocation failure as EOutOfMemory. Clone goes through Create, then copies the
 * pixels and the palette across.
 */
#include "conversion/JpegPixels.h"

#include <cstring>
#include <new>

#include "platform/Exceptions.h"

// Rows carry no padding: width 100 gives 300 bytes at 24 bits and 100 bytes at 8 bits.
PixelStore::PixelStore(int width, int height, TPixelFormat format)
    : width_(width),
      height_(height),
      format_(format),
      rowBytes_(static_cast<std::size_t>(width) * (format == TPixelFormat::pf24bit ? 3 : 1)) {}

std::shared_ptr<PixelStore> PixelStore::Create(int width, int height, TPixelFormat format) {
  try {
    std::shared_ptr<PixelStore> store(new PixelStore(width, height, format));
    if (!store->pixels_.Resize(store->rowBytes_ * static_cast<std::size_t>(height))) throw std::bad_alloc();
    return store;
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

std::shared_ptr<PixelStore> PixelStore::Clone() const {
  std::shared_ptr<PixelStore> copy = Create(width_, height_, format_);
  std::memcpy(copy->pixels_.Data(), pixels_.Data(), rowBytes_ * static_cast<std::size_t>(height_));
  copy->paletteSize_ = paletteSize_;
  copy->palette_ = palette_;
  return copy;
}
