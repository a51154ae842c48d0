#include "conversion/ColourProfile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

static_assert(sizeof(TPaletteEntry) == 3, "palette entries are converted as packed RGB pixels");

constexpr cmsUInt32Number kIntent = INTENT_PERCEPTUAL;
// Without LittleCMS's one-pixel cache a transform holds no state while it
// runs, so that threads can share it.
constexpr cmsUInt32Number kFlags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE;

// A profile describes sRGB when its colorants lie this close to LittleCMS's
// sRGB (in D50 XYZ) ...
constexpr double kColorantTolerance = 0.002;
// ... and its tone curves, read back through sRGB's, move no 8-bit level by
// this many levels or more.
constexpr double kCurveToleranceLevels = 0.5;

// Linear light in [0, 1] is looked up in steps of 1 / kLinearSteps: fine
// enough that the darkest sRGB levels, 12.92 times steeper than linear, are
// still hit within a fifth of a level.
constexpr int kLinearSteps = 16384;

struct ProfileCloser {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

struct CurveFreer {
  void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

// sRGB's tone curve as LittleCMS's built-in sRGB profile has it.
Curve SrgbCurve() {
  const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  return Curve(cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

// What a profile is held against to find out whether it describes sRGB.
struct SrgbReference {
  cmsCIEXYZ colorants[3];
  Curve inverseCurve;
};

const cmsTagSignature kColorantTags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
const cmsTagSignature kCurveTags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};

const SrgbReference& Reference() {
  static const SrgbReference reference = [] {
    SrgbReference r{};
    const Profile srgb(cmsCreate_sRGBProfile());
    for (int c = 0; c < 3; ++c) r.colorants[c] = *static_cast<const cmsCIEXYZ*>(cmsReadTag(srgb.get(), kColorantTags[c]));
    r.inverseCurve.reset(cmsReverseToneCurve(static_cast<const cmsToneCurve*>(cmsReadTag(srgb.get(), kCurveTags[0]))));
    return r;
  }();
  return reference;
}

bool IsSrgbCurve(const void* tag) {
  if (tag == nullptr) return false;
  const auto* curve = static_cast<const cmsToneCurve*>(tag);
  const cmsToneCurve* inverse = Reference().inverseCurve.get();
  for (int level = 0; level < 256; ++level) {
    const float linear = cmsEvalToneCurveFloat(curve, static_cast<float>(level / 255.0));
    const double back = cmsEvalToneCurveFloat(inverse, linear) * 255.0;
    if (!(std::fabs(back - level) < kCurveToleranceLevels)) return false;
  }
  return true;
}

bool IsSrgbColorant(const void* tag, const cmsCIEXYZ& reference) {
  if (tag == nullptr) return false;
  const auto* xyz = static_cast<const cmsCIEXYZ*>(tag);
  return std::fabs(xyz->X - reference.X) < kColorantTolerance && std::fabs(xyz->Y - reference.Y) < kColorantTolerance &&
         std::fabs(xyz->Z - reference.Z) < kColorantTolerance;
}

// Only a matrix-shaper profile whose perceptual intent is its matrix and
// curves can describe sRGB exactly; a table-based one is transformed.
bool DescribesSrgb(cmsHPROFILE profile) {
  if (!cmsIsMatrixShaper(profile) || cmsIsCLUT(profile, kIntent, LCMS_USED_AS_INPUT)) return false;
  for (int c = 0; c < 3; ++c) {
    if (!IsSrgbColorant(cmsReadTag(profile, kColorantTags[c]), Reference().colorants[c])) return false;
    if (!IsSrgbCurve(cmsReadTag(profile, kCurveTags[c]))) return false;
  }
  return true;
}

bool HasSrgbToneCurve(cmsHPROFILE profile) {
  return cmsIsMatrixShaper(profile) && !cmsIsCLUT(profile, kIntent, LCMS_USED_AS_INPUT) &&
         IsSrgbCurve(cmsReadTag(profile, cmsSigGrayTRCTag));
}

// The colour space a profile must describe to fit the samples, and their layout.
struct Samples {
  cmsColorSpaceSignature space;
  cmsUInt32Number format;
};

Samples SamplesOf(DecodedColour colour) {
  switch (colour) {
    case DecodedColour::Rgb:
      return {cmsSigRgbData, TYPE_RGB_8};
    case DecodedColour::Grey:
      return {cmsSigGrayData, TYPE_GRAY_8};
    case DecodedColour::Cmyk:
      return {cmsSigCmykData, TYPE_CMYK_8};
    case DecodedColour::InvertedCmyk:
      return {cmsSigCmykData, TYPE_CMYK_8_REV};
  }
  return {cmsSigRgbData, TYPE_RGB_8};
}

Profile SrgbGreyProfile() {
  const Curve curve = SrgbCurve();
  return Profile(cmsCreateGrayProfile(cmsD50_xyY(), curve.get()));
}

// sRGB's primaries with linear tone curves: where a matrix-shaper transform
// is a plain sum of per-channel contributions.
Profile LinearSrgbProfile() {
  Profile profile(cmsCreate_sRGBProfile());
  Curve linear(cmsBuildGamma(nullptr, 1.0));
  if (profile == nullptr || linear == nullptr) return nullptr;
  for (cmsTagSignature tag : kCurveTags)
    if (!cmsWriteTag(profile.get(), tag, linear.get())) return nullptr;
  return profile;
}

}  // namespace

// A transform into sRGB of the form out = encode(sum of one contribution per
// input channel), which is what LittleCMS computes for matrix-shaper
// profiles: the sum in linear sRGB, scaled to kLinearSteps, then sRGB's
// tone curve through a table.
struct ColourConversion::Tables {
  struct alignas(16) Contribution {
    float linear[4];
  };
  Contribution contributions[3][256];
  std::uint8_t encode[kLinearSteps + 1];

