#pragma once
// SIGTERM (the session ending, or a plain `kill`) asks the window to close as
// the user would, so that the settings are written on the way out.

class QWidget;

// Catches SIGTERM from now on; a signal that comes before the window exists
// closes it as soon as the event loop runs.
void InstallTerminationHandler();
void CloseOnTerminationSignal(QWidget* window);
