#include "conversion/JpegImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <jerror.h>

#include "platform/Exceptions.h"
#include "platform/SafeFile.h"

namespace {

bool paletteOutputDefault = false;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Reads from fd until its end into out, which must be empty. Returns false on
// a read error; throws EOutOfMemory.
bool ReadToEnd(int fd, std::size_t expected, ByteBuffer& out) {
  // One byte more than the file's size, so that its end is seen without a
  // second allocation; a file that grows meanwhile is still read whole.
  if (!out.Reserve(expected + 1)) throw EOutOfMemory();
  for (;;) {
    if (out.Size() == out.Capacity() && !out.Reserve(out.Capacity() * 2)) throw EOutOfMemory();
    const ssize_t n = read(fd, out.Data() + out.Size(), out.Capacity() - out.Size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.Resize(out.Size() + static_cast<std::size_t>(n));
  }
}

}  // namespace

void SetPaletteOutputDefault(bool on) { paletteOutputDefault = on; }
bool PaletteOutputDefault() { return paletteOutputDefault; }

TJPEGImage::TJPEGImage() { settings_.paletteOutput = paletteOutputDefault; }

bool TJPEGImage::HasCompressedData() const {
  return state_ == TJPEGState::Loaded || state_ == TJPEGState::Decoded || state_ == TJPEGState::Saved;
}

void TJPEGImage::LoadFromFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO of that name from blocking the open; only a
  // regular file is read.
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st;
  if (file.Get() < 0 || fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) throw EFOpenError(path);

  // Nothing of the previous file survives from here on.
  state_ = TJPEGState::Empty;
  data_.Clear();
  cached_.reset();
  width_ = 0;
  height_ = 0;

  ByteBuffer bytes;
  if (!ReadToEnd(file.Get(), static_cast<std::size_t>(st.st_size), bytes)) throw EReadError();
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

void TJPEGImage::SaveToFile(const std::string& path) {
  if (!HasCompressedData()) {
    if (cached_ == nullptr) throw EJPEG(JERR_EMPTY_IMAGE);
    JpegEncodeOptions options;
    options.quality = settings_.compressionQuality;
    options.progressive = settings_.progressiveEncoding;
    data_ = EncodeJpeg(*cached_, options);
    state_ = TJPEGState::Saved;
  }
  ReplaceFileContents(path, data_.View());
}

void TBitmap::Assign(TJPEGImage& image) { store_ = image.Bitmap(); }

std::uint8_t* TBitmap::ScanLine(int y) {
  if (store_.use_count() > 1) store_ = store_->Clone();
  return store_->Row(y);
}