  void Convert(std::uint8_t* pixels, std::size_t count) const;

#if defined(__SSE2__)
  // The sum of a pixel's three contributions, limited to [0, kLinearSteps]
  // and rounded: the encode table's index for each channel in 16-bit lanes
  // 0, 2 and 4.
  __m128i Steps(unsigned r, unsigned g, unsigned b) const {
    __m128 sum = _mm_add_ps(_mm_load_ps(contributions[0][r].linear), _mm_load_ps(contributions[1][g].linear));
    sum = _mm_add_ps(sum, _mm_load_ps(contributions[2][b].linear));
    sum = _mm_min_ps(_mm_max_ps(sum, _mm_setzero_ps()), _mm_set1_ps(static_cast<float>(kLinearSteps)));
    return _mm_cvtps_epi32(sum);
  }
#endif
};

void ColourConversion::Tables::Convert(std::uint8_t* pixels, std::size_t count) const {
  for (std::size_t i = 0; i < count; ++i, pixels += 3) {
#if defined(__SSE2__)
    const __m128i steps = Steps(pixels[0], pixels[1], pixels[2]);
    pixels[0] = encode[_mm_extract_epi16(steps, 0)];
    pixels[1] = encode[_mm_extract_epi16(steps, 2)];
    pixels[2] = encode[_mm_extract_epi16(steps, 4)];
#else
    const Contribution& r = contributions[0][pixels[0]];
    const Contribution& g = contributions[1][pixels[1]];
    const Contribution& b = contributions[2][pixels[2]];
    for (int k = 0; k < 3; ++k) {
      const float sum = std::clamp(r.linear[k] + g.linear[k] + b.linear[k], 0.0f, static_cast<float>(kLinearSteps));
      pixels[k] = encode[static_cast<int>(std::nearbyint(sum))];
    }
#endif
  }
}

namespace {

// sRGB's tone curve over linear light, the same for every profile.
const std::array<std::uint8_t, kLinearSteps + 1>* EncodeTable() {
  static const auto table = []() -> std::unique_ptr<std::array<std::uint8_t, kLinearSteps + 1>> {
    const Profile linear = LinearSrgbProfile();
    const Profile srgb(cmsCreate_sRGBProfile());
    if (linear == nullptr || srgb == nullptr) return nullptr;
    const Transform transform(
        cmsCreateTransform(linear.get(), TYPE_RGB_FLT, srgb.get(), TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0));
    if (transform == nullptr) return nullptr;
    std::vector<float> greys;
    greys.reserve(3 * (kLinearSteps + 1));
    for (int i = 0; i <= kLinearSteps; ++i) greys.insert(greys.end(), 3, static_cast<float>(i) / kLinearSteps);
    std::vector<std::uint8_t> rgb(3 * (kLinearSteps + 1));
    cmsDoTransform(transform.get(), greys.data(), rgb.data(), kLinearSteps + 1);
    auto result = std::make_unique<std::array<std::uint8_t, kLinearSteps + 1>>();
    for (int i = 0; i <= kLinearSteps; ++i) (*result)[i] = rgb[3 * i];
    return result;
  }();
  return table.get();
}

// Every sixteenth level of each channel and the brightest, in all mixtures.
std::vector<std::uint8_t> CheckGrid() {
  std::vector<std::uint8_t> grid;
  for (int r = 0; r <= 256; r += 16)
    for (int g = 0; g <= 256; g += 16)
      for (int b = 0; b <= 256; b += 16)
        grid.insert(grid.end(), {static_cast<std::uint8_t>(std::min(r, 255)), static_cast<std::uint8_t>(std::min(g, 255)),
                                 static_cast<std::uint8_t>(std::min(b, 255))});
  return grid;
}

}  // namespace

std::unique_ptr<const ColourConversion::Tables> ColourConversion::FactorIntoTables(void* profile, void* transform) {
  const auto* encode = EncodeTable();
  const Profile linear = LinearSrgbProfile();
  if (encode == nullptr || linear == nullptr) return nullptr;
  const Transform toLinear(cmsCreateTransform(profile, TYPE_RGB_8, linear.get(), TYPE_RGB_FLT, kIntent, kFlags));
  if (toLinear == nullptr) return nullptr;

  // Each channel alone, the others at 0: its contribution plus the black
  // every sum holds once.
  std::vector<std::uint8_t> ramps(3 * 256 * 3, 0);
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) ramps[(c * 256 + v) * 3 + c] = static_cast<std::uint8_t>(v);
  std::vector<float> linearRamps(ramps.size());
  cmsDoTransform(toLinear.get(), ramps.data(), linearRamps.data(), 3 * 256);
  const float* black = linearRamps.data();

