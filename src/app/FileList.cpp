// The file list: how paths enter and leave the list.
#include "app/FileList.h"

#include <QItemSelectionModel>
#include <QListWidget>
#include <algorithm>
#include <optional>
#include <string_view>

#include "app/Form_Main.h"
#include "platform/Application.h"
#include "platform/OpenPictureDialog.h"
#include "platform/WinTypes.h"

namespace {

constexpr int kPathRole = Qt::UserRole;

constexpr std::string_view kSupportedExtensions[] = {".jpeg", ".jpg", ".jpe",
                                                     ".jfif", ".jfi", ".jif"};

// Dropped and command-line files pass the extension test; each refused one
// gets its box before the next name is looked at.
void TakeFiles(TForm_Main& form, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (IsSupportedExtension(name))
      form.AddFileToList(name);
    else
      Application::MessageBox(UnsupportedExtensionText(name), kUnsupportedExtensionCaption,
                              MB_ICONINFORMATION);
  }
}

}  // namespace

std::string ExtensionOf(const std::string& path) {
  const size_t at = path.find_last_of("./");
  if (at == std::string::npos || path[at] != '.') return {};
  return path.substr(at);
}

std::string LoweredExtension(const std::string& path) {
  std::string extension = ExtensionOf(path);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

bool IsSupportedExtension(const std::string& path) {
  const std::string lowered = LoweredExtension(path);
  return std::find(std::begin(kSupportedExtensions), std::end(kSupportedExtensions), lowered) !=
         std::end(kSupportedExtensions);
}

std::string UnsupportedExtensionText(const std::string& path) {
  return LoweredExtension(path) + " は、対応していない拡張子です。\nリストへの追加は行いません。";
}

int TForm_Main::ItemCount() const { return ListBox_List->count(); }

std::string TForm_Main::Item(int index) const {
  return ListBox_List->item(index)->data(kPathRole).toByteArray().toStdString();
}

bool TForm_Main::Listed(const std::string& path) const { return listed_.count(path) != 0; }

void TForm_Main::AddFileToList(const std::string& path) {
  if (!listed_.insert(path).second) return;
  auto* item = new QListWidgetItem(QString::fromUtf8(path.data(), qsizetype(path.size())));
  item->setData(kPathRole, QByteArray(path.data(), qsizetype(path.size())));
  ListBox_List->addItem(item);
}

void TForm_Main::RemoveItem(int index) {
  listed_.erase(Item(index));
  delete ListBox_List->takeItem(index);
}

void TForm_Main::ClearItems() {
  ListBox_List->clear();
  listed_.clear();
}

void TForm_Main::ShowNoFilesMessage() {
  Application::MessageBox(kNoFilesText, kNoFilesCaption, MB_ICONINFORMATION);
}

void TForm_Main::Button_AddClick(QObject*) {
  const std::optional<std::vector<std::string>> files =
      ExecuteOpenPictureDialog(Application::MainWindow());
  if (!files) return;
  // No extension test on this way in: a typed name of another kind is listed as chosen.
  for (const std::string& file : *files) AddFileToList(file);
  RefreshDestination();
}

void TForm_Main::Button_DeleteClick(QObject*) {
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

  // Every selected row goes, so the selection is dropped first: otherwise each
  // removal would make Qt adjust every remaining selection range.
  selectionModel->clearSelection();
  // Runs of adjacent rows are removed together, the last run first, so that a
  // removal never shifts a row still to be removed.
  size_t end = rows.size();
  while (end > 0) {
    size_t begin = end - 1;
    while (begin > 0 && rows[begin - 1] == rows[begin] - 1) --begin;
    const int first = rows[begin];
    const int count = static_cast<int>(end - begin);
    for (int row = first; row < first + count; ++row) listed_.erase(Item(row));
    ListBox_List->model()->removeRows(first, count);
    end = begin;
  }
  RefreshDestination();
}

void TForm_Main::Button_ClearClick(QObject*) {
  ClearItems();
  RefreshDestination();
}

// ctrlDown is cleared only by a key release seen in the list: Ctrl released
// while another control has the focus leaves it set, and A alone then still
// selects everything.
void TForm_Main::ListBox_ListKeyDown(QObject* Sender, unsigned short& Key, ShiftState Shift) {
  if ((Shift & ssCtrl) != 0 && !ctrlDown) ctrlDown = true;
  if (ctrlDown && !selectAllDone && Key == 'A') {
    ListBox_List->selectAll();
    selectAllDone = true;
  }
  if (Key == VK_DELETE) Button_DeleteClick(Sender);
}

void TForm_Main::ListBox_ListKeyUp(QObject*, unsigned short&, ShiftState Shift) {
  if (selectAllDone) selectAllDone = false;
  if ((Shift & ssCtrl) == 0 && ctrlDown) ctrlDown = false;
}

void TForm_Main::FormShow(QObject*) {
  TakeFiles(*this, commandLine_);
  RefreshDestination();
}

void TForm_Main::OnDropFiles(const std::vector<std::string>& names) {
  TakeFiles(*this, names);
  RefreshDestination();
}
