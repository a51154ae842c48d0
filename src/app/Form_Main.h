#pragma once
// The one window of the program. It holds all window state and every event
// handler; the handlers of each subsystem are defined in that subsystem's
// folder, and the work they call on is free functions beside them.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/MenuItem.h"
#include "platform/WinTypes.h"
#include "support/ProgramVersion.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;

// The destination mode, stored as SAVE_TYPE.
enum SaveType : std::int32_t { None = 0, Desktop = 1, SameAsSource = 2, Designated = 3 };

class TForm_Main : public QWidget {
  Q_OBJECT

 public:
  // The frame the design's outer sizes include. Window managers draw frames
  // of their own that are not known before the window is shown, so the
  // outer bounds are the client area plus this constant: stored sizes stay
  // the same from one start to the next.
  static constexpr int kFrameWidth = 8;
  static constexpr int kFrameHeight = 27;
  static constexpr int kDesignWidth = 617;
  static constexpr int kDesignHeight = 464;

  // Builds the window and runs its creation handler; commandLine holds the
  // file arguments that the first show puts into the list.
  explicit TForm_Main(std::vector<std::string> commandLine = {});
  ~TForm_Main() override;

  // The first show: FormShow, then centring on the primary screen, then visible.
  void FirstShow();

  // Outer bounds of the window, frame included.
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

  // Components.
  QWidget* Panel_Button;
  QWidget* Panel_List;
  QListWidget* ListBox_List;
  QLabel* Label_List;
  QWidget* Panel_Save;
  QWidget* Panel_ButtonL;
  QPushButton* Button_Add;
  QPushButton* Button_Delete;
  QPushButton* Button_Clear;
  QWidget* Panel_ButtonR;
  QPushButton* Button_Exec;
  QLineEdit* Edit_Save;
  QPushButton* Button_Save;
  QMenu* PopupMenu_Save;
  std::unique_ptr<MenuItem> MenuItem_Desktop;
  std::unique_ptr<MenuItem> MenuItem_Same;
  std::unique_ptr<MenuItem> MenuItem_Designated;
  std::unique_ptr<MenuItem> MenuItem_Separator;
  std::unique_ptr<MenuItem> MenuItem_Folder;
  std::unique_ptr<MenuItem> MenuItem_Overwrite;
  QProgressBar* ProgressBar_Main;

  // Own fields.
  ProgramVersion version;
  std::int32_t saveType = 0;
  std::string designatedPath;
  bool ctrlDown = false;
  bool selectAllDone = false;
  std::uint32_t progressStep = 0;
  std::uint32_t progressTotal = 0;

  // Lifecycle.
  void FormCreate(QObject* Sender);
  void FormShow(QObject* Sender);
  void FormDestroy(QObject* Sender);
  void FormConstrainedResize(QObject* Sender, int& MinWidth, int& MinHeight, int& MaxWidth,
                             int& MaxHeight);

  // File list.
  int ItemCount() const;
  std::string Item(int index) const;  // the exact bytes of the listed path
  bool Listed(const std::string& path) const;
  void AddFileToList(const std::string& path);
  void ShowNoFilesMessage();
  void Button_AddClick(QObject* Sender);
  void Button_DeleteClick(QObject* Sender);
  void Button_ClearClick(QObject* Sender);
  void ListBox_ListKeyDown(QObject* Sender, unsigned short& Key, ShiftState Shift);
  void ListBox_ListKeyUp(QObject* Sender, unsigned short& Key, ShiftState Shift);
  void OnDropFiles(const std::vector<std::string>& names);

  // Destination. The destination text is the output folder as file-system
  // bytes; Edit_Save shows it decoded.
  std::string DestinationText() const { return destinationText_; }
  void SetDestinationText(const std::string& text);
  void RefreshDestination();
  int ReportShellError(HRESULT result);
  void Button_SaveClick(QObject* Sender);
  void MenuItem_DesktopClick(QObject* Sender);
  void MenuItem_SameClick(QObject* Sender);
  void MenuItem_DesignatedClick(QObject* Sender);
  void MenuItem_FolderClick(QObject* Sender);
  void MenuItem_OverwriteClick(QObject* Sender);
  // Where Button_SaveClick opens the menu, in screen coordinates.
  QPoint DestinationMenuPoint() const;

  // Conversion.
  void Button_ExecClick(QObject* Sender);
  void ProgressTick();
  bool Running() const { return running_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateComponents();
  void ConnectHandlers();
  void LayOut();
  void ClearItems();

  std::vector<std::string> commandLine_;
  // Paths listed, kept in step with the list so that the duplicate test
  // does not scan the whole list for every path added.
  std::unordered_set<std::string> listed_;
  std::string destinationText_;
  bool running_ = false;
};
