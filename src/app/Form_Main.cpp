#include "app/Form_Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "platform/Application.h"
#include "platform/Handlers.h"
#include "platform/UriList.h"
#include "support/Settings.h"

namespace {

constexpr int kButtonPanelHeight = 49;
constexpr int kSavePanelHeight = 61;
constexpr int kRightPanelWidth = 97;
constexpr int kProgressBarHeight = 16;
// Space above and below the list inside its panel: 24 above it, 7 below.
constexpr int kListVerticalMargins = 31;

QPushButton* MakeButton(QWidget* parent, const QString& caption, int left, int top) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(left, top, 75, 25);
  button->setAutoDefault(false);
  return button;
}

QWidget* MakePanel(QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setAcceptDrops(false);
  return panel;
}

// Windows virtual-key code of a Qt key, for the keys the list handlers test.
unsigned short VirtualKeyOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<unsigned short>(key);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<unsigned short>(key);
  switch (key) {
    case Qt::Key_Delete:
      return VK_DELETE;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Alt:
      return VK_MENU;
    default:
      return 0;
  }
}

ShiftState ShiftStateOf(const QKeyEvent* event) {
  Qt::KeyboardModifiers modifiers = event->modifiers();
  // The state after the event, as the original platform reported it: Ctrl is
  // down while its own key goes down and up once it has been released.
  if (event->key() == Qt::Key_Control) {
    if (event->type() == QEvent::KeyPress)
      modifiers |= Qt::ControlModifier;
    else
      modifiers &= ~Qt::ControlModifier;
  }
  ShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::AltModifier) shift |= ssAlt;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  return shift;
}

}  // namespace

TForm_Main::TForm_Main(std::vector<std::string> commandLine)
    : QWidget(nullptr), commandLine_(std::move(commandLine)) {
  CreateComponents();
  ConnectHandlers();
  version = ProgramVersion::Read();
  Application::SetMainWindow(this);
  Guarded([&] { FormCreate(this); });
}

TForm_Main::~TForm_Main() {
  hide();
  Guarded([&] { FormDestroy(this); });
  if (Application::MainWindow() == this) Application::SetMainWindow(nullptr);
}

void TForm_Main::CreateComponents() {
  setWindowTitle(QStringLiteral("Pelorin"));
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                    QStringLiteral("IPA P Gothic"), QStringLiteral("IPAGothic")});
  font.setPixelSize(12);
  setFont(font);
  setAcceptDrops(false);  // drops are accepted from FormCreate on

  Panel_Button = MakePanel(this);
  Panel_ButtonL = MakePanel(Panel_Button);
  Button_Add = MakeButton(Panel_ButtonL, QStringLiteral("追加(&A)"), 16, 16);
  Button_Delete = MakeButton(Panel_ButtonL, QStringLiteral("削除(&D)"), 104, 16);
  Button_Clear = MakeButton(Panel_ButtonL, QStringLiteral("全削除(&C)"), 192, 16);
  Panel_ButtonR = MakePanel(Panel_Button);
  Button_Exec = MakeButton(Panel_ButtonR, QStringLiteral("実行(&E)"), 6, 16);

  Panel_List = MakePanel(this);
  Label_List = new QLabel(QStringLiteral("ファイル一覧(&L)"), Panel_List);
  Label_List->move(16, 8);
  Label_List->adjustSize();
  ListBox_List = new QListWidget(Panel_List);
  ListBox_List->setGeometry(8, 24, 577, 305);
  ListBox_List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox_List->setUniformItemSizes(true);
  ListBox_List->setLayoutDirection(Qt::LeftToRight);
  ListBox_List->setAcceptDrops(false);
  ListBox_List->installEventFilter(this);
  Label_List->setBuddy(ListBox_List);

  Panel_Save = MakePanel(this);
  Edit_Save = new QLineEdit(Panel_Save);
  Edit_Save->setGeometry(104, 10, 489, 20);
  Edit_Save->setReadOnly(true);
  Edit_Save->setAcceptDrops(false);
  QPalette palette = Edit_Save->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  Edit_Save->setPalette(palette);
  Button_Save = MakeButton(Panel_Save, QStringLiteral("保存先(&S)"), 16, 8);
  ProgressBar_Main = new QProgressBar(Panel_Save);
  ProgressBar_Main->setRange(0, 100);
  ProgressBar_Main->setValue(0);
  ProgressBar_Main->setTextVisible(false);
  ProgressBar_Main->setFocusPolicy(Qt::NoFocus);

  PopupMenu_Save = new QMenu(this);
  MenuItem_Desktop = std::make_unique<MenuItem>(PopupMenu_Save, QStringLiteral("デスクトップ(&K)"),
                                                MenuItem::Kind::Radio, true);
  MenuItem_Same = std::make_unique<MenuItem>(
      PopupMenu_Save, QStringLiteral("元ファイルと同じ場所(&P)"), MenuItem::Kind::Radio, false);
  MenuItem_Designated = std::make_unique<MenuItem>(PopupMenu_Save, QStringLiteral("指定場所(&R)"),
                                                   MenuItem::Kind::Radio, false);
  MenuItem_Separator =
      std::make_unique<MenuItem>(PopupMenu_Save, QString(), MenuItem::Kind::Separator, false);
  MenuItem_Folder = std::make_unique<MenuItem>(
      PopupMenu_Save, QStringLiteral("「KOVA」フォルダを作る(&F)"), MenuItem::Kind::Check, true);
  MenuItem_Overwrite = std::make_unique<MenuItem>(
      PopupMenu_Save, QStringLiteral("自動上書き（非推奨）(&O)"), MenuItem::Kind::Check, false);
  MenuItem::MakeRadioGroup({MenuItem_Desktop.get(), MenuItem_Same.get(), MenuItem_Designated.get()});

  // Tab order within each panel follows the design.
  setTabOrder(Button_Add, Button_Delete);
  setTabOrder(Button_Delete, Button_Clear);
  setTabOrder(Button_Clear, Button_Exec);
  setTabOrder(Button_Exec, ListBox_List);
  setTabOrder(ListBox_List, Edit_Save);
  setTabOrder(Edit_Save, Button_Save);

  resize(kDesignWidth - kFrameWidth, kDesignHeight - kFrameHeight);
  LayOut();
}

