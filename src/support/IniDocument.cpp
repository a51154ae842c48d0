/*
 * Parses INI text into sections of raw entry lines, answers reads by scanning them, and edits them
 * in place for writes. Text serializes the document again. TMemIniFile binds a document to a file:
 * the constructor loads it whole, and UpdateFile replaces it whole. Lookups take the first section
 * and the first entry whose names match ignoring ASCII case, so duplicates later in the file are
 * never read or written.
 */
#include "support/IniDocument.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/HexDigit.h"
#include "platform/SafeFile.h"

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool IsSectionHeader(std::string_view line) {
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// The file bytes, or nullopt when there is no such file. A folder, FIFO or
// device of that name raises EFOpenError, without waiting on it.
std::optional<std::string> ReadFileIfPresent(const std::string& path) {
  struct stat st;
  const FileDescriptor file = OpenRegularFile(path, O_RDONLY, st);
  if (!file.Valid()) {
    // ENOTDIR covers a path in which a folder component is a plain file; both cases count as no
    // file.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw EFOpenError(path);  // there, but not readable (a link loop, say)
  }
  ByteBuffer bytes;
  // The size from the open's stat is passed to ReadToEnd along with the descriptor.
  if (!ReadToEnd(file.Get(), static_cast<std::uint64_t>(st.st_size), bytes)) throw EReadError();
  return std::string(bytes.View());
}

}  // namespace

bool HoldsLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return std::nullopt;

  bool hex = false;
  // Examples: "$FFFFFFFF" and "0xffffffff" give -1. "0x" alone has no digits and gives no value.
  if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
    hex = true;
    i += 1;
  } else if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }

  if (hex) {
    if (i == text.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
      const int digit = HexDigitValue(text[i]);
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      // Checking after every digit keeps the 64-bit value from overflowing; leading zeros never
      // trip it.
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  constexpr std::int64_t kMagnitudeLimit = 2147483648;  // |INT32_MIN|
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // The limit is one past INT32_MAX, so "-2147483648" parses while "2147483648" is refused just
    // below. Checking per digit keeps value within 64 bits.
    if (value > kMagnitudeLimit) return std::nullopt;
  }
  if (!negative && value == kMagnitudeLimit) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -value : value);
}

IniDocument IniDocument::Parse(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  IniDocument document;
  IniSection* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = text.substr(pos);
      pos = text.size();
    } else {
      line = text.substr(pos, end - pos);
      // CR LF counts as one break, and a lone CR or LF as one each, so "\r\r" leaves an empty line
      // that is then skipped.
      pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }

    // Lines are not trimmed: " [A]" is not a header, and " ;x" is an entry.
    if (line.empty() || line.front() == ';') continue;
    if (IsSectionHeader(line)) {
      document.sections_.push_back({std::string(line.substr(1, line.size() - 2)), {}});
      // current is taken only after the last push_back, so reallocating the vector never leaves it
      // dangling.
      current = &document.sections_.back();
    } else if (current != nullptr) {
      current->lines.emplace_back(line);
    }
  }
  return document;
}

std::string IniDocument::Text() const {
  std::string text;
  for (const IniSection& section : sections_) {
    text += '[';
    text += section.name;
    text += "]\r\n";
    for (const std::string& line : section.lines) {
      text += line;
      text += "\r\n";
    }
    // Skipped comments and empty lines are not restored, so Parse then Text can differ from the
    // file's bytes.
    text += "\r\n";
  }
  return text;
}

const IniSection* IniDocument::FindSection(std::string_view name) const {
  for (const IniSection& section : sections_)
    if (SameTextIgnoringCase(section.name, name)) return &section;
  return nullptr;
}

IniSection* IniDocument::FindSection(std::string_view name) {
  // Both overloads share one search; the cast removes only the const that *this does not have
  // here.
  return const_cast<IniSection*>(std::as_const(*this).FindSection(name));
}

namespace {

// An entry matches a key when its name part, everything before its first
// "=", is the key ignoring letter case. Entries without "=" never match.
bool EntryMatches(std::string_view line, std::string_view key) {
  const size_t equals = line.find('=');
  return equals != std::string_view::npos && SameTextIgnoringCase(line.substr(0, equals), key);
}

}  // namespace

const std::string* IniDocument::FindValueLine(std::string_view section,
                                              std::string_view key) const {
  const IniSection* found = FindSection(section);
  if (found == nullptr) return nullptr;
  for (const std::string& line : found->lines)
    if (EntryMatches(line, key)) return &line;
  return nullptr;
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key,
                                    const std::string& defaultValue) const {
  const std::string* line = FindValueLine(section, key);
  if (line == nullptr) return defaultValue;
  // The matched line always holds "=". The value is not trimmed, and "key = v" matches only the
  // key "key " with a trailing space.
  return line->substr(line->find('=') + 1);
}

std::int32_t IniDocument::ReadInteger(std::string_view section, std::string_view key,
                                      std::int32_t defaultValue) const {
  const std::string* line = FindValueLine(section, key);
  if (line == nullptr) return defaultValue;
  return ParseIniInteger(std::string_view(*line).substr(line->find('=') + 1))
      .value_or(defaultValue);
}

bool IniDocument::ReadBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
  // Any nonzero integer is true. An unparseable value gives the default, which passes through as 1
  // or 0.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniDocument::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  std::string line;
  line.reserve(key.size() + 1 + value.size());
  line.append(key).append("=").append(value);
  // All checks run before any change, so a throw leaves the document as it was. Because the line
  // starts with the key, a leading ";" or a header shape comes from the key, or from an empty key
  // with "[" and "]".
  if (HoldsLineBreakOrNul(section) || HoldsLineBreakOrNul(line) ||
      key.find('=') != std::string_view::npos || line.front() == ';' || IsSectionHeader(line))
    throw std::invalid_argument("an INI entry cannot hold this name or value");

  IniSection* target = FindSection(section);
  if (target == nullptr) {
    sections_.push_back({std::string(section), {}});
    target = &sections_.back();
  }
  for (std::string& existing : target->lines) {
    if (EntryMatches(existing, key)) {
      // Replacing in place keeps the entry's position and keeps any later duplicates.
      existing = std::move(line);
      return;
    }
  }
  target->lines.push_back(std::move(line));
}

void IniDocument::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniDocument::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  // A missing file leaves the default empty document. Otherwise only the base part is replaced, so
  // fileName_ stays.
  if (std::optional<std::string> bytes = ReadFileIfPresent(fileName_))
    static_cast<IniDocument&>(*this) = Parse(*bytes);
}

void TMemIniFile::UpdateFile() const { ReplaceFileContents(fileName_, Text(), LinkAtPath::Follow); }
