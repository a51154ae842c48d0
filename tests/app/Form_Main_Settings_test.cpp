// The window's settings file: what a start reads and applies, what the end
// of the program writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <filesystem>
#include <memory>

#include "FormPeer.h"
#include "MessageBoxRecorder.h"
#include "TestSupport.h"
#include "platform/Exceptions.h"
#include "platform/WinTypes.h"
#include "platform/widgets/Application.h"
#include "support/Settings.h"

namespace {

// The stored values of the modes, for the tables.
enum StoredMode : std::int32_t { None = 0, Desktop = 1, SameAsSource = 2, Designated = 3 };

// The warning text shown, and logged with CRLF line ends, when the settings file cannot be
// written.
constexpr const char* kUtl001Text =
    "ファイルが上書き禁止になっていませんか？\nシステムファイルを書き込めません。\n"
    "特に支障はありませんが、一部設定が保存されません。";
constexpr const char* kUtl001Caption = "UpdateFile エラー（エラーコード：UTL-001）";

// Which of the three destination menu items carry a check mark.
struct Marks {
  bool desktop, same, designated;
  bool operator==(const Marks&) const = default;
};

// Lets gtest print Marks values in failure messages.
void PrintTo(const Marks& m, std::ostream* os) {
  *os << "{desktop " << m.desktop << ", same " << m.same << ", designated " << m.designated << "}";
}

Marks MarksOf(const FormPeer& form) {
  return {form.MenuItem_Desktop()->Checked(), form.MenuItem_Same()->Checked(),
          form.MenuItem_Designated()->Checked()};
}

// The window on a scratch executable folder, whose executable is a link to
// the built program.
class SettingsTest : public ::testing::Test {
 protected:
  // The window's destruction, and so its settings write, happens before dir_ and the module path
  // scope are destroyed.
  void TearDown() override { form_.reset(); }

  // The settings file sits in dir_, the folder module_ gives as the executable's.
  std::string IniPath() const { return dir_ / "pelorin.ini"; }
  void WriteIni(const std::string& text) { WriteFileBytes(IniPath(), text); }
  std::string Ini() const { return ReadFileBytes(IniPath()); }
  std::string Log() const { return ReadFileBytes(dir_ / "error.txt"); }

  // Creates the window, which reads the settings file as it stands.
  FormPeer Start() {
    // The old window is destroyed first, so its settings write lands before the new window reads
    // the file.
    form_.reset();
    form_ = std::make_unique<TForm_Main>();
    return FormPeer(*form_);
  }
  // Destroys the window, which writes the settings file; returns its bytes.
  std::string Close() {
    form_.reset();
    return Ini();
  }

  // The lines SaveSettings writes for the window as it stands.
  static std::string OwnLines(const FormPeer& f) {
    // Nine key lines with CRLF ends. With the [SETTING] header and the closing blank line from
    // OwnFile, a whole file has eleven lines.
    return "LAST_VERSION=" + std::to_string(f.version().fileVersionMS) + "\r\n" +
           "FORM_POS_X=" + std::to_string(f.Left()) + "\r\n" +
           "FORM_POS_Y=" + std::to_string(f.Top()) + "\r\n" +
           "FORM_POS_W=" + std::to_string(f.Width()) + "\r\n" +
           "FORM_POS_H=" + std::to_string(f.Height()) + "\r\n" +
           "SAVE_TYPE=" + std::to_string(f.storedMode()) + "\r\n" +
           "KOVA=" + (f.MenuItem_Folder()->Checked() ? "1" : "0") + "\r\n" +
           "SAVE_PATH=" + f.designatedPath() + "\r\n" +
           "KEEP_LOOK=" + (f.keepLook() ? "1" : "0") + "\r\n";
  }
  static std::string OwnFile(const FormPeer& f) {
    return "[SETTING]\r\n" + OwnLines(f) + "\r\n";
  }

  // "(missing)" stands out from any value the window writes, so an absent key fails the comparison
  // visibly.
  static std::string Written(const std::string& ini, const char* key) {
    return IniDocument::Parse(ini).ReadString("SETTING", key, "(missing)");
  }

