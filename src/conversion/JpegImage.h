#pragma once
// The image object and the bitmap object of the re-encoding, the program's
// own classes on libjpeg. A file goes through four steps, each of which
// completes or throws:
//   1 load    TJPEGImage::LoadFromFile  reads the file and its JPEG header
//   2 decode  TBitmap::Assign(image)    decodes into a shared pixel store
//   3 take    TJPEGImage::Assign(bitmap) makes that store the new content
//   4 save    TJPEGImage::SaveToFile    encodes in memory, then replaces the file
// The same two objects serve every file of a run.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "conversion/JpegCodec.h"
#include "conversion/JpegPixels.h"

// The settings of an image object, copied from the program-wide defaults when
// it is created. progressiveEncoding is rewritten by every load of a
// non-empty file; keepLook is the run's to set.
struct TJPEGSettings {
  int compressionQuality = 90;
  bool paletteOutput = false;
  bool progressiveEncoding = false;
  bool smoothing = true;
  // Decodes turn the picture upright and convert its colours to sRGB (see
  // JpegDecodeOptions::keepLook); off, the output is the stored samples.
  bool keepLook = true;
};

// Set once at program start from the primary screen's depth (on at 8 bits
// per pixel or less); image objects created afterwards copy it.
void SetPaletteOutputDefault(bool on);
bool PaletteOutputDefault();

enum class TJPEGState {
  Empty,    // no compressed data, no cached bitmap
  Loaded,   // the source file's bytes, no cached bitmap
  Decoded,  // the source file's bytes and the picture decoded from them
  Taken,    // no compressed data; the cached bitmap is a bitmap object's store
  Saved,    // the new JPEG stream and the cached bitmap it was encoded from
};

class TBitmap;

class TJPEGImage {
 public:
  TJPEGImage();

  // Step 1. Throws EFOpenError when the file cannot be opened (the object
  // keeps its content), EOutOfMemory when it is larger than JpegMemoryLimit()
  // (without reading it), EReadError or EOutOfMemory when it cannot be read
  // whole, EJPEG when libjpeg rejects its header. A zero-byte file passes.
  void LoadFromFile(const std::string& path);
  // Step 3. Discards the compressed data and shares the bitmap's store.
  void Assign(const TBitmap& bitmap);
  // Step 4. Encodes the cached bitmap when there is no compressed data, then
  // writes all of the compressed data to path through ReplaceFileContents.
  // Throws EJPEG or EOutOfMemory when encoding fails, EFCreateError or
  // EWriteError when the file cannot be replaced (it stays as it was).
  void SaveToFile(const std::string& path);
  // Step 4 without the file: encodes as SaveToFile does and hands the stream
  // over, leaving the image empty (its pixels are no longer held here).
  ByteBuffer TakeCompressedData();

  TJPEGState State() const { return state_; }
  const TJPEGSettings& Settings() const { return settings_; }
  // Takes effect from the next decode; a picture already decoded is kept.
  void SetKeepLook(bool on) { settings_.keepLook = on; }
  bool ProgressiveEncoding() const { return settings_.progressiveEncoding; }
  // From the header after a load (as stored, before any turn), from the
  // cached bitmap after a take.
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::string_view CompressedData() const { return data_.View(); }
  const PixelStore* CachedStore() const { return cached_.get(); }

 private:
  friend class TBitmap;
  // The cached bitmap, decoded from the compressed data first if there is none.
  const std::shared_ptr<PixelStore>& Bitmap();
  // Encodes the cached bitmap when there is no compressed data.
  void Compress();
  bool HasCompressedData() const;

  TJPEGSettings settings_;
  TJPEGState state_ = TJPEGState::Empty;
  ByteBuffer data_;
  std::shared_ptr<PixelStore> cached_;
  int width_ = 0;
  int height_ = 0;
};

class TBitmap {
 public:
  // Step 2. Shares the image's cached bitmap, decoding it first if needed.
  // Throws EJPEG or EOutOfMemory; on failure the bitmap is unchanged.
  void Assign(TJPEGImage& image);
  // Lets go of the picture; the pixels are freed once no image shares them.
  void FreeImage() { store_.reset(); }

  bool Empty() const { return store_ == nullptr; }
  int Width() const { return store_ ? store_->Width() : 0; }
  int Height() const { return store_ ? store_->Height() : 0; }
  TPixelFormat PixelFormat() const { return store_ ? store_->Format() : TPixelFormat::pf24bit; }
  // 24-bit rows are red, green, blue per pixel; 8-bit rows are palette indexes.
  const std::uint8_t* ScanLine(int y) const { return store_->Row(y); }
  // For writing: a store shared with another object is copied first.
  std::uint8_t* ScanLine(int y);
  int PaletteSize() const { return store_ ? store_->PaletteSize() : 0; }
  TPaletteEntry PaletteEntry(int index) const { return store_->Palette()[index & 0xFF]; }
  const PixelStore* Store() const { return store_.get(); }

 private:
  friend class TJPEGImage;
  std::shared_ptr<PixelStore> store_;
};
