#include "app/Form_Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <optional>
#include <utility>

#include "app/ErrorReport.h"
#include "platform/widgets/Application.h"
#include "platform/DesktopFolder.h"
#include "platform/widgets/FolderDialog.h"
#include "platform/widgets/Handlers.h"
#include "platform/widgets/OpenPictureDialog.h"
#include "platform/UriList.h"
#include "support/ErrorLog.h"
#include "support/FileNames.h"
#include "support/PrintableText.h"
#include "support/Settings.h"

namespace {

constexpr int kButtonPanelHeight = 49;
constexpr int kSavePanelHeight = 61;
constexpr int kRightPanelWidth = 97;
constexpr int kProgressBarHeight = 16;
// Space above and below the list inside its panel: 24 above it, 7 below.
constexpr int kListVerticalMargins = 31;

constexpr int kPathRole = Qt::UserRole;
// Above this many runs of adjacent selected rows, deleting rebuilds the list.
constexpr size_t kMaxRunsRemovedInPlace = 256;

constexpr const char* kUnsupportedExtensionCaption = "未対応拡張子";
constexpr const char* kNothingSelectedText = "リストからファイルを選択してください。";
constexpr const char* kNothingSelectedCaption = "ファイルが選択されていません";
constexpr const char* kNoFilesText = "リストにファイルを追加してください。";
constexpr const char* kNoFilesCaption = "リストにファイルがありません";
constexpr const char* kSettingsNotWrittenText =
    "ファイルが上書き禁止になっていませんか？\nシステムファイルを書き込めません。\n"
    "特に支障はありませんが、一部設定が保存されません。";
constexpr const char* kSettingsNotWrittenCaption = "UpdateFile エラー（エラーコード：UTL-001）";

// The text of the box that refuses a path: its lowered extension first, so
// a path without an extension gives a text that begins with the space.
std::string UnsupportedExtensionText(const std::string& path) {
  return LoweredExtension(path) + " は、対応していない拡張子です。\nリストへの追加は行いません。";
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left, int top) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  button->setGeometry(left, top, 75, 25);
  button->setAutoDefault(false);
  return button;
}

QWidget* MakePanel(QWidget* parent, const char* name) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QLatin1String(name));
  panel->setAcceptDrops(false);
  return panel;
}

QString FromBytes(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

}  // namespace

TForm_Main::TForm_Main(std::vector<std::string> commandLine)
    : QWidget(nullptr), commandLine_(std::move(commandLine)) {
  setObjectName(QStringLiteral("Form_Main"));
  CreateComponents();
  ConnectHandlers();
  const VersionReading reading = ReadProgramVersion();
  version = reading.version;
  if (reading.failure != VersionFailure::None) {
    ReportError(kVersionFailedText, VersionFailureCaption(reading.failure), MB_ICONWARNING);
    if (reading.failure != VersionFailure::Query) LogLastError(reading.error);
  }
  Application::SetMainWindow(this);
  Guarded([&] { FormCreate(); });
}

TForm_Main::~TForm_Main() {
  preparer_.reset();  // no worker may call back into a window being destroyed
  hide();
  Guarded([&] { FormDestroy(); });
  if (Application::MainWindow() == this) Application::SetMainWindow(nullptr);
}

// ---------------------------------------------------------------------------
// Components and layout

