#pragma once
// ICC profiles made in code with LittleCMS, as cameras, phones and editors
// embed them, and LittleCMS's own transform to hold the program against.

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// Matrix-shaper RGB profiles from their published primaries, white points
// and tone curves.
std::string AdobeRgbProfile();    // D65, gamma 563/256
std::string ProPhotoProfile();    // D50, gamma 1.8
std::string WideGamutProfile();   // D50, gamma 563/256
std::string DisplayP3Profile();   // D65, sRGB's tone curve
// sRGB's primaries in the order blue, green, red: the file's first channel
// holds blue.
std::string ChannelSwapProfile();
// sRGB's primaries with a plain gamma 2.2 curve: close to sRGB, but not
// close enough to leave alone.
std::string Gamma22Profile();
// An RGB profile whose perceptual intent is a table (A2B0) rather than its
// matrix and curves; the table maps to Adobe RGB's colours.
std::string TableRgbProfile();

// LittleCMS's built-in sRGB, and a version 2 profile as cameras embed it:
// "sRGB IEC61966-2.1", colorants as the usual camera profile rounds them,
// tone curves as 1024-entry tables, a D65 media white point.
std::string SrgbProfile();
std::string CameraSrgbProfile();

// Grey profiles: linear light, and sRGB's tone curve.
std::string LinearGreyProfile();
std::string SrgbGreyProfile();

// A version 2 CMYK printer profile (A2B0, Lab) whose inks are half as
// strong as the plain ones: sRGB red = 255 * (1 - c / 2) * (1 - k), green
// from m, blue from y, with inks in 0..1. `grid` points per ink.
std::string HalfInkCmykProfile(int grid = 9);

// Splits a profile into APP2 payloads of at most chunkBytes profile bytes.
std::vector<std::string> IccChunks(const std::string& profile, std::size_t chunkBytes = 65519);

// LittleCMS's own transform of packed 8-bit pixels: perceptual intent with
// black point compensation, to sRGB (RGB and CMYK, inverted when asked) or,
// for grey, to a grey with sRGB's tone curve.
enum class ReferenceInput { Rgb, Grey, Cmyk, InvertedCmyk };
std::vector<std::uint8_t> LcmsToSrgb(const std::string& profile, ReferenceInput input,
                                     const std::vector<std::uint8_t>& samples);

}  // namespace fixtures
