/*
 * Splits a text/uri-list into lines, keeps the file: URLs of this machine and decodes their paths
 * to raw bytes, in list order.
 */
#include "platform/UriList.h"

#include <cctype>

#include "platform/HexDigit.h"

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  // Only the text is folded to lower case, so the prefix must be given in lower case.
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

}  // namespace

std::string PercentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must lie inside the string: "%4" at the end stays as two characters, while
    // "a%41" becomes "aA".
    if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
        HexDigitValue(text[i + 2]) >= 0) {
      // For example "%2F" gives 2 * 16 + 15 = 47, a slash.
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> LocalFileNamesFromUriList(const QByteArray& uriList) {
  std::vector<std::string> names;
  const std::string text = uriList.toStdString();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Lines ended by CRLF, as the format writes them, lose their CR here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (!StartsWithNoCase(line, "file:")) continue;
    std::string rest = line.substr(5);
    if (rest.rfind("//", 0) == 0) {
      // file://host/path: only this machine's files are files we can open.
      size_t slash = rest.find('/', 2);
      // An authority with no path after it names no file.
      if (slash == std::string::npos) continue;
      std::string host = rest.substr(2, slash - 2);
      const bool local = host.empty() || (host.size() == 9 && StartsWithNoCase(host, "localhost"));
      if (!local) continue;
      rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') continue;
    // A query or fragment is no part of a file name ("#" and "?" are escaped in names).
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string name = PercentDecode(rest);
    // A "%00" in the URL would put a NUL byte into the name, so that entry is dropped.
    if (name.find('\0') != std::string::npos) continue;
    names.push_back(name);
  }
  return names;
}
