#include "support/Settings.h"


#include "app/Form_Main.h"
#include "platform/ModulePath.h"
#include "platform/WinTypes.h"
#include "support/ErrorLog.h"

namespace {

constexpr const char* kSection = "SETTING";

// A folder whose name holds a line break cannot be kept in a line of the
// file. Storing it would cut it into a different folder and a stray entry,
// so it is stored empty: the next start then has no destination rather
// than a wrong one.
std::string StorablePath(const std::string& path) {
  return path.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos ? path
                                                                                : std::string();
}

}  // namespace

std::string SettingsPathFor(const std::string& modulePath) {
  const size_t slash = modulePath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = modulePath.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return modulePath + ".ini";
  return modulePath.substr(0, dot) + ".ini";
}

std::string SettingsPath() { return SettingsPathFor(ModulePath()); }

std::unique_ptr<TMemIniFile> OpenSettingsFile() {
  return std::make_unique<TMemIniFile>(SettingsPath());
}

void CloseSettingsFile(std::unique_ptr<TMemIniFile> ini) { ini.reset(); }

bool CommitSettingsFile(std::unique_ptr<TMemIniFile> ini) {
  bool written = true;
  try {
    ini->UpdateFile();
  } catch (...) {
    ReportError(
        "ファイルが上書き禁止になっていませんか？\nシステムファイルを書き込めません。\n"
        "特に支障はありませんが、一部設定が保存されません。",
        "UpdateFile エラー（エラーコード：UTL-001）", MB_ICONWARNING);
    written = false;
  }
  ini.reset();
  return written;
}

void LoadSettings(TForm_Main& form) {
  std::unique_ptr<TMemIniFile> ini = OpenSettingsFile();
  // One at a time, each an ordinary change of the bounds, so the window's
  // minimum size applies to every one of them.
  form.SetLeft(ini->ReadInteger(kSection, "FORM_POS_X", form.Left()));
  form.SetTop(ini->ReadInteger(kSection, "FORM_POS_Y", form.Top()));
  form.SetWidth(ini->ReadInteger(kSection, "FORM_POS_W", form.Width()));
  form.SetHeight(ini->ReadInteger(kSection, "FORM_POS_H", form.Height()));
  form.saveType = ini->ReadInteger(kSection, "SAVE_TYPE", Desktop);
  form.MenuItem_Folder->SetChecked(ini->ReadBool(kSection, "KOVA", true));
  if (form.saveType == Designated) {
    form.designatedPath = ini->ReadString(kSection, "SAVE_PATH", "");
    form.SetDestinationText(form.designatedPath);
  }
  CloseSettingsFile(std::move(ini));

  switch (form.saveType) {
    case None:
      form.saveType = Desktop;  // MenuItem_Desktop carries its design mark
      break;
    case Desktop:
      form.MenuItem_Desktop->SetChecked(true);
      break;
    case SameAsSource:
      form.MenuItem_Same->SetChecked(true);
      break;
    case Designated:
      form.MenuItem_Designated->SetChecked(true);
      break;
    default:
      break;  // a hand-edited mode is kept as read
  }
}

bool SaveSettings(TForm_Main& form) {
  std::unique_ptr<TMemIniFile> ini = OpenSettingsFile();
  ini->WriteInteger(kSection, "LAST_VERSION",
                    static_cast<std::int32_t>(form.version.fileVersionMS));
  ini->WriteInteger(kSection, "FORM_POS_X", form.Left());
  ini->WriteInteger(kSection, "FORM_POS_Y", form.Top());
  ini->WriteInteger(kSection, "FORM_POS_W", form.Width());
  ini->WriteInteger(kSection, "FORM_POS_H", form.Height());
  ini->WriteInteger(kSection, "SAVE_TYPE", form.saveType);
  ini->WriteInteger(kSection, "KOVA", form.MenuItem_Folder->Checked() ? 1 : 0);
  ini->WriteString(kSection, "SAVE_PATH", StorablePath(form.designatedPath));
  return CommitSettingsFile(std::move(ini));
}
