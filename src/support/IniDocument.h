#pragma once
// The settings file's format, held in memory: sections and their entry lines
// exactly as found, looked up case-insensitively, first match first, and
// written back with CR LF line ends and an empty line after each section.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct IniSection {
  std::string name;                // as found between the brackets
  std::vector<std::string> lines;  // entry lines as found, with or without "="

  bool operator==(const IniSection&) const = default;
};

// The integer syntax of values: leading spaces, then a signed decimal number
// within 32 bits, or "$", "x", "X", "0x" or "0X" and up to 32 bits of
// hexadecimal digits taken as a bit pattern. Nothing may follow the number.
// Anything else has no value.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

// True when text holds CR, LF or NUL: it cannot stand in one line of the file.
bool HoldsLineBreakOrNul(std::string_view text);

class IniDocument {
 public:
  IniDocument() = default;

  // Reads text up to its first NUL byte. Lines end at CR LF, CR or LF; empty
  // lines and lines beginning with ";" are skipped, and entries in front of
  // the first section header are dropped.
  static IniDocument Parse(std::string_view text);

  // The whole document as the file holds it.
  std::string Text() const;

  const std::vector<IniSection>& Sections() const { return sections_; }

  // Reads give the default when the section or key is missing, or when the
  // value does not parse. They never change the document.
  std::string ReadString(std::string_view section, std::string_view key,
                         const std::string& defaultValue) const;
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Replaces the first entry of the key in place, or appends one at the end of
  // the section; a missing section is appended after all others. Throws
  // std::invalid_argument for a name or value that the file could not give
  // back as written (a line break or NUL anywhere, "=" in the key, a key
  // beginning with ";", or a line that would read as a section header).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  const IniSection* FindSection(std::string_view name) const;
  IniSection* FindSection(std::string_view name);
  const std::string* FindValueLine(std::string_view section, std::string_view key) const;

  std::vector<IniSection> sections_;
};

// An in-memory document bound to a file: loaded whole when it is opened,
// written back whole by UpdateFile.
class TMemIniFile : public IniDocument {
 public:
  // A missing file gives an empty document. A file that exists but cannot be
  // opened for reading raises EFOpenError; a read that fails raises EReadError.
  explicit TMemIniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }

  // Replaces the file's contents with Text() without ever leaving it half
  // written. A link at the file name is followed, so that a settings file
  // kept in a folder of dotfiles is updated there and the link stays. Raises
  // EFCreateError or EWriteError when that fails.
  void UpdateFile() const;

 private:
  std::string fileName_;
};
