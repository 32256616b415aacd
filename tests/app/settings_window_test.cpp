// The real settings dialog, driven like a user would. These tests need a
// display (run them under `xvfb-run -a`); without one they skip, and the
// no-display path is tested instead.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <ostream>

#include "app/render_window.h"
#include "app/settings_window.h"
#include "app/settings_dialog_controls.h"

namespace velm {
namespace {

using Controls = SettingsDialogControls;
using Rect = SettingsDialogControls::Rect;

}  // namespace

void PrintTo(const SettingsDialogControls::Rect& r, std::ostream* out) {
  *out << "(" << r.x << ", " << r.y << ") " << r.width << "x" << r.height;
}

namespace {

// CI runs these under xvfb-run with VELM_REQUIRE_DISPLAY set: there a
// missing display is a failure, not a reason to skip.
#define SKIP_WITHOUT_DISPLAY()                                                        \
  if (!settingsDialogCanOpen()) {                                                     \
    if (std::getenv("VELM_REQUIRE_DISPLAY")) FAIL() << "GTK cannot open a display";   \
    GTEST_SKIP() << "GTK cannot open a display (run under xvfb-run -a)";              \
  }

// Two entries differ only in the third field, which the expected line "720x480  [6:4] 60hz" for
// entry 2 shows is the refresh rate. The layout test checks that line, and the windowed case picks
// it.
const std::vector<DisplayMode> kModes = {{1920, 1080, 60}, {1920, 1080, 50}, {720, 480, 60}, {640, 480, 75}};

// Settings unlike any mode and unlike the defaults, so every write shows.
DisplaySettings startingSettings() {
  // 1024x768 windowed matches no entry of kModes, so a run that keeps the size can be told apart
  // from one that writes a mode's size.
  DisplaySettings s;
  s.width = 1024;
  s.height = 768;
  s.fullscreen = false;
  return s;
}

TEST(SettingsWindow, WithoutDisplayItIsSkippedAndTheProductionGoesOn) {
  // This test only has something to check when GTK cannot open a display, so with a display
  // present it skips.
  if (settingsDialogCanOpen()) GTEST_SKIP() << "a display is present; run with DISPLAY unset to cover this";
  const Uint32 videoBefore = SDL_WasInit(SDL_INIT_VIDEO);
  RenderWindow window;
  window.settings = startingSettings();
  testing::internal::CaptureStderr();
  // With no display runSettingsWindow still returns true; stderr must explain the skip, and the
  // settings must come back exactly as set.
  EXPECT_TRUE(runSettingsWindow(window));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("settings dialog skipped"), std::string::npos) << said;
  EXPECT_EQ(window.settings.width, 1024u);
  EXPECT_EQ(window.settings.height, 768u);
  EXPECT_FALSE(window.settings.fullscreen);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), videoBefore);
}

TEST(SettingsWindow, OpensWithItsControlsInPlaceAndStartReady) {
  SKIP_WITHOUT_DISPLAY();
  DisplaySettings settings = startingSettings();
  bool drove = false;
  // The callback runs while the dialog is open. `drove` shows it ran at all, because a dialog that
  // never called it would still return.
  const bool accepted = runSettingsDialog(settings, kModes, [&](Controls& c) {
    drove = true;
    EXPECT_EQ(c.title(), "zun");
    EXPECT_EQ(c.lines(), displayModeLines(kModes));
    EXPECT_EQ(c.lines().at(2), "720x480  [6:4] 60hz");
    // The first line is selected, fullscreen is ticked, and start is both focused and default.
    // That starting state is why pressing Return or clicking start alone accepts the first mode in
    // fullscreen.
    EXPECT_EQ(c.selectedLine(), 0);
    EXPECT_TRUE(c.fullscreenTicked());
    EXPECT_EQ(c.focusedControl(), "start");
    EXPECT_EQ(c.defaultControl(), "start");
    EXPECT_EQ(c.controlText("start"), "start");
    EXPECT_EQ(c.controlText("quit"), "quit");
    EXPECT_EQ(c.controlText("fullscreen"), "fullscreen");
    EXPECT_EQ(c.controlText("fullScreenSelection"), "fullScreenSelection");
    // Each Rect is {x, y, width, height}, the order PrintTo prints. For example, quit sits under
    // start at y 20, and the list fills the width below them.
    const struct {
      const char* control;
      Rect rect;
    } places[] = {
        {"start", {0, 0, 50, 20}},
        {"quit", {0, 20, 50, 20}},
        {"fullScreenSelection", {52, 22, 10, 10}},
        {"fullscreen", {62, 18, 130, 20}},
        {"tuvak", {0, 40, 194, 200}},
    };
    for (const auto& p : places) {
      const Rect r = c.controlRect(p.control);
      EXPECT_EQ(r, p.rect) << p.control;
    }
    // Only the frame's position and the content's size are fixed here; the frame's size and the
    // content's position are left free.
    const Rect frame = c.frameRect();
    EXPECT_EQ(frame.x, 100);
    EXPECT_EQ(frame.y, 100);
    const Rect content = c.contentRect();
    EXPECT_EQ(content.width, 200);
    EXPECT_EQ(content.height, 380);
    if (const char* path = std::getenv("VELM_SETTINGS_SCREENSHOT")) {
      EXPECT_TRUE(c.saveScreenshot(std::string(path) + ".table.png"));
    }
    // Closing the window ends the dialog without accepting, which is why `accepted` must be false.
    c.requestClose();
  });
  EXPECT_TRUE(drove);
  EXPECT_FALSE(accepted);
  // Returning is not enough: the dialog must also be torn down by the time runSettingsDialog
  // returns.
  EXPECT_TRUE(settingsDialogGone());
}

