#pragma once
// The memory this process may still take. On a system that overcommits, an
// allocation past it would succeed and the process be killed once the pages
// are touched, so large steps check against it first. It is the smallest of
// what the system has available, what the process's cgroups allow, and what
// its address-space and data-size limits leave.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::uint64_t kNoMemoryLimit = UINT64_MAX;

// The value of a "Name:   N kB" line of /proc/meminfo or /proc/self/status,
// in bytes.
std::optional<std::uint64_t> ParseKilobytes(std::string_view text, std::string_view name);

// The process's cgroups as /proc/self/cgroup lists them: the one of the
// unified (v2) hierarchy, and the one of the v1 memory controller.
struct CgroupPaths {
  std::optional<std::string> unified;
  std::optional<std::string> memoryV1;
};
CgroupPaths ParseProcCgroup(std::string_view text);

// Where a cgroup hierarchy is mounted, from /proc/self/mountinfo: the cgroup
// shown at the mount's root, and the folder it is mounted on.
struct CgroupMount {
  std::string root;
  std::string mountPoint;
};
std::optional<CgroupMount> FindCgroupMount(std::string_view mountinfo, bool unified);

// A cgroup's memory file: a byte count, or "max" for no limit
// (kNoMemoryLimit).
std::optional<std::uint64_t> ParseCgroupBytes(std::string_view text);

// The soft limits RLIMIT_AS and RLIMIT_DATA, kNoMemoryLimit for none.
struct ProcessLimits {
  std::uint64_t addressSpace = kNoMemoryLimit;
  std::uint64_t data = kNoMemoryLimit;
};

using ReadWholeFile = std::function<std::optional<std::string>(const std::string& path)>;

// The smallest of MemAvailable; limit less usage of each cgroup from the
// process's own up to the root of its hierarchy (v2: memory.max less
// memory.current; v1: memory.limit_in_bytes less memory.usage_in_bytes); and
// RLIMIT_AS less VmSize, RLIMIT_DATA less VmData. Files are read through
// read; one that cannot be read or parsed sets no bound. kNoMemoryLimit when
// nothing does.
std::uint64_t AvailableMemoryFrom(const ReadWholeFile& read, const ProcessLimits& limits);

// The same from this process's own files and limits; which cgroups it is in,
// and where they are mounted, is found at the first call.
std::uint64_t AvailableMemory();
