/*
 * Builds ICC profiles in memory with LittleCMS for the conversion tests, and runs LittleCMS's own
 * transform as the reference result. Every profile is assembled on a handle, described, and
 * serialised by Save, which closes the handle. MatrixShaper makes the RGB profiles from white
 * point, primaries and one tone curve. TableProfile makes table profiles by sampling a
 * device-to-Lab transform into a CLUT. Any LittleCMS call that returns null or zero aborts the
 * process through Check instead of reaching a test.
 */
#include "conversion/ProfileFixtures.h"

#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fixtures {

namespace {

[[noreturn]] void Abort(const char* what) {
  std::fprintf(stderr, "LittleCMS failed in a test fixture: %s\n", what);
  // Aborting instead of returning means no test can go on with a half-built profile.
  std::abort();
}

template <typename T>
T Check(T value, const char* what) {
  // Works for handles and for LittleCMS's integer booleans alike; the value is returned so calls
  // can be wrapped in place.
  if (!value) Abort(what);
  return value;
}

std::string Save(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  // The first call, with a null buffer, only reports the size; the second fills a buffer of that
  // size.
  Check(cmsSaveProfileToMem(profile, nullptr, &size), "size of profile");
  std::string bytes(size, '\0');
  Check(cmsSaveProfileToMem(profile, bytes.data(), &size), "save profile");
  // Save takes the handle over: callers must not use or close the profile afterwards.
  cmsCloseProfile(profile);
  return bytes;
}

void Describe(cmsHPROFILE profile, const char* description) {
  // One entry, en-US, holds the ASCII description; it is freed only after the tag is written.
  cmsMLU* text = Check(cmsMLUalloc(nullptr, 1), "text");
  cmsMLUsetASCII(text, "en", "US", description);
  Check(cmsWriteTag(profile, cmsSigProfileDescriptionTag, text), "description");
  cmsMLUfree(text);
}

cmsToneCurve* SrgbCurve() {
  // LittleCMS parametric type 4: gamma 2.4 applied to (x + 0.055) / 1.055 at and above 0.04045,
  // and x / 12.92 below it.
  const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  return Check(cmsBuildParametricToneCurve(nullptr, 4, parameters), "sRGB curve");
}

// White chromaticities as x, y and luminance Y = 1.
const cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
const cmsCIExyY kD50 = {0.3457, 0.3585, 1.0};

std::string MatrixShaper(const char* description, const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries,
                         cmsToneCurve* curve) {
  // The same curve serves all three channels and is freed once the profile exists, so MatrixShaper
  // owns the curve it is given.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = Check(cmsCreateRGBProfile(&white, &primaries, curves), description);
  cmsFreeToneCurve(curve);
  Describe(profile, description);
  return Save(profile);
}

// Red, green, blue; the two sets differ only in green.
const cmsCIExyYTRIPLE kSrgbPrimaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
const cmsCIExyYTRIPLE kAdobePrimaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};

cmsHPROFILE Open(const std::string& bytes) {
  // The caller closes the returned handle.
  return Check(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())), "open profile");
}

// Samples the CLUT of a table profile: device values in, PCS values out.
struct ToLab {
  cmsHTRANSFORM transform;
};

// Called once per CLUT grid point: the 16-bit device values go through the source profile to
// floating Lab, then into LittleCMS's version 4 16-bit Lab encoding.
int SampleAdobeToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  auto* toLab = static_cast<ToLab*>(cargo);
  cmsCIELab lab;
  cmsDoTransform(toLab->transform, in, &lab, 1);
  cmsFloat2LabEncoded(out, &lab);
  return TRUE;
}

int SampleHalfInks(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  auto* toLab = static_cast<ToLab*>(cargo);
  // Dividing by 131070, twice 65535, halves the ink. Full cyan with no black gives red 1 - 0.5 =
  // 0.5, and full black gives 0 whatever the other inks are.
  const double k = in[3] / 65535.0;
  const double rgb[3] = {(1 - in[0] / 131070.0) * (1 - k), (1 - in[1] / 131070.0) * (1 - k),
                         (1 - in[2] / 131070.0) * (1 - k)};
  cmsCIELab lab;
  cmsDoTransform(toLab->transform, rgb, &lab, 1);
  // Version 2 Lab encoding, matching the 2.1 version HalfInkCmykProfile gives this profile.
  cmsFloat2LabEncodedV2(out, &lab);
  return TRUE;
}

struct TableShape {
  const char* description;
  double version;
  cmsProfileClassSignature deviceClass;
  cmsColorSpaceSignature space;
  int channels;
  // The CLUT holds grid^channels points: 17^3 = 4913 for the RGB table, 9^4 = 6561 for the default
  // CMYK one.
  int grid;  // points per channel
  cmsSAMPLER16 sampler;
};

