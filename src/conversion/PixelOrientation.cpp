#include "conversion/PixelOrientation.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// 64 rows of a 24-bit tile take 12 KiB, so that a tile read column by column
// stays in the first-level cache while its columns become output rows.
constexpr int kTile = 64;

struct Flips {
  bool mirror;  // the output runs right to left along each output row
  bool flip;    // the output's rows run bottom to top
};

// Rows stay rows: each output row is a source row, copied or reversed.
template <std::size_t kBytes>
void CopyRows(const PixelStore& in, PixelStore& out, Flips flips) {
  const int width = in.Width();
  const int height = in.Height();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* source = in.Row(y);
    std::uint8_t* target = out.Row(flips.flip ? height - 1 - y : y);
    if (!flips.mirror) {
      std::memcpy(target, source, in.RowBytes());
      continue;
    }
    target += static_cast<std::size_t>(width - 1) * kBytes;
    for (int x = 0; x < width; ++x, source += kBytes, target -= kBytes) std::memcpy(target, source, kBytes);
  }
}

// Rows become columns: source column x is output row x (or width - 1 - x
// when flipped); source row y lands at output column y (or height - 1 - y
// when mirrored).
template <std::size_t kBytes>
void TransposeTiles(const PixelStore& in, PixelStore& out, Flips flips) {
  const int width = in.Width();
  const int height = in.Height();
  const std::size_t inRowBytes = in.RowBytes();
  for (int y0 = 0; y0 < height; y0 += kTile) {
    const int y1 = std::min(height, y0 + kTile);
    for (int x0 = 0; x0 < width; x0 += kTile) {
      const int x1 = std::min(width, x0 + kTile);
      for (int x = x0; x < x1; ++x) {
        std::uint8_t* row = out.Row(flips.flip ? width - 1 - x : x);
        const std::uint8_t* source = in.Row(y0) + static_cast<std::size_t>(x) * kBytes;
        if (flips.mirror) {
          std::uint8_t* target = row + static_cast<std::size_t>(height - 1 - y0) * kBytes;
          for (int y = y0; y < y1; ++y, source += inRowBytes, target -= kBytes) std::memcpy(target, source, kBytes);
        } else {
          std::uint8_t* target = row + static_cast<std::size_t>(y0) * kBytes;
          for (int y = y0; y < y1; ++y, source += inRowBytes, target += kBytes) std::memcpy(target, source, kBytes);
        }
      }
    }
  }
}

template <std::size_t kBytes>
void Orient(const PixelStore& in, PixelStore& out, ExifOrientation orientation) {
  switch (orientation) {
    case ExifOrientation::Upright:
      return CopyRows<kBytes>(in, out, {false, false});
    case ExifOrientation::MirrorLeftRight:
      return CopyRows<kBytes>(in, out, {true, false});
    case ExifOrientation::Turn180:
      return CopyRows<kBytes>(in, out, {true, true});
    case ExifOrientation::MirrorTopBottom:
      return CopyRows<kBytes>(in, out, {false, true});
    case ExifOrientation::Transpose:
      return TransposeTiles<kBytes>(in, out, {false, false});
    case ExifOrientation::Turn90Clockwise:
      return TransposeTiles<kBytes>(in, out, {true, false});
    case ExifOrientation::Transverse:
      return TransposeTiles<kBytes>(in, out, {true, true});
    case ExifOrientation::Turn90Anticlockwise:
      return TransposeTiles<kBytes>(in, out, {false, true});
  }
}

}  // namespace

bool SwapsSides(ExifOrientation orientation) {
  switch (orientation) {
    case ExifOrientation::Upright:
    case ExifOrientation::MirrorLeftRight:
    case ExifOrientation::Turn180:
    case ExifOrientation::MirrorTopBottom:
      return false;
    case ExifOrientation::Transpose:
    case ExifOrientation::Turn90Clockwise:
    case ExifOrientation::Transverse:
    case ExifOrientation::Turn90Anticlockwise:
      return true;
  }
  return false;
}

std::shared_ptr<PixelStore> Oriented(const PixelStore& stored, ExifOrientation orientation) {
  const bool swap = SwapsSides(orientation);
  std::shared_ptr<PixelStore> upright = PixelStore::Create(swap ? stored.Height() : stored.Width(),
                                                           swap ? stored.Width() : stored.Height(), stored.Format());
  upright->Palette() = stored.Palette();
  upright->SetPaletteSize(stored.PaletteSize());
  switch (stored.Format()) {
    case TPixelFormat::pf8bit:
      Orient<1>(stored, *upright, orientation);
      break;
    case TPixelFormat::pf24bit:
      Orient<3>(stored, *upright, orientation);
      break;
  }
  return upright;
}
