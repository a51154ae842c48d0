#include "support/Settings.h"

#include "app/Form_Main.h"

void LoadSettings(TForm_Main&) {}

bool SaveSettings(TForm_Main&) { return true; }
