/*
 * Fixes the behaviour of the INI layer: the integer syntax, how raw text is split into sections
 * and entry lines, case-insensitive first-match lookups, and where writes land. IniDocument works
 * on strings only. Parse builds the section list, the Read calls query it, and the Write calls
 * edit it. Text() is regenerated from that list as CRLF lines with a blank line after each
 * section. TMemIniFile offers the same reads and writes over a file path: it loads the file when
 * constructed and writes it back on UpdateFile. Its tests use real files, links, folders and a
 * FIFO in a temporary directory.
 */
#include "support/IniDocument.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "TestSupport.h"
#include "platform/Exceptions.h"

namespace {

using Sections = std::vector<IniSection>;

// Shows CR, LF and NUL as visible escapes so that a failed comparison of generated text shows
// where the line ends differ; every other byte passes through unchanged.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\0')
      out += "\\0";
    else
      out += c;
  }
  return out;
}

// The table fixes the accepted forms. Leading spaces are allowed but tabs are not, and only
// decimal numbers may take a sign. Hexadecimal uses a $, x, X, 0x or 0X prefix and takes no sign.
// Nothing may follow the number. Decimal must fit the int32 range, while hexadecimal is read as a
// 32-bit pattern of at most eight significant digits, so $FFFFFFFF gives -1 and $100000000 fails.
TEST(IniIntegerTest, AcceptsDecimalAndHexadecimalExactly) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"-0", 0},
      {"   7", 7},  // leading spaces only
      {"007", 7},   // leading zeros
      {"0000000000002147483647", 2147483647},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"$10", 16},
      {"x1f", 31},
      {"X1F", 31},
      {"0x3", 3},
      {"0XaB", 171},
      {"$7FFFFFFF", INT32_MAX},
      {"$80000000", INT32_MIN},  // a 32-bit pattern, not a range check
      {"$FFFFFFFF", -1},
      {"0xffffffff", -1},
      {"$0000000000FF", 255},        // leading zeros do not widen the number
      {"$100000000", std::nullopt},  // nine significant digits
      {"  $10", 16},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"$", std::nullopt},
      {"x", std::nullopt},
      {"0x", std::nullopt},
      {"0X", std::nullopt},
      {"-$10", std::nullopt},  // no sign before a hexadecimal number
      {"+0x10", std::nullopt},
      {"- 1", std::nullopt},
      {"1 ", std::nullopt},  // nothing may follow the number
      {"100 ", std::nullopt},
      {"1a", std::nullopt},
      {"$1G", std::nullopt},
      {"\t1", std::nullopt},  // only spaces lead
      {"1.0", std::nullopt},
      {"00x1", std::nullopt},
      {"true", std::nullopt},
  };
  // Quoting the text in the message makes leading and trailing spaces visible when a case fails.
  for (const Case& c : cases) EXPECT_EQ(ParseIniInteger(c.text), c.value) << '"' << c.text << '"';
}

// Line ends may be CR, LF or CRLF; CR CR and LF CR count as two ends, not one. A header needs "["
// first and "]" as its very last byte, and entries before any header are discarded. In the NUL
// case the explicit length of 20 keeps the bytes after the embedded NUL, up to the CR after c=3,
// so the parser and not the literal has to stop at the NUL.
TEST(IniDocumentTest, ParsesLinesSectionsAndEntriesAsFound) {
  struct Case {
    const char* name;
    std::string text;
    Sections sections;
  } cases[] = {
      {"every kind of line end, last line without one",
       "[A]\r\na=1\rb=2\nc=3\r\n\r\n[B]\nd=4",
       {{"A", {"a=1", "b=2", "c=3"}}, {"B", {"d=4"}}}},
      {"CR CR is two line ends, LF CR too", "[A]\r\ra=1\n\rb=2", {{"A", {"a=1", "b=2"}}}},
      {"a NUL ends the text",
       std::string("[A]\r\na=1\r\nb=2\0\r\nc=3\r\n", 20),
       {{"A", {"a=1", "b=2"}}}},
      {"nothing is trimmed",
       "[A]\r\n  key = v  \r\n\tx=\t\r\n",
       {{"A", {"  key = v  ", "\tx=\t"}}}},
      {"comments and empty lines are skipped, a space makes a line no comment",
       "; top\r\n[A]\r\n;a=1\r\n\r\n ;b=2\r\n",
       {{"A", {" ;b=2"}}}},
      {"entries in front of the first header are dropped",
       "a=1\r\nb\r\n[A]\r\nc=3\r\n",
       {{"A", {"c=3"}}}},
      {"a header with a trailing space is an entry",
       "[A]\r\na=1\r\n[B] \r\nb=2\r\n",
       {{"A", {"a=1", "[B] ", "b=2"}}}},
      {"a header with a trailing space and nothing before it is dropped",
       "[A] \r\na=1\r\n[B]\r\nb=2\r\n",
       {{"B", {"b=2"}}}},
      {"a byte-order mark makes the first header an entry that is dropped",
       "\xEF\xBB\xBF[SETTING]\r\nSAVE_TYPE=2\r\n",
       {}},
      {"names keep spaces, case and brackets",
       "[ Mixed Case ]\r\n[]\r\n[a]b]\r\n[[x]]\r\n",
       {{" Mixed Case ", {}}, {"", {}}, {"a]b", {}}, {"[x]", {}}}},
      {"a lone bracket is an entry", "[A]\r\n[\r\n]\r\n[x\r\n", {{"A", {"[", "]", "[x"}}}},
      {"repeated sections and keys, and entries without =, all stay",
       "[A]\r\nk=1\r\nk=2\r\nplain\r\n[a]\r\nk=3\r\n",
       {{"A", {"k=1", "k=2", "plain"}}, {"a", {"k=3"}}}},
      {"bytes above 0x7F are plain bytes",
       "[\x95\x5C]\r\np=C:\\\x95\x5C\r\n",
       {{"\x95\x5C", {"p=C:\\\x95\x5C"}}}},
      {"empty text", "", {}},
  };
  // Comparing the whole Sections() value checks names, order, duplicates and every kept line at
  // once; the case name labels a failure.
  for (const Case& c : cases)
    EXPECT_EQ(IniDocument::Parse(c.text).Sections(), c.sections) << c.name;
}

