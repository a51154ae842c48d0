#include "conversion/JpegImage.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>
#include <jerror.h>

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"

namespace {

bool paletteOutputDefault = false;

}  // namespace

void SetPaletteOutputDefault(bool on) { paletteOutputDefault = on; }
bool PaletteOutputDefault() { return paletteOutputDefault; }

TJPEGImage::TJPEGImage() { settings_.paletteOutput = paletteOutputDefault; }

bool TJPEGImage::HasCompressedData() const {
  return state_ == TJPEGState::Loaded || state_ == TJPEGState::Decoded || state_ == TJPEGState::Saved;
}

void TJPEGImage::LoadFromFile(const std::string& path) {
  struct stat st;
  const FileDescriptor file = OpenRegularFile(path, O_RDONLY, st);
  if (!file.Valid()) throw EFOpenError(path);

  // Nothing of the previous file survives from here on.
  state_ = TJPEGState::Empty;
  data_.Clear();
  cached_.reset();
  width_ = 0;
  height_ = 0;

  // A file larger than the memory left is refused before a byte of it is
  // read, and one that grows past it while being read is given up.
  const std::size_t limit = JpegMemoryLimit();
  if (static_cast<std::uint64_t>(st.st_size) > limit) throw EOutOfMemory("the file is larger than the memory left");
  ByteBuffer bytes;
  if (!ReadToEnd(file.Get(), static_cast<std::uint64_t>(st.st_size), bytes, limit)) throw EReadError();
  data_ = std::move(bytes);
  state_ = TJPEGState::Loaded;
  if (data_.Empty()) return;

  const JpegHeader header = ReadJpegHeader(data_.Data(), data_.Size());
  width_ = header.width;
  height_ = header.height;
  settings_.progressiveEncoding = header.multipleScans;
}

const std::shared_ptr<PixelStore>& TJPEGImage::Bitmap() {
  if (cached_ == nullptr) {
    JpegDecodeOptions options;
    options.paletteOutput = settings_.paletteOutput;
    options.smoothing = settings_.smoothing;
    options.keepLook = settings_.keepLook;
    // A failed decode leaves no cached bitmap, so that a later request
    // fails again rather than handing out a half-decoded picture.
    cached_ = DecodeJpeg(data_.Data(), data_.Size(), options);
    if (state_ == TJPEGState::Loaded) state_ = TJPEGState::Decoded;
  }
  return cached_;
}

void TJPEGImage::Assign(const TBitmap& bitmap) {
  data_.Clear();
  cached_ = bitmap.store_;
  width_ = bitmap.Width();
  height_ = bitmap.Height();
  state_ = TJPEGState::Taken;
}

void TJPEGImage::Compress() {
  if (HasCompressedData()) return;
  if (cached_ == nullptr) throw EJPEG(JERR_EMPTY_IMAGE, "no picture to encode");
  JpegEncodeOptions options;
  options.quality = settings_.compressionQuality;
  options.progressive = settings_.progressiveEncoding;
  data_ = EncodeJpeg(*cached_, options);
  state_ = TJPEGState::Saved;
}

void TJPEGImage::SaveToFile(const std::string& path) {
  Compress();
  ReplaceFileContents(path, data_.View());
}

ByteBuffer TJPEGImage::TakeCompressedData() {
  Compress();
  ByteBuffer data = std::move(data_);
  cached_.reset();
  width_ = 0;
  height_ = 0;
  state_ = TJPEGState::Empty;
  return data;
}

void TBitmap::Assign(TJPEGImage& image) { store_ = image.Bitmap(); }

std::uint8_t* TBitmap::ScanLine(int y) {
  if (store_.use_count() > 1) store_ = store_->Clone();
  return store_->Row(y);
}
