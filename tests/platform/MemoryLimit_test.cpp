/*
 * Tests how the available-memory figure is worked out. Parsers read the kB lines of /proc/meminfo
 * and /proc/self/status, the /proc/self/cgroup lines, mountinfo and cgroup limit files.
 * AvailableMemoryFrom is given a map in place of the file system, plus resource limits. It returns
 * the smallest of MemAvailable, each cgroup limit less its usage up the hierarchy, and RLIMIT_AS
 * or RLIMIT_DATA less VmSize or VmData. The last test sets a real limit in a child process.
 */
#include "platform/MemoryLimit.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "TestSupport.h"

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;
constexpr std::uint64_t kGiB = 1024 * kMiB;

TEST(MemoryLimitParseTest, KilobyteLinesOfMeminfoAndStatus) {
  struct Case {
    const char* text;
    const char* name;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"MemTotal:       24682728 kB\nMemFree:        23352364 kB\nMemAvailable:   24114476 kB\n", "MemAvailable",
       24114476 * kKiB},
      {"Name:\tpelorin\nVmPeak:\t  400000 kB\nVmSize:\t  391224 kB\nVmData:\t   20480 kB\n", "VmSize", 391224 * kKiB},
      {"VmData:\t   20480 kB", "VmData", 20480 * kKiB},
      {"MemAvailableX: 5 kB\nMemAvailable: 7 kB\n", "MemAvailable", 7 * kKiB},
      {"MemTotal: 5 kB\n", "MemAvailable", std::nullopt},
      {"MemAvailable: lots kB\n", "MemAvailable", std::nullopt},
      {"MemAvailable: 99999999999999999999 kB\n", "MemAvailable", std::nullopt},
      {"", "VmSize", std::nullopt},
  };
  // Names must match whole, so MemAvailableX is skipped. Values are kB times 1024, and a
  // non-number or a figure too large for 64 bits gives nullopt.
  for (const Case& c : cases) EXPECT_EQ(ParseKilobytes(c.text, c.name), c.bytes) << c.text;
}