// One document serves every lookup. Section names and keys match regardless of case. A key must
// equal the text before the first = exactly, spaces included. The first matching entry wins, and
// only the first section with a matching name is searched, so the second [SETTING] block is never
// reached.
TEST(IniDocumentTest, LooksUpFirstMatchIgnoringCase) {
  const IniDocument doc = IniDocument::Parse(
      "[Setting]\r\n"
      "FORM_POS_X =5\r\n"
      "Form_Pos_X=6\r\n"
      "FORM_POS_X=7\r\n"
      "plain\r\n"
      "eq== a=b \r\n"
      "empty=\r\n"
      "[SETTING]\r\n"
      "SECOND=1\r\n"
      "FORM_POS_X=8\r\n"
      "[Other]\r\n"
      "FORM_POS_X=9\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"SETTING", "FORM_POS_X", "6"},  // "FORM_POS_X " does not match
      {"setting", "form_pos_x", "6"},
      {"SETTING", "FORM_POS_X ", "5"},
      {"SETTING", "plain", "(default)"},  // an entry without "=" never matches
      {"SETTING", "eq", "= a=b "},        // split at the first "=", spaces kept
      {"SETTING", "empty", ""},
      {"SETTING", "SECOND", "(default)"},  // only the first section is searched
      {"OTHER", "FORM_POS_X", "9"},
      {"Missing", "FORM_POS_X", "(default)"},
      {"SETTING", "MISSING", "(default)"},
  };
  // Capturing the text before the lookups and comparing it afterwards shows that reading leaves
  // the generated text unchanged.
  const std::string before = doc.Text();
  for (const Case& c : cases)
    EXPECT_EQ(doc.ReadString(c.section, c.key, "(default)"), c.value) << c.section << "/" << c.key;
  EXPECT_EQ(doc.Text(), before);
}

// ReadInteger and ReadBool share the integer syntax: a readable value gives true when nonzero and
// false when zero. An entry the syntax rejects, or no entry at all, yields the default; the -7 in
// the table marks those cases.
TEST(IniDocumentTest, ReadsIntegersAndBooleansThroughTheIntegerSyntax) {
  struct Case {
    const char* value;  // null: no entry at all
    std::int32_t integer;
    bool boolean;
  } cases[] = {
      {"1", 1, true},   {"2", 2, true},     {"-1", -1, true},    {"0", 0, false},  {"$0", 0, false},
      {"x1", 1, true},  {"true", -7, true}, {"false", -7, true}, {"no", -7, true}, {"", -7, true},
      {" 0", 0, false}, {"0 ", -7, true},   {nullptr, -7, true},
  };
  for (const Case& c : cases) {
    // Each case gets its own document; a null value leaves section S without a K entry, which
    // covers the missing case.
    const IniDocument doc =
        IniDocument::Parse(c.value ? "[S]\r\nK=" + std::string(c.value) + "\r\n" : "[S]\r\n");
    const char* shown = c.value ? c.value : "(missing)";
    EXPECT_EQ(doc.ReadInteger("S", "K", -7), c.integer) << shown;
    EXPECT_EQ(doc.ReadBool("S", "K", true), c.boolean) << shown;
    // With false as the default, parsed values keep their boolean, but every case that fell back
    // to -7 must now give false, showing that the default and not the text decides them.
    EXPECT_EQ(doc.ReadBool("S", "K", false), c.integer != -7 ? c.boolean : false) << shown;
  }
}

