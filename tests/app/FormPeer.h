/*
 * Wraps a reference to one TForm_Main and forwards each call to the form's own member, so tests
 * read and set its fields and call its handlers directly instead of through events. The peer holds
 * no state of its own and must not outlive the form it wraps. SetSaveType and SetDesignatedPath
 * write the destination fields directly. Of the members here, only Execute loops over the event
 * queue.
 */
#pragma once
// The window's tests reach its private widgets, state and handlers through
// this friend of TForm_Main. Widgets are looked up by their object names
// where a test wants to show that the name is set.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include "app/Form_Main.h"

// The members are const, yet they can still change the form: constness applies to the peer, not to
// the form it refers to.
class FormPeer {
 public:
  explicit FormPeer(TForm_Main& form) : f_(form) {}
  // Takes the owning pointer a test holds; it must not be null, since it is dereferenced at once.
  explicit FormPeer(const std::unique_ptr<TForm_Main>& form) : f_(*form) {}

  // Components.
  QWidget* Panel_ButtonL() const { return f_.Panel_ButtonL; }
  QWidget* Panel_ButtonR() const { return f_.Panel_ButtonR; }
  QWidget* Panel_Save() const { return f_.Panel_Save; }
  QPushButton* Button_Add() const { return f_.Button_Add; }
  QPushButton* Button_Delete() const { return f_.Button_Delete; }
  QPushButton* Button_Clear() const { return f_.Button_Clear; }
  QPushButton* Button_Exec() const { return f_.Button_Exec; }
  QPushButton* Button_Save() const { return f_.Button_Save; }
  QLabel* Label_List() const { return f_.Label_List; }
  QListWidget* ListBox_List() const { return f_.ListBox_List; }
  QLineEdit* Edit_Save() const { return f_.Edit_Save; }
  QProgressBar* ProgressBar_Main() const { return f_.ProgressBar_Main; }
  QMenu* PopupMenu_Save() const { return f_.PopupMenu_Save; }
  // The form owns its menu items through smart pointers; these give out non-owning pointers that
  // stay valid while the form lives.
  MenuItem* MenuItem_Desktop() const { return f_.MenuItem_Desktop.get(); }
  MenuItem* MenuItem_Same() const { return f_.MenuItem_Same.get(); }
  MenuItem* MenuItem_Designated() const { return f_.MenuItem_Designated.get(); }
  MenuItem* MenuItem_Separator() const { return f_.MenuItem_Separator.get(); }
  MenuItem* MenuItem_Folder() const { return f_.MenuItem_Folder.get(); }
  MenuItem* MenuItem_Overwrite() const { return f_.MenuItem_Overwrite.get(); }
  MenuItem* MenuItem_Look() const { return f_.MenuItem_Look.get(); }
  // For checks that apply to every button alike.
  std::vector<QPushButton*> FiveButtons() const {
    return {f_.Button_Add, f_.Button_Delete, f_.Button_Clear, f_.Button_Exec, f_.Button_Save};
  }

  // State.
  ProgramVersion& version() const { return f_.version; }
  Destination& destination() const { return f_.destination; }
  SaveType saveType() const { return f_.destination.saveType; }
  // The enum's underlying number, for comparing with integers a test writes or reads.
  std::int32_t storedMode() const { return static_cast<std::int32_t>(f_.destination.saveType); }
  void SetSaveType(SaveType mode) const { f_.destination.saveType = mode; }
  // Takes any integer, so a test can plant a value that names no SaveType.
  void SetSaveType(std::int32_t mode) const { f_.destination.saveType = static_cast<SaveType>(mode); }
  const std::string& designatedPath() const { return f_.destination.designatedPath; }
  void SetDesignatedPath(const std::string& path) const { f_.destination.designatedPath = path; }
  // These go through the form's own setters, unlike SetSaveType, which writes the field directly.
  void SetSubfolder(bool on) const { f_.SetSubfolder(on); }
  void SetOverwrite(bool on) const { f_.SetOverwrite(on); }
  bool keepLook() const { return f_.keepLook; }
  bool ctrlDown() const { return f_.ctrlDown; }
  bool selectAllDone() const { return f_.selectAllDone; }
  std::uint32_t progressStep() const { return f_.progressStep; }
  std::uint32_t progressTotal() const { return f_.progressTotal; }

