// The window's file list: drops, the command line, the Add dialog, delete,
// clear and Ctrl+A.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <optional>

#include "FormPeer.h"
#include "MessageBoxRecorder.h"
#include "TestSupport.h"
#include "platform/DesktopFolder.h"
#include "platform/WinTypes.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/OpenPictureDialog.h"
#include "support/ExtensionCases.h"

namespace {

// The fixed end of every refusal text; the lowered extension, or nothing when the name has none,
// comes before it.
const std::string kRefusedTail = " は、対応していない拡張子です。\nリストへの追加は行いません。";

class FileListTest : public ::testing::Test {
 protected:
  FileListTest() {
    // In Desktop mode each refresh asks the locator once, so this counter counts refreshes; it
    // answers a folder inside the scratch folder.
    SetDesktopLocatorForTesting([this] {
      ++refreshes_;
      return DesktopLocation{S_OK, true, dir_ / "Desktop"};
    });
  }

  // The window goes first, then both hooks are cleared.
  ~FileListTest() override {
    form_.reset();
    SetDesktopLocatorForTesting(nullptr);
    SetOpenPictureDialogForTesting(nullptr);
  }

  // A window in Desktop mode, so that each refresh asks the locator once.
  TForm_Main& MakeForm(std::vector<std::string> commandLine = {}) {
    form_ = std::make_unique<TForm_Main>(std::move(commandLine));
    F().SetSaveType(SaveType::Desktop);
    // Zeroed after construction and the mode change, so their lookups are not counted.
    refreshes_ = 0;
    boxes_.Clear();
    return *form_;
  }

  std::vector<std::string> Items() const { return F().Items(); }

  // Adds straight to the list without a refresh; the delete tests rely on this when they expect
  // exactly one refresh.
  void Fill(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) F().AddFileToList(path);
  }

  // Replaces any current selection with exactly the given rows.
  void Select(const std::vector<int>& rows) {
    F().ListBox_List()->clearSelection();
    for (int row : rows) F().ListBox_List()->item(row)->setSelected(true);
  }

  // An empty list counts as all selected, as the Ctrl+A table expects.
  bool AllSelected() const {
    for (int i = 0; i < F().ItemCount(); ++i)
      if (!F().ListBox_List()->item(i)->isSelected()) return false;
    return true;
  }

  TempDir dir_;
  ModulePathScope module_{dir_.Path()};
  MessageBoxRecorder boxes_;
  int refreshes_ = 0;
  FormPeer F() const { return FormPeer(*form_); }

  std::unique_ptr<TForm_Main> form_;
};

const std::vector<std::string> kFive = {"/p/1.jpg", "/p/2.jpg", "/p/3.jpg", "/p/4.jpg", "/p/5.jpg"};

TEST_F(FileListTest, DropListsSupportedNamesInOrderAndRefusesTheRestWithTheirExtension) {
  MakeForm();
  std::vector<std::string> names;
  std::vector<std::string> listed;
  std::vector<std::string> refusals;
  // Builds the expected list and refusal texts from the shared table, in its order: supported
  // paths are listed as given, and each unsupported one yields a box naming its lowered extension.
  for (const testcases::ExtensionCase& c : testcases::kExtensionCases) {
    names.push_back(c.path);
    if (c.supported)
      listed.push_back(c.path);
    else
      refusals.push_back(std::string(c.lowered) + kRefusedTail);
  }
  F().OnDropFiles(names);

  EXPECT_EQ(Items(), listed);
  ASSERT_EQ(boxes_.Boxes().size(), refusals.size());
  for (size_t i = 0; i < refusals.size(); ++i) {
    EXPECT_EQ(boxes_.Boxes()[i].text, refusals[i]);
    EXPECT_EQ(boxes_.Boxes()[i].caption, "未対応拡張子");
    EXPECT_EQ(boxes_.Boxes()[i].flags, MB_ICONINFORMATION);
  }
  // The first two refusals in the table are a .txt name and a name with no extension.
  EXPECT_EQ(boxes_.Boxes()[0].text,
            ".txt は、対応していない拡張子です。\nリストへの追加は行いません。");
  // No extension: the text begins with the space.
  EXPECT_EQ(boxes_.Boxes()[1].text.substr(0, 1), " ");
  // The whole drop gives one refresh, however many names it held.
  EXPECT_EQ(refreshes_, 1);
}

