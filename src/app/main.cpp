// Process entry: the single-instance guard, then the main window and its loop.
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ErrorReport.h"
#include "app/Form_Main.h"
#include "conversion/JpegImage.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/Handlers.h"
#include "platform/CommandLine.h"
#include "platform/InstanceGuard.h"
#include "platform/ModulePath.h"
#include "platform/widgets/TerminationSignal.h"
#include "platform/WinTypes.h"

namespace {

constexpr const char* kGuardName = "Pelorin 正式版";

}  // namespace

int main(int argc, char** argv) {
  // error.txt and the settings file live beside the executable; without its
  // path they would land in the working directory.
  if (ModulePath().empty()) {
    std::fputs("Pelorin: 実行ファイルの場所 (/proc/self/exe) を読み取れないため、起動できません。\n", stderr);
    return 1;
  }
  InstallTerminationHandler();
  // Every argument is a file path: none is handed to Qt as an option.
  std::vector<std::string> files = FileArguments(argc, argv);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  app.setQuitOnLastWindowClosed(true);
  CloseWindowsOnTerminationSignal();
  app.setWindowIcon(QIcon(QStringLiteral(":/pelorin.png")));
  // The program speaks Japanese whatever the locale, its dialogs included.
  QTranslator qtTexts;
  if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtTexts);
  // Screens of 256 colours or fewer get pictures quantized as they are decoded.
  QScreen* screen = QGuiApplication::primaryScreen();
  SetPaletteOutputDefault(screen != nullptr && screen->depth() <= 8);

  InstanceGuard guard;
  switch (guard.Create(kGuardName)) {
    case InstanceGuard::Result::Failed:
      ReportError("起動に失敗しました。", "エラーコード：001　　CreateMutex 異常終了", MB_ICONERROR);
      return 0;
    case InstanceGuard::Result::AlreadyExists:
      ReportError("二重起動は、禁止しております。", "エラーコード：002　　二重起動", MB_ICONERROR);
      guard.Close();
      return 0;
    case InstanceGuard::Result::Created:
      break;
  }

  std::unique_ptr<TForm_Main> form;
  Guarded([&] {
    form = std::make_unique<TForm_Main>(std::move(files));
    form->FirstShow();
    // A SIGTERM during the start's boxes ends the program once they are answered.
    if (!Application::Terminating()) app.exec();
  });
  guard.Close();
  // The window is destroyed (and the settings written) after the guard is released.
  form.reset();
  return 0;
}