void TForm_Main::CreateComponents() {
  setWindowTitle(QStringLiteral("Pelorin"));
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                    QStringLiteral("IPA P Gothic"), QStringLiteral("IPAGothic")});
  font.setPixelSize(12);
  setFont(font);
  setAcceptDrops(false);  // drops are accepted from FormCreate on

  Panel_Button = MakePanel(this, "Panel_Button");
  Panel_ButtonL = MakePanel(Panel_Button, "Panel_ButtonL");
  Button_Add = MakeButton(Panel_ButtonL, "Button_Add", QStringLiteral("追加(&A)"), 16, 16);
  Button_Delete = MakeButton(Panel_ButtonL, "Button_Delete", QStringLiteral("削除(&D)"), 104, 16);
  Button_Clear = MakeButton(Panel_ButtonL, "Button_Clear", QStringLiteral("全削除(&C)"), 192, 16);
  Panel_ButtonR = MakePanel(Panel_Button, "Panel_ButtonR");
  Button_Exec = MakeButton(Panel_ButtonR, "Button_Exec", QStringLiteral("実行(&E)"), 6, 16);

  Panel_List = MakePanel(this, "Panel_List");
  Label_List = new QLabel(QStringLiteral("ファイル一覧(&L)"), Panel_List);
  Label_List->setObjectName(QStringLiteral("Label_List"));
  Label_List->move(16, 8);
  Label_List->adjustSize();
  ListBox_List = new QListWidget(Panel_List);
  ListBox_List->setObjectName(QStringLiteral("ListBox_List"));
  ListBox_List->setGeometry(8, 24, 577, 305);
  ListBox_List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBox_List->setUniformItemSizes(true);
  ListBox_List->setLayoutDirection(Qt::LeftToRight);
  ListBox_List->setAcceptDrops(false);
  ListBox_List->installEventFilter(this);
  ListBox_List->viewport()->installEventFilter(this);
  Label_List->setBuddy(ListBox_List);

  Panel_Save = MakePanel(this, "Panel_Save");
  Edit_Save = new QLineEdit(Panel_Save);
  Edit_Save->setObjectName(QStringLiteral("Edit_Save"));
  Edit_Save->setGeometry(104, 10, 489, 20);
  Edit_Save->setReadOnly(true);
  Edit_Save->setAcceptDrops(false);
  QPalette palette = Edit_Save->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  Edit_Save->setPalette(palette);
  Button_Save = MakeButton(Panel_Save, "Button_Save", QStringLiteral("保存先(&S)"), 16, 8);
  ProgressBar_Main = new QProgressBar(Panel_Save);
  ProgressBar_Main->setObjectName(QStringLiteral("ProgressBar_Main"));
  ProgressBar_Main->setRange(0, 100);
  ProgressBar_Main->setValue(0);
  ProgressBar_Main->setTextVisible(false);
  ProgressBar_Main->setFocusPolicy(Qt::NoFocus);

  PopupMenu_Save = new QMenu(this);
  PopupMenu_Save->setObjectName(QStringLiteral("PopupMenu_Save"));
  using Kind = MenuItem::Kind;
  MenuItem_Desktop = std::make_unique<MenuItem>(PopupMenu_Save, "MenuItem_Desktop",
                                                QStringLiteral("デスクトップ(&K)"), Kind::Radio, true);
  MenuItem_Same = std::make_unique<MenuItem>(PopupMenu_Save, "MenuItem_Same",
                                             QStringLiteral("元ファイルと同じ場所(&P)"), Kind::Radio, false);
  MenuItem_Designated = std::make_unique<MenuItem>(PopupMenu_Save, "MenuItem_Designated",
                                                   QStringLiteral("指定場所(&R)"), Kind::Radio, false);
  MenuItem_Separator =
      std::make_unique<MenuItem>(PopupMenu_Save, "MenuItem_Separator", QString(), Kind::Separator, false);
  MenuItem_Folder = std::make_unique<MenuItem>(PopupMenu_Save, "MenuItem_Folder",
                                               QStringLiteral("「KOVA」フォルダを作る(&F)"), Kind::Check, true);
  MenuItem_Overwrite = std::make_unique<MenuItem>(
      PopupMenu_Save, "MenuItem_Overwrite", QStringLiteral("自動上書き（非推奨）(&O)"), Kind::Check, false);
  MenuItem_Separator2 =
      std::make_unique<MenuItem>(PopupMenu_Save, "MenuItem_Separator2", QString(), Kind::Separator, false);
  MenuItem_Look = std::make_unique<MenuItem>(PopupMenu_Save, "MenuItem_Look",
                                             QStringLiteral("画像の向きと色を保つ(&V)"), Kind::Check, true);
  MenuItem::MakeRadioGroup({MenuItem_Desktop.get(), MenuItem_Same.get(), MenuItem_Designated.get()});

  // Tab order: the buttons along the top, the list, then the destination.
  setTabOrder(Button_Add, Button_Delete);
  setTabOrder(Button_Delete, Button_Clear);
  setTabOrder(Button_Clear, Button_Exec);
  setTabOrder(Button_Exec, ListBox_List);
  setTabOrder(ListBox_List, Edit_Save);
  setTabOrder(Edit_Save, Button_Save);

  resize(kInitialWidth - kFrameWidth, kInitialHeight - kFrameHeight);
  LayOut();
}