  auto tables = std::make_unique<Tables>();
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) {
      const float* value = &linearRamps[(c * 256 + v) * 3];
      for (int k = 0; k < 3; ++k) {
        const float contribution = (value[k] - (c == 0 ? 0.0f : black[k])) * kLinearSteps;
        if (!std::isfinite(contribution)) return nullptr;
        tables->contributions[c][v].linear[k] = contribution;
      }
      tables->contributions[c][v].linear[3] = 0.0f;
    }
  }
  std::copy(encode->begin(), encode->end(), tables->encode);

  // The tables stand in for LittleCMS only where they give its results.
  std::vector<std::uint8_t> grid = CheckGrid();
  std::vector<std::uint8_t> expected(grid.size());
  cmsDoTransform(transform, grid.data(), expected.data(), static_cast<cmsUInt32Number>(grid.size() / 3));
  tables->Convert(grid.data(), grid.size() / 3);
  for (std::size_t i = 0; i < grid.size(); ++i)
    if (std::abs(grid[i] - expected[i]) > 1) return nullptr;
  return tables;
}

ColourConversion::ColourConversion(void* transform, DecodedColour colour) : transform_(transform), colour_(colour) {}

ColourConversion::~ColourConversion() { cmsDeleteTransform(transform_); }

std::shared_ptr<const ColourConversion> ColourConversion::FromProfile(std::span<const std::uint8_t> icc,
                                                                      DecodedColour colour) {
  static std::mutex mutex;
  static std::vector<std::uint8_t> lastProfile;
  static DecodedColour lastColour;
  static std::shared_ptr<const ColourConversion> last;
  const std::lock_guard lock(mutex);
  if (last != nullptr && lastColour == colour && std::ranges::equal(lastProfile, icc)) return last;
  // Finding out that there is nothing to convert is quick, so only a built
  // conversion is kept: a run over a camera's sRGB and Adobe RGB photographs
  // builds the Adobe RGB one once.
  std::shared_ptr<const ColourConversion> built = Build(icc, colour);
  if (built != nullptr) {
    lastProfile.assign(icc.begin(), icc.end());
    lastColour = colour;
    last = built;
  }
  return built;
}

