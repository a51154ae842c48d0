/*
 * Tests ColourConversion::FromProfile on ICC profiles built by fixtures: which profiles and sample
 * kinds give no conversion, how converted pixels compare with hand-worked sRGB values and with
 * LittleCMS's own transform, and how CMYK and grey data pass through. From wraps a string's bytes
 * as the span FromProfile takes. kConverted lists the profiles expected to convert; two tests
 * share it.
 */
#include "conversion/ColourProfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "conversion/ProfileFixtures.h"

using namespace fixtures;

namespace {

// The profile string must stay alive for the whole call, as its bytes are passed by pointer and
// length.
std::shared_ptr<const ColourConversion> From(const std::string& profile, DecodedColour colour) {
  return ColourConversion::FromProfile(
      {reinterpret_cast<const std::uint8_t*>(profile.data()), profile.size()}, colour);
}

struct NamedProfile {
  const char* name;
  std::function<std::string()> make;
};

const NamedProfile kConverted[] = {
    {"Adobe RGB", AdobeRgbProfile},   {"ProPhoto", ProPhotoProfile},         {"Wide Gamut", WideGamutProfile},
    {"Display P3", DisplayP3Profile}, {"channel swap", ChannelSwapProfile}, {"gamma 2.2", Gamma22Profile},
    {"table-based", TableRgbProfile},
};

TEST(ColourProfileTest, ProfilesThatDescribeSrgbOrCannotBeUsedConvertNothing) {
  const std::string adobe = AdobeRgbProfile();
  std::string brokenTagTable = adobe;
  // Offset 131 is the low byte of the big-endian tag count that follows the 128-byte ICC header.
  brokenTagTable[131] = '\x7F';  // a tag count far beyond the profile's end
  struct Case {
    const char* name;
    std::string profile;
    DecodedColour colour;
  } cases[] = {
      {"LittleCMS's sRGB", SrgbProfile(), DecodedColour::Rgb},
      {"a camera's sRGB IEC61966-2.1", CameraSrgbProfile(), DecodedColour::Rgb},
      {"grey with sRGB's tone curve", SrgbGreyProfile(), DecodedColour::Grey},
      {"RGB profile on grey samples", adobe, DecodedColour::Grey},
      {"RGB profile on CMYK samples", adobe, DecodedColour::Cmyk},
      {"CMYK profile on RGB samples", HalfInkCmykProfile(3), DecodedColour::Rgb},
      {"grey profile on RGB samples", LinearGreyProfile(), DecodedColour::Rgb},
      {"empty", "", DecodedColour::Rgb},
      {"not a profile", std::string(500, 'x'), DecodedColour::Rgb},
      {"first half of a profile", adobe.substr(0, adobe.size() / 2), DecodedColour::Rgb},
      {"broken tag table", brokenTagTable, DecodedColour::Rgb},
      {"header only", adobe.substr(0, 128), DecodedColour::Rgb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(From(c.profile, c.colour), nullptr);
  }
  // Each of these must give a conversion, so the null results above do not come from a FromProfile
  // that always fails.
  for (const NamedProfile& p : kConverted) {
    SCOPED_TRACE(p.name);
    EXPECT_NE(From(p.make(), DecodedColour::Rgb), nullptr);
  }
}

// Colours worked out by hand from each space's primaries, white point and
// tone curve (Bradford adaptation to D50), independently of LittleCMS.
TEST(ColourProfileTest, KnownColoursLandOnTheirSrgbValues) {
  struct Case {
    const char* name;
    std::function<std::string()> make;
    std::uint8_t in[3];
    double out[3];
    // The default tolerance is 1.5 levels per channel.
    double tolerance = 1.5;
  } cases[] = {
      {"Adobe RGB", AdobeRgbProfile, {200, 100, 50}, {227.1, 100.1, 42.4}},
      {"Adobe RGB", AdobeRgbProfile, {60, 140, 200}, {0.0, 141.3, 203.4}},
      {"ProPhoto", ProPhotoProfile, {60, 140, 200}, {0.0, 169.6, 217.5}},
      {"ProPhoto", ProPhotoProfile, {128, 128, 128}, {146.4, 146.4, 146.4}},
      {"Wide Gamut", WideGamutProfile, {200, 100, 50}, {250.5, 57.8, 32.5}},
      {"Display P3", DisplayP3Profile, {200, 100, 50}, {214.9, 92.6, 31.0}},
      {"Display P3", DisplayP3Profile, {30, 200, 90}, {0.0, 203.6, 73.0}},
      {"channel swap", ChannelSwapProfile, {200, 100, 50}, {50, 100, 200}},
      {"channel swap", ChannelSwapProfile, {0, 0, 255}, {255, 0, 0}},
      // A table of 17 points per channel on gamma-encoded values is a few levels off.
      {"table-based Adobe RGB", TableRgbProfile, {200, 100, 50}, {227.1, 100.1, 42.4}, 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]));
    const auto conversion = From(c.make(), DecodedColour::Rgb);
    ASSERT_NE(conversion, nullptr);
    std::uint8_t pixel[3] = {c.in[0], c.in[1], c.in[2]};
    conversion->ConvertRgb(pixel, 1);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pixel[k], c.out[k], c.tolerance) << "channel " << k;
  }
}

