// The conversion run behind the Exec button.
#include "conversion/ConversionRun.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <array>
#include <cerrno>
#include <memory>

#include "app/Form_Main.h"
#include "conversion/JpegImage.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "support/ErrorLog.h"

std::uint32_t ProgressStepFor(int itemCount) {
  const std::int64_t ticks = std::int64_t(itemCount) * kTicksPerFile;
  return ticks > 0 ? std::uint32_t(std::int64_t(kProgressFullScale) / ticks) : 0;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string OutputPathOf(const std::string& folder, const std::string& source) {
  return folder + "/" + FileNameOf(source);
}

namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

namespace {

// Puts the window back to idle however the run ends, so that an exception
// outside the guarded stages cannot leave it locked.
class RunLock {
 public:
  explicit RunLock(TForm_Main& form, bool& running) : form_(form), running_(running) {
    Application::SetCursor(Application::Cursor::HourGlass);
    for (QPushButton* button : Buttons()) button->setEnabled(false);
    running_ = true;
  }
  ~RunLock() { Release(); }
  void Release() {
    if (!running_) return;
    running_ = false;
    Application::SetCursor(Application::Cursor::Default);
    for (QPushButton* button : Buttons()) button->setEnabled(true);
  }

 private:
  std::array<QPushButton*, 5> Buttons() const {
    return {form_.Button_Add, form_.Button_Delete, form_.Button_Clear, form_.Button_Exec, form_.Button_Save};
  }
  TForm_Main& form_;
  bool& running_;
};

}  // namespace

void TForm_Main::Button_ExecClick(QObject*) {
  if (ItemCount() == 0) {
    ShowNoFilesMessage();
    return;
  }
  if (DestinationText().empty()) {
    Application::MessageBox("保存先を選択してください。", "保存先が選択されていません", MB_ICONINFORMATION);
    return;
  }
  if (saveType == SameAsSource && !MenuItem_Folder->Checked()) {
    // Shown, not logged: the sources' own folder is never a destination.
    Application::MessageBox("上書き保存はできません。保存先を選択し直してください。",
                            "保存先を選択し直してください　（エラーコード：003）", MB_ICONERROR);
    return;
  }

  RunLock lock(*this, running_);
  auto image = std::make_unique<TJPEGImage>();
  auto bitmap = std::make_unique<TBitmap>();
  progressStep = ProgressStepFor(ItemCount());
  progressTotal = 0;
  ProgressBar_Main->setValue(0);

  for (int i = 0; i < ItemCount(); ++i) {
    // The last file's picture is of no use to this one; holding it through
    // the next decode would double the run's peak memory.
    bitmap->FreeImage();
    int ticksLeft = kTicksPerFile;
    auto tick = [&] {
      ProgressTick();
      --ticksLeft;
    };
    // A file given up still moves the bar by all of its ticks.
    auto giveUp = [&](const std::string& head, const StageReport& report) {
      if (report.caption != nullptr) ReportError(head + report.tail, report.caption, MB_ICONWARNING);
      while (ticksLeft > 0) tick();
    };
    // One of the four image steps: any exception gives the file up with the
    // run's own report; the exception's text is not shown.
    auto guarded = [&](auto&& step, const std::string& head, const StageReport& report) {
      try {
        step();
      } catch (...) {
        giveUp(head, report);
        return false;
      }
      tick();
      return true;
    };

    if (!guarded([&] { image->LoadFromFile(Item(i)); }, Item(i), kLoadFailed)) continue;

    const std::string folder = DestinationText();
    if (!ForceDirectories(folder)) {
      giveUp(folder, kFolderFailed);
      continue;
    }
    tick();

    const std::string output = OutputPathOf(folder, Item(i));
    if (IsFile(output) && !MenuItem_Overwrite->Checked()) {
      const int answer = Application::MessageBox(
          "上書きしてもよろしいですか？\n\n※※警告※※\n\nもしも失敗したとき、ファイルの内容は完全に失われます。",
          "※※警告※※", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
      if (answer == IDNO) {
        Application::MessageBox("次のファイルから実行を再開します。", "上書きせず次へ進みます",
                                MB_ICONINFORMATION);
        giveUp({}, {nullptr, nullptr});
        continue;
      }
    }
    tick();

    if (!guarded([&] { bitmap->Assign(*image); }, Item(i), kDecodeFailed)) continue;
    if (!guarded([&] { image->Assign(*bitmap); }, Item(i), kTakeFailed)) continue;
    guarded([&] { image->SaveToFile(output); }, output, kSaveFailed);
  }

  lock.Release();
  bitmap.reset();
  image.reset();
  ProgressBar_Main->setValue(100);
  Application::MessageBox("作業が終了しました。", "終了", MB_ICONINFORMATION);
  ProgressBar_Main->setValue(0);
}

void TForm_Main::ProgressTick() {
  progressTotal += progressStep;
  ProgressBar_Main->setValue(int(progressTotal >> 24));
  // Let the bar paint; input waits until the run is over.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