std::shared_ptr<const ColourConversion> ColourConversion::Build(std::span<const std::uint8_t> icc,
                                                                DecodedColour colour) {
  if (icc.empty() || icc.size() > UINT32_MAX) return nullptr;
  const Profile profile(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
  const Samples samples = SamplesOf(colour);
  if (profile == nullptr || cmsGetColorSpace(profile.get()) != samples.space) return nullptr;

  Profile target;
  cmsUInt32Number outputFormat = TYPE_RGB_8;
  switch (colour) {
    case DecodedColour::Rgb:
      if (DescribesSrgb(profile.get())) return nullptr;
      target.reset(cmsCreate_sRGBProfile());
      break;
    case DecodedColour::Grey:
      if (HasSrgbToneCurve(profile.get())) return nullptr;
      target = SrgbGreyProfile();
      outputFormat = TYPE_GRAY_8;
      break;
    case DecodedColour::Cmyk:
    case DecodedColour::InvertedCmyk:
      target.reset(cmsCreate_sRGBProfile());
      break;
  }
  if (target == nullptr) return nullptr;
  Transform transform(
      cmsCreateTransform(profile.get(), samples.format, target.get(), outputFormat, kIntent, kFlags));
  if (transform == nullptr) return nullptr;
  std::shared_ptr<ColourConversion> conversion(new ColourConversion(transform.release(), colour));
  if (colour == DecodedColour::Rgb) conversion->tables_ = FactorIntoTables(profile.get(), conversion->transform_);
  return conversion;
}

void ColourConversion::ConvertRgb(std::uint8_t* pixels, std::size_t count) const {
  if (tables_ != nullptr) {
    tables_->Convert(pixels, count);
    return;
  }
  // LittleCMS converts in place when a pixel keeps its size.
  constexpr std::size_t kBatch = std::size_t{1} << 24;
  for (std::size_t done = 0; done < count; done += kBatch) {
    const auto n = static_cast<cmsUInt32Number>(std::min(kBatch, count - done));
    cmsDoTransform(transform_, pixels + done * 3, pixels + done * 3, n);
  }
}

void ColourConversion::ConvertCmyk(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t count) const {
  constexpr std::size_t kBatch = std::size_t{1} << 24;
  for (std::size_t done = 0; done < count; done += kBatch) {
    const auto n = static_cast<cmsUInt32Number>(std::min(kBatch, count - done));
    cmsDoTransform(transform_, cmyk + done * 4, rgb + done * 3, n);
  }
}

void ColourConversion::ConvertPalette(std::span<TPaletteEntry> entries) const {
  const auto count = static_cast<cmsUInt32Number>(entries.size());
  if (colour_ == DecodedColour::Rgb) {
    cmsDoTransform(transform_, entries.data(), entries.data(), count);
    return;
  }
  std::vector<std::uint8_t> greys(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) greys[i] = entries[i].red;
  cmsDoTransform(transform_, greys.data(), greys.data(), count);
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i].red = entries[i].green = entries[i].blue = greys[i];
}
