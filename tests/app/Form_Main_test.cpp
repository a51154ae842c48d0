/*
 * Checks the main window TForm_Main through FormPeer, which reaches the form's controls, sizes and
 * state from the test. Each FormTest case builds a form while the fixture is alive: a temporary
 * folder stands in as the module path, and a MessageBoxRecorder records boxes and supplies their
 * answers. The layout tests compare every named control's geometry with the Controls table, which
 * is computed from the client size. Other cases check captions and menu marks, option toggling,
 * minimum size, centring on first show, the Alt+L buddy, and how an unreadable version record is
 * reported.
 */
#include "app/Form_Main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>

#include "FormPeer.h"
#include "MessageBoxRecorder.h"
#include "ProcessSupport.h"
#include "TestSupport.h"

// PrintTo is declared in Qt's namespace so that Google Test finds it through argument-dependent
// lookup, and a failed QRect comparison prints "(x, y, w x h)" instead of raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
QT_END_NAMESPACE

namespace {

// The member order matters: dir_ is built before module_ reads dir_.Path(), and members are
// destroyed in reverse order, so the module-path scope ends before the folder goes away.
class FormTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Points the form's module path at the temporary folder, so files it writes beside the program,
  // such as error.txt, land there.
  ModulePathScope module_{dir_.Path()};
  // Records every message box the form raises; tests use it to answer boxes or to check that none
  // appeared.
  MessageBoxRecorder boxes_;
};

// The expected geometry is in the parent widget's coordinates, since it is compared with
// QWidget::geometry().
struct Geometry {
  const char* name;
  QRect expected;
};

// Every component by its object name, where it must stand in a client area
// of the given size.
std::vector<Geometry> Controls(int clientW, int clientH) {
  // The list panel takes whatever height the 49-high button panel and the 61-high save panel
  // leave; at client height 437 that is 437 - 49 - 61 = 327.
  const int listPanelH = clientH - 49 - 61;
  return {
      {"Panel_Button", {0, 0, clientW, 49}},
      {"Panel_ButtonL", {0, 0, clientW - 97, 49}},
      {"Button_Add", {16, 16, 75, 25}},
      {"Button_Delete", {104, 16, 75, 25}},
      {"Button_Clear", {192, 16, 75, 25}},
      {"Panel_ButtonR", {clientW - 97, 0, 97, 49}},
      {"Button_Exec", {6, 16, 75, 25}},
      {"Panel_List", {0, 49, clientW, listPanelH}},
      {"ListBox_List", {8, 24, clientW - 16, listPanelH - 31}},
      {"Panel_Save", {0, clientH - 61, clientW, 61}},
      {"Edit_Save", {104, 10, clientW - 120, 20}},
      {"Button_Save", {16, 8, 75, 25}},
      {"ProgressBar_Main", {0, 45, clientW, 16}},
  };
}

// Each control is found by its object name. An ASSERT failure returns only from this helper, so
// the calling test still runs its later checks.
void ExpectLayout(TForm_Main& form, int clientW, int clientH) {
  for (const Geometry& g : Controls(clientW, clientH)) {
    const auto* widget = form.findChild<QWidget*>(QLatin1String(g.name));
    ASSERT_NE(widget, nullptr) << g.name;
    EXPECT_EQ(widget->geometry(), g.expected) << g.name;
  }
}

// The frame adds 8 to the width and 27 to the height: 617 x 464 outside gives a client area of 609
// x 437.
TEST_F(FormTest, LayoutAtTheInitialSize) {
  TForm_Main form;
  FormPeer f(form);
  EXPECT_EQ(f.Width(), 617);
  EXPECT_EQ(f.Height(), 464);
  EXPECT_EQ(f.ClientWidth(), 609);
  EXPECT_EQ(f.ClientHeight(), 437);
  ExpectLayout(form, 609, 437);
  // The list sits 24 below its panel's top and ends 7 above its bottom.
  EXPECT_EQ(f.ListBox_List()->geometry(), QRect(8, 24, 593, 296));
  EXPECT_EQ(f.Label_List()->pos(), QPoint(16, 8));
}

