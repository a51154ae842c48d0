#pragma once
// Colour management of a decoded picture with LittleCMS. The embedded ICC
// profile says what the picture's numbers mean; the re-encoded file carries
// no profile, so every viewer reads its numbers as sRGB, and sRGB they must
// be.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "conversion/JpegPixels.h"

// The samples a decode hands over, as far as a profile has to match them.
enum class DecodedColour {
  Rgb,
  Grey,
  Cmyk,          // the inks themselves
  InvertedCmyk,  // 255 - ink, as Adobe's programs store CMYK and YCCK
};

// How a picture's colour becomes sRGB.
class ColourConversion {
 public:
  // The conversion of samples decoded as `colour` under this profile: to
  // sRGB with perceptual intent and black point compensation; grey to a grey
  // with the sRGB tone curve. Null when there is nothing to convert: the
  // profile cannot be opened or used, it describes another colour space than
  // the samples', or it already describes sRGB (or, for grey, the sRGB tone
  // curve), so that such files keep their numbers unchanged. The last
  // conversion built is kept and shared: photographs of one camera carry the
  // same profile, and building a conversion takes milliseconds. A conversion
  // may be used by several threads at once.
  static std::shared_ptr<const ColourConversion> FromProfile(std::span<const std::uint8_t> icc,
                                                             DecodedColour colour);

  ~ColourConversion();
  ColourConversion(const ColourConversion&) = delete;
  ColourConversion& operator=(const ColourConversion&) = delete;

  // Red, green, blue pixels, converted in place (Rgb only).
  void ConvertRgb(std::uint8_t* pixels, std::size_t count) const;
  // Four-component samples to red, green, blue pixels (Cmyk, InvertedCmyk).
  void ConvertCmyk(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t count) const;
  // The entries of an indexed picture's palette, in place (Rgb, Grey); grey
  // entries stay grey.
  void ConvertPalette(std::span<TPaletteEntry> entries) const;

 private:
  struct Tables;

  ColourConversion(void* transform, DecodedColour colour);
  static std::shared_ptr<const ColourConversion> Build(std::span<const std::uint8_t> icc, DecodedColour colour);
  static std::unique_ptr<const Tables> FactorIntoTables(void* profile, void* transform);

  void* transform_;  // cmsHTRANSFORM
  DecodedColour colour_;
  // LittleCMS's own transform, factored into per-channel tables when it
  // allows that; null otherwise.
  std::unique_ptr<const Tables> tables_;
};
