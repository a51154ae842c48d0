// The window's destination menu: the display, the mode transitions, the
// desktop failures and the two options.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "FormPeer.h"
#include "MessageBoxRecorder.h"
#include "TestSupport.h"
#include "destination/DisplayCases.h"
#include "platform/DesktopFolder.h"
#include "platform/widgets/FolderDialog.h"

namespace {

// The stored values of the modes, for the tables.
enum StoredMode : std::int32_t { None = 0, Desktop = 1, SameAsSource = 2, Designated = 3 };

// A window in a scratch folder whose desktop lookup and folder chooser are
// answered by the test.
class DestinationTest : public ::testing::Test {
 protected:
  // The constructor installs both hooks before building the window, so any lookup or chooser call
  // made during construction already reaches the fixture; the recorded boxes and the lookup count
  // are cleared afterwards, so only what a test itself triggers is counted.
  DestinationTest() {
    // Each lookup counts itself and returns whatever desktop_ holds at that moment, so a test can
    // change desktop_ between refreshes and see the new answer.
    SetDesktopLocatorForTesting([this] {
      ++desktopLookups_;
      return desktop_;
    });
    // Each chooser call records its start folder, checks the title and returns chooserAnswer_; an
    // empty answer is how a cancelled pick is played out.
    SetFolderDialogForTesting([this](QWidget*, const std::string& start, const std::string& title) {
      chooserStarts_.push_back(start);
      EXPECT_EQ(title, "フォルダを選択して下さい");
      return chooserAnswer_;
    });
    form_ = std::make_unique<TForm_Main>();
    boxes_.Clear();
    desktopLookups_ = 0;
  }
  // The window is destroyed first, while the hooks still answer, and only then are both hooks
  // cleared.
  ~DestinationTest() override {
    form_.reset();
    SetDesktopLocatorForTesting(nullptr);
    SetFolderDialogForTesting(nullptr);
  }

  // Reads the text the edit box actually shows, so each check compares it with the text the peer
  // reports as the destination.
  std::string Shown() const { return F().Edit_Save()->text().toStdString(); }

  TempDir dir_;
  // Declared after dir_, so the scratch folder exists when the module path is pointed at it; the
  // error.txt log checked below is read from this folder.
  ModulePathScope module_{dir_.Path()};
  MessageBoxRecorder boxes_;
  // The default answer is a successful lookup, and the display test requires this path to match
  // its table's desktop folder.
  DesktopLocation desktop_{S_OK, true, "/home/u/Desktop"};
  int desktopLookups_ = 0;
  std::string chooserAnswer_;
  // The start folder of every chooser call, in call order.
  std::vector<std::string> chooserStarts_;
  FormPeer F() const { return FormPeer(*form_); }

