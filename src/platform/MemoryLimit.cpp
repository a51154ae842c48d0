/*
 * Works out how much memory the process may still take, as the smallest of several bounds.
 * FindCgroupMemoryFiles reads /proc/self/cgroup and /proc/self/mountinfo, finds each hierarchy's
 * mount through ParseProcCgroup and FindCgroupMount, and walks from the process's cgroup up to the
 * mount's root, collecting limit and usage file pairs. AvailableMemoryWith then lowers a running
 * minimum from MemAvailable, each pair and the rlimits against /proc/self/status. Every file is
 * read through a caller-given reader, so the parsers can be fed plain text; a file that cannot be
 * read or parsed sets no bound.
 */
#include "platform/MemoryLimit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/FileSystem.h"

namespace {

// All-blank text gives an empty view; "  12 kB\n" gives "12 kB".
std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Accepts only digits, no sign or blanks, and stops before value * 10 + 9 could overflow, so a few
// values near UINT64_MAX are refused as well.
std::optional<std::uint64_t> ParseDecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// Calls line for each line of text until it returns true.
template <typename LineFunction>
void ForEachLine(std::string_view text, LineFunction line) {
  // A last line without a newline is still passed on, and a trailing newline adds no empty line.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (line(text.substr(0, end))) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

// Always yields at least one part, and adjacent separators give empty parts: "a,,b" is "a", "",
// "b".
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// mountinfo writes space, tab, newline and backslash in paths as \ooo.
std::string Unescaped(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Needs three octal digits after the backslash, the first at most 3 so the value fits a byte:
    // "\040" is 4 * 8 = 32, a space.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Usage at or past the limit leaves zero rather than wrapping round.
std::uint64_t Headroom(std::uint64_t limit, std::uint64_t usage) { return limit > usage ? limit - usage : 0; }

// The folders of the cgroup at path and of each of its parents up to the
// hierarchy's mount point; none when the path lies outside the mount.
std::vector<std::string> CgroupFolders(const CgroupMount& mount, const std::string& path) {
  std::string relative;
  // A root of "/" means the whole hierarchy is mounted, so the path needs no stripping.
  if (mount.root == "/") {
    relative = path;
  } else if (path == mount.root || path.rfind(mount.root + "/", 0) == 0) {
    relative = path.substr(mount.root.size());
  } else {
    return {};
  }
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  std::vector<std::string> folders;
  // relative starts with "/", so each pass drops its last part: mount point "/sys/fs/cgroup" and
  // "/u/app" give ".../u/app", ".../u", then the mount point itself.
  for (;;) {
    folders.push_back(mount.mountPoint + relative);
    if (relative.empty()) return folders;
    relative.resize(relative.rfind('/'));
  }
}

// Any throw from reading, such as running out of memory or passing the 1 MiB cap, becomes "no
// file", so a memory check never throws.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  struct stat st;
  const FileDescriptor file = OpenRegularFile(path, O_RDONLY, st);
  if (!file.Valid()) return std::nullopt;
  // Files of /proc and /sys report no size; none of those read here is large.
  ByteBuffer bytes;
  try {
    if (!ReadToEnd(file.Get(), 4096, bytes, 1 << 20)) return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
  return std::string(bytes.View());
}

std::uint64_t SoftLimit(int resource) {
  rlimit limit;
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoMemoryLimit;
  return limit.rlim_cur;
}

}  // namespace

std::optional<std::uint64_t> ParseKilobytes(std::string_view text, std::string_view name) {
  std::optional<std::uint64_t> bytes;
  ForEachLine(text, [&](std::string_view line) {
    // The name must be followed directly by ':', so a longer name that begins with it does not
    // match.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name || line[name.size()] != ':') return false;
    std::string_view value = Trimmed(line.substr(name.size() + 1));
    // "MemAvailable:   8000 kB" leaves "8000", which becomes 8192000 bytes.
    if (value.size() >= 2 && value.substr(value.size() - 2) == "kB") value = Trimmed(value.substr(0, value.size() - 2));
    const std::optional<std::uint64_t> kib = ParseDecimal(value);
    // The first matching line ends the search even when its value is unusable; a value that would
    // overflow once multiplied by 1024 gives none.
    if (kib && *kib <= UINT64_MAX / 1024) bytes = *kib * 1024;
    return true;
  });
  return bytes;
}

CgroupPaths ParseProcCgroup(std::string_view text) {
  CgroupPaths paths;
  ForEachLine(text, [&](std::string_view line) {
    // hierarchy-ID:controller-list:cgroup-path, where the path may hold ':'.
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) return false;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    // Id 0 with an empty controller list is the v2 entry; a v1 entry such as "4:memory,x:/a" names
    // its controllers. A later line overwrites an earlier one.
    if (id == "0" && controllers.empty()) {
      paths.unified = path;
    } else {
      const std::vector<std::string_view> names = Split(controllers, ',');
      if (std::find(names.begin(), names.end(), "memory") != names.end()) paths.memoryV1 = path;
    }
    return false;
  });
  return paths;
}

std::optional<CgroupMount> FindCgroupMount(std::string_view mountinfo, bool unified) {
  std::optional<CgroupMount> found;
  ForEachLine(mountinfo, [&](std::string_view line) {
    // ID parent major:minor root mount-point options [optional fields] - type source super-options
    const size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) return false;
    const std::vector<std::string_view> before = Split(line.substr(0, dash), ' ');
    const std::vector<std::string_view> after = Split(line.substr(dash + 3), ' ');
    // before[3] is the root and before[4] the mount point; after[0] is the type and after[2] the
    // super options.
    if (before.size() < 5 || after.size() < 3) return false;
    if (unified) {
      if (after[0] != "cgroup2") return false;
    } else {
      // Each v1 mount carries its controllers among the super options; trimming drops a trailing
      // carriage return or blank.
      const std::vector<std::string_view> options = Split(Trimmed(after[2]), ',');
      if (after[0] != "cgroup" || std::find(options.begin(), options.end(), "memory") == options.end())
        return false;
    }
    // The first matching mount wins.
    found = CgroupMount{Unescaped(before[3]), Unescaped(before[4])};
    return true;
  });
  return found;
}

