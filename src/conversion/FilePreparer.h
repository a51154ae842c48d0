#pragma once
// Prepares the files of a run (load, decode, take, encode into memory) on
// worker threads, ahead of the file the committing thread needs next, and
// hands them over in list order. What is handed over is what preparing the
// file at that moment would give: a source that changed since it was read
// ahead (an earlier file's output replaced it, say) is read again, and a file
// that ran out of memory while others were being prepared is prepared again
// alone. Each worker decodes one picture at a time and goes a few files ahead
// of the committer (a file ahead holds only its encoded output); a picture
// ahead is decoded only when its expected memory fits beside the others, and
// the one the committer waits for always is.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "conversion/ConversionRun.h"

class FilePreparer {
 public:
  struct Options {
    int workers = 1;
    bool keepLook = true;
    // The memory the process may still take; tests replace it.
    std::function<std::uint64_t()> availableMemory;
  };

  FilePreparer(std::vector<std::string> sources, Options options);
  // The files, workers and look option of a run.
  explicit FilePreparer(const RunRequest& request);
  ~FilePreparer();
  FilePreparer(const FilePreparer&) = delete;
  FilePreparer& operator=(const FilePreparer&) = delete;

  // Called on a worker thread each time a file has been prepared; drivers
  // with an event loop use it to come back for the file. Set before Start.
  void SetNotify(std::function<void()> notify);
  void Start();

  // The prepared file at index when it is ready, without waiting; index is
  // the next file to take. May schedule the file again (see above), and then
  // gives nothing.
  std::optional<PreparedFile> TryTake(int index);
  // The prepared file at index, waiting for it. Files are taken in order.
  PreparedFile Take(int index);

  // Starts no further file and waits for the ones being prepared.
  void Stop();

  // The number of workers for a machine: the cores this process may run on.
  static int DefaultWorkers();

 private:
  // Identity of a source when it was read: a file replaced or rewritten
  // since then has another.
  struct Identity {
    bool exists = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified = 0, changed = 0;
    bool operator==(const Identity&) const = default;
  };
  static Identity IdentityOf(const std::string& path);

  enum class SlotState { Waiting, Running, Done };
  struct Slot {
    SlotState state = SlotState::Waiting;
    PreparedFile prepared;
    Identity identity;
    bool decoding = false;    // past the memory gate
    bool concurrent = false;  // other pictures were decoded while this one was
  };

  void Work();
  // The next file a worker may start, or -1. Called with the lock held.
  int NextJob();
  // True when the file at index is prepared and still what preparing it now
  // would give; otherwise it is scheduled again. Called with the lock held.
  bool Settled(int index);
  // Hands over the settled file at index. Called with the lock held.
  PreparedFile Handover(int index);
  void Prepare(int index, TJPEGImage& image, TBitmap& bitmap, std::unique_lock<std::mutex>& lock);

  std::vector<std::string> sources_;
  Options options_;
  std::function<void()> notify_;
  std::vector<std::thread> threads_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  int nextToStart_ = 0;  // files below it have been started at least once
  int nextToTake_ = 0;
  int decoding_ = 0;
  int redo_ = -1;        // a file to prepare again before any other
  int aloneIndex_ = -1;  // a file to prepare with no other picture decoded meanwhile
  std::uint64_t reserved_ = 0;  // expected memory of the files being prepared
  bool stopped_ = false;
};
