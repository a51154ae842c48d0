/*
 * Tests the destination helpers: FolderPartOfPath on slash-only paths, ShellErrorCaption on each
 * error code, and DisplayedFolder on every stored mode, list state and subfolder setting. The
 * DisplayedFolder cases come from DisplayCases.h, which the window's display test also uses.
 */
#include "destination/Destination.h"

#include <gtest/gtest.h>

#include "destination/DisplayCases.h"

namespace {

TEST(FolderPartOfPathTest, ThreeRulesWithSlashAsTheOnlyDelimiter) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/photos/a.jpg", "/photos"}, {"/a.jpg", "/"},           {"a.jpg", ""},
      {"photos/a.jpg", "photos"},   {"//a.jpg", "//"},         {"/photos//a.jpg", "/photos//"},
      {"/photos/", "/photos"},      {"C:\\photos\\a.jpg", ""},  // backslash is an ordinary byte here
      {"/写真/a.jpg", "/写真"},
  };
  // The cases pin the rule: the folder is the text before the last slash, except that the last
  // slash is kept when that text is empty or itself ends in a slash. "/a.jpg" gives "/", and a
  // path without any slash gives "".
  for (const Case& c : cases) EXPECT_EQ(FolderPartOfPath(c.path), c.folder) << c.path;
}

TEST(ShellErrorCaptionTest, EveryCodeOfTheTable) {
  struct Case {
    HRESULT result;
    const char* caption;
  } cases[] = {
      {E_ABORT, "エラーコード：007　　SHGetSpecialFolderLocation 失敗（ E_ABORT ）"},
      {E_ACCESSDENIED, "エラーコード：008　　SHGetSpecialFolderLocation 失敗（ E_ACCESSDENIED ）"},
      {E_FAIL, "エラーコード：009　　SHGetSpecialFolderLocation 失敗（ E_FAIL ）"},
      {E_HANDLE, "エラーコード：010　　SHGetSpecialFolderLocation 失敗（ E_HANDLE ）"},
      {E_INVALIDARG, "エラーコード：011　　SHGetSpecialFolderLocation 失敗（ E_INVALIDARG ）"},
      {E_NOINTERFACE, "エラーコード：012　　SHGetSpecialFolderLocation 失敗（ E_NOINTERFACE ）"},
      {E_NOTIMPL, "エラーコード：013　　SHGetSpecialFolderLocation 失敗（ E_NOTIMPL ）"},
      {E_OUTOFMEMORY, "エラーコード：014　　SHGetSpecialFolderLocation 失敗（ E_OUTOFMEMORY ）"},
      {E_POINTER, "エラーコード：015　　SHGetSpecialFolderLocation 失敗（ E_POINTER ）"},
      {E_UNEXPECTED, "エラーコード：016　　SHGetSpecialFolderLocation 失敗（ E_UNEXPECTED ）"},
      {S_FALSE, "エラーコード：017　　SHGetSpecialFolderLocation 失敗（エラー内容不明）"},
      {static_cast<HRESULT>(0x80070002u), "エラーコード：017　　SHGetSpecialFolderLocation 失敗（エラー内容不明）"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellErrorCaption(c.result), c.caption);
}

TEST(DisplayedFolderTest, EveryModeOptionAndList) {
  using namespace testcases;
  for (const DisplayMode& m : kDisplayModes) {
    for (int l = 0; l < 4; ++l) {
      for (bool subfolder : {false, true}) {
        Destination destination;
        destination.saveType = static_cast<SaveType>(m.mode);
        destination.subfolder = subfolder;
        destination.designatedPath = kDisplayDesignated;
        std::string expected = m.folders[l];
        // The subfolder is added only when there is a folder, so modes that yield no folder stay
        // empty with the subfolder on.
        if (subfolder && !expected.empty()) expected += "/KOVA";
        EXPECT_EQ(DisplayedFolder(destination, kDisplayLists[l], kDisplayDesktop), expected)
            << m.mode << " " << l << " " << subfolder;
      }
    }
  }
  // The root's subfolder has two slashes; an empty desktop or designated
  // folder gives no destination, subfolder or not.
  EXPECT_EQ(DisplayedFolder({SaveType::SameAsSource, true, false, ""}, "/a.jpg", ""), "//KOVA");
  EXPECT_EQ(DisplayedFolder({SaveType::Desktop, true, false, ""}, "/a.jpg", ""), "");
  EXPECT_EQ(DisplayedFolder({SaveType::Designated, true, false, ""}, "/a.jpg", "/d"), "");
}

}  // namespace
