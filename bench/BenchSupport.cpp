/*
 * Shared helpers for the benchmarks: wall-clock timing, whole-file reads and writes, peak-memory
 * readings from /proc/self, and a plain libjpeg decode and re-encode used as the speed yardstick.
 * RunSelf re-executes the current binary so that peak memory can be read in a fresh child, usually
 * after ResetPeak and around StatusKib calls. JpegNamesIn and ScratchFolder supply the inputs and
 * a place for outputs.
 */
#include "BenchSupport.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include <jpeglib.h>

#include "platform/ByteBuffer.h"
#include "platform/MemoryLimit.h"
#include "support/FileNames.h"

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A file that cannot be opened yields an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileText(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The parsed value is treated as bytes and divided by 1024; a field that is absent gives -1.
long StatusKib(const char* field) {
  const std::optional<std::uint64_t> bytes = ParseKilobytes(ReadFile("/proc/self/status"), field);
  return bytes ? static_cast<long>(*bytes / 1024) : -1;
}

// Resets VmHWM to the current resident set (Linux 4.0 and later).
bool ResetPeak() {
  // Writing 5 resets the peak; the stream state after the flush is false when the file cannot be
  // opened or written, and callers use that to skip peak measurement.
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

namespace {

// libjpeg's error_exit must not return, so any decode or encode error ends the whole benchmark
// process after printing the library's message.
[[noreturn]] void Die(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, message);
  std::fprintf(stderr, "libjpeg: %s\n", message);
  std::exit(1);
}

}  // namespace

std::size_t PlainReencode(const std::string& source, bool hugePages) {
  jpeg_error_mgr err;
  jpeg_std_error(&err);
  err.error_exit = Die;

  jpeg_decompress_struct d;
  d.err = &err;
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(source.data()), source.size());
  jpeg_read_header(&d, TRUE);
  // Read after the header, this decides whether the output gets simple progression.
  const bool progressive = jpeg_has_multiple_scans(&d);
  d.dct_method = JDCT_ISLOW;
  d.do_fancy_upsampling = TRUE;
  d.do_block_smoothing = TRUE;
  const bool grey = d.out_color_space == JCS_GRAYSCALE;
  // Quantized output has one palette index per pixel, so rowBytes equals width here.
  if (grey) {
    d.quantize_colors = TRUE;
    d.desired_number_of_colors = 236;
  }
  jpeg_start_decompress(&d);
  const JDIMENSION width = d.output_width, height = d.output_height;
  // For example, 4000 pixels of RGB give 12000 bytes per row in one contiguous block.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * d.output_components;
  // Left uninitialised, as the program's pixel store is: the decoder writes every row.
  std::unique_ptr<JSAMPLE[]> pixels;
  ByteBuffer hugePixels;
  JSAMPLE* base;
  if (hugePages) {
    hugePixels.Resize(rowBytes * height);
    base = hugePixels.Data();
  } else {
    pixels.reset(new JSAMPLE[rowBytes * height]);
    base = pixels.get();
  }
  std::vector<JSAMPROW> rows(height);
  for (JDIMENSION y = 0; y < height; ++y) rows[y] = base + rowBytes * y;
  while (d.output_scanline < height) jpeg_read_scanlines(&d, rows.data() + d.output_scanline, height - d.output_scanline);
  std::vector<JSAMPLE> palette;
  if (grey)
    for (int i = 0; i < 256; ++i) palette.push_back(i < d.actual_number_of_colors ? d.colormap[0][i] : 0);
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);

  jpeg_compress_struct c;
  c.err = &err;
  jpeg_create_compress(&c);
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  jpeg_mem_dest(&c, &output, &outputSize);
  c.image_width = width;
  c.image_height = height;
  // Input is always RGB; grey pictures are expanded to three equal channels below.
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  if (grey) {
    // Grey rows are expanded 16 at a time; a width of 4000 needs 192000 bytes.
    std::vector<JSAMPLE> expanded(static_cast<std::size_t>(width) * 3 * 16);
    JSAMPROW batch[16];
    for (int i = 0; i < 16; ++i) batch[i] = expanded.data() + static_cast<std::size_t>(width) * 3 * i;
    while (c.next_scanline < height) {
      // The last batch may be short: a height of 1000 gives 62 full batches and then 8 rows.
      const JDIMENSION n = std::min<JDIMENSION>(16, height - c.next_scanline);
      for (JDIMENSION i = 0; i < n; ++i) {
        const JSAMPLE* in = rows[c.next_scanline + i];
        JSAMPLE* out = batch[i];
        for (JDIMENSION x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = palette[in[x]];
      }
      jpeg_write_scanlines(&c, batch, n);
    }
  } else {
    while (c.next_scanline < height)
      jpeg_write_scanlines(&c, rows.data() + c.next_scanline, height - c.next_scanline);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // libjpeg allocated the buffer; only its size is kept.
  std::free(output);
  return outputSize;
}

std::string RunSelf(const std::vector<std::string>& arguments) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Child stdout goes to the pipe's write end, and its copy of the read end is closed.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv{const_cast<char*>("bench")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child;
  // /proc/self/exe re-runs this same binary with argv[0] set to "bench".
  const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so read() sees end-of-file once the child exits.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return {};
  }
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // Output is discarded unless the child exited normally with status 0.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

std::vector<std::string> JpegNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (IsSupportedExtension(entry->d_name)) names.push_back(entry->d_name);
    closedir(dir);
  }
  // Sorting gives a fixed order; readdir's order is unspecified.
  std::sort(names.begin(), names.end());
  if (names.empty()) std::fprintf(stderr, "no JPEG files in %s\n", folder.c_str());
  return names;
}

std::string ScratchFolder(const std::string& parent) {
  std::string pattern = parent + "/pelorin-bench-XXXXXX";
  // mkdtemp replaces the XXXXXX suffix in place, so pattern holds the created path.
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}