TEST(SettingsWindow, EveryWayOutGivesItsOutcome) {
  SKIP_WITHOUT_DISPLAY();
  struct Case {
    const char* name;
    std::vector<DisplayMode> modes;
    std::function<void(Controls&)> act;
    bool accepted;
    uint32_t width, height;
    bool fullscreen;
  };
  // Accepting writes the chosen line's size, or keeps 1024x768 when no line is chosen or listed,
  // plus the box's tick. Refusing leaves all three fields as startingSettings made them.
  const Case cases[] = {
      {"start untouched: first line, fullscreen", kModes, [](Controls& c) { c.click("start"); }, true, 1920, 1080,
       true},
      {"Return presses start", kModes, [](Controls& c) { c.pressKey(Controls::Key::Return); }, true, 1920, 1080, true},
      {"box cleared, 720x480 chosen: windowed at its size", kModes,
       [](Controls& c) {
         c.selectLine(2);
         c.clickFullscreen();
         c.click("start");
       },
       true, 720, 480, false},
      {"no selection keeps the size", kModes,
       [](Controls& c) {
         // -1 leaves no line selected. The size is kept, but fullscreen is still written from the
         // box, which starts ticked.
         c.selectLine(-1);
         c.click("start");
       },
       true, 1024, 768, true},
      {"no mode listed keeps the size", {}, [](Controls& c) { c.click("start"); }, true, 1024, 768, true},
      {"quit", kModes, [](Controls& c) { c.click("quit"); }, false, 1024, 768, false},
      {"Return with quit focused", kModes,
       [](Controls& c) {
         // With focus moved to quit, Return activates quit instead of the default start, so the
         // run is refused.
         c.focus("quit");
         c.pressKey(Controls::Key::Return);
       },
       false, 1024, 768, false},
      {"Escape", kModes, [](Controls& c) { c.pressKey(Controls::Key::Escape); }, false, 1024, 768, false},
      {"closing the window", kModes, [](Controls& c) { c.requestClose(); }, false, 1024, 768, false},
  };
  // Each case starts from fresh settings, so one case's writes cannot carry into the next.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    DisplaySettings settings = startingSettings();
    // 16 bits per pixel, together with the title and aspect checks below, shows the dialog touches
    // only width, height and fullscreen, whichever way it ends.
    settings.bitsPerPixel = 16;
    EXPECT_EQ(runSettingsDialog(settings, k.modes, k.act), k.accepted);
    EXPECT_EQ(settings.width, k.width);
    EXPECT_EQ(settings.height, k.height);
    EXPECT_EQ(settings.fullscreen, k.fullscreen);
    EXPECT_EQ(settings.bitsPerPixel, 16u);
    EXPECT_EQ(settings.title, "velm 08");
    EXPECT_EQ(settings.aspect, 1.7777778f);
    EXPECT_TRUE(settingsDialogGone());
  }
}

// The entry's own call: the modes of display 0 as SDL lists them.
// With VELM_SETTINGS_SCREENSHOT=<file.png> this test and the layout test
// save pictures of the screen (the layout test's gets ".table.png" added).
TEST(SettingsWindow, ListsTheModesOfDisplayZeroAndReleasesVideo) {
  SKIP_WITHOUT_DISPLAY();
  // The same call runSettingsWindow uses, so the expected lines come from the modes SDL reports on
  // this machine.
  const std::vector<DisplayMode> modes = listDisplayModes();
  // On a machine where SDL reports no mode, the lines would be empty and nothing would be shown,
  // so the test skips.
  if (modes.empty()) GTEST_SKIP() << "SDL lists no display mode here";
  const Uint32 videoBefore = SDL_WasInit(SDL_INIT_VIDEO);
  RenderWindow window;
  const bool accepted = runSettingsWindow(window, [&](Controls& c) {
    EXPECT_EQ(c.lines(), displayModeLines(modes));
    if (const char* path = std::getenv("VELM_SETTINGS_SCREENSHOT")) {
      EXPECT_TRUE(c.saveScreenshot(path)) << path;
    }
    c.click("start");
  });
  EXPECT_TRUE(accepted);
  // Clicking start untouched accepts the first listed mode, in fullscreen, as in the table test.
  EXPECT_EQ(window.settings.width, modes[0].width);
  EXPECT_EQ(window.settings.height, modes[0].height);
  EXPECT_TRUE(window.settings.fullscreen);
  // The test's own listDisplayModes call and the dialog run must both leave the SDL video
  // subsystem as they found it.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), videoBefore);
  EXPECT_TRUE(settingsDialogGone());
}

}  // namespace
}  // namespace velm