void TForm_Main::ConnectHandlers() {
  ConnectHandler(Button_Add, &QPushButton::clicked, this, &TForm_Main::Button_AddClick);
  ConnectHandler(Button_Delete, &QPushButton::clicked, this, &TForm_Main::Button_DeleteClick);
  ConnectHandler(Button_Clear, &QPushButton::clicked, this, &TForm_Main::Button_ClearClick);
  ConnectHandler(Button_Exec, &QPushButton::clicked, this, &TForm_Main::Button_ExecClick);
  ConnectHandler(Button_Save, &QPushButton::clicked, this, &TForm_Main::Button_SaveClick);
  ConnectHandler(MenuItem_Desktop->Action(), &QAction::triggered, this,
                 &TForm_Main::MenuItem_DesktopClick);
  ConnectHandler(MenuItem_Same->Action(), &QAction::triggered, this,
                 &TForm_Main::MenuItem_SameClick);
  ConnectHandler(MenuItem_Designated->Action(), &QAction::triggered, this,
                 &TForm_Main::MenuItem_DesignatedClick);
  ConnectHandler(MenuItem_Folder->Action(), &QAction::triggered, this,
                 &TForm_Main::MenuItem_FolderClick);
  ConnectHandler(MenuItem_Overwrite->Action(), &QAction::triggered, this,
                 &TForm_Main::MenuItem_OverwriteClick);
}

// The aligned panels follow the client area; then the re-layout handler sizes
// the list and the destination field from the panels as they now stand.
void TForm_Main::LayOut() {
  const int w = width();
  const int h = height();
  Panel_Button->setGeometry(0, 0, w, kButtonPanelHeight);
  Panel_ButtonR->setGeometry(w - kRightPanelWidth, 0, kRightPanelWidth, kButtonPanelHeight);
  Panel_ButtonL->setGeometry(0, 0, std::max(0, w - kRightPanelWidth), kButtonPanelHeight);
  Panel_Save->setGeometry(0, h - kSavePanelHeight, w, kSavePanelHeight);
  ProgressBar_Main->setGeometry(0, kSavePanelHeight - kProgressBarHeight, w, kProgressBarHeight);
  Panel_List->setGeometry(0, kButtonPanelHeight, w,
                          std::max(0, h - kButtonPanelHeight - kSavePanelHeight));

  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  FormConstrainedResize(this, minWidth, minHeight, maxWidth, maxHeight);
  setMinimumSize(minWidth - kFrameWidth, minHeight - kFrameHeight);
}

