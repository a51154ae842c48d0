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

#include "TestSupport.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
QT_END_NAMESPACE

namespace {

class FormTest : public ::testing::Test {
 protected:
  TempDir dir_;
  ModulePathScope module_{dir_.Path()};
  MessageBoxRecorder boxes_;
};

struct Geometry {
  const char* name;
  QWidget* widget;
  QRect expected;
};

std::vector<Geometry> Controls(TForm_Main& f, int clientW, int clientH) {
  const int listPanelH = clientH - 49 - 61;
  return {
      {"Panel_Button", f.Panel_Button, {0, 0, clientW, 49}},
      {"Panel_ButtonL", f.Panel_ButtonL, {0, 0, clientW - 97, 49}},
      {"Button_Add", f.Button_Add, {16, 16, 75, 25}},
      {"Button_Delete", f.Button_Delete, {104, 16, 75, 25}},
      {"Button_Clear", f.Button_Clear, {192, 16, 75, 25}},
      {"Panel_ButtonR", f.Panel_ButtonR, {clientW - 97, 0, 97, 49}},
      {"Button_Exec", f.Button_Exec, {6, 16, 75, 25}},
      {"Panel_List", f.Panel_List, {0, 49, clientW, listPanelH}},
      {"ListBox_List", f.ListBox_List, {8, 24, clientW - 16, listPanelH - 31}},
      {"Panel_Save", f.Panel_Save, {0, clientH - 61, clientW, 61}},
      {"Edit_Save", f.Edit_Save, {104, 10, clientW - 120, 20}},
      {"Button_Save", f.Button_Save, {16, 8, 75, 25}},
      {"ProgressBar_Main", f.ProgressBar_Main, {0, 45, clientW, 16}},
  };
}

TEST_F(FormTest, DesignLayoutAtDesignSize) {
  TForm_Main form;
  EXPECT_EQ(form.Width(), 617);
  EXPECT_EQ(form.Height(), 464);
  EXPECT_EQ(form.ClientWidth(), 609);
  EXPECT_EQ(form.ClientHeight(), 437);
  for (const Geometry& g : Controls(form, 609, 437)) EXPECT_EQ(g.widget->geometry(), g.expected) << g.name;
  // The list sits 24 below its panel's top and ends 7 above its bottom.
  EXPECT_EQ(form.ListBox_List->geometry(), QRect(8, 24, 593, 296));
  EXPECT_EQ(form.Label_List->pos(), QPoint(16, 8));
}

TEST_F(FormTest, CaptionsParentsAndProperties) {
  TForm_Main form;
  struct Caption {
    QPushButton* button;
    QWidget* parent;
    const char* text;
  } buttons[] = {
      {form.Button_Add, form.Panel_ButtonL, "追加(&A)"},
      {form.Button_Delete, form.Panel_ButtonL, "削除(&D)"},
      {form.Button_Clear, form.Panel_ButtonL, "全削除(&C)"},
      {form.Button_Exec, form.Panel_ButtonR, "実行(&E)"},
      {form.Button_Save, form.Panel_Save, "保存先(&S)"},
  };
  for (const Caption& c : buttons) {
    EXPECT_EQ(c.button->text().toStdString(), c.text);
    EXPECT_EQ(c.button->parentWidget(), c.parent) << c.text;
  }
  EXPECT_EQ(form.Label_List->text().toStdString(), "ファイル一覧(&L)");
  EXPECT_EQ(form.Label_List->buddy(), form.ListBox_List);
  EXPECT_TRUE(form.Edit_Save->isReadOnly());
  EXPECT_EQ(form.ListBox_List->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_EQ(form.ProgressBar_Main->minimum(), 0);
  EXPECT_EQ(form.ProgressBar_Main->maximum(), 100);
  EXPECT_EQ(form.ProgressBar_Main->value(), 0);
  EXPECT_EQ(form.font().pixelSize(), 12);
  EXPECT_EQ(form.font().families().value(0).toStdString(), "ＭＳ Ｐゴシック");
}

TEST_F(FormTest, DestinationMenuItemsAndMarks) {
  TForm_Main form;
  const QList<QAction*> actions = form.PopupMenu_Save->actions();
  ASSERT_EQ(actions.size(), 6);
  struct Item {
    MenuItem* item;
    const char* caption;
    bool checked;
  } items[] = {
      {form.MenuItem_Desktop.get(), "デスクトップ(&K)", true},
      {form.MenuItem_Same.get(), "元ファイルと同じ場所(&P)", false},
      {form.MenuItem_Designated.get(), "指定場所(&R)", false},
      {form.MenuItem_Separator.get(), "", false},
      {form.MenuItem_Folder.get(), "「KOVA」フォルダを作る(&F)", true},
      {form.MenuItem_Overwrite.get(), "自動上書き（非推奨）(&O)", false},
  };
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(actions[i], items[i].item->Action());
    EXPECT_EQ(actions[i]->text().toStdString(), items[i].caption);
    EXPECT_EQ(items[i].item->Checked(), items[i].checked) << items[i].caption;
    EXPECT_EQ(actions[i]->isChecked(), items[i].checked) << items[i].caption;
  }
  EXPECT_TRUE(form.MenuItem_Separator->Action()->isSeparator());
}

TEST_F(FormTest, RadioMarksClearEachOtherButNeverTheOptions) {
  TForm_Main form;
  form.MenuItem_Same->SetChecked(true);
  EXPECT_FALSE(form.MenuItem_Desktop->Checked());
  EXPECT_TRUE(form.MenuItem_Folder->Checked());
  form.MenuItem_Same->SetChecked(false);  // clearing touches no other item
  EXPECT_FALSE(form.MenuItem_Desktop->Checked());
  EXPECT_FALSE(form.MenuItem_Designated->Checked());
  form.MenuItem_Overwrite->SetChecked(true);
  form.MenuItem_Folder->SetChecked(false);
  form.MenuItem_Designated->SetChecked(true);
  EXPECT_TRUE(form.MenuItem_Overwrite->Checked());
  EXPECT_FALSE(form.MenuItem_Folder->Checked());
  EXPECT_TRUE(form.MenuItem_Designated->Action()->isChecked());
  EXPECT_FALSE(form.MenuItem_Same->Action()->isChecked());
}

TEST_F(FormTest, ClickingAMenuItemChangesNoMarkByItself) {
  TForm_Main form;
  // The handlers decide; a click on the overwrite option answered No leaves it clear.
  boxes_.Answer(IDNO);
  form.MenuItem_Overwrite->Action()->trigger();
  EXPECT_FALSE(form.MenuItem_Overwrite->Action()->isChecked());
}

TEST_F(FormTest, ResizeLaysOutFromThePanelsAsTheyNowStand) {
  TForm_Main form;
  form.SetWidth(800);
  form.SetHeight(600);
  EXPECT_EQ(form.ClientWidth(), 792);
  EXPECT_EQ(form.ClientHeight(), 573);
  for (const Geometry& g : Controls(form, 792, 573)) EXPECT_EQ(g.widget->geometry(), g.expected) << g.name;
  form.SetWidth(500);
  for (const Geometry& g : Controls(form, 492, 573)) EXPECT_EQ(g.widget->geometry(), g.expected) << g.name;
}

TEST_F(FormTest, MinimumSizeFollowsTheFormulas) {
  TForm_Main form;
  int minW = 0, minH = 0, maxW = 0, maxH = 0;
  form.FormConstrainedResize(&form, minW, minH, maxW, maxH);
  const int row = form.ListBox_List->fontMetrics().height();
  EXPECT_EQ(minW, 192 + 75 + 16 + 97);
  EXPECT_EQ(minH, 2 * row + 49 + 61 + 24 + 27);
  EXPECT_EQ(maxW, 0);
  EXPECT_EQ(maxH, 0);

  form.SetWidth(100);
  form.SetHeight(50);
  EXPECT_EQ(form.Width(), 380);
  EXPECT_EQ(form.Height(), minH);
  for (const Geometry& g : Controls(form, 372, minH - 27)) EXPECT_EQ(g.widget->geometry(), g.expected) << g.name;
}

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
    form.SetLeft(c.left);
    form.SetTop(c.top);
    form.SetWidth(c.width);
    form.SetHeight(c.height);
    form.FirstShow();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Width(), c.width);
    EXPECT_EQ(form.Height(), c.height);
    EXPECT_EQ(form.Left(), screen.x() + std::max(0, (screen.width() - c.width) / 2));
    EXPECT_EQ(form.Top(), screen.y() + std::max(0, (screen.height() - c.height) / 2));
  }
}

TEST_F(FormTest, AltLPutsTheFocusInTheList) {
  TForm_Main form;
  form.FirstShow();
  QApplication::setActiveWindow(&form);
  form.Button_Add->setFocus();
  QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
  EXPECT_TRUE(form.ListBox_List->hasFocus());
}

}  // namespace