// A profile whose A2B0 is a table sampled by shape.sampler, which turns
// device values into Lab through `through` (taking `format`).
std::string TableProfile(const TableShape& shape, cmsHPROFILE through, cmsUInt32Number format) {
  cmsHPROFILE lab = Check(cmsCreateLab4Profile(nullptr), "Lab profile");
  // The transform to Lab must outlive the sampling below, which reaches it through the cargo
  // pointer.
  ToLab toLab{Check(cmsCreateTransform(through, format, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0), "to Lab")};
  const auto channels = static_cast<cmsUInt32Number>(shape.channels);
  cmsPipeline* table = Check(cmsPipelineAlloc(nullptr, channels, 3), "pipeline");
  cmsStage* clut =
      Check(cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(shape.grid), channels, 3, nullptr), "CLUT");
  // The sampler fills every grid point now; later stages only wrap the filled CLUT.
  Check(cmsStageSampleCLut16bit(clut, shape.sampler, &toLab, 0), "sample CLUT");
  // A table tag is curves, then the CLUT, then curves; these are identities.
  cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, channels, nullptr));
  // The pipeline owns the stages inserted into it, which is why only the pipeline is freed below.
  cmsPipelineInsertStage(table, cmsAT_END, clut);
  cmsPipelineInsertStage(table, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));

  cmsHPROFILE profile = Check(cmsCreateProfilePlaceholder(nullptr), "placeholder");
  cmsSetProfileVersion(profile, shape.version);
  cmsSetDeviceClass(profile, shape.deviceClass);
  cmsSetColorSpace(profile, shape.space);
  cmsSetPCS(profile, cmsSigLabData);
  Describe(profile, shape.description);
  // The D50 white point matches the Lab PCS set just above.
  Check(cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ()), "white point");
  Check(cmsWriteTag(profile, cmsSigAToB0Tag, table), "A2B0");
  // The pipeline is freed only after the A2B0 tag is written.
  cmsPipelineFree(table);
  cmsDeleteTransform(toLab.transform);
  cmsCloseProfile(lab);
  return Save(profile);
}

}  // namespace

std::string AdobeRgbProfile() {
  // 563/256 is 2.19921875, written as a ratio instead of a rounded decimal.
  return MatrixShaper("Adobe RGB (1998)", kD65, kAdobePrimaries, cmsBuildGamma(nullptr, 563.0 / 256.0));
}

std::string ProPhotoProfile() {
  return MatrixShaper("ProPhoto RGB", kD50, {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}},
                      cmsBuildGamma(nullptr, 1.8));
}

std::string WideGamutProfile() {
  return MatrixShaper("Wide Gamut RGB", kD50, {{0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}},
                      cmsBuildGamma(nullptr, 563.0 / 256.0));
}

std::string DisplayP3Profile() {
  return MatrixShaper("Display P3", kD65, {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}},
                      SrgbCurve());
}

std::string ChannelSwapProfile() {
  // Listing the primaries blue first puts the blue primary on the first channel.
  return MatrixShaper("Blue Green Red", kD65, {kSrgbPrimaries.Blue, kSrgbPrimaries.Green, kSrgbPrimaries.Red},
                      SrgbCurve());
}

std::string Gamma22Profile() {
  return MatrixShaper("sRGB primaries, gamma 2.2", kD65, kSrgbPrimaries, cmsBuildGamma(nullptr, 2.2));
}

std::string TableRgbProfile() {
  // The matrix profile is sampled into a 17-point version 4.3 display table and then closed here;
  // TableProfile does not close the profile it samples through.
  cmsHPROFILE adobe = Open(AdobeRgbProfile());
  const std::string profile =
      TableProfile({"Adobe RGB as a table", 4.3, cmsSigDisplayClass, cmsSigRgbData, 3, 17, SampleAdobeToLab}, adobe,
                   TYPE_RGB_16);
  cmsCloseProfile(adobe);
  return profile;
}

std::string SrgbProfile() { return Save(Check(cmsCreate_sRGBProfile(), "sRGB")); }

