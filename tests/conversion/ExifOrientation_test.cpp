#include "conversion/ExifOrientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An Exif APP1 payload, little-endian, orientation 6 (turn 90 degrees clockwise).
const Bytes kLittleEndian = {
    'E', 'x', 'i', 'f', 0, 0,  // Exif header; the TIFF's offsets count from the next byte
    'I', 'I', 42, 0,           // 0: byte order, magic 42
    8, 0, 0, 0,                // 4: IFD0 at 8
    2, 0,                      // 8: two entries
    0x0F, 0x01, 2, 0,          // 10: Make, ASCII
    4, 0, 0, 0,                //     count 4
    'C', 'a', 'm', 0,          //     held inline
    0x12, 0x01, 3, 0,          // 22: Orientation, SHORT
    1, 0, 0, 0,                //     count 1
    6, 0, 0, 0,                //     value 6, padding
    0, 0, 0, 0,                // 34: no IFD1
};

// The same in big-endian order, orientation 8 (turn 90 degrees anticlockwise).
const Bytes kBigEndian = {
    'E', 'x', 'i', 'f', 0, 0,  //
    'M', 'M', 0, 42,           // 0: byte order, magic 42
    0, 0, 0, 8,                // 4: IFD0 at 8
    0, 2,                      // 8: two entries
    0x01, 0x0F, 0, 2,          // 10: Make, ASCII
    0, 0, 0, 4,                //     count 4
    'C', 'a', 'm', 0,          //     held inline
    0x01, 0x12, 0, 3,          // 22: Orientation, SHORT
    0, 0, 0, 1,                //     count 1
    0, 8, 0, 0,                //     value 8, padding
    0, 0, 0, 0,                // 34: no IFD1
};

// Offsets below are within the TIFF, as annotated above.
constexpr std::size_t kTiff = 6;

struct Edit {
  const char* name;
  const Bytes* base;
  std::size_t at;                 // TIFF offset of the bytes replaced
  Bytes with;                     // replacement (nothing: only cut)
  std::optional<std::size_t> cut;  // TIFF size to cut the payload to
  ExifOrientation expected;
};

Bytes Apply(const Edit& edit) {
  Bytes bytes = *edit.base;
  for (std::size_t i = 0; i < edit.with.size(); ++i) bytes[kTiff + edit.at + i] = edit.with[i];
  if (edit.cut) bytes.resize(kTiff + *edit.cut);
  return bytes;
}

TEST(ExifOrientationTest, ReadsTheTagInEitherByteOrderAndFallsBackToUprightOnAnythingMalformed) {
  const Edit edits[] = {
      {"little-endian as made", &kLittleEndian, 0, {}, {}, ExifOrientation::Turn90Clockwise},
      {"big-endian as made", &kBigEndian, 0, {}, {}, ExifOrientation::Turn90Anticlockwise},
      {"every value 1..8 is taken", &kLittleEndian, 30, {5}, {}, ExifOrientation::Transpose},
      {"value 0", &kLittleEndian, 30, {0}, {}, ExifOrientation::Upright},
      {"value 9", &kLittleEndian, 30, {9}, {}, ExifOrientation::Upright},
      {"value 6 in the wrong half of a big-endian SHORT", &kBigEndian, 30, {0, 0, 0, 6}, {}, ExifOrientation::Upright},
      {"value 256 + 6", &kLittleEndian, 30, {6, 1}, {}, ExifOrientation::Upright},
      {"type LONG", &kLittleEndian, 24, {4}, {}, ExifOrientation::Upright},
      {"count 2", &kLittleEndian, 26, {2}, {}, ExifOrientation::Upright},
      {"no orientation entry", &kLittleEndian, 22, {0x13, 0x01}, {}, ExifOrientation::Upright},
      {"entry count 1 hides the orientation", &kLittleEndian, 8, {1}, {}, ExifOrientation::Upright},
      {"entry count 3 runs past the end after the orientation", &kLittleEndian, 8, {3}, {},
       ExifOrientation::Turn90Clockwise},
      {"orientation entry cut short", &kLittleEndian, 0, {}, 33, ExifOrientation::Upright},
      {"IFD0 at the last byte", &kLittleEndian, 4, {37}, {}, ExifOrientation::Upright},
      {"IFD0 past the end", &kLittleEndian, 4, {200}, {}, ExifOrientation::Upright},
      {"IFD0 offset that wraps a 32-bit sum", &kLittleEndian, 4, {0xFE, 0xFF, 0xFF, 0xFF}, {},
       ExifOrientation::Upright},
      {"entry count 65535 past the end", &kLittleEndian, 8, {0xFF, 0xFF}, {},
       ExifOrientation::Turn90Clockwise},
      {"byte order IM", &kLittleEndian, 0, {'I', 'M'}, {}, ExifOrientation::Upright},
      {"magic 43", &kLittleEndian, 2, {43}, {}, ExifOrientation::Upright},
      {"TIFF header only", &kLittleEndian, 0, {}, 8, ExifOrientation::Upright},
      {"TIFF header cut", &kLittleEndian, 0, {}, 7, ExifOrientation::Upright},
      {"nothing after the Exif header", &kLittleEndian, 0, {}, 0, ExifOrientation::Upright},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    EXPECT_EQ(ReadExifOrientation(Apply(edit)), edit.expected);
  }
}

TEST(ExifOrientationTest, OnlyAnExifHeaderWithATiffHeaderMakesAnExifPayload) {
  EXPECT_TRUE(IsExifPayload(kLittleEndian));
  Bytes xmp(kLittleEndian);
  xmp[0] = 'h';
  EXPECT_FALSE(IsExifPayload(xmp));
  EXPECT_EQ(ReadExifOrientation(xmp), ExifOrientation::Upright);
  Bytes noNul(kLittleEndian);
  noNul[5] = ' ';
  EXPECT_FALSE(IsExifPayload(noNul));
  EXPECT_FALSE(IsExifPayload(Bytes(kLittleEndian.begin(), kLittleEndian.begin() + kTiff + 7)));
  EXPECT_FALSE(IsExifPayload({}));
}

}  // namespace
