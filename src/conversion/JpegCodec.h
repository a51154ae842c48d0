#pragma once
// The program's wrapper around libjpeg: header reading, decoding into a pixel
// store and encoding into memory. libjpeg reports fatal errors through
// setjmp/longjmp inside this wrapper; the libjpeg context is released and
// only then is an EJPEG thrown, so no exception ever crosses libjpeg's C
// frames. Warnings are silent.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>

#include "conversion/JpegPixels.h"
#include "platform/ByteBuffer.h"

struct JpegHeader {
  int width = 0;
  int height = 0;
  bool multipleScans = false;
};

struct JpegDecodeOptions {
  bool paletteOutput = false;
  bool smoothing = true;
  // Keeps the picture as a viewer shows the source: turned upright as its
  // Exif orientation says, and converted to sRGB from its embedded ICC
  // profile. Off, the stored samples are taken as they are.
  bool keepLook = false;
};

struct JpegEncodeOptions {
  int quality = 90;
  bool progressive = false;
};

// libjpeg-turbo's own limit for untrusted progressive input (its TurboJPEG
// scan limit). A camera file has at most a dozen scans; a hostile one with
// thousands of tiny scans would keep the decoder busy for minutes.
inline constexpr int kMaxJpegScans = 500;
// The message code of the error raised past that limit; libjpeg's own codes
// stay well below it.
inline constexpr int kTooManyScansCode = 1000;

// A frame whose pixels would take more than kLargeFrameBytes is decoded only
// when its file holds at least one byte per kMaxPixelsPerFileByte pixels.
// Photographs at quality 90 hold a byte per 8 to 11 pixels, a blank 24 MP
// picture one per 63 to 339 with Huffman coding; a few hundred bytes that
// promise gigabytes of pixels are a decompression bomb, whose decode would
// take minutes and all the memory there is.
inline constexpr std::uint64_t kLargeFrameBytes = std::uint64_t(256) << 20;
inline constexpr std::uint64_t kMaxPixelsPerFileByte = 4096;
// The message code of the error raised for such a frame.
inline constexpr int kImplausibleFrameCode = 1001;

// The memory a load, a decode or an encode may use: the file's bytes, the
// pixel store and all of libjpeg's working storage. It is AvailableMemory()
// when the step starts, or the limit a test set. Past it the step fails with
// EOutOfMemory or EJPEG, where an overcommitting system would otherwise let
// the allocations succeed and kill the process once the pages are touched.
std::size_t JpegMemoryLimit();
// Tests set a small limit; 0 restores the real one.
void SetJpegMemoryLimit(std::size_t bytes);

// True for a failure of a step that more memory could have avoided: past
// the limit above, or an allocation refused.
bool IsOutOfMemoryFailure(const std::exception& e);

// Reads the markers up to the first SOS, as jpeg_read_header(TRUE) does.
JpegHeader ReadJpegHeader(const std::uint8_t* data, std::size_t size);

// Decodes a whole JPEG stream. Grey sources, and colour sources when palette
// output is on, give an 8-bit indexed store of at most 236 colours; others a
// 24-bit store. Four-component sources are converted to RGB. With keepLook,
// the first Exif APP1 segment's orientation turns the store upright (width
// and height swap for a quarter turn), and an ICC profile that LittleCMS can
// use with the picture's colour space converts it to sRGB (pixels of a 24-bit
// store, palette entries of an indexed one); a profile that cannot be used,
// or one that describes sRGB already, leaves the samples as they are. Throws
// EJPEG (kImplausibleFrameCode for a bomb, before any pixel memory is taken),
// or EOutOfMemory when the store cannot be allocated.
std::shared_ptr<PixelStore> DecodeJpeg(const std::uint8_t* data, std::size_t size,
                                       const JpegDecodeOptions& options);

// Encodes the store as a JFIF stream from RGB rows with jpeg_set_defaults,
// jpeg_set_quality(quality, TRUE) and, for progressive output,
// jpeg_simple_progression. The store is read, never written.
ByteBuffer EncodeJpeg(const PixelStore& pixels, const JpegEncodeOptions& options);
