#pragma once
// Turning and mirroring a decoded picture as its Exif orientation says, so
// that the re-encoded file, which carries no orientation, shows it upright.

#include <memory>

#include "conversion/ExifOrientation.h"
#include "conversion/JpegPixels.h"

// True for the four orientations that turn the picture a quarter, so that
// its upright width is its stored height.
bool SwapsSides(ExifOrientation orientation);

// A new store holding the stored picture upright, palette and format kept.
// Quarter turns go through tiles small enough to stay in the cache, so that
// neither the rows read nor the rows written are walked a pixel per line.
// Throws EOutOfMemory.
std::shared_ptr<PixelStore> Oriented(const PixelStore& stored, ExifOrientation orientation);
