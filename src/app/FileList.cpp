// The file list: how paths enter and leave the list.
#include "app/FileList.h"

#include <QItemSelectionModel>
#include <QListWidget>
#include <QScrollBar>
#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "app/Form_Main.h"
#include "platform/Application.h"
#include "platform/OpenPictureDialog.h"
#include "platform/WinTypes.h"

namespace {

constexpr int kPathRole = Qt::UserRole;

// Above this many runs of adjacent selected rows, deleting rebuilds the list.
constexpr size_t kMaxRunsRemovedInPlace = 256;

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
    if (current >= 0 && !kept.empty())
      newCurrent = currentKept ? keptAbove : std::max(0, keptAbove - 1);
    ClearItems();
    for (const std::string& path : kept) AddFileToList(path);
    if (newCurrent >= 0) ListBox_List->setCurrentRow(newCurrent, QItemSelectionModel::NoUpdate);
    ListBox_List->doItemsLayout();
    ListBox_List->verticalScrollBar()->setValue(scroll);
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
