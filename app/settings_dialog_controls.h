// The test-driving side of the settings dialog: the controls as a user sees
// them and a way to run the dialog on a chosen list of modes. Only tests and
// tools include this; the production uses app/settings_window.h alone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/display_modes.h"

namespace velm {

struct DisplaySettings;

// The dialog as a user sees it, for tests and tools that drive the real
// dialog. Controls are named "start", "quit", "fullScreenSelection" (the
// check box), "fullscreen" (its label) and "tuvak" (the mode list).
// Once the dialog is gone every action does nothing.
class SettingsDialogControls {
 public:
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
  };
  enum class Key { Return, Escape };

  virtual ~SettingsDialogControls() = default;

  virtual bool isOpen() const = 0;
  virtual std::string title() const = 0;
  virtual std::vector<std::string> lines() const = 0;
  virtual int selectedLine() const = 0;  // -1 when nothing is selected
  virtual bool fullscreenTicked() const = 0;
  virtual std::string focusedControl() const = 0;  // "" when none
  virtual std::string defaultControl() const = 0;
  virtual std::string controlText(const std::string& control) const = 0;
  // A control's place in the window's content area.
  virtual Rect controlRect(const std::string& control) const = 0;
  // The outer frame on the screen, and the size of the content area.
  virtual Rect frameRect() const = 0;
  virtual Rect contentRect() const = 0;

  virtual void selectLine(int index) = 0;  // -1 clears the selection
  virtual void clickFullscreen() = 0;
  virtual void click(const std::string& control) = 0;  // "start" or "quit"
  virtual void focus(const std::string& control) = 0;
  // Key and close requests travel through GTK's event queue like a user's.
  virtual void pressKey(Key key) = 0;
  virtual void requestClose() = 0;
  // Runs GTK until the queued events are handled and the dialog is drawn.
  virtual void settle() = 0;
  // Saves the screen area from (0, 0) to the dialog's bottom-right corner
  // (plus a margin) as a PNG; false on failure.
  virtual bool saveScreenshot(const std::string& path) = 0;
};

// The dialog with the given modes, writing into `settings`. `drive`, when
// set, is called once the dialog is on screen and drawn; GTK then runs until
// the dialog is gone. Returns as runSettingsWindow does (true without a
// display, settings unchanged).
bool runSettingsDialog(DisplaySettings& settings, const std::vector<DisplayMode>& modes,
                       const std::function<void(SettingsDialogControls&)>& drive = {});

}  // namespace velm
