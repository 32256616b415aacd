// The settings dialog shown before anything else is created: a small GTK
// window "zun" with "start", "quit", the "fullscreen" box and the list of
// display modes ("tuvak"). It writes the chosen mode into the display
// settings; it opens no render window and starts nothing else.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/display_modes.h"

namespace velm {

class RenderWindow;
class SettingsDialogControls;
struct DisplaySettings;

// Shows the dialog with the modes of display 0 and runs it until it is gone.
// "start" (or Return) writes width, height and fullscreen into
// `window.settings` and returns true; "quit", Escape and closing the window
// return false and change nothing. The dialog is destroyed, GTK's pending
// events are drained and SDL video is shut down again before it returns.
// Without a display the dialog is skipped (a line on standard error) and the
// result is true with the settings unchanged. `drive` is for tests and tools
// (see app/settings_dialog_controls.h); the production passes none.
bool runSettingsWindow(RenderWindow& window, const std::function<void(SettingsDialogControls&)>& drive = {});

// True when GTK can open a display, so the dialog can be shown.
bool settingsDialogCanOpen();

// True when no GTK window is left and no GTK event is pending: nothing of
// the dialog stays on screen once the production's window opens.
bool settingsDialogGone();

}  // namespace velm
