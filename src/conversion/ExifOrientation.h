#pragma once
// The one piece of a JPEG's Exif block the stripped file must still obey: the
// orientation tag. Cameras store a portrait photograph sideways and say so
// there; without the tag a viewer shows the stored rows as they are.

#include <cstdint>
#include <span>

// The eight values of Exif tag 0x0112: how the stored rows must be turned or
// mirrored to show the picture upright.
enum class ExifOrientation {
  Upright = 1,
  MirrorLeftRight = 2,
  Turn180 = 3,
  MirrorTopBottom = 4,
  Transpose = 5,             // mirror left-right, then turn 90 degrees anticlockwise
  Turn90Clockwise = 6,
  Transverse = 7,            // mirror left-right, then turn 90 degrees clockwise
  Turn90Anticlockwise = 8,
};

// True when an APP1 payload is an Exif block ("Exif\0\0" and a TIFF header).
bool IsExifPayload(std::span<const std::uint8_t> app1);

// The orientation tag of IFD0 of an Exif APP1 payload, either byte order.
// Every offset is checked against the payload; a missing tag, anything
// malformed and any value outside 1..8 give Upright.
ExifOrientation ReadExifOrientation(std::span<const std::uint8_t> app1);
