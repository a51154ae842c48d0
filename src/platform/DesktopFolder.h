#pragma once
// Where the user's desktop folder is: the XDG desktop folder (XDG_DESKTOP_DIR
// in user-dirs.dirs), else $HOME/Desktop.

#include <functional>
#include <string>

#include "platform/WinTypes.h"

struct DesktopLocation {
  // S_OK, or a failure code of the HRESULT kind (no home folder: E_FAIL).
  HRESULT result = S_OK;
  // With S_OK: whether the location could be turned into a path.
  bool hasPath = false;
  std::string path;
};

DesktopLocation LocateDesktop();

// An empty function restores the real locator.
void SetDesktopLocatorForTesting(std::function<DesktopLocation()> locator);
