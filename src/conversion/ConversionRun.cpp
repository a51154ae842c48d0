// The conversion run behind the Exec button.
#include "app/Form_Main.h"

void TForm_Main::Button_ExecClick(QObject*) {}
void TForm_Main::ProgressTick() {}
