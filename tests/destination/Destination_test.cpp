#include "destination/Destination.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>

#include "TestSupport.h"
#include "app/Form_Main.h"
#include "platform/DesktopFolder.h"
#include "platform/FolderDialog.h"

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

// A window in a scratch folder whose desktop lookup and folder chooser are
// answered by the test.
class DestinationTest : public ::testing::Test {
 protected:
  DestinationTest() {
    SetDesktopLocatorForTesting([this] {
      ++desktopLookups_;
      return desktop_;
    });
    SetFolderDialogForTesting([this](QWidget*, const std::string& start, const std::string& title) {
      chooserStarts_.push_back(start);
      EXPECT_EQ(title, "フォルダを選択して下さい");
      return chooserAnswer_;
    });
    form_ = std::make_unique<TForm_Main>();
    boxes_.Clear();
    desktopLookups_ = 0;
  }
  ~DestinationTest() override {
    form_.reset();
    SetDesktopLocatorForTesting(nullptr);
    SetFolderDialogForTesting(nullptr);
  }

  std::string Shown() const { return form_->Edit_Save->text().toStdString(); }

  TempDir dir_;
  ModulePathScope module_{dir_.Path()};
  MessageBoxRecorder boxes_;
  DesktopLocation desktop_{S_OK, true, "/home/u/Desktop"};
  int desktopLookups_ = 0;
  std::string chooserAnswer_;
  std::vector<std::string> chooserStarts_;
  std::unique_ptr<TForm_Main> form_;
};

TEST_F(DestinationTest, DisplayForEveryModeOptionAndList) {
  const char* lists[] = {nullptr, "/photos/a.jpg", "/a.jpg", "a.jpg"};
  struct Mode {
    std::int32_t mode;
    const char* folders[4];  // per list state, without the subfolder
  } modes[] = {
      {None, {"", "", "", ""}},
      {Desktop, {"/home/u/Desktop", "/home/u/Desktop", "/home/u/Desktop", "/home/u/Desktop"}},
      {SameAsSource, {"", "/photos", "/", ""}},
      {Designated, {"/data/out", "/data/out", "/data/out", "/data/out"}},
      {7, {"", "", "", ""}},
  };
  form_->designatedPath = "/data/out";
  for (const Mode& m : modes) {
    for (int l = 0; l < 4; ++l) {
      for (bool subfolder : {false, true}) {
        form_->saveType = m.mode;
        form_->MenuItem_Folder->SetChecked(subfolder);
        form_->Button_ClearClick(nullptr);
        if (lists[l] != nullptr) form_->AddFileToList(lists[l]);
        form_->RefreshDestination();
        std::string expected = m.folders[l];
        if (subfolder && !expected.empty()) expected += "/KOVA";
        EXPECT_EQ(form_->DestinationText(), expected) << m.mode << " " << l << " " << subfolder;
        EXPECT_EQ(Shown(), expected);
      }
    }
  }
  EXPECT_EQ(form_->DestinationText(), "");
  form_->saveType = SameAsSource;
  form_->Button_ClearClick(nullptr);
  form_->AddFileToList("/a.jpg");
  form_->RefreshDestination();
  EXPECT_EQ(form_->DestinationText(), "//KOVA");
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(DestinationTest, SameAsSourceFollowsTheFirstItemOnly) {
  form_->MenuItem_SameClick(nullptr);
  EXPECT_EQ(form_->DestinationText(), "");
  form_->AddFileToList("/one/a.jpg");
  form_->AddFileToList("/two/b.jpg");
  form_->RefreshDestination();
  EXPECT_EQ(form_->DestinationText(), "/one/KOVA");
  form_->ListBox_List->item(0)->setSelected(true);
  form_->Button_DeleteClick(nullptr);
  EXPECT_EQ(form_->DestinationText(), "/two/KOVA");
}

struct Transition {
  std::int32_t from;
  enum Click { DesktopItem, SameItem, DesignatedPicked, DesignatedCancelled } click;
  std::int32_t mode;
  const char* marked;  // "D", "S", "R" or "" for none
  bool subfolderOn;
  const char* designatedPath;
};

void Mark(TForm_Main& form, std::int32_t mode) {
  form.MenuItem_Desktop->SetChecked(false);
  form.MenuItem_Same->SetChecked(false);
  form.MenuItem_Designated->SetChecked(false);
  if (mode == Desktop || mode == 7) form.MenuItem_Desktop->SetChecked(true);  // 7 keeps the design mark
  if (mode == SameAsSource) form.MenuItem_Same->SetChecked(true);
  if (mode == Designated) form.MenuItem_Designated->SetChecked(true);
}

std::string Marked(const TForm_Main& form) {
  return std::string(form.MenuItem_Desktop->Checked() ? "D" : "") + (form.MenuItem_Same->Checked() ? "S" : "") +
         (form.MenuItem_Designated->Checked() ? "R" : "");
}

TEST_F(DestinationTest, ModeTransitionsThroughTheHandlers) {
  using T = Transition;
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
    form_->saveType = t.from;
    Mark(*form_, t.from);
    form_->MenuItem_Folder->SetChecked(false);
    form_->designatedPath = "/prev";
    chooserAnswer_ = t.click == T::DesignatedPicked ? "/new" : "";
    chooserStarts_.clear();
    switch (t.click) {
      case T::DesktopItem: form_->MenuItem_Desktop->Action()->trigger(); break;
      case T::SameItem: form_->MenuItem_Same->Action()->trigger(); break;
      default: form_->MenuItem_Designated->Action()->trigger(); break;
    }
    EXPECT_EQ(form_->saveType, t.mode);
    EXPECT_EQ(Marked(*form_), t.marked);
    EXPECT_EQ(form_->MenuItem_Folder->Checked(), t.subfolderOn);
    EXPECT_EQ(form_->designatedPath, t.designatedPath);
    if (t.click >= T::DesignatedPicked) {
      EXPECT_EQ(chooserStarts_, std::vector<std::string>{"/prev"});
    }
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(DestinationTest, ChooserStartsAtTheStartDirectoryWithoutADesignatedFolder) {
  form_->designatedPath.clear();
  form_->version.startDirectory = "/where/it/started";
  form_->MenuItem_Designated->Action()->trigger();
  EXPECT_EQ(chooserStarts_, std::vector<std::string>{"/where/it/started"});
}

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
    std::remove((dir_ / "error.txt").c_str());
    desktop_ = c.location;
    boxes_.Clear();
    form_->MenuItem_DesktopClick(nullptr);
    form_->AddFileToList("/p/a.jpg");
    form_->RefreshDestination();
    EXPECT_EQ(form_->DestinationText(), "");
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
    EXPECT_NE(log.find(entry), log.rfind(entry)) << "two entries";
    EXPECT_EQ(log.substr(log.size() - entry.size()), entry);
  }
}

