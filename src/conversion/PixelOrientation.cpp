#include "conversion/PixelOrientation.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kTile = kTurnTile;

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
// Each tile is turned inside a buffer in the first-level cache, then its
// columns go out as whole runs of an output row: scattering single pixels
// straight into the output would miss the cache at almost every pixel.
template <std::size_t kBytes>
void TransposeTiles(const Band& band, PixelStore& out, Flips flips) {
  std::uint8_t tile[kTile * kTile * kBytes];
  constexpr std::size_t kTileRowBytes = kTile * kBytes;
  for (int i0 = 0; i0 < band.count; i0 += kTile) {
    const int rows = std::min(band.count - i0, kTile);
    const int y0 = band.first + i0;
    const std::size_t column = static_cast<std::size_t>(flips.mirror ? band.height - y0 - rows : y0) * kBytes;
    for (int x0 = 0; x0 < band.width; x0 += kTile) {
      const int columns = std::min(band.width - x0, kTile);
      for (int i = 0; i < rows; ++i) {
        const std::uint8_t* source =
            band.rows + static_cast<std::size_t>(i0 + i) * band.rowBytes + static_cast<std::size_t>(x0) * kBytes;
        std::uint8_t* target = tile + static_cast<std::size_t>(flips.mirror ? rows - 1 - i : i) * kBytes;
        for (int x = 0; x < columns; ++x, source += kBytes, target += kTileRowBytes) std::memcpy(target, source, kBytes);
      }
      for (int x = 0; x < columns; ++x) {
        const int row = flips.flip ? band.width - 1 - (x0 + x) : x0 + x;
        std::memcpy(out.Row(row) + column, tile + x * kTileRowBytes, static_cast<std::size_t>(rows) * kBytes);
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