TEST_F(FileListTest, RefusedNameInTheMiddleOfADropHoldsTheRestUntilItsBoxCloses) {
  MakeForm();
  struct Seen {
    std::vector<std::string> items;
    int refreshes;
  };
  std::vector<Seen> seen;
  // The hook snapshots the list and the refresh count at the moment b.png's box appears.
  boxes_.OnBox([&](const ShownBox&) {
    seen.push_back({Items(), refreshes_});
    return IDOK;
  });
  F().OnDropFiles({"/p/a.jpg", "/p/b.png", "/p/c.jpg"});
  // Removes the hook so later boxes go back to the recorder's default answer.
  boxes_.OnBox(nullptr);

  ASSERT_EQ(seen.size(), 1u);
  // While that box is open, a.jpg is listed, c.jpg is not yet, and no refresh has run.
  EXPECT_EQ(seen[0].items, std::vector<std::string>{"/p/a.jpg"});
  EXPECT_EQ(seen[0].refreshes, 0);
  EXPECT_EQ(Items(), (std::vector<std::string>{"/p/a.jpg", "/p/c.jpg"}));
  EXPECT_EQ(refreshes_, 1);
}

TEST_F(FileListTest, DropRefreshesOnceEvenWhenNothingIsAdded) {
  MakeForm();
  Fill({"/p/a.jpg"});
  // A duplicate drop, an unsupported drop and an empty drop add nothing, yet each still refreshes
  // once.
  F().OnDropFiles({"/p/a.jpg"});
  F().OnDropFiles({"/p/b.gif"});
  F().OnDropFiles({});
  EXPECT_EQ(Items(), std::vector<std::string>{"/p/a.jpg"});
  EXPECT_EQ(refreshes_, 3);
}

TEST_F(FileListTest, SamePathIsListedOnceAndPathsDifferingInCaseAreTwo) {
  MakeForm();
  // Duplicates are matched by exact path text: identical text is listed once, while a different
  // case or a "./" form counts as a new path.
  F().OnDropFiles({"/p/a.jpg", "/p/a.jpg", "/p/A.jpg", "/p/b.jpg"});
  F().OnDropFiles({"/p/b.jpg", "/p/a.jpg", "/p/./a.jpg"});
  EXPECT_EQ(Items(), (std::vector<std::string>{"/p/a.jpg", "/p/A.jpg", "/p/b.jpg", "/p/./a.jpg"}));
  EXPECT_TRUE(boxes_.Boxes().empty());
  // The lookup is exact as well, so B.jpg is not found although b.jpg is.
  EXPECT_TRUE(F().Listed("/p/A.jpg"));
  EXPECT_FALSE(F().Listed("/p/B.jpg"));
}

TEST_F(FileListTest, CommandLineFilesAreTakenAtShowAsWrittenWithOneRefresh) {
  // Arguments are used as written, without resolving: the folder and c.png are refused, the
  // repeated b.JPG is skipped silently, and FormShow refreshes once.
  MakeForm({"/home/u/My Pictures/a.jpg", "b.JPG", "/home/u/folder/", "c.png", "b.JPG"});
  F().FormShow();
  EXPECT_EQ(Items(), (std::vector<std::string>{"/home/u/My Pictures/a.jpg", "b.JPG"}));
  ASSERT_EQ(boxes_.Boxes().size(), 2u);
  // A path ending in a slash has no extension, so its text is the tail alone.
  EXPECT_EQ(boxes_.Boxes()[0].text, kRefusedTail);
  EXPECT_EQ(boxes_.Boxes()[1].text, ".png" + kRefusedTail);
  EXPECT_EQ(refreshes_, 1);
}

TEST_F(FileListTest, CommandLineWithoutFilesStillRefreshes) {
  MakeForm();
  // An empty command line still refreshes once when the window is shown.
  F().FormShow();
  EXPECT_EQ(F().ItemCount(), 0);
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(refreshes_, 1);
}

TEST_F(FileListTest, CommandLineRefusalIsShownBeforeTheWindowIs) {
  MakeForm({"x.txt", "y.jpg"});
  std::vector<bool> visibleDuringBox;
  boxes_.OnBox([&](const ShownBox&) {
    visibleDuringBox.push_back(form_->isVisible());
    return IDOK;
  });
  // FirstShow handles the arguments before the window becomes visible, so x.txt's box is seen with
  // the window hidden.
  form_->FirstShow();
  boxes_.OnBox(nullptr);
  EXPECT_EQ(visibleDuringBox, std::vector<bool>{false});
  EXPECT_TRUE(form_->isVisible());
  EXPECT_EQ(Items(), std::vector<std::string>{"y.jpg"});
}