// The "&" in each caption marks the Alt mnemonic letter; each button must also sit on its own
// panel.
TEST_F(FormTest, CaptionsParentsAndProperties) {
  TForm_Main form;
  FormPeer f(form);
  struct Caption {
    QPushButton* button;
    QWidget* parent;
    const char* text;
  } buttons[] = {
      {f.Button_Add(), f.Panel_ButtonL(), "追加(&A)"},
      {f.Button_Delete(), f.Panel_ButtonL(), "削除(&D)"},
      {f.Button_Clear(), f.Panel_ButtonL(), "全削除(&C)"},
      {f.Button_Exec(), f.Panel_ButtonR(), "実行(&E)"},
      {f.Button_Save(), f.Panel_Save(), "保存先(&S)"},
  };
  for (const Caption& c : buttons) {
    EXPECT_EQ(c.button->text().toStdString(), c.text);
    EXPECT_EQ(c.button->parentWidget(), c.parent) << c.text;
  }
  EXPECT_EQ(f.Label_List()->text().toStdString(), "ファイル一覧(&L)");
  // The buddy link is what sends the label's Alt+L mnemonic to the list, as
  // AltLPutsTheFocusInTheList checks.
  EXPECT_EQ(f.Label_List()->buddy(), f.ListBox_List());
  EXPECT_TRUE(f.Edit_Save()->isReadOnly());
  EXPECT_EQ(f.ListBox_List()->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(f.ProgressBar_Main()->minimum(), 0);
  EXPECT_EQ(f.ProgressBar_Main()->maximum(), 100);
  EXPECT_EQ(f.ProgressBar_Main()->value(), 0);
  EXPECT_EQ(form.font().pixelSize(), 12);
  EXPECT_EQ(form.font().families().value(0).toStdString(), "ＭＳ Ｐゴシック");
}

// The popup holds exactly eight actions in this order; the separators have empty text.
TEST_F(FormTest, DestinationMenuItemsAndMarks) {
  TForm_Main form;
  FormPeer f(form);
  const QList<QAction*> actions = f.PopupMenu_Save()->actions();
  ASSERT_EQ(actions.size(), 8);
  struct Item {
    const char* name;
    const char* caption;
    bool checked;
  } items[] = {
      {"MenuItem_Desktop", "デスクトップ(&K)", true},
      {"MenuItem_Same", "元ファイルと同じ場所(&P)", false},
      {"MenuItem_Designated", "指定場所(&R)", false},
      {"MenuItem_Separator", "", false},
      {"MenuItem_Folder", "「KOVA」フォルダを作る(&F)", true},
      {"MenuItem_Overwrite", "自動上書き（非推奨）(&O)", false},
      {"MenuItem_Separator2", "", false},
      {"MenuItem_Look", "画像の向きと色を保つ(&V)", true},
  };
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(actions[i]->objectName().toStdString(), items[i].name);
    EXPECT_EQ(actions[i]->text().toStdString(), items[i].caption);
    EXPECT_EQ(actions[i]->isChecked(), items[i].checked) << items[i].caption;
  }
  EXPECT_TRUE(f.MenuItem_Desktop()->Checked());
  EXPECT_TRUE(f.MenuItem_Folder()->Checked());
  // The separator item is a wrapper whose underlying QAction is reached through Action().
  EXPECT_TRUE(f.MenuItem_Separator()->Action()->isSeparator());
  EXPECT_TRUE(actions[6]->isSeparator());
  EXPECT_TRUE(f.keepLook());
}

// The look option flips with each click and asks nothing.
TEST_F(FormTest, LookOptionTogglesWithEachClick) {
  TForm_Main form;
  FormPeer f(form);
  // The option starts checked, so three triggers give false, true, false.
  for (bool expected : {false, true, false}) {
    f.MenuItem_Look()->Action()->trigger();
    EXPECT_EQ(f.keepLook(), expected);
    EXPECT_EQ(f.MenuItem_Look()->Action()->isChecked(), expected);
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
}

// Desktop, Same and Designated behave as one radio group, while Folder and Overwrite are
// independent marks.
TEST_F(FormTest, RadioMarksClearEachOtherButNeverTheOptions) {
  TForm_Main form;
  FormPeer f(form);
  f.MenuItem_Same()->SetChecked(true);
  EXPECT_FALSE(f.MenuItem_Desktop()->Checked());
  EXPECT_TRUE(f.MenuItem_Folder()->Checked());
  // Unchecking Same leaves no destination checked at all, because clearing one mark never sets
  // another.
  f.MenuItem_Same()->SetChecked(false);  // clearing touches no other item
  EXPECT_FALSE(f.MenuItem_Desktop()->Checked());
  EXPECT_FALSE(f.MenuItem_Designated()->Checked());
  f.MenuItem_Overwrite()->SetChecked(true);
  f.MenuItem_Folder()->SetChecked(false);
  f.MenuItem_Designated()->SetChecked(true);
  EXPECT_TRUE(f.MenuItem_Overwrite()->Checked());
  EXPECT_FALSE(f.MenuItem_Folder()->Checked());
  EXPECT_TRUE(f.MenuItem_Designated()->Action()->isChecked());
  EXPECT_FALSE(f.MenuItem_Same()->Action()->isChecked());
}

TEST_F(FormTest, ClickingAMenuItemChangesNoMarkByItself) {
  TForm_Main form;
  FormPeer f(form);
  // The handlers decide; a click on the overwrite option answered No leaves it clear.
  boxes_.Answer(IDNO);
  f.MenuItem_Overwrite()->Action()->trigger();
  EXPECT_FALSE(f.MenuItem_Overwrite()->Action()->isChecked());
  EXPECT_FALSE(f.destination().overwrite);
}

// 800 x 600 gives a client area of 792 x 573. Changing only the width afterwards keeps the client
// height at 573.
TEST_F(FormTest, ResizeLaysOutFromThePanelsAsTheyNowStand) {
  TForm_Main form;
  FormPeer f(form);
  f.SetWidth(800);
  f.SetHeight(600);
  EXPECT_EQ(f.ClientWidth(), 792);
  EXPECT_EQ(f.ClientHeight(), 573);
  ExpectLayout(form, 792, 573);
  f.SetWidth(500);
  ExpectLayout(form, 492, 573);
}

// The minimum width is 192 + 75 + 16 + 97 = 380: the Clear button's left edge and width, a 16
// margin, and the 97-wide right panel. The minimum height allows two list rows plus both panels,
// the list's top offset of 24, and the frame's 27.
TEST_F(FormTest, MinimumSizeFollowsTheFormulas) {
  TForm_Main form;
  FormPeer f(form);
  const QSize minimum = f.FormConstrainedResize();
  const int row = f.ListBox_List()->fontMetrics().height();
  EXPECT_EQ(minimum.width(), 192 + 75 + 16 + 97);
  EXPECT_EQ(minimum.height(), 2 * row + 49 + 61 + 24 + 27);

  // A request of 100 x 50 is raised to the minimum, giving a width of 380 and a client width of
  // 372.
  f.SetWidth(100);
  f.SetHeight(50);
  EXPECT_EQ(f.Width(), 380);
  EXPECT_EQ(f.Height(), minimum.height());
  ExpectLayout(form, 372, minimum.height() - 27);
}

// Whatever the starting position, the first show keeps the size and centres the window on the
// primary screen.
TEST_F(FormTest, FirstShowCentresOnThePrimaryScreenKeepingTheSize) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  struct Case {
    int left, top, width, height;
  } cases[] = {
      {236, 263, 617, 464},
      {-5000, 90000, 617, 464},  // far off the screen
      {10, 10, screen.width() + 200, screen.height() + 100},  // larger than the screen
  };
  for (const Case& c : cases) {
    TForm_Main form;
    FormPeer f(form);
    f.SetLeft(c.left);
    f.SetTop(c.top);
    f.SetWidth(c.width);
    f.SetHeight(c.height);
    form.FirstShow();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(f.Width(), c.width);
    EXPECT_EQ(f.Height(), c.height);
    // The offset is clamped at zero, so a window larger than the screen lands on the screen's
    // top-left corner. For example, 617 wide on a 1920-wide screen gives (1920 - 617) / 2 = 651.
    EXPECT_EQ(f.Left(), screen.x() + std::max(0, (screen.width() - c.width) / 2));
    EXPECT_EQ(f.Top(), screen.y() + std::max(0, (screen.height() - c.height) / 2));
  }
}

