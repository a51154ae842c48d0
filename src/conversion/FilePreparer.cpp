#include "conversion/FilePreparer.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "conversion/JpegImage.h"
#include "conversion/JpegCodec.h"

namespace {

// Beside the picture and the source, what one file may take: libjpeg's own
// buffers, the output and the rows around the picture.
constexpr std::uint64_t kFileOverhead = 16u << 20;

// How many files a worker may go ahead of the committer. Photos differ in
// size: a worker done with a small one goes on while another still decodes a
// large one, instead of waiting for the committer. A file prepared ahead holds
// only its encoded output; pictures are held by the files being decoded, one
// per worker at most.
constexpr int kFilesAheadPerWorker = 4;

// The memory one file is expected to take at its peak.
std::uint64_t ExpectedMemory(int width, int height, std::size_t sourceBytes) {
  return std::uint64_t(sourceBytes) + 2 * std::uint64_t(width) * std::uint64_t(height) * 3 + kFileOverhead;
}

}  // namespace

FilePreparer::FilePreparer(std::vector<std::string> sources, Options options)
    : sources_(std::move(sources)), options_(std::move(options)), slots_(sources_.size()) {
  options_.workers = std::max(1, options_.workers);
  if (!options_.availableMemory) options_.availableMemory = [] { return std::uint64_t(JpegMemoryLimit()); };
}

FilePreparer::FilePreparer(const RunRequest& request)
    : FilePreparer(request.files, Options{request.workers, request.keepLook, {}}) {}

FilePreparer::~FilePreparer() { Stop(); }

void FilePreparer::SetNotify(std::function<void()> notify) { notify_ = std::move(notify); }

void FilePreparer::Start() {
  const int count = std::min<int>(options_.workers, std::max<int>(1, int(sources_.size())));
  for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
}

int FilePreparer::DefaultWorkers() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

FilePreparer::Identity FilePreparer::IdentityOf(const std::string& path) {
  struct stat st;
  Identity identity;
  if (stat(path.c_str(), &st) != 0) return identity;
  identity.exists = true;
  identity.device = st.st_dev;
  identity.inode = st.st_ino;
  identity.size = std::uint64_t(st.st_size);
  identity.modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  identity.changed = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return identity;
}

int FilePreparer::NextJob() {
  if (stopped_) return -1;
  if (redo_ >= 0) return std::exchange(redo_, -1);
  if (aloneIndex_ >= 0) return -1;  // nothing new while a file is prepared alone
  // Files started and not yet taken stay within a window of a few per worker.
  if (nextToStart_ < int(sources_.size()) && nextToStart_ - nextToTake_ < options_.workers * kFilesAheadPerWorker) return nextToStart_++;
  return -1;
}

void FilePreparer::Work() {
  TJPEGImage image;
  TBitmap bitmap;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    int index = NextJob();
    if (index < 0) {
      if (stopped_ || (nextToStart_ >= int(sources_.size()) && redo_ < 0 && nextToTake_ >= int(sources_.size())))
        return;
      changed_.wait(lock);
      continue;
    }
    Prepare(index, image, bitmap, lock);
    std::function<void()> notify = notify_;
    lock.unlock();
    if (notify) notify();
    lock.lock();
  }
}

void FilePreparer::Prepare(int index, TJPEGImage& image, TBitmap& bitmap, std::unique_lock<std::mutex>& lock) {
  Slot& slot = slots_[size_t(index)];
  slot.state = SlotState::Running;
  std::uint64_t reserved = 0;
  bool decoding = false;
  lock.unlock();

  PrepareOptions options;
  options.keepLook = options_.keepLook;
  // The memory gate before the picture is decoded. A file ahead of the
  // committer passes when its picture fits beside those being decoded; the
  // one the committer needs always passes, and a file prepared alone passes
  // once no other picture is being decoded (and no other passes meanwhile).
  options.beforeDecode = [&](int width, int height, std::size_t sourceBytes) {
    const std::uint64_t expected = ExpectedMemory(width, height, sourceBytes);
    std::unique_lock<std::mutex> wait(mutex_);
    changed_.wait(wait, [&] {
      if (stopped_) return true;
      if (aloneIndex_ >= 0) return index == aloneIndex_ && decoding_ == 0;
      return index == nextToTake_ || reserved_ + expected <= options_.availableMemory();
    });
    if (decoding_ > 0) {
      slot.concurrent = true;
      for (Slot& other : slots_)
        if (other.state == SlotState::Running && other.decoding) other.concurrent = true;
    }
    slot.decoding = decoding = true;
    ++decoding_;
    reserved = expected;
    reserved_ += reserved;
  };
  // Identity first: a source replaced while it is read must count as changed.
  const Identity identity = IdentityOf(sources_[size_t(index)]);
  PreparedFile prepared = PrepareFile(sources_[size_t(index)], image, bitmap, options);

  lock.lock();
  reserved_ -= reserved;
  if (decoding) --decoding_;
  const bool concurrent = slot.concurrent;
  slot = Slot();
  slot.identity = identity;
  slot.concurrent = concurrent;
  slot.prepared = std::move(prepared);
  slot.state = SlotState::Done;
  if (aloneIndex_ == index) aloneIndex_ = -1;
  changed_.notify_all();
}

bool FilePreparer::Settled(int index) {
  Slot& slot = slots_[size_t(index)];
  if (slot.state != SlotState::Done) return false;
  const bool changed = IdentityOf(sources_[size_t(index)]) != slot.identity;
  const bool starved = slot.prepared.failed && slot.prepared.outOfMemory && slot.concurrent;
  if (!changed && !starved) return true;
  // Prepared again, as one file after another would prepare it now: after
  // the earlier files' outputs, and with nothing else taking memory.
  slot = Slot();
  redo_ = index;
  if (starved) aloneIndex_ = index;
  changed_.notify_all();
  return false;
}

std::optional<PreparedFile> FilePreparer::TryTake(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Settled(index)) return std::nullopt;
  return Handover(index);
}

PreparedFile FilePreparer::Take(int index) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return Settled(index); });
  return Handover(index);
}

PreparedFile FilePreparer::Handover(int index) {
  Slot& slot = slots_[size_t(index)];
  PreparedFile prepared = std::move(slot.prepared);
  slot = Slot();
  nextToTake_ = index + 1;
  changed_.notify_all();
  return prepared;
}

void FilePreparer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
  threads_.clear();
}
