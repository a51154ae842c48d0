/*
 * Maps the executable's path to a settings file in the program's data folder and moves the
 * [SETTING] values between a Settings value and an IniDocument. The file's keys are fixed here,
 * and reads fall back entry by entry to the given defaults.
 */
#include "support/Settings.h"

#include "platform/ModulePath.h"

namespace {

constexpr const char* kSection = "SETTING";

}  // namespace

std::string SettingsPathFor(const std::string& modulePath) {
  const size_t slash = modulePath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = modulePath.rfind('.');
  // Examples: "/x/prog.exe" gives "/x/prog.ini". "/x/a.b/prog" has its dot before the name and
  // gives "/x/a.b/prog.ini".
  if (dot == std::string::npos || dot < nameStart) return modulePath + ".ini";
  return modulePath.substr(0, dot) + ".ini";
}

std::string SettingsPath() {
  const std::string besideProgram = SettingsPathFor(ModulePath());
  // Only the file name part is kept; with no "/", rfind gives npos and npos + 1 wraps to 0, so the
  // whole name is kept.
  return ProgramDataDirectory() + besideProgram.substr(besideProgram.rfind('/') + 1);
}

std::unique_ptr<TMemIniFile> OpenSettingsFile() {
  return std::make_unique<TMemIniFile>(SettingsPath());
}

Settings ReadSettings(const IniDocument& ini, const Settings& defaults) {
  // Starting from defaults keeps lastVersion, which is never read, at its default value.
  Settings s = defaults;
  s.left = ini.ReadInteger(kSection, "FORM_POS_X", defaults.left);
  s.top = ini.ReadInteger(kSection, "FORM_POS_Y", defaults.top);
  s.width = ini.ReadInteger(kSection, "FORM_POS_W", defaults.width);
  s.height = ini.ReadInteger(kSection, "FORM_POS_H", defaults.height);
  s.saveType = ini.ReadInteger(kSection, "SAVE_TYPE", defaults.saveType);
  s.subfolder = ini.ReadBool(kSection, "KOVA", defaults.subfolder);
  s.savePath = ini.ReadString(kSection, "SAVE_PATH", defaults.savePath);
  s.keepLook = ini.ReadBool(kSection, "KEEP_LOOK", defaults.keepLook);
  return s;
}

void WriteSettings(IniDocument& ini, const Settings& s) {
  // The unsigned version is stored as its 32-bit pattern, so a value from 0x80000000 up is written
  // as a negative number.
  ini.WriteInteger(kSection, "LAST_VERSION", static_cast<std::int32_t>(s.lastVersion));
  ini.WriteInteger(kSection, "FORM_POS_X", s.left);
  ini.WriteInteger(kSection, "FORM_POS_Y", s.top);
  ini.WriteInteger(kSection, "FORM_POS_W", s.width);
  ini.WriteInteger(kSection, "FORM_POS_H", s.height);
  ini.WriteInteger(kSection, "SAVE_TYPE", s.saveType);
  ini.WriteBool(kSection, "KOVA", s.subfolder);
  // Storing a name with a line break would cut it into a different folder
  // and a stray entry: the next start then has no destination rather than
  // a wrong one.
  ini.WriteString(kSection, "SAVE_PATH", HoldsLineBreakOrNul(s.savePath) ? std::string() : s.savePath);
  ini.WriteBool(kSection, "KEEP_LOOK", s.keepLook);
}
