// Drops 20,000 paths onto a list of 20,000 on a real window (offscreen,
// message boxes answered by a hook), as drop events carrying a URI list, and
// reports the time, with the time to delete every other item (Delete button)
// and then all of them (Ctrl+A, Delete key).
//
//   drop_bench [rounds]
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/Form_Main.h"
#include "platform/widgets/Application.h"
#include "platform/DesktopFolder.h"
#include "platform/ModulePath.h"
#include "platform/WinTypes.h"

namespace {

constexpr int kListed = 20000;
constexpr int kDropped = 20000;

std::vector<std::string> Paths(const char* folder, int count) {
  std::vector<std::string> paths;
  paths.reserve(size_t(count));
  char name[128];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "/home/user/Pictures/%s/IMG_%05d.JPG", folder, i);
    paths.emplace_back(name);
  }
  return paths;
}

// Milliseconds for work, including the window's own handling of what it did.
double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  QApplication::processEvents();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

struct Round {
  double fill, drop, duplicates, deleteHalf, deleteAll;
};

// A drop of the paths on the window, as a file manager makes it.
void Drop(QWidget& window, const std::vector<std::string>& paths) {
  QByteArray uris;
  for (const std::string& path : paths) uris += "file://" + QByteArray::fromStdString(path) + "\r\n";
  QMimeData mime;
  mime.setData(QStringLiteral("text/uri-list"), uris);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
}

void Press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(widget, &release);
}

Round RunRound(const std::vector<std::string>& listed, const std::vector<std::string>& dropped) {
  Round round{};
  TForm_Main form;
  form.FirstShow();
  QApplication::processEvents();
  auto* list = form.findChild<QListWidget*>(QStringLiteral("ListBox_List"));
  auto* deleteButton = form.findChild<QPushButton*>(QStringLiteral("Button_Delete"));

  round.fill = Milliseconds([&] { Drop(form, listed); });
  round.drop = Milliseconds([&] { Drop(form, dropped); });
  if (list->count() != kListed + kDropped) std::fprintf(stderr, "unexpected item count\n");
  round.duplicates = Milliseconds([&] { Drop(form, dropped); });

  // Every other item selected: 20,000 separate runs of one row each. The
  // selection object is dropped before the delete, as a user's clicks leave none.
  {
    QItemSelection everyOther;
    for (int row = 0; row < list->count(); row += 2) {
      const QModelIndex index = list->model()->index(row, 0);
      everyOther.select(index, index);
    }
    list->selectionModel()->select(everyOther, QItemSelectionModel::ClearAndSelect);
  }
  round.deleteHalf = Milliseconds([&] { deleteButton->click(); });
  if (list->count() != (kListed + kDropped) / 2) std::fprintf(stderr, "unexpected item count\n");

  round.deleteAll = Milliseconds([&] {
    Press(list, Qt::Key_A, Qt::ControlModifier);
    Press(list, Qt::Key_Delete, Qt::NoModifier);
  });
  if (list->count() != 0) std::fprintf(stderr, "unexpected item count\n");
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int qtArgc = 1;
  QApplication app(qtArgc, argv);

  // The window reads and writes its settings beside the module: a scratch folder.
  const std::string scratch = ScratchFolder(std::filesystem::temp_directory_path());
  if (scratch.empty()) return 1;
  SetModulePathForTesting(scratch + "/pelorin");
  SetDesktopLocatorForTesting([&] { return DesktopLocation{S_OK, true, scratch}; });
  int boxes = 0;
  std::string lastBox;
  Application::SetMessageBoxHook(
      [&](const std::string& text, const std::string& caption, unsigned) {
        ++boxes;
        lastBox = caption + ": " + text;
        return IDOK;
      });

  const std::vector<std::string> listed = Paths("2023", kListed);
  const std::vector<std::string> dropped = Paths("2024", kDropped);
  std::vector<Round> results;
  for (int i = 0; i < rounds; ++i) results.push_back(RunRound(listed, dropped));

  const auto median = [&](double Round::*field) {
    std::vector<double> values;
    for (const Round& r : results) values.push_back(r.*field);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::printf("rounds: %d (median ms)\n", rounds);
  std::printf("fill empty list with %d paths:           %8.1f\n", kListed, median(&Round::fill));
  std::printf("drop %d new paths onto %d:          %8.1f\n", kDropped, kListed,
              median(&Round::drop));
  std::printf("drop the same %d again (all listed):   %8.1f\n", kDropped,
              median(&Round::duplicates));
  std::printf("delete every other item of %d:         %8.1f\n", kListed + kDropped,
              median(&Round::deleteHalf));
  std::printf("Ctrl+A, Delete on %d:                  %8.1f\n", (kListed + kDropped) / 2,
              median(&Round::deleteAll));
  if (boxes != 0) std::printf("message boxes: %d, the last: %s\n", boxes, lastBox.c_str());

  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return 0;
}