// A write replaces the first case-insensitive match in place, using the key spelling passed to the
// write. With no match, it appends at the end of the first matching section. With no such section,
// a new section goes last.
TEST(IniDocumentTest, WritesInPlaceAtSectionEndOrInANewSection) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"replaces the first match in place, with the key as written",
       "[setting]\r\nA=1\r\nsave_type=2\r\nB=3\r\nSAVE_TYPE=4\r\n",
       "[setting]\r\nA=1\r\nSAVE_TYPE=9\r\nB=3\r\nSAVE_TYPE=4\r\n\r\n"},
      {"appends at the end of the first matching section",
       "[SETTING]\r\nA=1\r\n[Other]\r\nB=2\r\n[Setting]\r\nC=3\r\n",
       "[SETTING]\r\nA=1\r\nSAVE_TYPE=9\r\n\r\n[Other]\r\nB=2\r\n\r\n[Setting]\r\nC=3\r\n\r\n"},
      {"a new section goes after all others", "[Other]\r\nB=2\r\n",
       "[Other]\r\nB=2\r\n\r\n[SETTING]\r\nSAVE_TYPE=9\r\n\r\n"},
      {"entries that do not match stay", "[SETTING]\r\nSAVE_TYPE\r\nSAVE_TYPE =1\r\n",
       "[SETTING]\r\nSAVE_TYPE\r\nSAVE_TYPE =1\r\nSAVE_TYPE=9\r\n\r\n"},
      {"an empty document gets the section", "", "[SETTING]\r\nSAVE_TYPE=9\r\n\r\n"},
  };
  for (const Case& c : cases) {
    IniDocument doc = IniDocument::Parse(c.before);
    doc.WriteInteger("SETTING", "SAVE_TYPE", 9);
    // Printable makes differing line ends readable in a failure message.
    EXPECT_EQ(Printable(doc.Text()), Printable(c.after)) << c.name;
  }
}

// Integers are written in plain decimal, both int32 limits included; booleans are written as 1 and
// 0; strings are written exactly as given, with spaces, backslashes and = untouched.
TEST(IniDocumentTest, WritesValuesInTheirFileForm) {
  IniDocument doc;
  doc.WriteInteger("S", "Zero", 0);
  doc.WriteInteger("S", "Min", INT32_MIN);
  doc.WriteInteger("S", "Max", INT32_MAX);
  doc.WriteBool("S", "Yes", true);
  doc.WriteBool("S", "No", false);
  doc.WriteString("S", "Text", "  C:\\a b=c ");
  doc.WriteString("S", "Empty", "");
  EXPECT_EQ(doc.Text(),
            "[S]\r\nZero=0\r\nMin=-2147483648\r\nMax=2147483647\r\nYes=1\r\nNo=0\r\n"
            "Text=  C:\\a b=c \r\nEmpty=\r\n\r\n");
  // Parsing the generated text must rebuild the same sections, so everything written here can be
  // read back.
  EXPECT_EQ(IniDocument::Parse(doc.Text()).Sections(), doc.Sections());
}

// Each rejected write is one the parser could not return intact. A CR, LF or NUL would split or
// end the line. An = in the key would move the split point. A leading ; would turn the line into a
// comment, and a leading [ with a trailing ] into a header.
TEST(IniDocumentTest, RefusesNamesAndValuesTheFileCouldNotGiveBack) {
  struct Case {
    std::string section, key, value;
  } cases[] = {
      {"S", "K", "a\r\nb"}, {"S", "K", "a\nb"},
      {"S", "K", "a\rb"},   {"S", "K", std::string("a\0b", 3)},
      {"S\n", "K", "v"},    {"S", "K\n", "v"},
      {"S", "K=L", "v"},    {"S", ";K", "v"},
      {"S", "[K", "v]"},
  };
  for (const Case& c : cases) {
    IniDocument doc = IniDocument::Parse("[S]\r\nK=1\r\n");
    EXPECT_THROW(doc.WriteString(c.section, c.key, c.value), std::invalid_argument)
        << Printable(c.section + "/" + c.key + "=" + c.value);
    // The throw must leave the document unchanged; the extra CRLF at the end is Text()'s blank
    // line after the section.
    EXPECT_EQ(doc.Text(), "[S]\r\nK=1\r\n\r\n");
  }
}

