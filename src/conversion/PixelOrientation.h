#pragma once
// Turning and mirroring a decoded picture as its Exif orientation says, so
// that the re-encoded file, which carries no orientation, shows it upright.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "conversion/ExifOrientation.h"
#include "conversion/JpegPixels.h"

// The side of the square tiles a quarter turn goes through: a 24-bit tile
// of 64 x 64 pixels takes 12 KiB and stays in the first-level cache while it
// is turned. A decoder hands over bands of this many rows.
inline constexpr int kTurnTile = 64;

// True for the four orientations that turn the picture a quarter, so that
// its upright width is its stored height.
bool SwapsSides(ExifOrientation orientation);

// Copies `count` stored rows, the first of which is stored row `first`, to
// where they show in `upright`, a store of the picture's upright size and of
// the rows' pixel format. Row i starts at rows + i * rowBytes. Quarter turns
// go through tiles small enough to stay in the cache, so that neither side
// is walked one pixel per line. A decoder hands over a band of rows at a
// time, so that the stored picture is never held whole.
void PlaceRows(const std::uint8_t* rows, std::size_t rowBytes, int first, int count, ExifOrientation orientation,
               PixelStore& upright);

// A new store holding the stored picture upright, palette and format kept.
// Throws EOutOfMemory.
std::shared_ptr<PixelStore> Oriented(const PixelStore& stored, ExifOrientation orientation);