TEST_F(DestinationTest, CancelledPickFromDesktopReportsAFailingLookupTwice) {
  desktop_ = {E_ABORT, false, {}};
  form_->saveType = Desktop;
  chooserAnswer_.clear();
  form_->MenuItem_DesignatedClick(nullptr);
  EXPECT_EQ(boxes_.Boxes().size(), 2u);
  EXPECT_EQ(desktopLookups_, 2);
  EXPECT_EQ(form_->saveType, Desktop);
}

TEST_F(DestinationTest, OverwriteOptionAsksOnlyWhenSwitchingOn) {
  form_->saveType = Designated;
  form_->designatedPath = "/out";
  form_->RefreshDestination();
  form_->SetDestinationText("untouched");  // the option never refreshes the display

  boxes_.Answer(IDNO);
  form_->MenuItem_Overwrite->Action()->trigger();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text,
            "『自動上書き』は、コンバート元ファイルと保存先ファイルが同じとき、元ファイルを破棄します。\n\n"
            "『自動上書き』を『許可』しますか？");
  EXPECT_EQ(boxes_.Boxes()[0].caption, "推奨しないオプションを『許可』しようとしています");
  EXPECT_EQ(boxes_.Boxes()[0].flags, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  EXPECT_FALSE(form_->MenuItem_Overwrite->Checked());

  boxes_.Answer(IDYES);
  form_->MenuItem_Overwrite->Action()->trigger();
  EXPECT_TRUE(form_->MenuItem_Overwrite->Checked());
  EXPECT_TRUE(form_->MenuItem_Overwrite->Action()->isChecked());

  form_->MenuItem_Overwrite->Action()->trigger();
  EXPECT_FALSE(form_->MenuItem_Overwrite->Checked());
  EXPECT_EQ(boxes_.Boxes().size(), 2u);  // switching off never asks
  EXPECT_EQ(form_->DestinationText(), "untouched");
  EXPECT_FALSE(FileExists(dir_ / "error.txt")) << ReadFileBytes(dir_ / "error.txt");
}

TEST_F(DestinationTest, SubfolderOptionTogglesTheSuffixAtOnce) {
  form_->saveType = Designated;
  form_->designatedPath = "/out";
  form_->MenuItem_Folder->Action()->trigger();
  EXPECT_EQ(form_->DestinationText(), "/out");
  form_->MenuItem_Folder->Action()->trigger();
  EXPECT_EQ(form_->DestinationText(), "/out/KOVA");
}

TEST_F(DestinationTest, MenuOpensAtTheComputedPoint) {
  form_->FirstShow();
  form_->move(10, 10);
  EXPECT_EQ(form_->DestinationMenuPoint(), QPoint(10 + 0 + 16 + 3, 10 + 376 + 8 + 25 + 27 - 5));
  form_->Button_Save->click();
  EXPECT_TRUE(form_->PopupMenu_Save->isVisible());
  EXPECT_EQ(form_->PopupMenu_Save->pos(), form_->DestinationMenuPoint());
  form_->PopupMenu_Save->close();
}

}  // namespace