void TForm_Main::FormConstrainedResize(QObject*, int& MinWidth, int& MinHeight, int&, int&) {
  MinWidth = Button_Clear->x() + Button_Clear->width() + Button_Add->x() + Panel_ButtonR->width();
  int rowHeight = ListBox_List->sizeHintForRow(0);
  if (rowHeight <= 0) rowHeight = ListBox_List->fontMetrics().height();
  MinHeight = 2 * rowHeight + Panel_Button->height() + Panel_Save->height() + ListBox_List->y() +
              (Height() - ClientHeight());
  ListBox_List->resize(std::max(0, Panel_List->width() - 2 * ListBox_List->x()),
                       std::max(0, Panel_List->height() - kListVerticalMargins));
  Edit_Save->resize(std::max(0, Panel_Save->width() - Edit_Save->x() - Button_Save->x()),
                    Edit_Save->height());
}

int TForm_Main::Left() const { return x(); }
int TForm_Main::Top() const { return y(); }
int TForm_Main::Width() const { return width() + kFrameWidth; }
int TForm_Main::Height() const { return height() + kFrameHeight; }
int TForm_Main::ClientWidth() const { return width(); }
int TForm_Main::ClientHeight() const { return height(); }
void TForm_Main::SetLeft(int left) { move(left, y()); }
void TForm_Main::SetTop(int top) { move(x(), top); }
// Qt holds the size at the minimum the re-layout handler set. A hidden window
// gets no resize event until it is shown, so the layout follows at once.
void TForm_Main::SetWidth(int width) {
  resize(width - kFrameWidth, height());
  LayOut();
}
void TForm_Main::SetHeight(int height) {
  resize(width(), height - kFrameHeight);
  LayOut();
}

void TForm_Main::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void TForm_Main::FormCreate(QObject*) {
  SetApplicationTitle(windowTitle().toStdString());
  setWindowTitle(QString::fromStdString(BuildTitle(version, windowTitle().toStdString())));
  setAcceptDrops(true);
  LoadSettings(*this);
  RefreshDestination();
}

void TForm_Main::FirstShow() {
  Guarded([&] { FormShow(this); });
  // Centred on the whole primary screen, keeping the size; never off the top left.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + std::max(0, (area.width() - Width()) / 2),
         area.y() + std::max(0, (area.height() - Height()) / 2));
  }
  show();
}

void TForm_Main::FormDestroy(QObject*) { SaveSettings(*this); }

void TForm_Main::closeEvent(QCloseEvent* event) {
  // A run holds the window until its final box; it cannot be closed under it.
  if (running_)
    event->ignore();
  else
    QWidget::closeEvent(event);
}

void TForm_Main::dragEnterEvent(QDragEnterEvent* event) {
  // Nothing joins the list while a run works through it.
  if (!running_ && !LocalFileNamesFromUriList(event->mimeData()->data(QStringLiteral("text/uri-list"))).empty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TForm_Main::dropEvent(QDropEvent* event) {
  std::vector<std::string> names =
      LocalFileNamesFromUriList(event->mimeData()->data(QStringLiteral("text/uri-list")));
  if (names.empty() || running_) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Handled once the drag is over, so that the program the files came from is
  // not held while a box about one of them waits for the user.
  QMetaObject::invokeMethod(
      this, [this, names] { Guarded([&] { OnDropFiles(names); }); }, Qt::QueuedConnection);
}

bool TForm_Main::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListBox_List &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    unsigned short key = VirtualKeyOf(keyEvent->key());
    const ShiftState shift = ShiftStateOf(keyEvent);
    if (event->type() == QEvent::KeyPress)
      Guarded([&] { ListBox_ListKeyDown(ListBox_List, key, shift); });
    else if (!keyEvent->isAutoRepeat())
      Guarded([&] { ListBox_ListKeyUp(ListBox_List, key, shift); });
  }
  return QWidget::eventFilter(watched, event);  // the list still handles the key
}
