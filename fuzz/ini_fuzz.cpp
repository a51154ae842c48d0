// The settings document must give back what it holds: parse any bytes, write
// the document, parse that again, and the same sections and entries come
// back; writing a value into it and reading it back gives that value.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/IniDocument.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  IniDocument document = IniDocument::Parse(input);

  for (const IniSection& section : document.Sections()) {
    Check(!HoldsLineBreakOrNul(section.name));
    for (const std::string& line : section.lines) {
      Check(!line.empty() && line.front() != ';' && !HoldsLineBreakOrNul(line));
      Check(!(line.size() >= 2 && line.front() == '[' && line.back() == ']'));
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      // The first entry of a key gives the value that lookups find.
      const std::string key = line.substr(0, equals);
      const std::string value = document.ReadString(section.name, key, "");
      if (const auto number = ParseIniInteger(value))
        Check(ParseIniInteger(std::to_string(*number)) == number);
    }
  }

  const std::string text = document.Text();
  const IniDocument again = IniDocument::Parse(text);
  Check(again.Sections() == document.Sections());
  Check(again.Text() == text);

  // Overwrite the first entry of the first section, or add one, and read it back.
  if (!document.Sections().empty()) {
    const IniSection first = document.Sections().front();
    std::string key;
    bool existed = false;
    for (const std::string& line : first.lines)
      if (const size_t equals = line.find('='); equals != std::string::npos) {
        key = line.substr(0, equals);
        existed = true;
        break;
      }
    // "KEY" may still stand in an entry without "=", which must not count.
    if (!existed) key = "KEY";
    const size_t lines = first.lines.size();
    try {
      document.WriteInteger(first.name, key, -12345);
    } catch (const std::invalid_argument&) {
      return 0;  // a key the file could not give back as written
    }
    Check(document.ReadInteger(first.name, key, 0) == -12345);
    Check(document.Sections().front().lines.size() == lines + (existed ? 0 : 1));
    const IniDocument written = IniDocument::Parse(document.Text());
    Check(written.Sections() == document.Sections());
  }
  return 0;
}