  TempDir dir_;
  ModulePathScope module_{dir_.Path()};
  MessageBoxRecorder boxes_;
  std::unique_ptr<TForm_Main> form_;
};

TEST_F(SettingsTest, FirstStartKeepsTheInitialLayoutAndWritesExactlyElevenLines) {
  FormPeer form = Start();
  EXPECT_EQ(form.Width(), TForm_Main::kInitialWidth);
  EXPECT_EQ(form.Height(), TForm_Main::kInitialHeight);
  // With no settings file the mode defaults to Desktop.
  EXPECT_EQ(form.storedMode(), Desktop);
  EXPECT_EQ(MarksOf(form), (Marks{true, false, false}));
  EXPECT_TRUE(form.MenuItem_Folder()->Checked());
  EXPECT_EQ(form.designatedPath(), "");
  EXPECT_EQ(form.version().fileVersionMS, 65537u);

  const std::string expected = OwnFile(form);
  EXPECT_EQ(Close(), expected);
  // 37 characters: "[SETTING]\r\n" is 11, "LAST_VERSION=65537\r\n" is 20, and "FORM_P" is 6.
  EXPECT_EQ(expected.substr(0, 37), "[SETTING]\r\nLAST_VERSION=65537\r\nFORM_P");
  // A first start shows no box and logs nothing.
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_FALSE(FileExists(dir_ / "error.txt"));
}

TEST_F(SettingsTest, WindowValuesAndChoicesComeBackAtTheNextStart) {
  FormPeer form = Start();
  form.SetLeft(12);
  form.SetTop(34);
  form.SetWidth(700);
  form.SetHeight(500);
  form.SetSaveType(SaveType::Designated);
  form.SetDesignatedPath("/photos/out");
  // The check mark is set too, so the stored mode and the mark agree as they would after a menu
  // click.
  form.MenuItem_Designated()->SetChecked(true);
  form.SetSubfolder(false);
  Close();

  FormPeer again = Start();
  EXPECT_EQ(again.Left(), 12);
  EXPECT_EQ(again.Top(), 34);
  EXPECT_EQ(again.Width(), 700);
  EXPECT_EQ(again.Height(), 500);
  EXPECT_EQ(again.storedMode(), Designated);
  EXPECT_EQ(again.designatedPath(), "/photos/out");
  EXPECT_EQ(MarksOf(again), (Marks{false, false, true}));
  EXPECT_FALSE(again.MenuItem_Folder()->Checked());
}

TEST_F(SettingsTest, LowerCaseSectionAndKeyAreReadAndRewrittenInPlace) {
  // The section and key are found without regard to case.
  WriteIni("[setting]\r\nsave_type=2\r\n");
  FormPeer form = Start();
  EXPECT_EQ(form.storedMode(), SameAsSource);
  EXPECT_EQ(MarksOf(form), (Marks{false, true, false}));

  // The existing entry is rewritten in place with the key upper-cased, while the header keeps its
  // case. The other own lines follow it, then a blank line.
  std::string own = OwnLines(form);
  const std::string saveType = "SAVE_TYPE=2\r\n";
  own.erase(own.find(saveType), saveType.size());
  EXPECT_EQ(Close(), "[setting]\r\n" + saveType + own + "\r\n");
}

// Each read is applied on its own, so the bounds pass through the window's
// minimum size; unreadable values leave the bounds as they are.
TEST_F(SettingsTest, WindowBoundsFollowTheIntegerSyntaxAndTheMinimumSize) {
  FormPeer form = Start();
  const int minHeight = form.FormConstrainedResize().height();
  ASSERT_EQ(form.FormConstrainedResize().width(), 380);
  const int left = 236, top = 263;  // any start bounds will do
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();

  // A leading space before a number is accepted; a trailing space, letters or nothing at all leave
  // the value unread. "$20" and "0x2BC" are hex, so they give 32 and 700. Sizes below the minimum
  // are raised to it, and a negative width gives 380. With two spellings of one key, the first
  // line wins, so 600 rather than 300.
  struct Case {
    const char* entries;
    int left, top, width, height;
  } cases[] = {
      {"FORM_POS_X= 100", 100, top, 617, 464},
      {"FORM_POS_X=100 ", left, top, 617, 464},
      {"FORM_POS_X=abc", left, top, 617, 464},
      {"FORM_POS_X=", left, top, 617, 464},
      {"FORM_POS_X=-50\r\nFORM_POS_Y=$20\r\nFORM_POS_W=0x2BC\r\nFORM_POS_H=500", -50, 32, 700, 500},
      {"FORM_POS_W=100\r\nFORM_POS_H=10", left, top, 380, minHeight},
      {"FORM_POS_W=-5", left, top, 380, 464},
      // No larger than the screen's free area, wherever the size came from.
      {"FORM_POS_W=2147483647\r\nFORM_POS_H=2147483647", left, top, screen.width(), screen.height()},
      {"FORM_POS_W=4000\r\nFORM_POS_H=500", left, top, screen.width(), 500},
      {"form_pos_h=600\r\nFORM_POS_H=300", left, top, 617, 600},
  };
  // Every case starts from the same bounds, so an unread value shows up as the start value.
  for (const Case& c : cases) {
    form.SetLeft(left);
    form.SetTop(top);
    form.SetWidth(617);
    form.SetHeight(464);
    WriteIni("[SETTING]\r\n" + std::string(c.entries) + "\r\n");
    form.LoadSettings();
    EXPECT_EQ(form.Left(), c.left) << c.entries;
    EXPECT_EQ(form.Top(), c.top) << c.entries;
    EXPECT_EQ(form.Width(), c.width) << c.entries;
    EXPECT_EQ(form.Height(), c.height) << c.entries;
  }
}

// A stored size past the screen comes back cut to it at the next exit.
TEST_F(SettingsTest, OversizedWindowIsStoredAsTheScreenAllows) {
  // Both sizes are read as the largest int and then cut to the screen's free area.
  WriteIni("[SETTING]\r\nFORM_POS_W=2147483647\r\nFORM_POS_H=2147483647\r\n");
  Start();
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  const std::string ini = Close();
  EXPECT_EQ(Written(ini, "FORM_POS_W"), std::to_string(screen.width()));
  EXPECT_EQ(Written(ini, "FORM_POS_H"), std::to_string(screen.height()));
}

// Missing, 0 or unreadable gives Desktop and is written back as 1. Hex forms are read as numbers.
// Out-of-range values such as 7 or -1 are kept and written back unchanged, while the menu shows
// the Desktop mark.
TEST_F(SettingsTest, SaveTypePicksTheMenuMarkAndIsWrittenBackAsRead) {
  struct Case {
    const char* entry;
    std::int32_t saveType;
    Marks marks;
    const char* written;
  } cases[] = {
      {"", Desktop, {true, false, false}, "1"},
      {"SAVE_TYPE=0", Desktop, {true, false, false}, "1"},
      {"SAVE_TYPE=1", Desktop, {true, false, false}, "1"},
      {"SAVE_TYPE=2", SameAsSource, {false, true, false}, "2"},
      {"SAVE_TYPE=3", Designated, {false, false, true}, "3"},
      {"SAVE_TYPE=0x3", Designated, {false, false, true}, "3"},
      {"SAVE_TYPE=$3", Designated, {false, false, true}, "3"},
      {"SAVE_TYPE=7", 7, {true, false, false}, "7"},
      {"SAVE_TYPE=-1", -1, {true, false, false}, "-1"},
      {"SAVE_TYPE=two", Desktop, {true, false, false}, "1"},
  };
  for (const Case& c : cases) {
    WriteIni("[SETTING]\r\n" + std::string(c.entry) + "\r\n");
    FormPeer form = Start();
    EXPECT_EQ(form.storedMode(), c.saveType) << c.entry;
    EXPECT_EQ(MarksOf(form), c.marks) << c.entry;
    // An unknown mode shows no destination text.
    if (c.saveType == 7) {
      EXPECT_EQ(form.Edit_Save()->text(), "") << c.entry;
    }
    EXPECT_EQ(Written(Close(), "SAVE_TYPE"), c.written) << c.entry;
  }
}

TEST_F(SettingsTest, SubfolderOptionIsReadAsBooleanAndWrittenAsOneOrZero) {
  struct Case {
    const char* entry;
    bool checked;
  } cases[] = {
      {"KOVA=0", false}, {"KOVA=$0", false},   {"KOVA=1", true}, {"KOVA=5", true},
      {"KOVA=-1", true}, {"KOVA=false", true}, {"KOVA=", true},  {"", true},
  };
  for (const Case& c : cases) {
    WriteIni("[SETTING]\r\n" + std::string(c.entry) + "\r\n");
    FormPeer form = Start();
    EXPECT_EQ(form.MenuItem_Folder()->Checked(), c.checked) << c.entry;
    EXPECT_EQ(Written(Close(), "KOVA"), c.checked ? "1" : "0") << c.entry;
  }
}

TEST_F(SettingsTest, LookOptionIsReadAsBooleanWithDefaultOnAndWrittenAsOneOrZero) {
  struct Case {
    const char* entry;
    bool on;
  } cases[] = {
      {"", true}, {"KEEP_LOOK=1", true}, {"KEEP_LOOK=0", false}, {"KEEP_LOOK=$0", false}, {"KEEP_LOOK=yes", true},
  };
  for (const Case& c : cases) {
    WriteIni("[SETTING]\r\n" + std::string(c.entry) + "\r\n");
    FormPeer form = Start();
    EXPECT_EQ(form.keepLook(), c.on) << c.entry;
    EXPECT_EQ(form.MenuItem_Look()->Checked(), c.on) << c.entry;
    EXPECT_EQ(Written(Close(), "KEEP_LOOK"), c.on ? "1" : "0") << c.entry;
  }
  // A click at the last start is what the next one finds.
  Start().MenuItem_Look()->Action()->trigger();
  Close();
  EXPECT_FALSE(Start().keepLook());
}

TEST_F(SettingsTest, SavePathIsReadOnlyInDesignatedModeAndAlwaysWritten) {
  // Bytes that are not valid UTF-8 must survive reading and writing unchanged.
  const std::string path = "/photos/\x95\x5C \xE5\x86\x99真";  // any bytes, kept as they are
  struct Case {
    std::string entries;
    bool designated;
    std::string designatedPath;
  } cases[] = {
      {"SAVE_TYPE=3\r\nSAVE_PATH=" + path, true, path},
      {"SAVE_TYPE=1\r\nSAVE_PATH=" + path, false, ""},
      {"SAVE_TYPE=2\r\nSAVE_PATH=" + path, false, ""},
      {"SAVE_PATH=" + path, false, ""},
      {"SAVE_TYPE=3", true, ""},
      {"SAVE_TYPE=3\r\nSAVE_PATH= /with spaces ", true, " /with spaces "},
  };
  for (const Case& c : cases) {
    // No file at start, so the window begins from its defaults before the case's file is loaded.
    unlink(IniPath().c_str());
    FormPeer form = Start();
    const QString shownBefore = form.Edit_Save()->text();
    WriteIni("[SETTING]\r\n" + c.entries + "\r\n");
    form.LoadSettings();
    EXPECT_EQ(form.designatedPath(), c.designatedPath) << c.entries;
    // The edit box shows the path only in designated mode; otherwise it keeps what it showed
    // before.
    const QString shown = c.designated ? QString::fromUtf8(c.designatedPath.c_str()) : shownBefore;
    EXPECT_EQ(form.Edit_Save()->text(), shown) << c.entries;
    // The path read is what gets written, even when it is empty, and surrounding spaces are kept.
    EXPECT_EQ(Written(Close(), "SAVE_PATH"), c.designatedPath) << c.entries;
  }

  // A folder designated in this run is written whatever the mode is at the end.
  FormPeer form = Start();
  // The mode changes after the path is chosen, yet SAVE_PATH still holds the path.
  form.SetDesignatedPath("/chosen");
  form.SetSaveType(SaveType::Desktop);
  EXPECT_EQ(Written(Close(), "SAVE_PATH"), "/chosen");
}

// A line break in a folder name would split the entry into another folder and
// a stray line; such a folder is not stored at all.
TEST_F(SettingsTest, FolderWithALineBreakIsStoredEmpty) {
  // Line feed alone, carriage return alone, and CR plus LF each have to be caught. The second
  // would otherwise also add a SAVE_TYPE line.
  for (const char* path : {"/photos/a\nb", "/photos/a\rSAVE_TYPE=7", "/photos/a\r\n[X]"}) {
    FormPeer form = Start();
    form.SetSaveType(SaveType::Designated);
    form.SetDesignatedPath(path);
    const std::string ini = Close();
    const IniDocument doc = IniDocument::Parse(ini);
    // One section of nine entries: no extra line or section split off from the path.
    ASSERT_EQ(doc.Sections().size(), 1u);
    EXPECT_EQ(doc.Sections()[0].lines.size(), 9u);
    EXPECT_EQ(Written(ini, "SAVE_PATH"), "");
    // Storing SAVE_PATH empty leaves the mode as designated.
    EXPECT_EQ(Written(ini, "SAVE_TYPE"), "3");
  }
}

TEST_F(SettingsTest, CommentsAndBlankLinesGoWhileUnknownEntriesAndSectionsStay) {
  WriteIni(
      "; written by hand\r\n"
      "stray=before any section\r\n"
      "\r\n"
      "[SETTING]\r\n"
      "SAVE_TYPE=2\r\n"
      "MY_KEY=mine\r\n"
      "; inside\r\n"
      "no equals sign\r\n"
      "FORM_POS_W =900\r\n"
      "\n"
      "[Plugins]\n"
      "a=1\n"
      "[SETTING]\r"
      "SAVE_TYPE=3\r"
      "FORM_POS_W=300\r");
  FormPeer form = Start();
  EXPECT_EQ(form.storedMode(), SameAsSource);  // the first SETTING counts
  // "FORM_POS_W =900" has a space before "=", so it is not the width key. The second section's
  // width is not read either.
  EXPECT_EQ(form.Width(), TForm_Main::kInitialWidth);
  // Comments, lines before the first header and blank lines are dropped. Bare CR and LF endings
  // become CRLF. The own lines go at the end of the first section, and each section ends with a
  // blank line.
  std::string own = OwnLines(form);
  own.erase(own.find("SAVE_TYPE=2\r\n"), 13);
  EXPECT_EQ(Close(),
            "[SETTING]\r\n"
            "SAVE_TYPE=2\r\n"
            "MY_KEY=mine\r\n"
            "no equals sign\r\n"
            "FORM_POS_W =900\r\n" +
                own +
                "\r\n"
                "[Plugins]\r\n"
                "a=1\r\n"
                "\r\n"
                "[SETTING]\r\n"
                "SAVE_TYPE=3\r\n"
                "FORM_POS_W=300\r\n"
                "\r\n");
}

TEST_F(SettingsTest, HeaderWithATrailingSpaceJoinsTheSectionBeforeIt) {
  // "[Other] " is not read as a header, so its line and KOVA=0 stay in SETTING and KOVA=0 is
  // applied.
  WriteIni("[SETTING]\r\nSAVE_TYPE=2\r\n[Other] \r\nKOVA=0\r\n");
  FormPeer form = Start();
  EXPECT_EQ(form.storedMode(), SameAsSource);
  EXPECT_FALSE(form.MenuItem_Folder()->Checked());
  std::string own = OwnLines(form);
  own.erase(own.find("SAVE_TYPE=2\r\n"), 13);
  own.erase(own.find("KOVA=0\r\n"), 8);
  EXPECT_EQ(Close(), "[SETTING]\r\nSAVE_TYPE=2\r\n[Other] \r\nKOVA=0\r\n" + own + "\r\n");
}

// The section's header is lost, so are its entries: the defaults apply and the
// next exit writes a file of the eleven lines.
TEST_F(SettingsTest, LostFirstHeaderGivesTheDefaults) {
  // In both texts the first line is no header, so its entries lie before any section. They are
  // neither read nor kept, and the file is rewritten whole.
  for (const char* text : {"\xEF\xBB\xBF[SETTING]\r\nSAVE_TYPE=2\r\nKOVA=0\r\n",
                           "[SETTING] \r\nSAVE_TYPE=2\r\nKOVA=0\r\n"}) {
    WriteIni(text);
    FormPeer form = Start();
    EXPECT_EQ(form.storedMode(), Desktop) << text;
    EXPECT_TRUE(form.MenuItem_Folder()->Checked()) << text;
    const std::string expected = OwnFile(form);
    EXPECT_EQ(Close(), expected) << text;
  }
}

TEST_F(SettingsTest, AutomaticOverwriteIsOffAtTheNextStart) {
  FormPeer form = Start();
  form.SetOverwrite(true);
  // No line holds automatic overwrite, so the next start finds it off.
  const std::string expected = OwnFile(form);
  EXPECT_EQ(Close(), expected);
  EXPECT_FALSE(Start().MenuItem_Overwrite()->Checked());
}

// The settings file exists but cannot be read: the creation handler stops at
// the open, no setting is applied, and the exit writes nothing.
TEST_F(SettingsTest, UnreadableFileRaisesThroughCreationAndDestruction) {
  // A folder where the file should be: it exists, yet it cannot be opened as a file.
  ASSERT_EQ(mkdir(IniPath().c_str(), 0755), 0);
  FormPeer form = Start();
  EXPECT_EQ(form.Width(), TForm_Main::kInitialWidth);
  EXPECT_EQ(form.storedMode(), 0);  // not even the default was applied
  EXPECT_EQ(MarksOf(form), (Marks{true, false, false}));
  form_.reset();

  const std::string shown = Application::ExceptionBoxText(EFOpenError(IniPath()).Message());
  // One error box from creation and one from destruction, both with the open error's message.
  ASSERT_EQ(boxes_.Boxes().size(), 2u);
  for (const ShownBox& box : boxes_.Boxes()) {
    EXPECT_EQ(box.text, shown);
    EXPECT_EQ(box.caption, Application::Title());
    EXPECT_EQ(box.flags, unsigned(MB_ICONERROR));
  }
  struct stat st;
  ASSERT_EQ(stat(IniPath().c_str(), &st), 0);
  // The failed write left the folder in place.
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(SettingsTest, ReadOnlyFileGivesUtl001AndStaysUnchanged) {
  const std::string before = "[SETTING]\nSAVE_TYPE=2\n";
  WriteIni(before);
  // The file stays readable, so the mode is still read, but writing it fails.
  ASSERT_EQ(chmod(IniPath().c_str(), 0444), 0);
  FormPeer form = Start();
  EXPECT_EQ(form.storedMode(), SameAsSource);

  EXPECT_FALSE(form.SaveSettings());
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, kUtl001Text);
  EXPECT_EQ(boxes_.Boxes()[0].caption, kUtl001Caption);
  EXPECT_EQ(boxes_.Boxes()[0].flags, unsigned(MB_ICONWARNING));
  // The log entry ends with a "catch error!" line, a blank line, then the caption and the three
  // text lines in CRLF.
  const std::string entryTail =
      std::string("  catch error!\r\n\r\n") + kUtl001Caption + "\r\n" +
      "ファイルが上書き禁止になっていませんか？\r\nシステムファイルを書き込めません。\r\n"
      "特に支障はありませんが、一部設定が保存されません。\r\n";
  const std::string log = Log();
  ASSERT_GE(log.size(), entryTail.size());
  EXPECT_EQ(log.substr(log.size() - entryTail.size()), entryTail);

  Close();  // the window's own exit fails the same way
  EXPECT_EQ(boxes_.Captions(), (std::vector<std::string>{kUtl001Caption, kUtl001Caption}));
  // Both attempts left the file byte for byte as it was.
  EXPECT_EQ(Ini(), before);
}

// A full disk: the write stops part way, and the old file must survive it.
TEST_F(SettingsTest, FailedWriteGivesUtl001AndLeavesTheOldFile) {
  const std::string before = "[SETTING]\r\nSAVE_TYPE=2\r\n";
  WriteIni(before);
  FormPeer form = Start();

  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore = {};
  struct sigaction savedAction = {};
  ignore.sa_handler = SIG_IGN;
  // SIGXFSZ is ignored so a write past the limit fails with an error instead of ending the
  // process.
  sigaction(SIGXFSZ, &ignore, &savedAction);
  struct rlimit small = saved;
  // Writes past 16 bytes fail, so the new file is cut off part way.
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  boxes_.Clear();
  // The box comes before the log: lift the limit there so the entry is kept.
  boxes_.OnBox([&saved](const ShownBox&) {
    setrlimit(RLIMIT_FSIZE, &saved);
    return IDOK;
  });
  const bool written = form.SaveSettings();
  // Both limits are restored whether or not the handler ran.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &savedAction, nullptr);
  boxes_.OnBox(nullptr);

  EXPECT_FALSE(written);
  EXPECT_EQ(boxes_.Captions(), std::vector<std::string>{kUtl001Caption});
  EXPECT_NE(Log().find(kUtl001Caption), std::string::npos);
  EXPECT_EQ(Ini(), before);
  // No file named after the settings file remains after the failed write.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".pelorin.ini"), std::string::npos)
        << "temporary file left: " << entry.path();
}

TEST_F(SettingsTest, FolderThatCannotBeWrittenGivesUtl001) {
  FormPeer form = Start();
  {
    // The executable's folder is gone: nothing can be created beside it. The
    // window closes inside the scope, which leaves no module path behind.
    ModulePathScope gone(dir_.Path() + "/removed");
    // The settings file would go in a folder that does not exist, so the write fails.
    EXPECT_FALSE(form.SaveSettings());
    Close();
  }
  // One box from SaveSettings and one from the close.
  EXPECT_EQ(boxes_.Captions(), (std::vector<std::string>{kUtl001Caption, kUtl001Caption}));
  // The failed write did not create the missing folder.
  EXPECT_FALSE(FileExists(dir_ / "removed"));
}

}  // namespace