void TForm_Main::ConnectHandlers() {
  ConnectHandler(Button_Add, &QPushButton::clicked, this, &TForm_Main::Button_AddClick);
  ConnectHandler(Button_Delete, &QPushButton::clicked, this, &TForm_Main::Button_DeleteClick);
  ConnectHandler(Button_Clear, &QPushButton::clicked, this, &TForm_Main::Button_ClearClick);
  ConnectHandler(Button_Exec, &QPushButton::clicked, this, &TForm_Main::Button_ExecClick);
  ConnectHandler(Button_Save, &QPushButton::clicked, this, &TForm_Main::Button_SaveClick);
  ConnectHandler(MenuItem_Desktop->Action(), &QAction::triggered, this, &TForm_Main::MenuItem_DesktopClick);
  ConnectHandler(MenuItem_Same->Action(), &QAction::triggered, this, &TForm_Main::MenuItem_SameClick);
  ConnectHandler(MenuItem_Designated->Action(), &QAction::triggered, this,
                 &TForm_Main::MenuItem_DesignatedClick);
  ConnectHandler(MenuItem_Folder->Action(), &QAction::triggered, this, &TForm_Main::MenuItem_FolderClick);
  ConnectHandler(MenuItem_Overwrite->Action(), &QAction::triggered, this,
                 &TForm_Main::MenuItem_OverwriteClick);
  ConnectHandler(MenuItem_Look->Action(), &QAction::triggered, this, &TForm_Main::MenuItem_LookClick);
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
  Panel_List->setGeometry(0, kButtonPanelHeight, w, std::max(0, h - kButtonPanelHeight - kSavePanelHeight));

  const QSize minimum = FormConstrainedResize();
  setMinimumSize(minimum.width() - kFrameWidth, minimum.height() - kFrameHeight);
}

QSize TForm_Main::FormConstrainedResize() {
  const int minWidth = Button_Clear->x() + Button_Clear->width() + Button_Add->x() + Panel_ButtonR->width();
  int rowHeight = ListBox_List->sizeHintForRow(0);
  if (rowHeight <= 0) rowHeight = ListBox_List->fontMetrics().height();
  const int minHeight = 2 * rowHeight + Panel_Button->height() + Panel_Save->height() + ListBox_List->y() +
                        (Height() - ClientHeight());
  ListBox_List->resize(std::max(0, Panel_List->width() - 2 * ListBox_List->x()),
                       std::max(0, Panel_List->height() - kListVerticalMargins));
  Edit_Save->resize(std::max(0, Panel_Save->width() - Edit_Save->x() - Button_Save->x()), Edit_Save->height());
  return {minWidth, minHeight};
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

QSize TForm_Main::LargestOuterSize() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {INT_MAX, INT_MAX};
  return screen->availableGeometry().size();
}

void TForm_Main::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

// ---------------------------------------------------------------------------
// Lifecycle

void TForm_Main::FormCreate() {
  Application::SetTitle(windowTitle().toStdString());
  setWindowTitle(QString::fromStdString(BuildTitle(version, windowTitle().toStdString())));
  setAcceptDrops(true);
  LoadSettings();
  RefreshDestination();
}

void TForm_Main::FormShow() {
  TakeFiles(commandLine_);
  RefreshDestination();
}

void TForm_Main::FirstShow() {
  Guarded([&] { FormShow(); });
  // Centred on the whole primary screen, keeping the size; never off the top left.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + std::max(0, (area.width() - Width()) / 2),
         area.y() + std::max(0, (area.height() - Height()) / 2));
  }
  show();
}

void TForm_Main::FormDestroy() { SaveSettings(); }

