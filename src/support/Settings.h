#pragma once
// The settings file beside the executable: read once while the window is
// created, written once while it is destroyed.

class TForm_Main;

void LoadSettings(TForm_Main& form);
bool SaveSettings(TForm_Main& form);
