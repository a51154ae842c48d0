#include "cli/JsonText.h"

#include <gtest/gtest.h>

#include <QString>
#include <random>

#include "cli/JsonReader.h"

namespace {

// Whether the bytes are valid UTF-8, by Qt's decoder.
bool IsValidUtf8(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toUtf8().toStdString() == bytes;
}

std::optional<std::string> ReadBack(const std::string& quoted) {
  const std::optional<json::Object> object = json::Parse("{\"p\":" + quoted + "}");
  if (!object) return std::nullopt;
  return object->at("p").text;
}

TEST(JsonStringTest, EscapesWhatJsonNeedsAndEachByteOutsideValidUtf8) {
  struct Case {
    std::string bytes;
    std::string json;
  } cases[] = {
      {"plain/a.jpg", R"("plain/a.jpg")"},
      {"写真/夏.jpg", R"("写真/夏.jpg")"},
      {"\xF0\x9F\x93\xB7.jpg", "\"\xF0\x9F\x93\xB7.jpg\""},  // four bytes, U+1F4F7
      {"q\"b\\s", R"("q\"b\\s")"},
      {"a\nb\tc\rd\x01\x1F\x7F", R"("a\nb\tc\rd\u0001\u001f\u007f")"},
      {"caf\xE9.jpg", R"("caf\udce9.jpg")"},                  // Latin-1
      {"\x80\xBF", R"("\udc80\udcbf")"},                      // lone continuation bytes
      {"\xC0\xAF", R"("\udcc0\udcaf")"},                      // overlong "/"
      {"\xE0\x80\xAF", R"("\udce0\udc80\udcaf")"},            // overlong, three bytes
      {"\xED\xA0\x80", R"("\udced\udca0\udc80")"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},  // past U+10FFFF
      {"\xF5\xFF\xFE", R"("\udcf5\udcff\udcfe")"},
      {"\xE6\x97", R"("\udce6\udc97")"},                      // cut short at the end
      {"\xE6\x97x\xE6\x97\xA5", "\"\\udce6\\udc97x\xE6\x97\xA5\""},  // cut short, then a whole one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(JsonString(c.bytes), c.json);
    EXPECT_EQ(ReadBack(JsonString(c.bytes)), std::optional<std::string>(c.bytes));
  }
}

// Any bytes at all come back exactly, through text that is valid UTF-8.
TEST(JsonStringTest, RandomBytesComeBackThroughValidUtf8) {
  std::mt19937 random(15);
  // Mostly high bytes, so that valid and broken sequences both occur often.
  std::uniform_int_distribution<int> byte(0, 255), length(0, 12), high(0, 3);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    for (int n = length(random); n > 0; --n)
      bytes += char(high(random) != 0 ? 0x80 + byte(random) % 0x80 : byte(random));
    const std::string quoted = JsonString(bytes);
    ASSERT_TRUE(IsValidUtf8(quoted)) << quoted;
    ASSERT_EQ(ReadBack(quoted), std::optional<std::string>(bytes)) << quoted;
  }
}

}  // namespace
