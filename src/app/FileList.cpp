// The file list: how paths enter and leave the list.
#include <QListWidget>

#include "app/Form_Main.h"

namespace {
constexpr int kPathRole = Qt::UserRole;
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

void TForm_Main::ShowNoFilesMessage() {}
void TForm_Main::Button_AddClick(QObject*) {}
void TForm_Main::Button_DeleteClick(QObject*) {}
void TForm_Main::Button_ClearClick(QObject*) {}
void TForm_Main::ListBox_ListKeyDown(QObject*, unsigned short&, ShiftState) {}
void TForm_Main::ListBox_ListKeyUp(QObject*, unsigned short&, ShiftState) {}
void TForm_Main::FormShow(QObject*) {}
void TForm_Main::OnDropFiles(const std::vector<std::string>&) {}