void TForm_Main::closeEvent(QCloseEvent* event) {
  if (!running_) {
    QWidget::closeEvent(event);
    return;
  }
  // A run is stopped, not cut short: the file being committed finishes, and
  // the window closes after the run's last box. The session's end asks no
  // question.
  event->ignore();
  if (stopRequested_ || askingToStop_) return;
  if (!Application::Terminating()) {
    askingToStop_ = true;
    const int answer =
        Application::MessageBox("実行中です。中止しますか？", "中止の確認", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    askingToStop_ = false;
    if (answer != IDYES) {
      PostCommitReady();
      return;
    }
  }
  stopRequested_ = true;
  PostCommitReady();
}

// ---------------------------------------------------------------------------
// Settings file

void TForm_Main::LoadSettings() {
  Settings defaults;
  defaults.left = Left();
  defaults.top = Top();
  defaults.width = Width();
  defaults.height = Height();
  const Settings settings = ReadSettings(*OpenSettingsFile(), defaults);
  // One at a time, each an ordinary change of the bounds, so the window's
  // minimum size applies to every one of them. A size stored on a larger
  // screen, or edited by hand, is cut to the screen's free area, as a window
  // system would cut it: the buttons stay in reach, and the first show
  // centres the window with its title bar on the screen.
  const QSize most = LargestOuterSize();
  SetLeft(settings.left);
  SetTop(settings.top);
  SetWidth(std::min(settings.width, most.width()));
  SetHeight(std::min(settings.height, most.height()));
  destination.saveType = static_cast<SaveType>(settings.saveType);
  SetSubfolder(settings.subfolder);
  SetKeepLook(settings.keepLook);
  if (destination.saveType == SaveType::Designated) {
    destination.designatedPath = settings.savePath;
    SetDestinationText(destination.designatedPath);
  }

  switch (destination.saveType) {
    case SaveType::None:
      destination.saveType = SaveType::Desktop;  // its item is checked from the start
      break;
    case SaveType::Desktop:
      MenuItem_Desktop->SetChecked(true);
      break;
    case SaveType::SameAsSource:
      MenuItem_Same->SetChecked(true);
      break;
    case SaveType::Designated:
      MenuItem_Designated->SetChecked(true);
      break;
    default:
      break;  // a hand-edited mode is kept as read
  }
}

bool TForm_Main::SaveSettings() {
  std::unique_ptr<TMemIniFile> ini = OpenSettingsFile();
  Settings settings;
  settings.lastVersion = version.fileVersionMS;
  settings.left = Left();
  settings.top = Top();
  settings.width = Width();
  settings.height = Height();
  settings.saveType = static_cast<std::int32_t>(destination.saveType);
  settings.subfolder = destination.subfolder;
  settings.savePath = destination.designatedPath;
  settings.keepLook = keepLook;
  WriteSettings(*ini, settings);
  try {
    ini->UpdateFile();
  } catch (...) {
    ReportError(kSettingsNotWrittenText, kSettingsNotWrittenCaption, MB_ICONWARNING);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// File list

int TForm_Main::ItemCount() const { return ListBox_List->count(); }

std::string TForm_Main::Item(int index) const {
  return ListBox_List->item(index)->data(kPathRole).toByteArray().toStdString();
}

bool TForm_Main::Listed(const std::string& path) const { return listed_.count(path) != 0; }

void TForm_Main::AddFileToList(const std::string& path) {
  if (!listed_.insert(path).second) return;
  auto* item = new QListWidgetItem(FromBytes(path));
  item->setData(kPathRole, QByteArray(path.data(), qsizetype(path.size())));
  ListBox_List->addItem(item);
}

void TForm_Main::ClearItems() {
  ListBox_List->clear();
  listed_.clear();
}

// Dropped and command-line files pass the extension test; each refused one
// gets its box before the next name is looked at.
void TForm_Main::TakeFiles(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (IsSupportedExtension(name))
      AddFileToList(name);
    else
      Application::MessageBox(UnsupportedExtensionText(name), kUnsupportedExtensionCaption, MB_ICONINFORMATION);
  }
}

void TForm_Main::ShowNoFilesMessage() { Application::MessageBox(kNoFilesText, kNoFilesCaption, MB_ICONINFORMATION); }

void TForm_Main::OnDropFiles(const std::vector<std::string>& names) {
  TakeFiles(names);
  RefreshDestination();
}

void TForm_Main::Button_AddClick() {
  const std::optional<std::vector<std::string>> files = ExecuteOpenPictureDialog(Application::MainWindow());
  if (!files) return;
  // No extension test on this way in: a typed name of another kind is listed as chosen.
  for (const std::string& file : *files) AddFileToList(file);
  RefreshDestination();
}

void TForm_Main::Button_DeleteClick() {
  QItemSelectionModel* selectionModel = ListBox_List->selectionModel();
  std::vector<int> rows;
  for (const QItemSelectionRange& range : selectionModel->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  if (rows.empty()) {
    if (ItemCount() > 0)
      Application::MessageBox(kNothingSelectedText, kNothingSelectedCaption, MB_ICONINFORMATION);
    else
      ShowNoFilesMessage();
    return;
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // Runs of adjacent rows: first row and count, in list order.
  std::vector<std::pair<int, int>> runs;
  for (int row : rows) {
    if (!runs.empty() && runs.back().first + runs.back().second == row)
      ++runs.back().second;
    else
      runs.emplace_back(row, 1);
  }

  // Every selected row goes, so the selection is dropped first: otherwise each
  // removal would make Qt adjust every remaining selection range.
  selectionModel->clearSelection();
  if (runs.size() <= kMaxRunsRemovedInPlace) {
    // The last run first, so that a removal never shifts a row still to be removed.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      for (int row = run->first; row < run->first + run->second; ++row) listed_.erase(Item(row));
      ListBox_List->model()->removeRows(run->first, run->second);
    }
  } else {
    // Each removal costs Qt time in proportion to the list, so a scattered
    // selection is deleted by building the list anew from what stays. The
    // current item moves as a removal in place would move it: to the nearest
    // kept row above, else below; the scroll position stays.
    const int current = ListBox_List->currentRow();
    const int scroll = ListBox_List->verticalScrollBar()->value();
    std::vector<std::string> kept;
    kept.reserve(size_t(ItemCount()) - rows.size());
    int keptAbove = 0;
    bool currentKept = false;
    size_t next = 0;  // the first selected row not yet passed
    for (int row = 0; row < ItemCount(); ++row) {
      if (next < rows.size() && rows[next] == row) {
        ++next;
        continue;
      }
      if (row < current) ++keptAbove;
      if (row == current) currentKept = true;
      kept.push_back(Item(row));
    }
    int newCurrent = -1;
    if (current >= 0 && !kept.empty()) newCurrent = currentKept ? keptAbove : std::max(0, keptAbove - 1);
    ClearItems();
    for (const std::string& path : kept) AddFileToList(path);
    if (newCurrent >= 0) ListBox_List->setCurrentRow(newCurrent, QItemSelectionModel::NoUpdate);
    ListBox_List->doItemsLayout();
    ListBox_List->verticalScrollBar()->setValue(scroll);
  }
  RefreshDestination();
}

void TForm_Main::Button_ClearClick() {
  ClearItems();
  RefreshDestination();
}

// ctrlDown is cleared only by a key release seen in the list: Ctrl released
// while another control has the focus leaves it set, and A alone then still
// selects everything.
void TForm_Main::ListBox_ListKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (modifiers.testFlag(Qt::ControlModifier) && !ctrlDown) ctrlDown = true;
  if (ctrlDown && !selectAllDone && key == Qt::Key_A) {
    ListBox_List->selectAll();
    selectAllDone = true;
  }
  if (key == Qt::Key_Delete) Button_DeleteClick();
}

void TForm_Main::ListBox_ListKeyUp(Qt::KeyboardModifiers modifiers) {
  if (selectAllDone) selectAllDone = false;
  if (!modifiers.testFlag(Qt::ControlModifier) && ctrlDown) ctrlDown = false;
}

bool TForm_Main::eventFilter(QObject* watched, QEvent* event) {
  // While a run works through the list, the user can look at it (scroll it)
  // but not change it.
  if (running_ && (watched == ListBox_List || watched == ListBox_List->viewport())) {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return true;
      default:
        break;
    }
  }
  if (watched == ListBox_List && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
    const auto* keyEvent = static_cast<const QKeyEvent*>(event);
    // Qt gives the modifiers as they were before the event; the handlers
    // want them after it: Ctrl is down while its own key goes down, and up
    // once it has been released.
    Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
    if (keyEvent->key() == Qt::Key_Control)
      modifiers.setFlag(Qt::ControlModifier, event->type() == QEvent::KeyPress);
    if (event->type() == QEvent::KeyPress)
      Guarded([&] { ListBox_ListKeyDown(keyEvent->key(), modifiers); });
    else if (!keyEvent->isAutoRepeat())
      Guarded([&] { ListBox_ListKeyUp(modifiers); });
  }
  return QWidget::eventFilter(watched, event);  // the list still handles the key
}

void TForm_Main::dragEnterEvent(QDragEnterEvent* event) {
  // Nothing joins the list while a run works through it.
  if (!running_ && !LocalFileNamesFromUriList(event->mimeData()->data(QStringLiteral("text/uri-list"))).empty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TForm_Main::dropEvent(QDropEvent* event) {
  std::vector<std::string> names = LocalFileNamesFromUriList(event->mimeData()->data(QStringLiteral("text/uri-list")));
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

// ---------------------------------------------------------------------------
// Destination

void TForm_Main::SetDestinationText(const std::string& text) {
  destinationText_ = text;
  Edit_Save->setText(FromBytes(text));
}

void TForm_Main::RefreshDestination() {
  SetDestinationText({});
  std::string desktop;
  if (destination.saveType == SaveType::Desktop) {
    // Asked anew at every refresh; a failure is reported every time.
    const DesktopLocation location = LocateDesktop();
    if (location.result != S_OK) {
      ReportShellError(location.result);
      return;
    }
    if (!location.hasPath) {
      ReportError(kDesktopFailedText, kDesktopPathFailedCaption, MB_ICONERROR);
      return;
    }
    desktop = location.path;
  }
  SetDestinationText(DisplayedFolder(destination, ItemCount() > 0 ? Item(0) : std::string(), desktop));
}

void TForm_Main::ReportShellError(HRESULT result) {
  ReportError(kDesktopFailedText, ShellErrorCaption(result), MB_ICONERROR);
}

void TForm_Main::SetSubfolder(bool on) {
  destination.subfolder = on;
  MenuItem_Folder->SetChecked(on);
}

void TForm_Main::SetOverwrite(bool on) {
  destination.overwrite = on;
  MenuItem_Overwrite->SetChecked(on);
}

void TForm_Main::SetKeepLook(bool on) {
  keepLook = on;
  MenuItem_Look->SetChecked(on);
}

QPoint TForm_Main::DestinationMenuPoint() const {
  // Near the lower left corner of the button, the frame's height included.
  return {Left() + Panel_Save->x() + Button_Save->x() + 3,
          Top() + Panel_Save->y() + Button_Save->y() + Button_Save->height() + (Height() - ClientHeight()) - 5};
}

void TForm_Main::Button_SaveClick() { PopupMenu_Save->popup(DestinationMenuPoint()); }

void TForm_Main::MenuItem_DesktopClick() {
  MenuItem_Desktop->SetChecked(true);
  destination.saveType = SaveType::Desktop;
  RefreshDestination();
}

void TForm_Main::MenuItem_SameClick() {
  MenuItem_Same->SetChecked(true);
  // This mode always writes into the subfolder, never beside the sources.
  SetSubfolder(true);
  destination.saveType = SaveType::SameAsSource;
  RefreshDestination();
}

void TForm_Main::MenuItem_DesignatedClick() {
  const SaveType previousMode = destination.saveType;
  const std::string previousPath = destination.designatedPath;
  MenuItem_Designated->SetChecked(true);
  destination.saveType = SaveType::Designated;
  const std::string start = previousPath.empty() ? version.startDirectory : previousPath;
  destination.designatedPath = ChooseFolder(this, start);
  if (destination.designatedPath.empty()) {
    // Cancelled: back to the mode before, as if its item had been clicked.
    switch (previousMode) {
      case SaveType::None:
        MenuItem_Designated->SetChecked(false);
        destination.saveType = SaveType::None;
        break;
      case SaveType::Desktop:
        MenuItem_DesktopClick();
        break;
      case SaveType::SameAsSource:
        MenuItem_SameClick();
        break;
      case SaveType::Designated:
        destination.designatedPath = previousPath;
        break;
      default:
        break;
    }
  }
  RefreshDestination();
}

void TForm_Main::MenuItem_FolderClick() {
  SetSubfolder(!destination.subfolder);
  RefreshDestination();
}

void TForm_Main::MenuItem_OverwriteClick() {
  if (destination.overwrite) {
    SetOverwrite(false);
    return;
  }
  const int answer = Application::MessageBox(
      "『自動上書き』は、コンバート元ファイルと保存先ファイルが同じとき、元ファイルを破棄します。\n\n"
      "『自動上書き』を『許可』しますか？",
      "推奨しないオプションを『許可』しようとしています", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  if (answer == IDYES) SetOverwrite(true);
}

// Off, the outputs keep the stored samples as they are: sideways photos stay
// sideways and profiled colours are read as sRGB.
void TForm_Main::MenuItem_LookClick() { SetKeepLook(!keepLook); }

// ---------------------------------------------------------------------------
// Conversion

void TForm_Main::Button_ExecClick() {
  if (ItemCount() == 0) {
    ShowNoFilesMessage();
    return;
  }
  if (DestinationText().empty()) {
    Application::MessageBox("保存先を選択してください。", "保存先が選択されていません", MB_ICONINFORMATION);
    return;
  }
  if (destination.saveType == SaveType::SameAsSource && !destination.subfolder) {
    // Shown, not logged: the sources' own folder is never a destination.
    Application::MessageBox("上書き保存はできません。保存先を選択し直してください。",
                            "保存先を選択し直してください　（エラーコード：003）", MB_ICONERROR);
    return;
  }

  Application::SetCursor(Application::Cursor::HourGlass);
  for (QPushButton* button : {Button_Add, Button_Delete, Button_Clear, Button_Exec, Button_Save})
    button->setEnabled(false);
  running_ = true;
  stopRequested_ = false;

  request_ = RunRequest();
  for (int i = 0; i < ItemCount(); ++i) request_.files.push_back(Item(i));
  request_.outputFolder = DestinationText();
  request_.overwrite = destination.overwrite;
  request_.keepLook = keepLook;
  request_.workers = FilePreparer::DefaultWorkers();
  progressStep = ProgressStepFor(ItemCount());
  progressTotal = 0;
  ProgressBar_Main->setValue(0);

  preparer_ = std::make_unique<FilePreparer>(request_);
  nextToCommit_ = 0;
  // Workers tell of each prepared file; the window's thread comes back for it.
  preparer_->SetNotify([this] { PostCommitReady(); });
  preparer_->Start();
  PostCommitReady();
}

void TForm_Main::PostCommitReady() {
  QMetaObject::invokeMethod(
      this, [this] { Guarded([&] { CommitReady(); }); }, Qt::QueuedConnection);
}

// Commits the next file if it is prepared, then returns to the event loop;
// a box of the run spins its own loop, inside which no other file begins.
void TForm_Main::CommitReady() {
  if (!running_ || committing_ || askingToStop_) return;
  if (stopRequested_ || nextToCommit_ >= int(request_.files.size())) {
    FinishRun();
    return;
  }
  std::optional<PreparedFile> prepared = preparer_->TryTake(nextToCommit_);
  if (!prepared) return;
  committing_ = true;
  try {
    const int index = nextToCommit_++;
    CommitFile(request_, index, std::move(*prepared), *this);
  } catch (...) {
    committing_ = false;
    FinishRun();
    throw;
  }
  committing_ = false;
  PostCommitReady();
}

void TForm_Main::FinishRun() {
  const bool stopped = stopRequested_;
  // Files prepared ahead and not committed are dropped; nothing of them was written.
  preparer_.reset();
  running_ = false;
  Application::SetCursor(Application::Cursor::Default);
  for (QPushButton* button : {Button_Add, Button_Delete, Button_Clear, Button_Exec, Button_Save})
    button->setEnabled(true);
  if (stopped) {
    Application::MessageBox("作業を中止しました。", "中止", MB_ICONINFORMATION);
    ProgressBar_Main->setValue(0);
    close();
    return;
  }
  ProgressBar_Main->setValue(100);
  Application::MessageBox("作業が終了しました。", "終了", MB_ICONINFORMATION);
  ProgressBar_Main->setValue(0);
}

void TForm_Main::ProgressTick() {
  progressTotal += progressStep;
  ProgressBar_Main->setValue(int(progressTotal >> 24));
}

bool TForm_Main::ConfirmOverwrite(int, const std::string&) {
  // The question names no file; only No skips it.
  return Application::MessageBox(
             "上書きしてもよろしいですか？\n\n※※警告※※\n\nもしも失敗したとき、ファイルの内容は完全に失われます。",
             "※※警告※※", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDNO;
}

void TForm_Main::OverwriteDeclined(int, const std::string&) {
  Application::MessageBox("次のファイルから実行を再開します。", "上書きせず次へ進みます", MB_ICONINFORMATION);
}

void TForm_Main::StageFailed(const StageFailure& failure) {
  const StageReport& report = ReportOf(failure.stage);
  // The box and the log keep their fixed texts; the cause goes to standard
  // error, so that a failed file can still be diagnosed.
  std::fprintf(stderr, "pelorin: %s %s: %s\n", report.code, Printable(failure.head).c_str(),
               Printable(failure.cause).c_str());
  ReportError(failure.head + report.tail, report.caption, MB_ICONWARNING);
}