TEST_F(FileListTest, NonUtf8NameKeepsItsBytesFromADropAndFromTheCommandLine) {
  const std::string dropped = "/tmp/\xFF\xFE" "bild.jpg";
  const std::string other = "/tmp/\xFE\xFF" "bild.jpg";  // shown the same, different bytes
  const std::string argument = "\x82\xA0.JPG";             // Shift_JIS bytes
  MakeForm({argument});
  F().FormShow();

  QMimeData mime;
  // The URI list percent-encodes the raw bytes, so the decoded paths equal dropped and other byte
  // for byte.
  mime.setData(QStringLiteral("text/uri-list"),
               "file:///tmp/%FF%FEbild.jpg\r\nfile:///tmp/%FE%FFbild.jpg\r\n");
  // Qt delivers a drop only to the widget that accepted the drag's entry.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form_.get(), &enter);
  // If the entry were refused, the drop below would never reach the handler.
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form_.get(), &drop);
  QCoreApplication::processEvents();  // the drop is handled once the drag is over

  // The argument comes first because FormShow listed it before the drop.
  ASSERT_EQ(Items(), (std::vector<std::string>{argument, dropped, other}));
  EXPECT_TRUE(boxes_.Boxes().empty());
  // The row shows a replacement character for the undecodable bytes, while Items still returns the
  // original bytes.
  EXPECT_TRUE(F().ListBox_List()->item(1)->text().contains(QChar::ReplacementCharacter));
  // One refresh comes from FormShow and one from the drop.
  EXPECT_EQ(refreshes_, 2);
}

TEST_F(FileListTest, AddDialogListsEveryReturnedNameUncheckedWithOneRefresh) {
  MakeForm();
  Fill({"/p/x.JPG"});
  QWidget* owner = nullptr;
  int shown = 0;
  SetOpenPictureDialogForTesting([&](QWidget* o) {
    owner = o;
    ++shown;
    // The dialog's names are listed without an extension check or a box, including an unsupported
    // name and one with no extension; x.JPG is already listed and is skipped.
    return std::optional<std::vector<std::string>>(
        {"/p/notes.txt", "/p/x.JPG", "/p/missing.png", "/p/README"});
  });
  F().Button_Add()->click();
  EXPECT_EQ(shown, 1);
  // The dialog must be opened with the window as its owner.
  EXPECT_EQ(owner, form_.get());
  EXPECT_EQ(Items(),
            (std::vector<std::string>{"/p/x.JPG", "/p/notes.txt", "/p/missing.png", "/p/README"}));
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(refreshes_, 1);
}

TEST_F(FileListTest, CancelledAddDialogChangesNothing) {
  MakeForm();
  Fill({"/p/x.jpg"});
  // A cancelled dialog returns nullopt, so nothing is added and no refresh runs.
  SetOpenPictureDialogForTesting([](QWidget*) { return std::nullopt; });
  F().Button_AddClick();
  EXPECT_EQ(Items(), std::vector<std::string>{"/p/x.jpg"});
  EXPECT_TRUE(boxes_.Boxes().empty());
  EXPECT_EQ(refreshes_, 0);
}

TEST_F(FileListTest, DeleteRemovesTheSelectedRowsKeepsTheRestInOrderAndRefreshesOnce) {
  struct Case {
    int count;
    std::vector<int> selected;
    std::vector<int> kept;
  } cases[] = {
      {5, {1, 3}, {0, 2, 4}},
      {5, {0, 1, 2, 3, 4}, {}},
      {5, {4}, {0, 1, 2, 3}},
      {10, {0, 1, 3, 5, 6, 7, 9}, {2, 4, 8}},
  };
  for (const Case& c : cases) {
    MakeForm();
    std::vector<std::string> paths;
    for (int i = 0; i < c.count; ++i) paths.push_back("/p/" + std::to_string(i) + ".jpg");
    Fill(paths);
    Select(c.selected);
    F().Button_Delete()->click();

    std::vector<std::string> kept;
    for (int i : c.kept) kept.push_back(paths[size_t(i)]);
    EXPECT_EQ(Items(), kept) << c.count << " items, " << c.selected.size() << " selected";
    EXPECT_TRUE(boxes_.Boxes().empty());
    EXPECT_EQ(refreshes_, 1);
    // The duplicate index follows: a deleted path can be listed again, a kept one cannot.
    for (int i : c.selected) EXPECT_FALSE(F().Listed(paths[size_t(i)]));
    for (int i : c.kept) EXPECT_TRUE(F().Listed(paths[size_t(i)]));
    // Re-adding the first deleted path grows the list by one, so the index no longer holds it.
    F().AddFileToList(paths[size_t(c.selected[0])]);
    EXPECT_EQ(F().ItemCount(), int(c.kept.size()) + 1);
  }
}

