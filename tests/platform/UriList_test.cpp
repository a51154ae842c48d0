/*
 * Tests LocalFileNamesFromUriList, which takes the local file paths from a dropped text/uri-list,
 * and PercentDecode, which undoes %XX escapes byte by byte.
 */
#include "platform/UriList.h"

#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

// Only file: URIs with an empty host or localhost (in any case) and an absolute path count. Their
// escapes are decoded to raw bytes, the query and fragment are cut off, and a name holding NUL is
// dropped.
TEST(UriListTest, LocalFileNamesFromDroppedLists) {
  struct Case {
    const char* name;
    QByteArray uriList;
    Names expected;
  } cases[] = {
      {"CR LF lines in order", "file:///a/x.jpg\r\nfile:///b/y.JPG\r\n", {"/a/x.jpg", "/b/y.JPG"}},
      {"LF lines, last without line end", "file:///a/x.jpg\nfile:///b/y.jpg",
       {"/a/x.jpg", "/b/y.jpg"}},
      {"comments and empty lines skipped", "# from a file manager\r\n\r\nfile:///a/x.jpg\r\n",
       {"/a/x.jpg"}},
      {"localhost is this machine", "file://localhost/a/x.jpg\r\n", {"/a/x.jpg"}},
      {"host names ignore case", "file://LocalHost/a/x.jpg\r\nfile://localhostx/b.jpg\r\n", {"/a/x.jpg"}},
      {"another host is skipped", "file://server/a/x.jpg\r\nfile:///b/y.jpg\r\n", {"/b/y.jpg"}},
      {"other schemes are skipped", "http://example.com/x.jpg\r\nsmb://s/x.jpg\r\n", {}},
      {"scheme in any case", "FILE:///a/x.jpg\r\n", {"/a/x.jpg"}},
      {"file: with one slash", "file:/a/x.jpg\r\n", {"/a/x.jpg"}},
      {"relative file: is no local path", "file:x.jpg\r\n", {}},
      {"host without path", "file://localhost\r\n", {}},
      {"escaped space and percent", "file:///a/My%20Pictures/100%25.jpg\r\n",
       {"/a/My Pictures/100%.jpg"}},
      {"escapes decode to bytes, not through a codec", "file:///a/%FF%FE.jpg\r\n",
       {"/a/\xFF\xFE.jpg"}},
      {"UTF-8 escapes", "file:///a/%E5%86%99%E7%9C%9F.jpg\r\n", {"/a/写真.jpg"}},
      {"escaped # and ? belong to the name", "file:///a/b%23c%3Fd.jpg\r\n", {"/a/b#c?d.jpg"}},
      {"query and fragment are cut", "file:///a/x.jpg?x=1\r\nfile:///a/y.jpg#top\r\n",
       {"/a/x.jpg", "/a/y.jpg"}},
      {"a name holding NUL is dropped", "file:///a/x%00.jpg\r\nfile:///a/y.jpg\r\n", {"/a/y.jpg"}},
      {"empty list", "", {}},
  };
  // Each case is named on failure, so one bad case does not hide the others.
  for (const Case& c : cases) EXPECT_EQ(LocalFileNamesFromUriList(c.uriList), c.expected) << c.name;
}

// A '%' that is not followed by two hex digits is kept as literal text. For example, in "%%41" the
// first '%' is followed by '%' and stays, and the "%41" after it becomes "A".
TEST(UriListTest, PercentDecodeKeepsBrokenEscapes) {
  struct Case {
    const char* text;
    std::string decoded;
  } cases[] = {
      {"a%20b", "a b"},
      {"%41%62", "Ab"},
      {"%ff%Fe", "\xFF\xFE"},
      {"%", "%"},
      {"%4", "%4"},
      {"%G1x", "%G1x"},
      {"50%", "50%"},
      {"%%41", "%A"},
      {"end%41", "endA"},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.text), c.decoded) << c.text;
}

}  // namespace