// The conversion may compute differently from LittleCMS's own 8-bit
// transform, but its results may differ by one level at most.
TEST(ColourProfileTest, PixelsAndPalettesMatchLittleCmsWithinOneLevel) {
  // Steps of 5 from 0 to 255 give 52 values per channel, so 52³ = 140608 pixels.
  std::vector<std::uint8_t> grid;
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 5)
        grid.insert(grid.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
  for (const NamedProfile& p : kConverted) {
    SCOPED_TRACE(p.name);
    const std::string profile = p.make();
    const auto conversion = From(profile, DecodedColour::Rgb);
    ASSERT_NE(conversion, nullptr);
    const std::vector<std::uint8_t> expected = LcmsToSrgb(profile, ReferenceInput::Rgb, grid);
    std::vector<std::uint8_t> pixels = grid;
    conversion->ConvertRgb(pixels.data(), pixels.size() / 3);
    int worst = 0;
    // The largest absolute difference over every channel of every pixel.
    for (std::size_t i = 0; i < grid.size(); ++i) worst = std::max(worst, std::abs(pixels[i] - expected[i]));
    EXPECT_LE(worst, 1);

    // 236 entries taken from every 97th pixel; the last one, at pixel 97×235, still lies inside
    // the grid.
    std::vector<TPaletteEntry> palette(236);
    for (int i = 0; i < 236; ++i)
      palette[i] = {grid[3 * 97 * i], grid[3 * 97 * i + 1], grid[3 * 97 * i + 2]};
    conversion->ConvertPalette(palette);
    for (int i = 0; i < 236; ++i) {
      // Each palette entry is compared with LittleCMS's result for the same grid pixel, within one
      // level.
      EXPECT_NEAR(palette[i].red, expected[3 * 97 * i], 1) << i;
      EXPECT_NEAR(palette[i].green, expected[3 * 97 * i + 1], 1) << i;
      EXPECT_NEAR(palette[i].blue, expected[3 * 97 * i + 2], 1) << i;
    }
  }
}

TEST(ColourProfileTest, CmykGoesThroughItsProfileInEitherInkConvention) {
  const std::string profile = HalfInkCmykProfile();
  // Full cyan with half-strength inks is sRGB (128, 255, 255); plain inks
  // would make it (0, 255, 255).
  struct Case {
    DecodedColour colour;
    std::vector<std::uint8_t> cyan;
    std::vector<std::uint8_t> magentaAndBlack;  // m = 255, k = 128
  } cases[] = {
      {DecodedColour::Cmyk, {255, 0, 0, 0}, {0, 255, 0, 128}},
      {DecodedColour::InvertedCmyk, {0, 255, 255, 255}, {255, 0, 255, 127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour == DecodedColour::Cmyk ? "inks" : "inverted inks");
    const auto conversion = From(profile, c.colour);
    ASSERT_NE(conversion, nullptr);
    std::vector<std::uint8_t> samples = c.cyan;
    samples.insert(samples.end(), c.magentaAndBlack.begin(), c.magentaAndBlack.end());
    std::uint8_t rgb[6];
    // Four sample bytes in and three RGB bytes out per pixel, for two pixels.
    conversion->ConvertCmyk(samples.data(), rgb, 2);
    EXPECT_NEAR(rgb[0], 128, 3);
    EXPECT_NEAR(rgb[1], 255, 3);
    EXPECT_NEAR(rgb[2], 255, 3);
    // (1 - k) = 127/255 of white, magenta at half strength.
    EXPECT_NEAR(rgb[3], 127, 3);
    // Half-strength magenta takes about half of the 127 left by black, so green is about 64.
    EXPECT_NEAR(rgb[4], 64, 3);
    EXPECT_NEAR(rgb[5], 127, 3);
  }
}

TEST(ColourProfileTest, GreyPalettesTakeSrgbsToneCurveAndStayGrey) {
  const auto conversion = From(LinearGreyProfile(), DecodedColour::Grey);
  ASSERT_NE(conversion, nullptr);
  std::vector<TPaletteEntry> palette = {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}, {10, 10, 10}};
  conversion->ConvertPalette(palette);
  // Linear 128/255 is sRGB 188; linear 10/255 is sRGB 55.
  const int expected[] = {0, 188, 255, 55};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(palette[i].red, expected[i], 1) << i;
    // Every entry must stay neutral, with green and blue equal to red.
    EXPECT_EQ(palette[i].green, palette[i].red);
    EXPECT_EQ(palette[i].blue, palette[i].red);
  }
}

}  // namespace
