#pragma once
// SIGTERM (the session ending, or a plain `kill`) asks the window to close as
// the user would, so that the settings are written on the way out.

class QWidget;

void CloseOnTerminationSignal(QWidget* window);