// A selection of many separate rows is deleted by rebuilding the list; the
// result must be the one of removing the rows in place.
TEST_F(FileListTest, ScatteredDeleteKeepsOrderCurrentItemAndScrollPositionEitherWay) {
  struct Case {
    int count;
    int firstSelected;  // every other row from here on is selected
    int current;
    int currentAfter;  // the path index of the current item after the delete
  } cases[] = {
      {80, 1, 41, 40},  // 40 runs: removed in place
      {80, 1, 40, 40},
      {80, 0, 0, 1},
      {1200, 1, 601, 600},  // 600 runs: rebuilt
      {1200, 1, 600, 600},
      {1200, 0, 0, 1},
  };
  for (const Case& c : cases) {
    MakeForm();
    // The window is shown so the list has a real viewport and a scroll position that can be
    // checked.
    form_->show();
    std::vector<std::string> paths;
    for (int i = 0; i < c.count; ++i) paths.push_back("/p/" + std::to_string(i) + ".jpg");
    Fill(paths);
    std::vector<int> selected;
    std::vector<std::string> kept;
    // Every other row from firstSelected is selected, so the separate runs number half the rows:
    // 40 for 80 rows, 600 for 1200.
    for (int i = 0; i < c.count; ++i) {
      if (i >= c.firstSelected && (i - c.firstSelected) % 2 == 0)
        selected.push_back(i);
      else
        kept.push_back(paths[size_t(i)]);
    }
    Select(selected);
    // Sets the current row without touching the selection; when that row is deleted, the current
    // item becomes the kept path before it, or the one after when none precedes (41 gives 40, 0
    // gives 1).
    F().ListBox_List()->setCurrentRow(c.current, QItemSelectionModel::NoUpdate);
    QApplication::processEvents();
    // This scroll value must survive the delete on both paths, in place and rebuilt.
    F().ListBox_List()->verticalScrollBar()->setValue(10);
    F().Button_DeleteClick();
    QApplication::processEvents();

    const std::string label =
        std::to_string(c.count) + " items, current " + std::to_string(c.current);
    EXPECT_EQ(Items(), kept) << label;
    EXPECT_EQ(refreshes_, 1) << label;
    // No row stays selected after the delete.
    EXPECT_TRUE(F().ListBox_List()->selectedItems().empty()) << label;
    ASSERT_GE(F().ListBox_List()->currentRow(), 0) << label;
    EXPECT_EQ(F().Item(F().ListBox_List()->currentRow()), paths[size_t(c.currentAfter)])
        << label;
    EXPECT_EQ(F().ListBox_List()->verticalScrollBar()->value(), 10) << label;
    for (int i : selected) EXPECT_FALSE(F().Listed(paths[size_t(i)])) << label;
    for (const std::string& path : kept) EXPECT_TRUE(F().Listed(path)) << label;
  }
}

TEST_F(FileListTest, DeleteWithNothingSelectedOrOnAnEmptyListOnlyShowsItsMessage) {
  MakeForm();
  // An empty list gives the no-files box and a list with no selection gives the no-selection box;
  // neither changes the list or refreshes.
  F().Button_DeleteClick();
  Fill(kFive);
  F().Button_DeleteClick();

  ASSERT_EQ(boxes_.Boxes().size(), 2u);
  EXPECT_EQ(boxes_.Boxes()[0].text, "リストにファイルを追加してください。");
  EXPECT_EQ(boxes_.Boxes()[0].caption, "リストにファイルがありません");
  EXPECT_EQ(boxes_.Boxes()[0].flags, MB_ICONINFORMATION);
  EXPECT_EQ(boxes_.Boxes()[1].text, "リストからファイルを選択してください。");
  EXPECT_EQ(boxes_.Boxes()[1].caption, "ファイルが選択されていません");
  EXPECT_EQ(boxes_.Boxes()[1].flags, MB_ICONINFORMATION);
  EXPECT_EQ(Items(), kFive);
  EXPECT_EQ(refreshes_, 0);
}

