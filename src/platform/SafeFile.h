#pragma once
// Replacing a file without ever destroying it: the new bytes go to a
// temporary file in the same folder, which is flushed to disk and then
// renamed over the target. On any failure the target is left as it was and
// no temporary file remains.

#include <string>
#include <string_view>

// Writes bytes as the whole content of path. A replaced file keeps its
// permission bits (and, for root, its owner); a new file gets 0666 less the
// umask; a symbolic link is followed and the file it names is replaced.
// Throws EFCreateError when the target cannot be created or replaced (a folder
// or other non-regular file of that name, a read-only file, one without any
// write permission bit, a folder that cannot be written) and EWriteError when
// the write does not complete (disk full).
void ReplaceFileContents(const std::string& path, std::string_view bytes);
