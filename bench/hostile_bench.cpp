// Time and peak memory of the four steps on hostile files.
//
//   hostile_bench [FOLDER]
//
// Writes the hostile fixtures of the tests into FOLDER (default: a scratch
// folder under /tmp, removed afterwards) and puts each through the four steps
// as a conversion run does, in a fresh child process per file: the wall time,
// the child's peak resident set (ru_maxrss) and the step that failed. A case
// may run under an address-space limit (RLIMIT_AS), the way a session with a
// memory limit would: the program's own measure of the memory left then
// refuses the sparse file before reading it. The bytes the child read come
// from /proc/self/io.
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "BenchSupport.h"
#include "conversion/JpegFixtures.h"
#include "conversion/JpegImage.h"

namespace {

std::uint64_t BytesRead() {
  std::ifstream in("/proc/self/io");
  const std::string io((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = io.find("rchar:");
  return at == std::string::npos ? 0 : std::stoull(io.substr(at + 6));
}

// The four steps; the exit code is the step that failed, 0 when none did.
// The bytes read go to report.
int FourSteps(const std::string& source, const std::string& output, std::uint64_t addressSpace, int report) {
  if (addressSpace != 0) {
    const rlimit limit{addressSpace, addressSpace};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 9;
  }
  const std::uint64_t before = BytesRead();
  TJPEGImage image;
  TBitmap bitmap;
  int failed = 0;
  try {
    failed = 1;
    image.LoadFromFile(source);
    failed = 2;
    bitmap.Assign(image);
    failed = 3;
    image.Assign(bitmap);
    failed = 4;
    image.SaveToFile(output);
    failed = 0;
  } catch (...) {
  }
  const std::uint64_t read = BytesRead() - before;
  if (write(report, &read, sizeof read) != sizeof read) return 8;
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  const bool scratch = argc < 2;
  const std::string folder = scratch ? ScratchFolder() : std::string(argv[1]);
  if (folder.empty()) return 1;
  std::filesystem::create_directories(folder);

  WriteFileText(folder + "/huge-frame.jpg", fixtures::HugeFrameJpeg());
  WriteFileText(folder + "/many-scans.jpg", fixtures::ManyScansJpeg());
  fixtures::WriteSparseJpeg(folder + "/sparse-8gib.jpg");
  struct Case {
    const char* name;
    std::uint64_t addressSpace;
  } cases[] = {
      {"huge-frame.jpg", 0},
      {"many-scans.jpg", 0},
      {"sparse-8gib.jpg", std::uint64_t(4) << 30},
  };

  std::printf("| file | bytes | RLIMIT_AS | failed step | wall ms | peak RSS MiB | KiB read |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  for (const Case& c : cases) {
    const std::string source = folder + "/" + c.name;
    const auto start = std::chrono::steady_clock::now();
    int report[2];
    if (pipe(report) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) _exit(FourSteps(source, folder + "/out.jpg", c.addressSpace, report[1]));
    close(report[1]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::uint64_t read = 0;
    if (::read(report[0], &read, sizeof read) != sizeof read) read = UINT64_MAX;
    close(report[0]);
    std::printf("| %s | %ju | %s | %d | %.1f | %.1f | %.1f |\n", c.name,
                static_cast<std::uintmax_t>(std::filesystem::file_size(source)),
                c.addressSpace != 0 ? (std::to_string(c.addressSpace >> 30) + " GiB").c_str() : "none",
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, ms, usage.ru_maxrss / 1024.0,
                double(read) / 1024);
  }
  if (scratch) std::filesystem::remove_all(folder);
  return 0;
}