  // Bounds.
  int Left() const { return f_.Left(); }
  int Top() const { return f_.Top(); }
  int Width() const { return f_.Width(); }
  int Height() const { return f_.Height(); }
  int ClientWidth() const { return f_.ClientWidth(); }
  int ClientHeight() const { return f_.ClientHeight(); }
  void SetLeft(int v) const { f_.SetLeft(v); }
  void SetTop(int v) const { f_.SetTop(v); }
  void SetWidth(int v) const { f_.SetWidth(v); }
  void SetHeight(int v) const { f_.SetHeight(v); }
  QSize FormConstrainedResize() const { return f_.FormConstrainedResize(); }

  // Handlers and operations.
  void FormShow() const { f_.FormShow(); }
  void LoadSettings() const { f_.LoadSettings(); }
  bool SaveSettings() const { return f_.SaveSettings(); }
  int ItemCount() const { return f_.ItemCount(); }
  std::string Item(int index) const { return f_.Item(index); }
  // Built by index from ItemCount and Item, so it reflects the list at the moment of the call.
  std::vector<std::string> Items() const {
    std::vector<std::string> items;
    for (int i = 0; i < f_.ItemCount(); ++i) items.push_back(f_.Item(i));
    return items;
  }
  bool Listed(const std::string& path) const { return f_.Listed(path); }
  void AddFileToList(const std::string& path) const { f_.AddFileToList(path); }
  void ShowNoFilesMessage() const { f_.ShowNoFilesMessage(); }
  void OnDropFiles(const std::vector<std::string>& names) const { f_.OnDropFiles(names); }
  void ListBox_ListKeyDown(int key, Qt::KeyboardModifiers modifiers) const { f_.ListBox_ListKeyDown(key, modifiers); }
  void ListBox_ListKeyUp(Qt::KeyboardModifiers modifiers) const { f_.ListBox_ListKeyUp(modifiers); }
  void Button_AddClick() const { f_.Button_AddClick(); }
  void Button_DeleteClick() const { f_.Button_DeleteClick(); }
  void Button_ClearClick() const { f_.Button_ClearClick(); }
  // Execute waits on this same flag.
  bool Running() const { return f_.running_; }
  int NextToCommit() const { return f_.nextToCommit_; }
  // Clicks Exec and lets the event loop run until the run is over.
  void Execute() const {
    f_.Button_ExecClick();
    // Waits at most 120 s; after that it returns with the run possibly still going, which a test
    // can check through Running().
    QDeadlineTimer deadline(120000);
    // WaitForMoreEvents blocks until events arrive instead of spinning, and the 50 ms cap bounds
    // each pass before running_ and the deadline are checked again.
    while (f_.running_ && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
  void MenuItem_DesktopClick() const { f_.MenuItem_DesktopClick(); }
  void MenuItem_SameClick() const { f_.MenuItem_SameClick(); }
  void MenuItem_DesignatedClick() const { f_.MenuItem_DesignatedClick(); }
  void MenuItem_FolderClick() const { f_.MenuItem_FolderClick(); }
  // A reference into the form, which changes whenever the destination text is set.
  const std::string& DestinationText() const { return f_.DestinationText(); }
  void SetDestinationText(const std::string& text) const { f_.SetDestinationText(text); }
  void RefreshDestination() const { f_.RefreshDestination(); }
  QPoint DestinationMenuPoint() const { return f_.DestinationMenuPoint(); }

 private:
  // A reference, so the peer cannot be pointed at another form and must not outlive this one.
  TForm_Main& f_;
};
