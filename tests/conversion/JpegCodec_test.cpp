/*
 * Checks DecodeJpeg's keep-look option, which turns pictures upright by their Exif orientation and
 * converts colour to sRGB by an embedded ICC profile. Each test builds a file with the fixtures'
 * MakeJpeg and decodes it through Decode with the option on and off. Results are compared in one
 * of two ways: by sampling block colours within a tolerance, or byte for byte through Shown, which
 * joins the rows and the palette. Files whose tags need no change or cannot be used must decode
 * exactly as with the option off. Palette output may change only the palette. A turned picture
 * must decode under a memory limit that leaves no room for a second store.
 */
#include "conversion/JpegCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "conversion/JpegFixtures.h"
#include "conversion/PixelOrientation.h"
#include "conversion/ProfileFixtures.h"
#include "platform/Exceptions.h"

using namespace fixtures;

namespace {

// Passes the file's bytes to DecodeJpeg, setting only the two options the tests vary; palette
// output stays off unless asked for.
std::shared_ptr<PixelStore> Decode(const std::string& jpeg, bool keepLook, bool palette = false) {
  JpegDecodeOptions options;
  options.keepLook = keepLook;
  options.paletteOutput = palette;
  return DecodeJpeg(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size(), options);
}

// Rows and the palette in use: everything a store shows.
std::vector<std::uint8_t> Shown(const PixelStore& store) {
  // Palette entries follow the rows as red, green, blue triples, so two 8-bit stores match only if
  // both their indices and their colours match.
  std::vector<std::uint8_t> bytes = StoreRows(store);
  for (int i = 0; i < store.PaletteSize(); ++i)
    bytes.insert(bytes.end(), {store.Palette()[i].red, store.Palette()[i].green, store.Palette()[i].blue});
  return bytes;
}

// An 8-bit store is read through its palette, so grey and palette stores yield the colour they
// show; any other store is read as three bytes per pixel.
TPaletteEntry At(const PixelStore& store, int x, int y) {
  if (store.Format() == TPixelFormat::pf8bit) return store.Palette()[store.Row(y)[x]];
  const std::uint8_t* p = store.Row(y) + 3 * x;
  return {p[0], p[1], p[2]};
}

// Each channel may differ from the expected level by up to tolerance, and each failure names the
// pixel.
void ExpectColour(const PixelStore& store, int x, int y, int r, int g, int b, int tolerance) {
  const TPaletteEntry c = At(store, x, y);
  EXPECT_NEAR(c.red, r, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(c.green, g, tolerance) << "at " << x << "," << y;
  EXPECT_NEAR(c.blue, b, tolerance) << "at " << x << "," << y;
}

using Markers = std::vector<std::pair<int, std::string>>;

// The default 65519 is 65535 less the 2 length bytes and the 14-byte ICC_PROFILE header, the most
// one segment can hold. Each chunk becomes its own APP2 marker, in order.
Markers Chunks(const std::string& profile, std::size_t chunkBytes = 65519) {
  Markers markers;
  for (const std::string& chunk : IccChunks(profile, chunkBytes)) markers.emplace_back(JPEG_APP0 + 2, chunk);
  return markers;
}

// Builds a uniform 32 x 32 picture at quality 100 without subsampling, so any pixel carries the
// one colour. space overrides the stored colour space and adobe the Adobe marker; when that marker
// is forced on, the JFIF header is dropped.
std::string Flat(std::vector<std::uint8_t> sample, Markers markers, std::optional<J_COLOR_SPACE> space = {},
                 std::optional<bool> adobe = {}) {
  const Picture picture = FlatPicture(32, 32, std::move(sample));
  JpegOptions options;
  options.picture = &picture;
  options.quality = 100;
  options.sampling1x1 = true;
  options.colorSpace = space;
  options.adobe = adobe;
  if (adobe == true) options.jfif = false;
  options.markers = std::move(markers);
  return MakeJpeg(options);
}

// Uses the fixtures' generated picture at its default size; components 1, 3 or 4 select grey, RGB
// or plain CMYK samples.
std::string Photo(Markers markers, int components = 3) {
  JpegOptions options;
  options.components = components;
  options.markers = std::move(markers);
  return MakeJpeg(options);
}

// The upright picture: blocks of 16 x 16 pixels, three across and two down,
//   A B C
//   D E F
// For each orientation, the stored picture is what a camera writes for it:
// the upright one turned or mirrored the other way, as rows of blocks.
struct Stored {
  int orientation;
  // rows[i] names the blocks of the i-th block row, so the picture is rows[0]'s length times 16
  // wide and rows.size() times 16 high; orientations 5 to 8 store 32 x 48 pictures that must come
  // out 48 x 32.
  std::vector<const char*> rows;
};

// Example: orientation 6 stores A at the bottom left, and turning it clockwise brings the row A,
// B, C back to the top.
const Stored kStored[] = {
    {1, {"ABC", "DEF"}},        // as shown
    {2, {"CBA", "FED"}},        // mirrored left-right
    {3, {"FED", "CBA"}},        // turned 180 degrees
    {4, {"DEF", "ABC"}},        // mirrored top-bottom
    {5, {"AD", "BE", "CF"}},    // transposed
    {6, {"CF", "BE", "AD"}},    // turned anticlockwise; shown turned clockwise
    {7, {"FC", "EB", "DA"}},    // transversed
    {8, {"DA", "EB", "FC"}},    // turned clockwise; shown turned anticlockwise
};

// Colours of blocks A to F in turn, each far enough from the others that the tolerance of 8 used
// below cannot take one block for another.
const std::uint8_t kBlockColours[6][3] = {{220, 40, 40},  {40, 180, 40},   {40, 60, 220},
                                          {230, 210, 50}, {200, 60, 200}, {60, 200, 210}};

// Grey blocks are levels 30, 70, ... 230; CMYK blocks hold the colours' inks
// as Adobe's programs store them.
std::vector<std::uint8_t> BlockSample(char block, int components) {
  // Example: block C is {40, 60, 220} in colour, grey level 30 + 40 * 2 = 110, and {40, 60, 220,
  // 255} as inverted CMYK.
  const std::uint8_t* c = kBlockColours[block - 'A'];
  if (components == 1) return {static_cast<std::uint8_t>(30 + 40 * (block - 'A'))};
  if (components == 4) return CmykInks(c[0], c[1], c[2], true);
  return {c[0], c[1], c[2]};
}

// Fills each 16 x 16 cell with its block's sample at quality 95 without subsampling, and puts the
// given markers, usually an Exif orientation, into the header.
std::string StoredJpeg(const Stored& stored, int components, Markers markers) {
  Picture picture{static_cast<int>(std::string(stored.rows[0]).size()) * 16,
                  static_cast<int>(stored.rows.size()) * 16, components, {}};
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const auto sample = BlockSample(stored.rows[y / 16][x / 16], components);
      picture.samples.insert(picture.samples.end(), sample.begin(), sample.end());
    }
  JpegOptions options;
  options.picture = &picture;
  options.quality = 95;
  options.sampling1x1 = true;
  options.markers = std::move(markers);
  return MakeJpeg(options);
}

TEST(JpegCodecKeepLookTest, EveryOrientationComesOutUprightFromEveryKindOfSourceInBothByteOrders) {
  // Colour, grey and CMYK sources must all come out upright; grey stays 8-bit while colour and
  // CMYK give 24-bit stores.
  for (int components : {3, 1, 4}) {
    for (const Stored& stored : kStored) {
      for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(testing::Message() << "orientation " << stored.orientation << (bigEndian ? " MM" : " II")
                                        << " components " << components);
        const std::string jpeg =
            StoredJpeg(stored, components, {{JPEG_APP0 + 1, ExifWithOrientation(stored.orientation, bigEndian)}});
        const auto upright = Decode(jpeg, true);
        ASSERT_EQ(upright->Width(), 48);
        ASSERT_EQ(upright->Height(), 32);
        EXPECT_EQ(upright->Format(), components == 1 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
        for (int block = 0; block < 6; ++block) {
          const auto expected = BlockSample(static_cast<char>('A' + block), components == 1 ? 1 : 3);
          // A grey sample has one level, which stands for red, green and blue alike.
          const int r = expected[0], g = expected[components == 1 ? 0 : 1], b = expected[components == 1 ? 0 : 2];
          // Reads each block at its centre, 8 pixels in from its edges; block E, for instance, is
          // read at 24, 24.
          ExpectColour(*upright, (block % 3) * 16 + 8, (block / 3) * 16 + 8, r, g, b, 8);
        }
        // Off, the stored picture stays as it is stored.
        const auto asStored = Decode(jpeg, false);
        // With the option off the stored width stays: 32 for orientations 5 to 8 and 48 for the
        // others.
        EXPECT_EQ(asStored->Width(), static_cast<int>(std::string(stored.rows[0]).size()) * 16);
      }
    }
  }
}

TEST(JpegCodecKeepLookTest, TheFirstExifSegmentDecidesEvenAfterAnXmpPacket) {
  // Orientation 6 stores A at the bottom left. Obeying the later orientation 8 would turn the
  // picture anticlockwise and put F at the top left, so finding A there shows that the first Exif
  // segment decided. The XMP packet, though also APP1, is passed over.
  const Stored& turned = kStored[5];  // orientation 6
  const std::string jpeg = StoredJpeg(turned, 3,
                                      {{JPEG_APP0 + 1, XmpPacket()},
                                       {JPEG_APP0 + 1, ExifWithOrientation(6)},
                                       {JPEG_APP0 + 1, ExifWithOrientation(8)}});
  const auto upright = Decode(jpeg, true);
  ASSERT_EQ(upright->Width(), 48);
  ExpectColour(*upright, 8, 8, kBlockColours[0][0], kBlockColours[0][1], kBlockColours[0][2], 8);
}

TEST(JpegCodecKeepLookTest, ProfilesConvertColourSourcesToSrgb) {
  // CMYK inks 0, 255, 255 are {255, 0, 0, 0} in plain form and {0, 255, 255, 255} inverted; all
  // three CMYK cases must give red 128 through the half-ink profile.
  struct Case {
    const char* name;
    std::string jpeg;
    int r, g, b;
  } cases[] = {
      // Worked out from the spaces' definitions (see ColourProfile_test).
      {"Adobe RGB", Flat({200, 100, 50}, Chunks(AdobeRgbProfile())), 227, 100, 42},
      {"Adobe RGB in three chunks", Flat({200, 100, 50}, Chunks(AdobeRgbProfile(), 200)), 227, 100, 42},
      {"Display P3", Flat({200, 100, 50}, Chunks(DisplayP3Profile())), 215, 93, 31},
      {"channel swap", Flat({200, 100, 50}, Chunks(ChannelSwapProfile())), 50, 100, 200},
      // Half-strength cyan ink, stored as inks, as Adobe-inverted inks, and as YCCK.
      {"CMYK", Flat(CmykInks(0, 255, 255, false), Chunks(HalfInkCmykProfile()), JCS_CMYK, false), 128, 255, 255},
      {"CMYK, Adobe-inverted", Flat(CmykInks(0, 255, 255, true), Chunks(HalfInkCmykProfile()), JCS_CMYK, true),
       128, 255, 255},
      {"YCCK", Flat(CmykInks(0, 255, 255, true), Chunks(HalfInkCmykProfile()), JCS_YCCK, true), 128, 255, 255},
      // Linear grey 128 is sRGB grey 188.
      {"grey", Flat({128}, Chunks(LinearGreyProfile())), 188, 188, 188},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto store = Decode(c.jpeg, true);
    // Each flat picture is sampled at its middle within 3 levels.
    ExpectColour(*store, 16, 16, c.r, c.g, c.b, 3);
    // Only the grey source keeps an 8-bit store; RGB and CMYK sources come out 24-bit.
    EXPECT_EQ(store->Format(), std::string(c.name) == "grey" ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
  }
}

TEST(JpegCodecKeepLookTest, PaletteOutputConvertsThePaletteOnly) {
  const std::string jpeg = Photo(Chunks(AdobeRgbProfile()));
  const auto store = Decode(jpeg, true, true);
  // The same file decoded with the option off supplies the indices and the untouched palette that
  // the converted store is measured against.
  const auto untouched = Decode(jpeg, false, true);
  ASSERT_EQ(store->Format(), TPixelFormat::pf8bit);
  ASSERT_EQ(store->PaletteSize(), untouched->PaletteSize());
  // Indices must match row by row; only the palette may change.
  for (int y = 0; y < store->Height(); ++y)
    ASSERT_TRUE(std::equal(store->Row(y), store->Row(y) + store->RowBytes(), untouched->Row(y))) << y;
  std::vector<std::uint8_t> entries;
  for (int i = 0; i < untouched->PaletteSize(); ++i)
    entries.insert(entries.end(), {untouched->Palette()[i].red, untouched->Palette()[i].green,
                                   untouched->Palette()[i].blue});
  // The untouched palette, run through the reference conversion from Adobe RGB to sRGB, gives each
  // entry's expected colour, to be matched within 1 level.
  const std::vector<std::uint8_t> expected = LcmsToSrgb(AdobeRgbProfile(), ReferenceInput::Rgb, entries);
  for (int i = 0; i < store->PaletteSize(); ++i) {
    EXPECT_NEAR(store->Palette()[i].red, expected[3 * i], 1) << i;
    EXPECT_NEAR(store->Palette()[i].green, expected[3 * i + 1], 1) << i;
    EXPECT_NEAR(store->Palette()[i].blue, expected[3 * i + 2], 1) << i;
  }
}

// Files whose look needs nothing, or whose markers cannot be used, decode
// exactly as their untagged twin and as with the option off.
TEST(JpegCodecKeepLookTest, SrgbProfilesAndUnusableMarkersGiveTodaysPixels) {
  // Splitting into 200-byte chunks and dropping the second leaves a numbered sequence with a gap.
  std::vector<std::string> missingChunk = IccChunks(AdobeRgbProfile(), 200);
  missingChunk.erase(missingChunk.begin() + 1);
  Markers withoutSecond;
  for (const std::string& chunk : missingChunk) withoutSecond.emplace_back(JPEG_APP0 + 2, chunk);
  std::string badExif = ExifWithOrientation(6);
  // Byte 10 is the low byte of the little-endian IFD0 offset, which comes after the 6-byte Exif
  // header, the byte order and 42. Offset 100 lies past the 38 bytes of TIFF data.
  badExif[6 + 4] = 100;  // IFD0 offset past the end

  struct Case {
    const char* name;
    Markers markers;
    int components = 3;
  } cases[] = {
      {"LittleCMS's sRGB", Chunks(SrgbProfile())},
      {"camera sRGB IEC61966-2.1", Chunks(CameraSrgbProfile())},
      {"camera sRGB in chunks of 1000 bytes", Chunks(CameraSrgbProfile(), 1000)},
      {"grey with sRGB's tone curve", Chunks(SrgbGreyProfile()), 1},
      {"Exif orientation 1 with a thumbnail", {{JPEG_APP0 + 1, ExifWithThumbnail()}}},
      {"Exif with IFD0 past its end", {{JPEG_APP0 + 1, badExif}}},
      {"Exif orientation 9", {{JPEG_APP0 + 1, ExifWithOrientation(9)}}},
      {"profile missing its second chunk", withoutSecond},
      {"profile chunk numbered 2 of 1", {{JPEG_APP0 + 2, std::string("ICC_PROFILE\0\x02\x01", 14) + AdobeRgbProfile()}}},
      {"header-only profile", {{JPEG_APP0 + 2, IccProfile()}}},
      {"RGB profile on a grey picture", Chunks(AdobeRgbProfile()), 1},
      {"grey profile on a colour picture", Chunks(LinearGreyProfile())},
      {"CMYK profile on a colour picture", Chunks(HalfInkCmykProfile(3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each marker set goes on the same generated picture as an untagged twin. The tagged file with
    // the option on, and the twin with it on, must both give exactly the twin's bytes with the
    // option off. So sRGB profiles, orientations 1 and 9, broken Exif or profile data and profiles
    // of the wrong colour model change nothing.
    const std::string tagged = Photo(c.markers, c.components);
    const std::string twin = Photo({}, c.components);
    const auto today = Shown(*Decode(twin, false));
    EXPECT_TRUE(Shown(*Decode(tagged, true)) == today);
    EXPECT_TRUE(Shown(*Decode(twin, true)) == today);
  }
}

TEST(JpegCodecKeepLookTest, OffLeavesATurnedAdobeRgbFileAsStored) {
  // Carries Exif orientation 6 and the first Adobe RGB chunk. Off, neither applies: the width
  // stays 67 and the pixels equal the untagged file's. On, the turn swaps the sides and gives
  // width 45.
  const std::string tagged = Photo({{JPEG_APP0 + 1, ExifWithOrientation(6)}, Chunks(AdobeRgbProfile())[0]});
  const auto off = Decode(tagged, false);
  EXPECT_EQ(off->Width(), 67);
  EXPECT_TRUE(Shown(*off) == Shown(*Decode(Photo({}), false)));
  const auto on = Decode(tagged, true);
  EXPECT_EQ(on->Width(), 45);
}


// A turned picture is decoded a band of rows at a time straight into its
// upright store: bands of every kind of source add up to the whole picture
// turned, and it needs no more memory than an upright one.
TEST(JpegCodecKeepLookTest, BandsAddUpToTheWholePictureTurnedWithoutASecondStore) {
  for (int components : {3, 1, 4}) {
    JpegOptions options;
    options.width = 300;   // several tiles across
    options.height = 200;  // three bands and a part
    options.components = components;
    // Orientation 1 needs no turn and is left out.
    for (int orientation = 2; orientation <= 8; ++orientation) {
      SCOPED_TRACE(testing::Message() << "components " << components << ", orientation " << orientation);
      options.markers = {{JPEG_APP0 + 1, ExifWithOrientation(orientation)}};
      const std::string jpeg = MakeJpeg(options);
      const auto asStored = Decode(jpeg, false);
      // The reference decodes the stored picture and then turns it, holding two stores; the
      // keep-look decode must match it byte for byte.
      const auto turned = Oriented(*asStored, static_cast<ExifOrientation>(orientation));
      EXPECT_TRUE(Shown(*Decode(jpeg, true)) == Shown(*turned));
      // Room for one store and libjpeg's working memory, not for two stores.
      MemoryLimitScope limit(asStored->RowBytes() * asStored->Height() * 3 / 2);
      EXPECT_TRUE(Shown(*Decode(jpeg, true)) == Shown(*turned));
    }
  }
}

}  // namespace
