#pragma once
// SIGTERM (the session ending, or a plain `kill`) closes the program's
// windows as the user would: an open message box is dismissed with its
// escape answer, boxes from then on are answered the same way at once, and
// the main window closes, so the settings get written.

// Catches SIGTERM from now on; call before anything else in main.
void InstallTerminationHandler();
// Once the application object exists: act on SIGTERM whenever an event loop
// runs, including one that came before.
void CloseWindowsOnTerminationSignal();
