/*
 * Checks Oriented, which redraws a PixelStore so that an Exif orientation value reads upright, in
 * both 24-bit and 8-bit formats. Numbered gives each pixel bytes derived from its position, so
 * Pixel can read back which stored pixel landed where. The first test checks that the stored top
 * corners land where kCorners says, and that width and height trade places exactly when SwapsSides
 * says so. The second turns each picture and turns it back, and requires every row and the palette
 * to come through unchanged.
 */
#include "conversion/PixelOrientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "conversion/JpegFixtures.h"

namespace {

// Each of the eight orientations once; the round-trip test walks all of them.
constexpr ExifOrientation kAll[] = {
    ExifOrientation::Upright,   ExifOrientation::MirrorLeftRight, ExifOrientation::Turn180,
    ExifOrientation::MirrorTopBottom, ExifOrientation::Transpose, ExifOrientation::Turn90Clockwise,
    ExifOrientation::Transverse, ExifOrientation::Turn90Anticlockwise,
};

// Every pixel different: its bytes spell its position.
std::shared_ptr<PixelStore> Numbered(int width, int height, TPixelFormat format) {
  auto store = PixelStore::Create(width, height, format);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // In 24-bit the three bytes hold n little-endian, so up to 2^24 pixels stay distinct; the
      // 5x3 picture holds n from 0 to 14.
      const int n = y * width + x;
      if (format == TPixelFormat::pf24bit) {
        std::uint8_t* p = store->Row(y) + 3 * x;
        p[0] = static_cast<std::uint8_t>(n);
        p[1] = static_cast<std::uint8_t>(n >> 8);
        p[2] = static_cast<std::uint8_t>(n >> 16);
      } else {
        // 8-bit pixels keep only the low byte of n * 7 + y, so on large pictures values repeat; on
        // 5x3 they run from 0 to 100 and stay distinct.
        store->Row(y)[x] = static_cast<std::uint8_t>(n * 7 + y);
      }
    }
  }
  return store;
}

std::uint32_t Pixel(const PixelStore& store, int x, int y) {
  if (store.Format() == TPixelFormat::pf8bit) return store.Row(y)[x];
  const std::uint8_t* p = store.Row(y) + 3 * x;
  // Reassembles n from the 24-bit bytes, so on the 5-wide picture stored pixel (4, 0) reads back
  // as 4.
  return p[0] | p[1] << 8 | p[2] << 16;
}

// Where the stored picture's top-left and top-right pixels are shown, as the
// Exif standard describes each value: the stored top row becomes...
struct Corners {
  ExifOrientation orientation;
  const char* topRowBecomes;
  bool topLeftAtRight, topLeftAtBottom;    // where the stored top-left pixel is shown
  bool topRightAtRight, topRightAtBottom;  // where the stored top-right pixel is shown
};

// Each flag picks 0 or the far edge of the upright picture. For Turn90Clockwise, 5x3 becomes 3x5,
// stored (0, 0) shows at (2, 0) and stored (4, 0) at (2, 4).
const Corners kCorners[] = {
    {ExifOrientation::Upright, "the top row", false, false, true, false},
    {ExifOrientation::MirrorLeftRight, "the top row, reversed", true, false, false, false},
    {ExifOrientation::Turn180, "the bottom row, reversed", true, true, false, true},
    {ExifOrientation::MirrorTopBottom, "the bottom row", false, true, true, true},
    {ExifOrientation::Transpose, "the left column", false, false, false, true},
    {ExifOrientation::Turn90Clockwise, "the right column", true, false, true, true},
    {ExifOrientation::Transverse, "the right column, upwards", true, true, true, false},
    {ExifOrientation::Turn90Anticlockwise, "the left column, upwards", false, true, false, false},
};

TEST(PixelOrientationTest, EachValueShowsTheStoredCornersWhereExifSaysInBothFormats) {
  for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
    const auto stored = Numbered(5, 3, format);
    for (const Corners& c : kCorners) {
      SCOPED_TRACE(c.topRowBecomes);
      const auto upright = Oriented(*stored, c.orientation);
      ASSERT_EQ(upright->Format(), format);
      const bool swapped = SwapsSides(c.orientation);
      EXPECT_EQ(upright->Width(), swapped ? 3 : 5);
      EXPECT_EQ(upright->Height(), swapped ? 5 : 3);
      // Edges come from the upright picture, whose sides are swapped for the four column
      // orientations.
      const int right = upright->Width() - 1, bottom = upright->Height() - 1;
      EXPECT_EQ(Pixel(*upright, c.topLeftAtRight ? right : 0, c.topLeftAtBottom ? bottom : 0), Pixel(*stored, 0, 0));
      EXPECT_EQ(Pixel(*upright, c.topRightAtRight ? right : 0, c.topRightAtBottom ? bottom : 0),
                Pixel(*stored, 4, 0));
    }
  }
}

// The inverse of each orientation undoes it, pixel for pixel, on pictures
// whose sides are no multiple of the tile size, one pixel wide or high, or
// made of exactly one tile.
TEST(PixelOrientationTest, TurningBackRestoresEveryPixelWhateverTheSizeAndKeepsThePalette) {
  // The two quarter turns undo each other; every other orientation, mirrors, Turn180, Transpose
  // and Transverse alike, is its own inverse.
  auto inverse = [](ExifOrientation o) {
    switch (o) {
      case ExifOrientation::Turn90Clockwise:
        return ExifOrientation::Turn90Anticlockwise;
      case ExifOrientation::Turn90Anticlockwise:
        return ExifOrientation::Turn90Clockwise;
      default:
        return o;
    }
  };
  const int sizes[][2] = {{130, 67}, {67, 130}, {64, 64}, {1, 77}, {77, 1}, {1, 1}, {200, 129}};
  for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit}) {
    for (const auto& size : sizes) {
      auto stored = Numbered(size[0], size[1], format);
      // The palette is filled even for 24-bit pictures, so the test also shows that Oriented
      // carries it over whatever the format.
      stored->Palette()[3] = {1, 2, 3};
      stored->SetPaletteSize(17);
      for (ExifOrientation o : kAll) {
        SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " orientation " << static_cast<int>(o)
                                        << (format == TPixelFormat::pf8bit ? " 8-bit" : " 24-bit"));
        const auto upright = Oriented(*stored, o);
        EXPECT_EQ(upright->PaletteSize(), 17);
        EXPECT_EQ(upright->Palette()[3].blue, 3);
        // On a picture one pixel wide or high some orientations leave the rows unchanged, as a
        // left-right mirror of a single column does, so the change is only required on larger
        // pictures.
        if (o != ExifOrientation::Upright && size[0] > 1 && size[1] > 1) {
          EXPECT_NE(fixtures::StoreRows(*upright), fixtures::StoreRows(*stored));
        }
        const auto back = Oriented(*upright, inverse(o));
        // ASSERT stops here on a size mismatch, before rows of different shapes are compared.
        ASSERT_EQ(back->Width(), size[0]);
        ASSERT_EQ(back->Height(), size[1]);
        EXPECT_TRUE(fixtures::StoreRows(*back) == fixtures::StoreRows(*stored));
      }
    }
  }
}

}  // namespace
