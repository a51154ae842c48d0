#pragma once
// Replacing a file without destroying it: the new bytes go to a temporary
// file in the same folder, which is flushed to disk and then renamed over the
// target. The temporary file has no name until just before the rename where
// the file system allows it, so that even a crash leaves none behind. On any
// failure the target is left as it was and no temporary file remains, with
// one exception: in a folder where no new file may be made, an existing
// writable file is overwritten in place, unless the caller refuses that.

#include <string>
#include <string_view>

// What becomes of a symbolic link at the path.
enum class LinkAtPath {
  // The new file replaces the link itself; the file it names is not touched.
  // Outputs are written so: a link planted in an output folder cannot send
  // the bytes anywhere else.
  Replace,
  // The file the link names is replaced and the link stays, so that a file
  // the user keeps elsewhere on purpose (the settings file in a folder of
  // dotfiles) is updated where it is.
  Follow,
};

// Whether a file may be overwritten in place when its folder allows no new
// file (see ReplaceFileContents).
enum class InPlaceWrite {
  Allowed,
  // The target is only ever replaced whole: a file whose loss would cost
  // more than a failed save (a source replaced by its own output) must not
  // be left damaged by a failed write.
  Refused,
};

// Writes bytes as the whole content of path. A replaced file keeps its
// permission bits (and, for root, its owner); a new file, also one that
// replaces a link, gets 0666 less the umask. Throws EFCreateError when the
// target cannot be created or replaced (a folder or other non-regular file of
// that name, a read-only file, one without any write permission bit, a folder
// that cannot be written) and EWriteError when the write does not complete
// (disk full). When the folder denies a new file (EACCES, EPERM) but the
// target is a regular file that can be opened for writing, the bytes are
// written into it directly (truncated, written, flushed), unless inPlace is
// Refused (then EFCreateError); a write that fails then is EWriteError and
// leaves the target damaged.
void ReplaceFileContents(const std::string& path, std::string_view bytes,
                         LinkAtPath link = LinkAtPath::Replace, InPlaceWrite inPlace = InPlaceWrite::Allowed);

// Tests: temporary files fail to be created with this errno, as they would
// in a folder the user may not write (which does not stop root); 0 restores.
void FailTemporaryFilesForTesting(int error);