std::optional<std::uint64_t> ParseCgroupBytes(std::string_view text) {
  text = Trimmed(text);
  // The file ends in a newline, which the trim removes before comparing.
  if (text == "max") return kNoMemoryLimit;
  return ParseDecimal(text);
}

namespace {

// A cgroup's memory limit file and usage file.
struct CgroupMemoryFiles {
  std::string limit;
  std::string usage;
};

// Those of the process's own cgroups and of each of their parents up to the
// root of their hierarchy (a parent's limit holds for all of its children
// together).
std::vector<CgroupMemoryFiles> FindCgroupMemoryFiles(const ReadWholeFile& read) {
  std::vector<CgroupMemoryFiles> files;
  // mountinfo is read only when the cgroup list could be.
  const auto cgroup = read("/proc/self/cgroup");
  const auto mountinfo = cgroup ? read("/proc/self/mountinfo") : std::nullopt;
  if (!cgroup || !mountinfo) return files;
  const CgroupPaths paths = ParseProcCgroup(*cgroup);
  // path refers into paths, which outlives the loop.
  struct Hierarchy {
    const std::optional<std::string>& path;
    bool unified;
    const char* limitFile;
    const char* usageFile;
  } hierarchies[] = {{paths.unified, true, "/memory.max", "/memory.current"},
                     {paths.memoryV1, false, "/memory.limit_in_bytes", "/memory.usage_in_bytes"}};
  for (const Hierarchy& h : hierarchies) {
    // A hierarchy the process is not in, or whose mount is not found, adds no files.
    const std::optional<CgroupMount> mount = h.path ? FindCgroupMount(*mountinfo, h.unified) : std::nullopt;
    if (!mount) continue;
    for (const std::string& folder : CgroupFolders(*mount, *h.path))
      files.push_back({folder + h.limitFile, folder + h.usageFile});
  }
  return files;
}

std::uint64_t AvailableMemoryWith(const ReadWholeFile& read, const std::vector<CgroupMemoryFiles>& cgroupFiles,
                                  const ProcessLimits& limits) {
  // Each bound can only lower the result.
  std::uint64_t available = kNoMemoryLimit;
  auto bound = [&](std::optional<std::uint64_t> bytes) {
    if (bytes) available = std::min(available, *bytes);
  };

  if (const auto meminfo = read("/proc/meminfo")) bound(ParseKilobytes(*meminfo, "MemAvailable"));

  for (const CgroupMemoryFiles& files : cgroupFiles) {
    // An unreadable limit counts as "max" and is skipped; an unreadable usage counts as 0, so the
    // whole limit applies. A limit of 1073741824 with 268435456 used gives 805306368.
    const std::uint64_t limit = ParseCgroupBytes(read(files.limit).value_or("max")).value_or(kNoMemoryLimit);
    if (limit == kNoMemoryLimit) continue;
    bound(Headroom(limit, ParseCgroupBytes(read(files.usage).value_or("0")).value_or(0)));
  }

  // The status file is read only when some rlimit is set.
  if (limits.addressSpace != kNoMemoryLimit || limits.data != kNoMemoryLimit) {
    const std::string status = read("/proc/self/status").value_or(std::string());
    if (limits.addressSpace != kNoMemoryLimit)
      bound(Headroom(limits.addressSpace, ParseKilobytes(status, "VmSize").value_or(0)));
    if (limits.data != kNoMemoryLimit) bound(Headroom(limits.data, ParseKilobytes(status, "VmData").value_or(0)));
  }
  return available;
}

}  // namespace

std::uint64_t AvailableMemoryFrom(const ReadWholeFile& read, const ProcessLimits& limits) {
  // Finds the cgroup files again on each call.
  return AvailableMemoryWith(read, FindCgroupMemoryFiles(read), limits);
}

std::uint64_t AvailableMemory() {
  // The process's cgroups and their mounts stay as they are while it runs;
  // only their limits and usage change. Found once, so that the many checks
  // of a run read a few small files each, not the whole mount table.
  static const std::vector<CgroupMemoryFiles> cgroupFiles = FindCgroupMemoryFiles(ReadSmallFile);
  // The rlimits are read on each call, since the process may change them.
  return AvailableMemoryWith(ReadSmallFile, cgroupFiles, {SoftLimit(RLIMIT_AS), SoftLimit(RLIMIT_DATA)});
}