TEST_F(FormTest, AltLPutsTheFocusInTheList) {
  TForm_Main form;
  FormPeer f(form);
  form.FirstShow();
  // Keyboard focus only takes effect in the active window, so the form is activated before the key
  // is sent.
  QApplication::setActiveWindow(&form);
  f.Button_Add()->setFocus();
  QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
  EXPECT_TRUE(f.ListBox_List()->hasFocus());
}

// The window reports a version record it cannot read, once, and starts all
// the same with version 0.00.
TEST(FormVersionTest, UnreadableVersionIsReportedAndStartUpGoesOn) {
  // This test does not use the fixture, so each case can copy the real executable with a damaged
  // version record into its own folder before that folder becomes the module path.
  struct Case {
    const char* what;
    void (*make)(const std::string& program, const std::string& copy);  // makes dir/pelorin
    const char* caption;
    const char* errorLine;  // null: no system error line
  } cases[] = {
      {"no record", CopyWithoutVersionRecord, "エラーコード：UTL-002　　GetFileVersionInfoSize 失敗",
       "GetLastError は 61\r\n"},
      {"bad signature", CopyWithBrokenVersionSignature, "エラーコード：UTL-004　　VerQueryValue 戻り値０", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(PELORIN_EXECUTABLE, dir / "pelorin");
    ModulePathScope module(dir.Path());
    MessageBoxRecorder boxes;
    // Exactly one warning box must be raised while the form is constructed, and the title falls
    // back to version 0.00.
    TForm_Main form;  // reads the version while it is built
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, c.caption);
    EXPECT_EQ(boxes.Boxes()[0].text, "バージョン情報の取得に失敗しました。\n大きな問題はありません。");
    EXPECT_EQ(boxes.Boxes()[0].flags, MB_ICONWARNING);
    EXPECT_EQ(form.windowTitle().toStdString(), "Pelorin  ver. 0.00");
    EXPECT_EQ(FormPeer(form).version().fileVersionMS, 0u);

    // Only the tail of error.txt is compared, so earlier entries do not matter. The logged lines
    // end in "\r\n", while the box text uses "\n".
    const std::string log = ReadFileBytes(dir / "error.txt");
    const std::string entry = std::string(c.caption) +
                              "\r\nバージョン情報の取得に失敗しました。\r\n大きな問題はありません。\r\n" +
                              (c.errorLine ? c.errorLine : "");
    // This guard keeps the substr call below inside the log's bounds.
    ASSERT_GE(log.size(), entry.size());
    EXPECT_EQ(log.substr(log.size() - entry.size()), entry);
  }
}

}  // namespace
