#pragma once
// The pixel store behind TBitmap and the image object's cached bitmap. One
// store is shared (reference-counted) by every object that shows the same
// picture; a writer copies it first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/ByteBuffer.h"

enum class TPixelFormat { pf8bit, pf24bit };

struct TPaletteEntry {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

class PixelStore {
 public:
  // Throws EOutOfMemory when the pixels cannot be allocated. The pixels are
  // left uninitialised: the decoder writes every row.
  static std::shared_ptr<PixelStore> Create(int width, int height, TPixelFormat format);
  std::shared_ptr<PixelStore> Clone() const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  TPixelFormat Format() const { return format_; }
  std::size_t RowBytes() const { return rowBytes_; }
  std::uint8_t* Row(int y) { return pixels_.Data() + static_cast<std::size_t>(y) * rowBytes_; }
  const std::uint8_t* Row(int y) const { return pixels_.Data() + static_cast<std::size_t>(y) * rowBytes_; }

  // 24-bit rows hold red, green, blue per pixel, the order libjpeg's JCS_RGB
  // uses, so that rows go to and from the codec without conversion. 8-bit
  // rows hold palette indexes; the palette always has 256 slots, so that any
  // index byte can be looked up, of which the first PaletteSize() are used.
  int PaletteSize() const { return paletteSize_; }
  void SetPaletteSize(int size) { paletteSize_ = size; }
  const std::array<TPaletteEntry, 256>& Palette() const { return palette_; }
  std::array<TPaletteEntry, 256>& Palette() { return palette_; }

 private:
  PixelStore(int width, int height, TPixelFormat format);

  int width_;
  int height_;
  TPixelFormat format_;
  std::size_t rowBytes_;
  ByteBuffer pixels_;
  int paletteSize_ = 0;
  std::array<TPaletteEntry, 256> palette_{};
};