  std::unique_ptr<TForm_Main> form_;
};

// Walks every mode, each of the four list contents and both subfolder settings; the list is
// cleared each round so that only that case's file is present, and an empty list entry adds
// nothing.
TEST_F(DestinationTest, DisplayForEveryModeOptionAndList) {
  using namespace testcases;
  // The display table is written for the desktop path the fixture answers, so a mismatch stops the
  // test before any comparison.
  ASSERT_EQ(desktop_.path, kDisplayDesktop);
  F().SetDesignatedPath(kDisplayDesignated);
  for (const DisplayMode& m : kDisplayModes) {
    for (int l = 0; l < 4; ++l) {
      for (bool subfolder : {false, true}) {
        F().SetSaveType(m.mode);
        F().SetSubfolder(subfolder);
        F().Button_ClearClick();
        if (*kDisplayLists[l] != '\0') F().AddFileToList(kDisplayLists[l]);
        F().RefreshDestination();
        std::string expected = m.folders[l];
        // The suffix is added only when the mode yields a folder, so an empty expected display
        // stays empty with the option on.
        if (subfolder && !expected.empty()) expected += "/KOVA";
        EXPECT_EQ(F().DestinationText(), expected) << m.mode << " " << l << " " << subfolder;
        EXPECT_EQ(Shown(), expected);
      }
    }
  }
  EXPECT_EQ(F().DestinationText(), "");
  F().SetSaveType(SaveType::SameAsSource);
  F().Button_ClearClick();
  // The subfolder option is still on from the last round, so a file at the root gives "//KOVA":
  // the root folder, then the suffix joined with its own slash.
  F().AddFileToList("/a.jpg");
  F().RefreshDestination();
  EXPECT_EQ(F().DestinationText(), "//KOVA");
  // No mode, list or option in the table raises a message box.
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(DestinationTest, SameAsSourceFollowsTheFirstItemOnly) {
  // Choosing the same-as-source item also turns the subfolder option on, which is why the folders
  // below end in the suffix; with an empty list there is no source, so the display is empty.
  F().MenuItem_SameClick();
  EXPECT_EQ(F().DestinationText(), "");
  F().AddFileToList("/one/a.jpg");
  F().AddFileToList("/two/b.jpg");
  F().RefreshDestination();
  EXPECT_EQ(F().DestinationText(), "/one/KOVA");
  // Deleting the first row makes the second file the source, and the delete handler refreshes the
  // display without an explicit call.
  F().ListBox_List()->item(0)->setSelected(true);
  F().Button_DeleteClick();
  EXPECT_EQ(F().DestinationText(), "/two/KOVA");
}

// One row of the transition table: the stored mode to start from, the click, then the expected
// mode, check marks, subfolder option and designated path.
struct Transition {
  std::int32_t from;
  enum Click { DesktopItem, SameItem, DesignatedPicked, DesignatedCancelled } click;
  std::int32_t mode;
  const char* marked;  // "D", "S", "R" or "" for none
  bool subfolderOn;
  const char* designatedPath;
};

// Clears all three check marks, then checks the one matching the stored mode; None leaves every
// item unchecked.
void Mark(const FormPeer& form, std::int32_t mode) {
  form.MenuItem_Desktop()->SetChecked(false);
  form.MenuItem_Same()->SetChecked(false);
  form.MenuItem_Designated()->SetChecked(false);
  // A hand-edited mode (7) shows the Desktop item checked, as at a start.
  if (mode == Desktop || mode == 7) form.MenuItem_Desktop()->SetChecked(true);
  if (mode == SameAsSource) form.MenuItem_Same()->SetChecked(true);
  if (mode == Designated) form.MenuItem_Designated()->SetChecked(true);
}

// One letter per checked item, in menu order, so "" means none is checked and two letters would
// mean two items checked at once.
std::string Marked(const FormPeer& form) {
  return std::string(form.MenuItem_Desktop()->Checked() ? "D" : "") + (form.MenuItem_Same()->Checked() ? "S" : "") +
         (form.MenuItem_Designated()->Checked() ? "R" : "");
}

TEST_F(DestinationTest, ModeTransitionsThroughTheHandlers) {
  using T = Transition;
  // A cancelled pick keeps the starting mode, except 7, which becomes Designated; the designated
  // path survives a cancel only when starting from Designated and is emptied in every other case.
  const Transition table[] = {
      {None, T::DesktopItem, Desktop, "D", false, "/prev"},
      {None, T::SameItem, SameAsSource, "S", true, "/prev"},
      {None, T::DesignatedPicked, Designated, "R", false, "/new"},
      {None, T::DesignatedCancelled, None, "", false, ""},
      {Desktop, T::DesktopItem, Desktop, "D", false, "/prev"},
      {Desktop, T::SameItem, SameAsSource, "S", true, "/prev"},
      {Desktop, T::DesignatedPicked, Designated, "R", false, "/new"},
      {Desktop, T::DesignatedCancelled, Desktop, "D", false, ""},
      {SameAsSource, T::DesktopItem, Desktop, "D", false, "/prev"},
      {SameAsSource, T::SameItem, SameAsSource, "S", true, "/prev"},
      {SameAsSource, T::DesignatedPicked, Designated, "R", false, "/new"},
      {SameAsSource, T::DesignatedCancelled, SameAsSource, "S", true, ""},
      {Designated, T::DesktopItem, Desktop, "D", false, "/prev"},
      {Designated, T::SameItem, SameAsSource, "S", true, "/prev"},
      {Designated, T::DesignatedPicked, Designated, "R", false, "/new"},
      {Designated, T::DesignatedCancelled, Designated, "R", false, "/prev"},
      {7, T::DesktopItem, Desktop, "D", false, "/prev"},
      {7, T::SameItem, SameAsSource, "S", true, "/prev"},
      {7, T::DesignatedPicked, Designated, "R", false, "/new"},
      {7, T::DesignatedCancelled, Designated, "R", false, ""},
  };
  for (const Transition& t : table) {
    SCOPED_TRACE(::testing::Message() << "from " << t.from << " click " << t.click);
    // Each row starts from the same state: the stored mode, its matching marks, the subfolder
    // option off and "/prev" as the designated path.
    F().SetSaveType(t.from);
    Mark(F(), t.from);
    F().SetSubfolder(false);
    F().SetDesignatedPath("/prev");
    // Only the picked row gets a non-empty chooser answer; the cancelled row gets an empty one.
    chooserAnswer_ = t.click == T::DesignatedPicked ? "/new" : "";
    chooserStarts_.clear();
    switch (t.click) {
      case T::DesktopItem: F().MenuItem_Desktop()->Action()->trigger(); break;
      case T::SameItem: F().MenuItem_Same()->Action()->trigger(); break;
      // Both designated rows trigger the same item and differ only in the chooser answer.
      default: F().MenuItem_Designated()->Action()->trigger(); break;
    }
    EXPECT_EQ(static_cast<std::int32_t>(F().saveType()), t.mode);
    EXPECT_EQ(Marked(F()), t.marked);
    EXPECT_EQ(F().MenuItem_Folder()->Checked(), t.subfolderOn);
    EXPECT_EQ(F().designatedPath(), t.designatedPath);
    // Relies on the enum order: the two designated clicks are the last two values, and each must
    // open the chooser exactly once, at the previous path.
    if (t.click >= T::DesignatedPicked) {
      EXPECT_EQ(chooserStarts_, std::vector<std::string>{"/prev"});
    }
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(DestinationTest, ChooserStartsAtTheStartDirectoryWithoutADesignatedFolder) {
  // With no designated folder, the chooser falls back to the stored start directory.
  F().SetDesignatedPath("");
  F().version().startDirectory = "/where/it/started";
  F().MenuItem_Designated()->Action()->trigger();
  EXPECT_EQ(chooserStarts_, std::vector<std::string>{"/where/it/started"});
}

// Each failing lookup result has its own caption, while the message text and icon are the same in
// every case.
TEST_F(DestinationTest, DesktopFailuresAreReportedAtEveryRefresh) {
  struct Case {
    DesktopLocation location;
    const char* caption;
  } cases[] = {
      {{E_FAIL, false, {}}, "エラーコード：009　　SHGetSpecialFolderLocation 失敗（ E_FAIL ）"},
      {{E_OUTOFMEMORY, false, {}}, "エラーコード：014　　SHGetSpecialFolderLocation 失敗（ E_OUTOFMEMORY ）"},
      {{S_FALSE, false, {}}, "エラーコード：017　　SHGetSpecialFolderLocation 失敗（エラー内容不明）"},
      {{S_OK, false, {}}, "エラーコード：006　　SHGetPathFromIDList 失敗"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // The log is removed before each case, so it holds only this case's entries.
    std::remove((dir_ / "error.txt").c_str());
    desktop_ = c.location;
    boxes_.Clear();
    // The Desktop click and the explicit refresh below are two refreshes, each reporting the
    // failure once, hence two boxes and two log entries.
    F().MenuItem_DesktopClick();
    F().AddFileToList("/p/a.jpg");
    F().RefreshDestination();
    EXPECT_EQ(F().DestinationText(), "");
    ASSERT_EQ(boxes_.Boxes().size(), 2u);
    for (const ShownBox& box : boxes_.Boxes()) {
      EXPECT_EQ(box.caption, c.caption);
      EXPECT_EQ(box.text, "デスクトップのパス取得に失敗しました。\nもう一度やり直すか、『指定場所』から選択してください。");
      EXPECT_EQ(box.flags, MB_ICONERROR);
    }
    const std::string log = ReadFileBytes(dir_ / "error.txt");
    const std::string entry = std::string(c.caption) +
                              "\r\nデスクトップのパス取得に失敗しました。\r\n"
                              "もう一度やり直すか、『指定場所』から選択してください。\r\n";
    // Each entry is the caption and message with CRLF line ends; different first and last
    // positions prove at least two entries, and the log must end with one.
    EXPECT_NE(log.find(entry), log.rfind(entry)) << "two entries";
    EXPECT_EQ(log.substr(log.size() - entry.size()), entry);
  }
}

TEST_F(DestinationTest, CancelledPickFromDesktopReportsAFailingLookupTwice) {
  // With a failing lookup, a cancelled pick made from Desktop mode still looks up the desktop
  // twice, reports both failures and leaves the mode at Desktop.
  desktop_ = {E_ABORT, false, {}};
  F().SetSaveType(SaveType::Desktop);
  chooserAnswer_.clear();
  F().MenuItem_DesignatedClick();
  EXPECT_EQ(boxes_.Boxes().size(), 2u);
  EXPECT_EQ(desktopLookups_, 2);
  EXPECT_EQ(F().saveType(), SaveType::Desktop);
}

TEST_F(DestinationTest, OverwriteOptionAsksOnlyWhenSwitchingOn) {
  F().SetSaveType(SaveType::Designated);
  F().SetDesignatedPath("/out");
  F().RefreshDestination();
  F().SetDestinationText("untouched");  // the option never refreshes the display

  // Answering No keeps the option off after the warning.
  boxes_.Answer(IDNO);
  F().MenuItem_Overwrite()->Action()->trigger();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text,
            "『自動上書き』は、コンバート元ファイルと保存先ファイルが同じとき、元ファイルを破棄します。\n\n"
            "『自動上書き』を『許可』しますか？");
  EXPECT_EQ(boxes_.Boxes()[0].caption, "推奨しないオプションを『許可』しようとしています");
  // The warning's default button is the second one, No.
  EXPECT_EQ(boxes_.Boxes()[0].flags, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  EXPECT_FALSE(F().MenuItem_Overwrite()->Checked());

  boxes_.Answer(IDYES);
  F().MenuItem_Overwrite()->Action()->trigger();
  EXPECT_TRUE(F().MenuItem_Overwrite()->Checked());
  // The item's own flag and its action's check state must agree.
  EXPECT_TRUE(F().MenuItem_Overwrite()->Action()->isChecked());

  F().MenuItem_Overwrite()->Action()->trigger();
  EXPECT_FALSE(F().MenuItem_Overwrite()->Checked());
  EXPECT_EQ(boxes_.Boxes().size(), 2u);  // switching off never asks
  EXPECT_EQ(F().DestinationText(), "untouched");
  // Neither the warning nor the toggles write to the log; if the file exists, its contents are
  // shown in the failure.
  EXPECT_FALSE(FileExists(dir_ / "error.txt")) << ReadFileBytes(dir_ / "error.txt");
}

TEST_F(DestinationTest, SubfolderOptionTogglesTheSuffixAtOnce) {
  F().SetSaveType(SaveType::Designated);
  F().SetDesignatedPath("/out");
  // The option starts on here, so the first trigger drops the suffix; each trigger refreshes the
  // display at once.
  F().MenuItem_Folder()->Action()->trigger();
  EXPECT_EQ(F().DestinationText(), "/out");
  F().MenuItem_Folder()->Action()->trigger();
  EXPECT_EQ(F().DestinationText(), "/out/KOVA");
}

TEST_F(DestinationTest, MenuOpensAtTheComputedPoint) {
  form_->FirstShow();
  form_->move(10, 10);
  // The expected point is the window position plus fixed offsets; the click below must open the
  // popup exactly there.
  EXPECT_EQ(F().DestinationMenuPoint(), QPoint(10 + 0 + 16 + 3, 10 + 376 + 8 + 25 + 27 - 5));
  F().Button_Save()->click();
  EXPECT_TRUE(F().PopupMenu_Save()->isVisible());
  EXPECT_EQ(F().PopupMenu_Save()->pos(), F().DestinationMenuPoint());
  F().PopupMenu_Save()->close();
}

}  // namespace