TEST(MemoryLimitParseTest, TheProcessCgroups) {
  struct Case {
    const char* text;
    std::optional<std::string> unified;
    std::optional<std::string> memoryV1;
  } cases[] = {
      {"0::/user.slice/user-1000.slice/session-2.scope\n", "/user.slice/user-1000.slice/session-2.scope",
       std::nullopt},
      {"9:name=systemd:/\n4:memory:/process_api/b12b\n1:cpu:/\n0::/\n", "/", "/process_api/b12b"},
      {"5:cpuacct,memory,cpu:/docker/abc\n", std::nullopt, "/docker/abc"},
      {"3:memory:/odd:name\n", std::nullopt, "/odd:name"},
      {"2:memoryx:/no\n", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  // The 0:: line gives the unified path, and a line whose controller list includes memory gives
  // the v1 path. The path is everything after the second colon, so "/odd:name" keeps its colon,
  // and "memoryx" does not count as memory.
  for (const Case& c : cases) {
    const CgroupPaths paths = ParseProcCgroup(c.text);
    EXPECT_EQ(paths.unified, c.unified) << c.text;
    EXPECT_EQ(paths.memoryV1, c.memoryV1) << c.text;
  }
}

TEST(MemoryLimitParseTest, WhereTheCgroupHierarchiesAreMounted) {
  const std::string mountinfo =
      "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
      "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime shared:9 - cgroup cgroup rw,memory\n"
      "36 31 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
      "41 31 0:38 /user.slice /sys/fs/cgroup/my\\040cgroups rw,relatime - cgroup2 cgroup2 rw,nsdelegate\n";
  // The v2 mount is found by its cgroup2 type and the v1 one by memory among its options. The
  // fourth field is the hierarchy root, and \040 in the mount point is read back as a space.
  const std::optional<CgroupMount> unified = FindCgroupMount(mountinfo, true);
  ASSERT_TRUE(unified);
  EXPECT_EQ(unified->root, "/user.slice");
  EXPECT_EQ(unified->mountPoint, "/sys/fs/cgroup/my cgroups");
  const std::optional<CgroupMount> memory = FindCgroupMount(mountinfo, false);
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->root, "/");
  EXPECT_EQ(memory->mountPoint, "/sys/fs/cgroup/memory");
  // A v1 hierarchy without the memory controller is not taken.
  EXPECT_FALSE(FindCgroupMount("36 31 0:33 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n", false));
  EXPECT_FALSE(FindCgroupMount("", true));
}

TEST(MemoryLimitParseTest, CgroupMemoryFiles) {
  // "max" maps to kNoMemoryLimit, while empty or negative text is rejected.
  EXPECT_EQ(ParseCgroupBytes("max\n"), kNoMemoryLimit);
  EXPECT_EQ(ParseCgroupBytes("1073741824\n"), kGiB);
  // The large v1 figure for no limit is returned as a plain number, not as kNoMemoryLimit.
  EXPECT_EQ(ParseCgroupBytes("9223372036854771712\n"), 9223372036854771712u);
  EXPECT_EQ(ParseCgroupBytes(""), std::nullopt);
  EXPECT_EQ(ParseCgroupBytes("-1"), std::nullopt);
}

// Writes a byte count as a kB line; for example, 8 GiB becomes "8388608 kB\n".
std::string Kb(std::uint64_t bytes) { return std::to_string(bytes / kKiB) + " kB\n"; }

// The smallest bound wins; sources that are missing or say "no limit" set none.
TEST(MemoryLimitTest, TheSmallestOfAllSources) {
  // Shared figures: MemAvailable is 8 GiB, VmSize 3 GiB and VmData 1 GiB.
  const std::string meminfo = "MemTotal: " + Kb(16 * kGiB) + "MemAvailable: " + Kb(8 * kGiB);
  const std::string status = "VmSize:\t" + Kb(3 * kGiB) + "VmData:\t" + Kb(1 * kGiB);
  // Both mounts have root /, so cgroup /app maps to /sys/fs/cgroup/app, and v1 /job maps to
  // /sys/fs/cgroup/memory/job.
  const std::string v2Mounts = "41 31 0:38 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
  const std::string v1Mounts = "35 31 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n";
  using Files = std::map<std::string, std::string>;
  // Cgroup traces: 2 GiB − 512 MiB = 1536 MiB; a parent with 1 GiB − 900 MiB = 124 MiB beats a
  // child with no limit; usage over the limit gives 0, not a wrapped value; v1 768 − 256 = 512
  // MiB. A cgroup outside the mount's root /mine is ignored, leaving 8 GiB.
  struct Case {
    const char* what;
    Files files;
    // ProcessLimits holds the address-space limit first and the data limit second: 4 GiB − 3 GiB =
    // 1 GiB, 1280 MiB − 1 GiB = 256 MiB, and 2 GiB − 3 GiB gives 0.
    ProcessLimits limits;
    std::uint64_t available;
  } cases[] = {
      {"MemAvailable alone", {{"/proc/meminfo", meminfo}}, {}, 8 * kGiB},
      {"nothing readable", {}, {}, kNoMemoryLimit},
      {"a v2 cgroup's limit less its usage",
       {{"/proc/meminfo", meminfo},
        {"/proc/self/cgroup", "0::/app\n"},
        {"/proc/self/mountinfo", v2Mounts},
        {"/sys/fs/cgroup/app/memory.max", std::to_string(2 * kGiB)},
        {"/sys/fs/cgroup/app/memory.current", std::to_string(512 * kMiB)}},
       {},
       1536 * kMiB},
      {"a parent's smaller limit",
       {{"/proc/meminfo", meminfo},
        {"/proc/self/cgroup", "0::/user/app\n"},
        {"/proc/self/mountinfo", v2Mounts},
        {"/sys/fs/cgroup/user/app/memory.max", "max\n"},
        {"/sys/fs/cgroup/user/app/memory.current", std::to_string(100 * kMiB)},
        {"/sys/fs/cgroup/user/memory.max", std::to_string(1 * kGiB)},
        {"/sys/fs/cgroup/user/memory.current", std::to_string(900 * kMiB)}},
       {},
       124 * kMiB},
      {"a cgroup already over its limit",
       {{"/proc/self/cgroup", "0::/app\n"},
        {"/proc/self/mountinfo", v2Mounts},
        {"/sys/fs/cgroup/app/memory.max", std::to_string(kGiB)},
        {"/sys/fs/cgroup/app/memory.current", std::to_string(kGiB + 1)}},
       {},
       0},
      {"a v1 memory cgroup",
       {{"/proc/meminfo", meminfo},
        {"/proc/self/cgroup", "4:memory:/job\n0::/\n"},
        {"/proc/self/mountinfo", v1Mounts},
        {"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", std::to_string(768 * kMiB)},
        {"/sys/fs/cgroup/memory/job/memory.usage_in_bytes", std::to_string(256 * kMiB)},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"/sys/fs/cgroup/memory/memory.usage_in_bytes", std::to_string(4 * kGiB)}},
       {},
       512 * kMiB},
      {"a cgroup outside the mounted part of its hierarchy",
       {{"/proc/meminfo", meminfo},
        {"/proc/self/cgroup", "0::/elsewhere\n"},
        {"/proc/self/mountinfo", "41 31 0:38 /mine /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
        {"/sys/fs/cgroup/memory.max", std::to_string(kGiB)},
        {"/sys/fs/cgroup/memory.current", "0"}},
       {},
       8 * kGiB},
      {"RLIMIT_AS less VmSize", {{"/proc/meminfo", meminfo}, {"/proc/self/status", status}}, {4 * kGiB, kNoMemoryLimit},
       1 * kGiB},
      {"RLIMIT_DATA less VmData", {{"/proc/meminfo", meminfo}, {"/proc/self/status", status}},
       {kNoMemoryLimit, 1280 * kMiB}, 256 * kMiB},
      {"an address space already used up", {{"/proc/self/status", status}}, {2 * kGiB, kNoMemoryLimit}, 0},
  };
  for (const Case& c : cases) {
    // Stands in for the file system: a path missing from the map reads as nullopt, which is why
    // "nothing readable" gives kNoMemoryLimit.
    const auto read = [&](const std::string& path) -> std::optional<std::string> {
      const auto found = c.files.find(path);
      if (found == c.files.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(AvailableMemoryFrom(read, c.limits), c.available) << c.what;
  }
}

// The process's own limits, set for real in a child.
TEST(MemoryLimitTest, AResourceLimitBoundsTheRealFigure) {
  using namespace std::chrono_literals;
  struct Case {
    int resource;
    const char* field;
  } cases[] = {{RLIMIT_AS, "VmSize"}, {RLIMIT_DATA, "VmData"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Runs in a child so the lowered limit never binds the test process. The soft limit is set 64
    // MiB above current use, so the figure, in whole MiB, must fall between 32 and 64.
    const std::optional<int> mib = RunInChild(
        [&] {
          std::ifstream in("/proc/self/status");
          const std::string status((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
          const std::optional<std::uint64_t> used = ParseKilobytes(status, c.field);
          // 255 and 254 mark a parse or rlimit failure; both exceed 64, so the bound check fails
          // on them.
          if (!used) return 255;
          rlimit limit;
          if (getrlimit(c.resource, &limit) != 0) return 254;
          // used is already in bytes, since ParseKilobytes multiplies by 1024.
          limit.rlim_cur = *used + 64 * kMiB;
          if (setrlimit(c.resource, &limit) != 0) return 254;
          return static_cast<int>(AvailableMemory() / kMiB);
        },
        30s);
    ASSERT_TRUE(mib);
    EXPECT_LE(*mib, 64);
    EXPECT_GE(*mib, 32);
  }
}

}  // namespace
