#pragma once
// A reader for the flat JSON objects of pelorin-strip --json, written apart
// from the program's writer: strings (\udcXX gives back the byte XX, other
// escapes their UTF-8), numbers (as strtod reads them) and null. Anything
// else fails the read.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace json {

// kind says which field counts: a Null keeps text empty and number 0, a Number leaves text empty.
struct Value {
  enum class Kind { Null, String, Number } kind = Kind::Null;
  std::string text;  // the decoded bytes of a string
  double number = 0;
};

using Object = std::map<std::string, Value>;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Returns an object only when the whole text is one object: "{}" passes only if nothing follows
  // it, and any byte after the closing brace fails the read.
  std::optional<Object> ReadObject() {
    Object object;
    if (!Take('{')) return std::nullopt;
    if (Take('}')) return AtEnd() ? std::optional<Object>(object) : std::nullopt;
    do {
      std::optional<std::string> key = ReadString();
      if (!key || !Take(':')) return std::nullopt;
      std::optional<Value> value = ReadValue();
      // A repeated key fails the read instead of replacing the first value, so a line that names a
      // field twice is caught.
      if (!value || object.count(*key) != 0) return std::nullopt;
      object[*key] = *value;
    } while (Take(','));
    if (!Take('}') || !AtEnd()) return std::nullopt;
    return object;
  }

 private:
  bool AtEnd() const { return at_ == text_.size(); }
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  std::optional<Value> ReadValue() {
    Value value;
    // substr clamps at the end of the text, so fewer than four bytes left compare unequal and fall
    // through to the checks below.
    if (text_.substr(at_, 4) == "null") {
      at_ += 4;
      return value;
    }
    if (at_ < text_.size() && text_[at_] == '"') {
      std::optional<std::string> text = ReadString();
      if (!text) return std::nullopt;
      value.kind = Value::Kind::String;
      value.text = *text;
      return value;
    }
    // strtod needs a NUL-terminated buffer, so the rest of the line is copied; end then tells how
    // many bytes it took, e.g. "12.5}" advances at_ by 4.
    const std::string rest(text_.substr(at_));
    char* end = nullptr;
    value.number = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str()) return std::nullopt;
    at_ += size_t(end - rest.c_str());
    value.kind = Value::Kind::Number;
    return value;
  }

  // Reads exactly four hex digits in either case, e.g. "00e9" gives 0xE9; at_ moves even on
  // failure, but the whole read fails then.
  std::optional<unsigned> ReadHex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    unsigned code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      code <<= 4;
      if (c >= '0' && c <= '9') code |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f') code |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') code |= unsigned(c - 'A' + 10);
      else return std::nullopt;
    }
    return code;
  }

  // Chooses 1 to 4 bytes by range; e.g. 0xE9 gives 0xC3 0xA9 (0xC0|3, 0x80|0x29), and 0x1F4F7
  // gives F0 9F 93 B7.
  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += char(code);
    } else if (code < 0x800) {
      out += char(0xC0 | (code >> 6));
      out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += char(0xE0 | (code >> 12));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    } else {
      out += char(0xF0 | (code >> 18));
      out += char(0x80 | ((code >> 12) & 0x3F));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    }
  }

  std::optional<std::string> ReadString() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;  // raw control characters are not JSON
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last byte of the text fails the read.
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          const std::optional<unsigned> code = ReadHex4();
          if (!code) return std::nullopt;
          if (*code >= 0xDC80 && *code <= 0xDCFF) {
            out += char(*code - 0xDC00);  // an escaped byte
          } else if (*code >= 0xD800 && *code <= 0xDBFF) {
            if (!Take('\\') || !Take('u')) return std::nullopt;
            const std::optional<unsigned> low = ReadHex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            AppendUtf8(out, 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00));
          } else if (*code >= 0xDC00 && *code <= 0xDFFF) {
            return std::nullopt;
          } else {
            AppendUtf8(out, *code);
          }
          break;
        }
        default: return std::nullopt;
      }
    }
    // The text ran out before a closing quote.
    return std::nullopt;
  }

  // A view only: the text passed to the constructor must outlive the Reader.
  std::string_view text_;
  size_t at_ = 0;
};

// Parses one line with a fresh Reader, so the cursor always starts at the line's first byte.
inline std::optional<Object> Parse(std::string_view line) { return Reader(line).ReadObject(); }

}  // namespace json