TEST_F(FileListTest, ShowNoFilesMessageShowsItsBox) {
  MakeForm();
  // The message can also be raised directly, with the same box as the one shown for an empty list.
  F().ShowNoFilesMessage();
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, "リストにファイルを追加してください。");
  EXPECT_EQ(boxes_.Boxes()[0].caption, "リストにファイルがありません");
  EXPECT_EQ(boxes_.Boxes()[0].flags, MB_ICONINFORMATION);
}

TEST_F(FileListTest, DeleteKeyDeletesWhateverModifiersAreHeld) {
  const Qt::KeyboardModifiers held[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier,
                                        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier};
  // The Delete key deletes regardless of which modifiers are held, removing row 2 once with one
  // refresh each time.
  for (Qt::KeyboardModifiers modifiers : held) {
    MakeForm();
    Fill(kFive);
    Select({2});
    QTest::keyClick(F().ListBox_List(), Qt::Key_Delete, modifiers);
    EXPECT_EQ(Items(), (std::vector<std::string>{kFive[0], kFive[1], kFive[3], kFive[4]})) << modifiers;
    EXPECT_EQ(refreshes_, 1);
  }
}

TEST_F(FileListTest, DeleteKeyPressedInTheListReachesTheHandlers) {
  MakeForm();
  // A key sent to the list widget reaches the same handler as the button: first the empty-list
  // box, then rows 0 and 4 are deleted.
  QTest::keyClick(F().ListBox_List(), Qt::Key_Delete);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, "リストにファイルを追加してください。");

  Fill(kFive);
  Select({0, 4});
  QTest::keyClick(F().ListBox_List(), Qt::Key_Delete);
  EXPECT_EQ(Items(), (std::vector<std::string>{kFive[1], kFive[2], kFive[3]}));
  EXPECT_EQ(refreshes_, 1);
}

TEST_F(FileListTest, ClearEmptiesTheListAndRefreshesAlsoWhenEmpty) {
  MakeForm();
  Fill(kFive);
  Select({1});
  // Clear also empties the duplicate index, so the cleared path can be dropped again, and it
  // refreshes even when the list is already empty.
  F().Button_Clear()->click();
  EXPECT_EQ(F().ItemCount(), 0);
  EXPECT_FALSE(F().Listed(kFive[0]));
  EXPECT_EQ(refreshes_, 1);
  F().Button_ClearClick();
  EXPECT_EQ(refreshes_, 2);
  EXPECT_TRUE(boxes_.Boxes().empty());
  F().OnDropFiles({kFive[0]});
  EXPECT_EQ(Items(), std::vector<std::string>{kFive[0]});
}

// One key event in the list, with the modifiers as they stand after it, and
// what follows it.
struct KeyStep {
  bool down;
  int key;
  Qt::KeyboardModifiers modifiers;
  // Clears the selection before the event, so the step shows whether this event selects all again.
  bool clearSelectionFirst;
  bool allSelected;
  bool ctrlDown;
  // Expected flag meaning that a select-all has already been done for the current press of A.
  bool selectAllDone;
};

constexpr bool kDown = true;
constexpr bool kUp = false;
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

