/*
 * Decides by the file name alone whether a path is a supported JPEG. The extension is taken after
 * the last "/" and lowered for ASCII letters only, then compared byte for byte with the list.
 */
#include "support/FileNames.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

constexpr std::string_view kSupportedExtensions[] = {".jpeg", ".jpg", ".jpe", ".jfif", ".jfi", ".jif"};

}  // namespace

std::string ExtensionOf(const std::string& path) {
  // Examples: "a.d/pic" stops at "/" and gives ""; "dir/IMG.JPG" gives ".JPG"; "dir/.jpg" gives
  // ".jpg".
  const size_t at = path.find_last_of("./");
  if (at == std::string::npos || path[at] != '.') return {};
  return path.substr(at);
}

std::string LoweredExtension(const std::string& path) {
  std::string extension = ExtensionOf(path);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

bool IsSupportedExtension(const std::string& path) {
  const std::string lowered = LoweredExtension(path);
  return std::find(std::begin(kSupportedExtensions), std::end(kSupportedExtensions), lowered) !=
         std::end(kSupportedExtensions);
}