std::string CameraSrgbProfile() {
  cmsToneCurve* parametric = SrgbCurve();
  cmsUInt16Number table[1024];
  // Samples the parametric curve at i / 1023 and scales it to 16 bits, so entry 0 is 0 and entry
  // 1023 is 65535.
  for (int i = 0; i < 1024; ++i)
    table[i] = static_cast<cmsUInt16Number>(std::lround(cmsEvalToneCurveFloat(parametric, i / 1023.0f) * 65535.0));
  cmsFreeToneCurve(parametric);
  cmsToneCurve* tabulated = Check(cmsBuildTabulatedToneCurve16(nullptr, 1024, table), "tabulated curve");
  cmsToneCurve* curves[3] = {tabulated, tabulated, tabulated};
  cmsHPROFILE profile = Check(cmsCreateRGBProfile(&kD65, &kSrgbPrimaries, curves), "camera sRGB");
  cmsFreeToneCurve(tabulated);
  // The version and the tags below are written after cmsCreateRGBProfile, so they replace the
  // values it computed.
  cmsSetProfileVersion(profile, 2.1);
  Describe(profile, "sRGB IEC61966-2.1");
  const cmsCIEXYZ colorants[3] = {{0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141}};
  const cmsCIEXYZ white = {0.9505, 1.0, 1.0891};
  Check(cmsWriteTag(profile, cmsSigRedColorantTag, &colorants[0]), "red colorant");
  Check(cmsWriteTag(profile, cmsSigGreenColorantTag, &colorants[1]), "green colorant");
  Check(cmsWriteTag(profile, cmsSigBlueColorantTag, &colorants[2]), "blue colorant");
  Check(cmsWriteTag(profile, cmsSigMediaWhitePointTag, &white), "white point");
  return Save(profile);
}

std::string LinearGreyProfile() {
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsHPROFILE profile = Check(cmsCreateGrayProfile(&kD50, linear), "linear grey");
  cmsFreeToneCurve(linear);
  Describe(profile, "Grey, linear");
  return Save(profile);
}

std::string SrgbGreyProfile() {
  cmsToneCurve* curve = SrgbCurve();
  cmsHPROFILE profile = Check(cmsCreateGrayProfile(&kD50, curve), "sRGB grey");
  cmsFreeToneCurve(curve);
  Describe(profile, "Grey, sRGB curve");
  return Save(profile);
}

std::string HalfInkCmykProfile(int grid) {
  cmsHPROFILE srgb = Check(cmsCreate_sRGBProfile(), "sRGB");
  // sRGB profile plus double RGB input matches SampleHalfInks, which hands the transform values in
  // 0..1.
  const std::string profile =
      TableProfile({"Half-strength inks", 2.1, cmsSigOutputClass, cmsSigCmykData, 4, grid, SampleHalfInks}, srgb,
                   TYPE_RGB_DBL);
  cmsCloseProfile(srgb);
  return profile;
}

std::vector<std::string> IccChunks(const std::string& profile, std::size_t chunkBytes) {
  // Rounds up: a 150000-byte profile in 65519-byte chunks needs 3, the last holding 18962 bytes.
  // An empty profile gives no chunks.
  const std::size_t count = (profile.size() + chunkBytes - 1) / chunkBytes;
  std::vector<std::string> chunks;
  for (std::size_t i = 0; i < count; ++i)
    chunks.push_back(std::string("ICC_PROFILE\0", 12) + static_cast<char>(i + 1) + static_cast<char>(count) +
                     profile.substr(i * chunkBytes, chunkBytes));
  return chunks;
}

std::vector<std::uint8_t> LcmsToSrgb(const std::string& profile, ReferenceInput input,
                                     const std::vector<std::uint8_t>& samples) {
  cmsHPROFILE source = Open(profile);
  cmsHPROFILE target = nullptr;
  cmsUInt32Number inFormat = TYPE_RGB_8, outFormat = TYPE_RGB_8;
  std::size_t inBytes = 3, outBytes = 3;
  switch (input) {
    case ReferenceInput::Rgb:
      inFormat = TYPE_RGB_8;
      target = cmsCreate_sRGBProfile();
      break;
    case ReferenceInput::Grey: {
      // Grey goes to a grey profile with the sRGB tone curve over D50, one byte in and one out per
      // pixel.
      inFormat = outFormat = TYPE_GRAY_8;
      inBytes = outBytes = 1;
      cmsToneCurve* curve = SrgbCurve();
      target = cmsCreateGrayProfile(cmsD50_xyY(), curve);
      cmsFreeToneCurve(curve);
      break;
    }
    case ReferenceInput::Cmyk:
    case ReferenceInput::InvertedCmyk:
      // The _REV format reads each CMYK byte reversed (255 - value) before the transform.
      inFormat = input == ReferenceInput::Cmyk ? TYPE_CMYK_8 : TYPE_CMYK_8_REV;
      inBytes = 4;
      target = cmsCreate_sRGBProfile();
      break;
  }
  cmsHTRANSFORM transform = Check(cmsCreateTransform(source, inFormat, Check(target, "target"), outFormat,
                                                     INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION),
                                  "reference transform");
  // Trailing bytes that make no whole pixel are dropped.
  const std::size_t pixels = samples.size() / inBytes;
  std::vector<std::uint8_t> out(pixels * outBytes);
  cmsDoTransform(transform, samples.data(), out.data(), static_cast<cmsUInt32Number>(pixels));
  cmsDeleteTransform(transform);
  cmsCloseProfile(target);
  cmsCloseProfile(source);
  return out;
}

}  // namespace fixtures
