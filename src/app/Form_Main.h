#pragma once
// The one window of the program: the file list, the destination menu and the
// run's progress. It puts the widgets together, keeps the list and the
// destination choice, and turns each event into a call of the window-free
// modules: the destination logic, the settings, and the conversion run, for
// which the window is the host (message boxes, error log, progress bar).

#include <QSize>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "conversion/ConversionRun.h"
#include "conversion/FilePreparer.h"
#include "destination/Destination.h"
#include "platform/widgets/MenuItem.h"
#include "platform/WinTypes.h"
#include "support/ProgramVersion.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;

class TForm_Main : public QWidget, private RunHost {
  Q_OBJECT

 public:
  // The outer sizes include a frame. Window managers draw frames of their
  // own that are not known before the window is shown, so the outer bounds
  // are the client area plus this constant: stored sizes stay the same from
  // one start to the next.
  static constexpr int kFrameWidth = 8;
  static constexpr int kFrameHeight = 27;
  static constexpr int kInitialWidth = 617;
  static constexpr int kInitialHeight = 464;

  // Builds the window and runs its creation handler; commandLine holds the
  // file arguments that the first show puts into the list.
  explicit TForm_Main(std::vector<std::string> commandLine = {});
  ~TForm_Main() override;

  // The first show: FormShow, then centring on the primary screen, then visible.
  void FirstShow();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void Button_AddClick();
  void Button_DeleteClick();
  void Button_ClearClick();
  void Button_ExecClick();
  void Button_SaveClick();
  void MenuItem_DesktopClick();
  void MenuItem_SameClick();
  void MenuItem_DesignatedClick();
  void MenuItem_FolderClick();
  void MenuItem_OverwriteClick();
  void MenuItem_LookClick();

 private:
  // Tests reach the window's parts through this class of theirs.
  friend class FormPeer;

  void CreateComponents();
  void ConnectHandlers();
  void LayOut();

  // Lifecycle.
  void FormCreate();
  void FormShow();
  void FormDestroy();
  // Sizes the list and the destination field from their panels and gives the
  // smallest outer size the window may take.
  QSize FormConstrainedResize();

  // Outer bounds, frame included; each change goes through the minimum size.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  int ClientWidth() const;
  int ClientHeight() const;
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);
  // The largest outer size a window may take: the free area of the primary
  // screen, where the first show centres it.
  QSize LargestOuterSize() const;

  // Settings file.
  void LoadSettings();
  bool SaveSettings();

  // File list.
  int ItemCount() const;
  std::string Item(int index) const;  // the exact bytes of the listed path
  bool Listed(const std::string& path) const;
  void AddFileToList(const std::string& path);
  void ClearItems();
  void TakeFiles(const std::vector<std::string>& names);
  void ShowNoFilesMessage();
  void OnDropFiles(const std::vector<std::string>& names);
  // Keys in the list, with the modifiers as they stand after the event.
  void ListBox_ListKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void ListBox_ListKeyUp(Qt::KeyboardModifiers modifiers);

  // Destination. The destination text is the output folder as file-system
  // bytes; Edit_Save shows it decoded.
  const std::string& DestinationText() const { return destinationText_; }
  void SetDestinationText(const std::string& text);
  void RefreshDestination();
  void ReportShellError(HRESULT result);
  void SetSubfolder(bool on);
  void SetOverwrite(bool on);
  void SetKeepLook(bool on);
  // Where Button_SaveClick opens the menu, in screen coordinates.
  QPoint DestinationMenuPoint() const;

  // Conversion. The run prepares files on worker threads; the window's
  // thread commits them in list order, one per turn of its event loop, so
  // that the window stays live.
  void CommitReady();
  void PostCommitReady();
  void FinishRun();
  void ProgressTick();
  bool ConfirmOverwrite(int index, const std::string& output) override;
  void StageFailed(const StageFailure& failure) override;
  void OverwriteDeclined(int index, const std::string& output) override;
  void Tick() override { ProgressTick(); }

  // Components.
  QWidget* Panel_Button;
  QWidget* Panel_ButtonL;
  QPushButton* Button_Add;
  QPushButton* Button_Delete;
  QPushButton* Button_Clear;
  QWidget* Panel_ButtonR;
  QPushButton* Button_Exec;
  QWidget* Panel_List;
  QLabel* Label_List;
  QListWidget* ListBox_List;
  QWidget* Panel_Save;
  QLineEdit* Edit_Save;
  QPushButton* Button_Save;
  QProgressBar* ProgressBar_Main;
  QMenu* PopupMenu_Save;
  std::unique_ptr<MenuItem> MenuItem_Desktop;
  std::unique_ptr<MenuItem> MenuItem_Same;
  std::unique_ptr<MenuItem> MenuItem_Designated;
  std::unique_ptr<MenuItem> MenuItem_Separator;
  std::unique_ptr<MenuItem> MenuItem_Folder;
  std::unique_ptr<MenuItem> MenuItem_Overwrite;
  std::unique_ptr<MenuItem> MenuItem_Separator2;
  std::unique_ptr<MenuItem> MenuItem_Look;

  // State.
  ProgramVersion version;
  Destination destination;
  bool keepLook = true;  // outputs upright and in sRGB, as viewers show the sources
  bool ctrlDown = false;
  bool selectAllDone = false;
  std::uint32_t progressStep = 0;
  std::uint32_t progressTotal = 0;
  std::vector<std::string> commandLine_;
  // Paths listed, kept in step with the list so that the duplicate test
  // does not scan the whole list for every path added.
  std::unordered_set<std::string> listed_;
  std::string destinationText_;
  bool running_ = false;
  // The run under way.
  RunRequest request_;
  std::unique_ptr<FilePreparer> preparer_;
  int nextToCommit_ = 0;
  bool committing_ = false;     // a file is being committed (its boxes may be open)
  bool askingToStop_ = false;   // the stop question is open
  bool stopRequested_ = false;  // the rest of the run is left untouched, then the window closes
};
