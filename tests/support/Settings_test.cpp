/*
 * Tests how the settings path is derived from the module path and how Settings are read from and
 * written to an IniDocument. ReadSettings takes a parsed document plus defaults and returns the
 * defaults, overridden by each readable entry of the first [SETTING] section. WriteSettings puts
 * nine entries into a document in a fixed order and replaces existing entries in place.
 */
#include "support/Settings.h"

#include <gtest/gtest.h>

#include "platform/ModulePath.h"

namespace {

// Only a dot after the last / counts. Everything after the final dot is replaced by ini, and a
// name without a dot gets .ini appended. A name that is only an extension, such as .pelorin, keeps
// just its dot.
TEST(SettingsPathTest, ChangesOrAppendsTheExtensionOfTheFileName) {
  struct Case {
    const char* module;
    const char* settings;
  } cases[] = {
      {"/opt/pelorin/pelorin", "/opt/pelorin/pelorin.ini"},
      {"/opt/pelorin/pelorin.exe", "/opt/pelorin/pelorin.ini"},
      {"/opt/pelorin/pelorin.tar.gz", "/opt/pelorin/pelorin.tar.ini"},
      {"/opt/my.app/pelorin", "/opt/my.app/pelorin.ini"},  // a dot in a folder is no extension
      {"/opt/app/pelorin.", "/opt/app/pelorin.ini"},
      {"/opt/app/.pelorin", "/opt/app/.ini"},
      {"/opt/a\\b.c\\pelorin", "/opt/a\\b.ini"},  // "/" is the only delimiter
      {"pelorin", "pelorin.ini"},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingsPathFor(c.module), c.settings) << c.module;

  // SettingsPath derives its result from the module path set here; the empty value afterwards
  // resets that path.
  SetModulePathForTesting("/opt/pelorin/bin.d/pelorin");
  EXPECT_EQ(SettingsPath(), "/opt/pelorin/bin.d/pelorin.ini");
  SetModulePathForTesting({});
}

// Distinct non-zero defaults let each case tell a value taken from the file from a fallback.
Settings Defaults() {
  Settings d;
  d.left = 236;
  d.top = 263;
  d.width = 617;
  d.height = 464;
  d.saveType = 1;
  d.subfolder = true;
  return d;
}

// What a start reads: the integer syntax, the boolean of KOVA, the first of
// two entries, and the default for whatever is missing or unreadable.
TEST(ReadSettingsTest, ValuesFollowTheFileAndMissingOnesTheDefaults) {
  // A trailing space makes FORM_POS_X=100 fall back to 236, while a leading space is accepted. Of
  // two form_pos_h entries the first, 600, wins over the later 300.
  struct Case {
    const char* text;
    int left, top, width, height;
    std::int32_t saveType;
    bool subfolder;
    const char* savePath;
    // keepLook defaults to true in the table, so cases without a KEEP_LOOK entry need not list it.
    bool keepLook = true;
  } cases[] = {
      {"", 236, 263, 617, 464, 1, true, ""},
      {"[SETTING]\r\nFORM_POS_X= 100", 100, 263, 617, 464, 1, true, ""},
      {"[SETTING]\r\nFORM_POS_X=100 \r\nFORM_POS_Y=abc\r\nFORM_POS_W=", 236, 263, 617, 464, 1, true, ""},
      {"[SETTING]\r\nFORM_POS_X=-50\r\nFORM_POS_Y=$20\r\nFORM_POS_W=0x2BC\r\nFORM_POS_H=500", -50, 32, 700, 500, 1,
       true, ""},
      {"[setting]\nform_pos_h=600\nFORM_POS_H=300", 236, 263, 617, 600, 1, true, ""},
      {"[SETTING]\r\nSAVE_TYPE=7\r\nKOVA=0\r\nSAVE_PATH= /with spaces ", 236, 263, 617, 464, 7, false,
       " /with spaces "},
      {"[SETTING]\r\nSAVE_TYPE=two\r\nKOVA=false", 236, 263, 617, 464, 1, true, ""},
      {"[SETTING]\r\nSAVE_TYPE=-1\r\nKOVA=$0\r\nSAVE_PATH=/a=b", 236, 263, 617, 464, -1, false, "/a=b"},
      {"[Other]\r\nSAVE_TYPE=3\r\n", 236, 263, 617, 464, 1, true, ""},
      {"[SETTING]\r\nKEEP_LOOK=0", 236, 263, 617, 464, 1, true, "", false},
      {"[SETTING]\r\nKEEP_LOOK=x", 236, 263, 617, 464, 1, true, "", true},
  };
  for (const Case& c : cases) {
    const Settings s = ReadSettings(IniDocument::Parse(c.text), Defaults());
    EXPECT_EQ(s.left, c.left) << c.text;
    EXPECT_EQ(s.top, c.top) << c.text;
    EXPECT_EQ(s.width, c.width) << c.text;
    EXPECT_EQ(s.height, c.height) << c.text;
    EXPECT_EQ(s.saveType, c.saveType) << c.text;
    EXPECT_EQ(s.subfolder, c.subfolder) << c.text;
    EXPECT_EQ(s.savePath, c.savePath) << c.text;
    EXPECT_EQ(s.keepLook, c.keepLook) << c.text;
  }
}

// Into an empty document the nine entries go in a fixed order. In an edited document the existing
// kova entry is replaced in place and spelled KOVA. Unknown entries stay, the rest are appended to
// [setting], and the SAVE_TYPE in [Other] is untouched.
TEST(WriteSettingsTest, TheNineEntriesInTheirOrderAndInPlaceOfExistingOnes) {
  Settings s = Defaults();
  s.lastVersion = 65537;
  s.left = -4;
  s.saveType = 3;
  s.subfolder = false;
  s.keepLook = false;
  s.savePath = "/photos/\x95\x5C \xE5\x86\x99";  // any bytes, kept as they are
  IniDocument fresh;
  WriteSettings(fresh, s);
  EXPECT_EQ(fresh.Text(),
            "[SETTING]\r\nLAST_VERSION=65537\r\nFORM_POS_X=-4\r\nFORM_POS_Y=263\r\nFORM_POS_W=617\r\n"
            "FORM_POS_H=464\r\nSAVE_TYPE=3\r\nKOVA=0\r\nSAVE_PATH=/photos/\x95\x5C \xE5\x86\x99\r\nKEEP_LOOK=0\r\n\r\n");

  IniDocument edited = IniDocument::Parse("[setting]\r\nmine=1\r\nkova=1\r\n[Other]\r\nSAVE_TYPE=9\r\n");
  WriteSettings(edited, s);
  EXPECT_EQ(edited.Text(),
            "[setting]\r\nmine=1\r\nKOVA=0\r\nLAST_VERSION=65537\r\nFORM_POS_X=-4\r\nFORM_POS_Y=263\r\n"
            "FORM_POS_W=617\r\nFORM_POS_H=464\r\nSAVE_TYPE=3\r\nSAVE_PATH=/photos/\x95\x5C \xE5\x86\x99\r\nKEEP_LOOK=0\r\n\r\n"
            "[Other]\r\nSAVE_TYPE=9\r\n\r\n");
}

// A line break in a folder name would split the entry into another folder and
// a stray line; such a folder is not stored at all.
TEST(WriteSettingsTest, FolderWithALineBreakOrNulIsStoredEmpty) {
  // Each path holds a CR, LF or NUL that WriteString would refuse. The test expects WriteSettings
  // to store SAVE_PATH empty instead of failing, so the other entries are still written.
  for (const std::string& path : {std::string("/photos/a\nb"), std::string("/photos/a\rSAVE_TYPE=7"),
                                 std::string("/photos/a\r\n[X]"), std::string("/photos/a\0b", 10)}) {
    Settings s = Defaults();
    s.saveType = 3;
    s.savePath = path;
    IniDocument ini;
    WriteSettings(ini, s);
    const IniDocument back = IniDocument::Parse(ini.Text());
    ASSERT_EQ(back.Sections().size(), 1u);
    // Nine lines show that no stray line was split off the folder name.
    EXPECT_EQ(back.Sections()[0].lines.size(), 9u);
    EXPECT_EQ(back.ReadString("SETTING", "SAVE_PATH", "(missing)"), "");
    // SAVE_TYPE still reading 3 shows that the path containing "SAVE_TYPE=7" did not inject an
    // entry.
    EXPECT_EQ(back.ReadInteger("SETTING", "SAVE_TYPE", 0), 3);
  }
}

}  // namespace