// A key press with Ctrl sets ctrlDown and a press of A with ctrlDown selects all once; each
// release clears selectAllDone and takes ctrlDown from the modifiers it carries, so a release
// without Ctrl clears it whatever the key.
TEST_F(FileListTest, CtrlASequences) {
  struct Sequence {
    const char* name;
    int items;
    std::vector<KeyStep> steps;
  } sequences[] = {
      {"Ctrl+A selects all, once per press of A while Ctrl stays down",
       5,
       {
           {kDown, Qt::Key_Control, kCtrl, false, false, true, false},
           {kDown, Qt::Key_A, kCtrl, false, true, true, true},
           {kDown, Qt::Key_A, kCtrl, true, false, true, true},  // held: no repeat
           {kUp, Qt::Key_A, kCtrl, false, false, true, false},
           {kDown, Qt::Key_A, kCtrl, false, true, true, true},  // pressed again
           {kUp, Qt::Key_A, kCtrl, false, true, true, false},
           {kUp, Qt::Key_Control, kNone, false, true, false, false},
           {kDown, Qt::Key_A, kNone, true, false, false, false},  // A alone does nothing
       }},
      {"Ctrl+Shift+A selects all",
       3,
       {
           {kDown, Qt::Key_Shift, kShift, false, false, false, false},
           {kDown, Qt::Key_Control, kShift | kCtrl, false, false, true, false},
           {kDown, Qt::Key_A, kShift | kCtrl, false, true, true, true},
       }},
      {"Ctrl+A on an empty list marks the press done until the next release",
       0,
       {
           // (an empty list counts as all selected)
           {kDown, Qt::Key_Control, kCtrl, false, true, true, false},
           {kDown, Qt::Key_A, kCtrl, false, true, true, true},
           {kUp, Qt::Key_Shift, kCtrl, false, true, true, false},
       }},
      {"Ctrl released outside the list: A alone still selects all",
       4,
       {
           {kDown, Qt::Key_Control, kCtrl, false, false, true, false},
           // the release of Ctrl goes to another control; the list sees nothing
           {kDown, Qt::Key_A, kNone, false, true, true, true},
           {kUp, Qt::Key_A, kNone, false, true, false, false},
           {kDown, Qt::Key_A, kNone, true, false, false, false},
       }},
      {"a key other than A with Ctrl held selects nothing",
       3,
       {
           {kDown, Qt::Key_B, kCtrl, false, false, true, false},
           {kUp, Qt::Key_B, kCtrl, false, false, true, false},
       }},
  };
  for (const Sequence& sequence : sequences) {
    MakeForm();
    std::vector<std::string> paths(kFive.begin(), kFive.begin() + sequence.items);
    Fill(paths);
    for (size_t i = 0; i < sequence.steps.size(); ++i) {
      const KeyStep& step = sequence.steps[i];
      if (step.clearSelectionFirst) F().ListBox_List()->clearSelection();
      // A press passes the key; a release passes only the modifiers, since the release handler
      // takes no key.
      if (step.down)
        F().ListBox_ListKeyDown(step.key, step.modifiers);
      else
        F().ListBox_ListKeyUp(step.modifiers);
      EXPECT_EQ(AllSelected(), step.allSelected) << sequence.name << ", step " << i;
      EXPECT_EQ(F().ctrlDown(), step.ctrlDown) << sequence.name << ", step " << i;
      EXPECT_EQ(F().selectAllDone(), step.selectAllDone) << sequence.name << ", step " << i;
    }
    // Ctrl+A only selects: the list is unchanged, with no refresh and no boxes.
    EXPECT_EQ(Items(), paths) << sequence.name;
    EXPECT_EQ(refreshes_, 0) << sequence.name;
    EXPECT_TRUE(boxes_.Boxes().empty()) << sequence.name;
  }
}

TEST_F(FileListTest, CtrlReleasedOnAnotherControlLeavesCtrlDownForTheNextA) {
  MakeForm();
  Fill(kFive);
  QTest::keyPress(F().ListBox_List(), Qt::Key_Control, Qt::ControlModifier);
  EXPECT_TRUE(F().ctrlDown());
  // A Ctrl release delivered to the Add button never reaches the list, so ctrlDown stays set and a
  // plain A then selects all.
  QTest::keyRelease(F().Button_Add(), Qt::Key_Control, Qt::NoModifier);
  EXPECT_TRUE(F().ctrlDown());

  QTest::keyPress(F().ListBox_List(), Qt::Key_A, Qt::NoModifier);
  EXPECT_TRUE(AllSelected());
  EXPECT_TRUE(F().selectAllDone());
  QTest::keyRelease(F().ListBox_List(), Qt::Key_A, Qt::NoModifier);
  // The release of A carries no Ctrl, so it clears both flags, and a later plain A selects
  // nothing.
  EXPECT_FALSE(F().ctrlDown());
  EXPECT_FALSE(F().selectAllDone());

  F().ListBox_List()->clearSelection();
  QTest::keyClick(F().ListBox_List(), Qt::Key_A, Qt::NoModifier);
  EXPECT_EQ(F().ListBox_List()->selectedItems().size(), 0);
  EXPECT_EQ(refreshes_, 0);
}

}  // namespace
