/*
 * Derives the output folder shown for a destination, and the caption that names a failed desktop
 * lookup. DisplayedFolder picks a base folder by mode, taking the folder part of the first listed
 * file for SameAsSource, and WithSubfolder then appends the suffix.
 */
#include "destination/Destination.h"

std::string FolderPartOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // A slash that is the first byte or follows another slash is kept: "/a.jpg" gives "/", "a//b"
  // gives "a//", and "x/y.jpg" gives "x".
  if (slash > 0 && path[slash - 1] != '/') return path.substr(0, slash);
  return path.substr(0, slash + 1);
}

std::string WithSubfolder(const std::string& folder, bool subfolder) {
  return subfolder && !folder.empty() ? folder + kSubfolderSuffix : folder;
}

std::string DisplayedFolder(const Destination& destination, const std::string& firstListed,
                            const std::string& desktopFolder) {
  std::string folder;
  switch (destination.saveType) {
    case SaveType::None:
      return {};
    case SaveType::Desktop:
      folder = desktopFolder;
      break;
    case SaveType::SameAsSource:
      folder = FolderPartOfPath(firstListed);
      break;
    case SaveType::Designated:
      folder = destination.designatedPath;
      break;
    // A mode outside the enum leaves the folder empty, and WithSubfolder keeps it empty.
    default:
      break;
  }
  return WithSubfolder(folder, destination.subfolder);
}

std::string ShellErrorCaption(HRESULT result) {
  const char* name = nullptr;
  // Any result not listed keeps code 017 and a null name, which selects the unknown-error caption.
  const char* code = "017";
  switch (result) {
    case E_ABORT: code = "007", name = "E_ABORT"; break;
    case E_ACCESSDENIED: code = "008", name = "E_ACCESSDENIED"; break;
    case E_FAIL: code = "009", name = "E_FAIL"; break;
    case E_HANDLE: code = "010", name = "E_HANDLE"; break;
    case E_INVALIDARG: code = "011", name = "E_INVALIDARG"; break;
    case E_NOINTERFACE: code = "012", name = "E_NOINTERFACE"; break;
    case E_NOTIMPL: code = "013", name = "E_NOTIMPL"; break;
    case E_OUTOFMEMORY: code = "014", name = "E_OUTOFMEMORY"; break;
    case E_POINTER: code = "015", name = "E_POINTER"; break;
    case E_UNEXPECTED: code = "016", name = "E_UNEXPECTED"; break;
    default: break;
  }
  const std::string head = std::string("エラーコード：") + code + "　　SHGetSpecialFolderLocation 失敗";
  return name != nullptr ? head + "（ " + name + " ）" : head + "（エラー内容不明）";
}