// Since Text() is rebuilt from the parsed sections, comments, blank lines and entries before the
// first header disappear, and mixed line ends become CRLF. Unknown entries, lines without = and a
// repeated [SETTING] block stay where they were.
TEST(IniDocumentTest, LayoutDropsCommentsAndKeepsEverythingElseInPlace) {
  const IniDocument doc = IniDocument::Parse(
      "front=dropped\n"
      "[SETTING]\n"
      "; a comment\n"
      "\n"
      "UNKNOWN=kept\n"
      "no equals sign\n"
      "[Other]\r"
      "X=1\r"
      "[SETTING]\n"
      "SAVE_TYPE=2");
  EXPECT_EQ(doc.Text(),
            "[SETTING]\r\nUNKNOWN=kept\r\nno equals sign\r\n\r\n"
            "[Other]\r\nX=1\r\n\r\n"
            "[SETTING]\r\nSAVE_TYPE=2\r\n\r\n");
}

// A missing file, even inside a missing folder, gives an empty document rather than an error.
TEST(MemIniFileTest, MissingFileGivesAnEmptyDocument) {
  TempDir dir;
  EXPECT_TRUE(TMemIniFile(dir / "none.ini").Sections().empty());
  EXPECT_TRUE(TMemIniFile(dir / "no-folder/none.ini").Sections().empty());
}

// The lookup ignores case in both section and key. UpdateFile writes the regenerated text, so the
// comment line is gone and LF becomes CRLF in the file.
TEST(MemIniFileTest, LoadsAndWritesTheWholeFile) {
  TempDir dir;
  const std::string path = dir / "a.ini";
  WriteFileBytes(path, "; c\n[A]\nk=1\n");
  TMemIniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("a", "K", 0), 1);
  ini.WriteString("B", "x", "y");
  ini.UpdateFile();
  EXPECT_EQ(ReadFileBytes(path), "[A]\r\nk=1\r\n\r\n[B]\r\nx=y\r\n\r\n");
}

// Writing through a symlink must change the target file and leave the name as a link, as the lstat
// check shows.
TEST(MemIniFileTest, ALinkedFileIsUpdatedWhereItLivesAndTheLinkStays) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "dotfiles").c_str(), 0755), 0);
  WriteFileBytes(dir / "dotfiles/pelorin.ini", "[A]\r\nk=1\r\n");
  // The relative link target resolves against the link's own folder, which is dir here.
  ASSERT_EQ(symlink("dotfiles/pelorin.ini", (dir / "pelorin.ini").c_str()), 0);
  TMemIniFile ini(dir / "pelorin.ini");
  ini.WriteInteger("A", "k", 2);
  ini.UpdateFile();
  EXPECT_EQ(ReadFileBytes(dir / "dotfiles/pelorin.ini"), "[A]\r\nk=2\r\n\r\n");
  struct stat st;
  ASSERT_EQ(lstat((dir / "pelorin.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Whatever is there under the name and cannot be read stops the open, also
// for root, and a FIFO must not hang it.
TEST(MemIniFileTest, ExistingButUnreadableFileRaisesOnOpen) {
  TempDir dir;
  const std::string folder = dir / "folder.ini";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string loop = dir / "loop.ini";
  // A link that points to itself cannot be resolved when opened.
  ASSERT_EQ(symlink("loop.ini", loop.c_str()), 0);
  const std::string fifo = dir / "fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& path : {folder, loop, fifo}) {
    // Opening on another thread lets the 20-second wait catch a hang: opening a FIFO for reading
    // blocks until a writer appears. Without this, a hang would stall the whole run.
    auto opening = std::async(std::launch::async, [&] { TMemIniFile ini(path); });
    ASSERT_EQ(opening.wait_for(std::chrono::seconds(20)), std::future_status::ready) << path;
    // get() rethrows whatever the constructor raised, so the EFOpenError must come from the open
    // itself.
    EXPECT_THROW(opening.get(), EFOpenError) << path;
  }
}

TEST(MemIniFileTest, FailedUpdateLeavesTheFileAsItWas) {
  TempDir dir;
  const std::string path = dir / "ro.ini";
  WriteFileBytes(path, "[A]\nk=1\n");
  // The read-only mode makes the write-back fail.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  TMemIniFile ini(path);
  ini.WriteInteger("A", "k", 2);
  // After the failure the original bytes, LF endings included, must still be in the file.
  EXPECT_THROW(ini.UpdateFile(), EFCreateError);
  EXPECT_EQ(ReadFileBytes(path), "[A]\nk=1\n");
}

}  // namespace
