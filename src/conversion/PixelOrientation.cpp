#include "conversion/PixelOrientation.h"

#include <algorithm>
#include <cstring>

namespace {

// 64 rows of a 24-bit tile take 12 KiB, so that a tile read column by column
// stays in the first-level cache while its columns become output rows.
constexpr int kTile = 64;

struct Flips {
  bool mirror;  // stored rows run right to left when shown
  bool flip;    // stored rows are shown bottom to top
};

struct Band {
  const std::uint8_t* rows;
  std::size_t rowBytes;
  int first;
  int count;
  int width;   // of the stored picture
  int height;  // of the stored picture
};

// Rows stay rows: each stored row is copied or reversed.
template <std::size_t kBytes>
void CopyRows(const Band& band, PixelStore& out, Flips flips) {
  for (int i = 0; i < band.count; ++i) {
    const int y = band.first + i;
    const std::uint8_t* source = band.rows + static_cast<std::size_t>(i) * band.rowBytes;
    std::uint8_t* target = out.Row(flips.flip ? band.height - 1 - y : y);
    if (!flips.mirror) {
      std::memcpy(target, source, static_cast<std::size_t>(band.width) * kBytes);
      continue;
    }
    target += static_cast<std::size_t>(band.width - 1) * kBytes;
    for (int x = 0; x < band.width; ++x, source += kBytes, target -= kBytes) std::memcpy(target, source, kBytes);
  }
}

// Rows become columns: stored column x is shown as row x (width - 1 - x
// when flipped), stored row y as column y (height - 1 - y when mirrored).
template <std::size_t kBytes>
void TransposeTiles(const Band& band, PixelStore& out, Flips flips) {
  for (int i0 = 0; i0 < band.count; i0 += kTile) {
    const int i1 = std::min(band.count, i0 + kTile);
    const int y0 = band.first + i0;
    for (int x0 = 0; x0 < band.width; x0 += kTile) {
      const int x1 = std::min(band.width, x0 + kTile);
      for (int x = x0; x < x1; ++x) {
        std::uint8_t* row = out.Row(flips.flip ? band.width - 1 - x : x);
        const std::uint8_t* source = band.rows + static_cast<std::size_t>(i0) * band.rowBytes + x * kBytes;
        if (flips.mirror) {
          std::uint8_t* target = row + static_cast<std::size_t>(band.height - 1 - y0) * kBytes;
          for (int i = i0; i < i1; ++i, source += band.rowBytes, target -= kBytes) std::memcpy(target, source, kBytes);
        } else {
          std::uint8_t* target = row + static_cast<std::size_t>(y0) * kBytes;
          for (int i = i0; i < i1; ++i, source += band.rowBytes, target += kBytes) std::memcpy(target, source, kBytes);
        }
      }
    }
  }
}

template <std::size_t kBytes>
void Place(const Band& band, PixelStore& out, ExifOrientation orientation) {
  switch (orientation) {
    case ExifOrientation::Upright:
      return CopyRows<kBytes>(band, out, {false, false});
    case ExifOrientation::MirrorLeftRight:
      return CopyRows<kBytes>(band, out, {true, false});
    case ExifOrientation::Turn180:
      return CopyRows<kBytes>(band, out, {true, true});
    case ExifOrientation::MirrorTopBottom:
      return CopyRows<kBytes>(band, out, {false, true});
    case ExifOrientation::Transpose:
      return TransposeTiles<kBytes>(band, out, {false, false});
    case ExifOrientation::Turn90Clockwise:
      return TransposeTiles<kBytes>(band, out, {true, false});
    case ExifOrientation::Transverse:
      return TransposeTiles<kBytes>(band, out, {true, true});
    case ExifOrientation::Turn90Anticlockwise:
      return TransposeTiles<kBytes>(band, out, {false, true});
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

void PlaceRows(const std::uint8_t* rows, std::size_t rowBytes, int first, int count, ExifOrientation orientation,
               PixelStore& upright) {
  const bool swap = SwapsSides(orientation);
  const Band band{rows, rowBytes, first, count, swap ? upright.Height() : upright.Width(),
                  swap ? upright.Width() : upright.Height()};
  switch (upright.Format()) {
    case TPixelFormat::pf8bit:
      return Place<1>(band, upright, orientation);
    case TPixelFormat::pf24bit:
      return Place<3>(band, upright, orientation);
  }
}

std::shared_ptr<PixelStore> Oriented(const PixelStore& stored, ExifOrientation orientation) {
  const bool swap = SwapsSides(orientation);
  std::shared_ptr<PixelStore> upright = PixelStore::Create(swap ? stored.Height() : stored.Width(),
                                                           swap ? stored.Width() : stored.Height(), stored.Format());
  upright->Palette() = stored.Palette();
  upright->SetPaletteSize(stored.PaletteSize());
  if (stored.Height() > 0) PlaceRows(stored.Row(0), stored.RowBytes(), 0, stored.Height(), orientation, *upright);
  return upright;
}
