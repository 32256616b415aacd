#include <gtest/gtest.h>

#include <SDL.h>

#include <bit>
#include <cstdlib>
#include <functional>

#include "app/render_window.h"
#include "engine/engine_context.h"
#include "platform/gfx/recording_device.h"
#include "platform/messages.h"

namespace velm {
namespace {

TEST(RenderWindow, DefaultViewportIsTheLetterboxedPicture) {
  RenderWindow window;
  EXPECT_EQ(std::bit_cast<uint32_t>(window.settings.aspect), 0x3fe38e39u);
  const struct {
    uint32_t width, height, x, y, vw, vh;
  } cases[] = {
      {640, 480, 0, 60, 640, 359},      {800, 600, 0, 75, 800, 449},     {1024, 768, 0, 96, 1024, 575},
      {1280, 1024, 0, 152, 1280, 719},  {1920, 1080, 0, 0, 1920, 1079},
      // Wider than 16:9: the picture keeps its shape inside the back buffer.
      {2560, 1080, 320, 0, 1920, 1080},
      // Too small for one letterboxed line: still one pixel high, so render
      // targets sized from it have a surface.
      {1, 1, 0, 0, 1, 1},
      {16, 8, 0, 0, 16, 8},
      {3, 1, 0, 0, 3, 1},
  };
  for (const auto& c : cases) {
    window.settings.width = c.width;
    window.settings.height = c.height;
    const gfx::Viewport v = window.defaultViewport();
    EXPECT_EQ(v.x, c.x) << c.width << "x" << c.height;
    EXPECT_EQ(v.y, c.y) << c.width << "x" << c.height;
    EXPECT_EQ(v.width, c.vw) << c.width << "x" << c.height;
    EXPECT_EQ(v.height, c.vh) << c.width << "x" << c.height;
    EXPECT_EQ(v.minZ, 0.0f);
    EXPECT_EQ(v.maxZ, 10.0f);
  }
}

TEST(RenderWindow, PoppingTheStackSetsThePreviousViewportThenTheDefault) {
  RenderWindow window;
  EXPECT_TRUE(window.quit);  // no window yet
  EXPECT_EQ(renderWindow, &window);
  gfx::RecordingDevice device;
  EngineContext::get().device = &device;
  window.pushViewport({0, 0, 100, 50, 0.0f, 10.0f});
  window.pushViewport({0, 0, 30, 20, 0.0f, 10.0f});
  EXPECT_TRUE(device.calls().empty());  // pushing does not set the viewport
  window.popViewport();
  window.popViewport();
  window.popViewport();  // empty: only the default again
  EngineContext::get().device = nullptr;
  const std::vector<std::string> expected = {"setViewport(0, 0, 100, 50, 0, 10)", "setViewport(0, 60, 640, 359, 0, 10)",
                                             "setViewport(0, 60, 640, 359, 0, 10)"};
  EXPECT_EQ(device.calls(), expected);
  EXPECT_TRUE(window.viewports.empty());
}

// The real window on a display (CI: xvfb-run with VELM_REQUIRE_DISPLAY set):
// Escape, the close button and a quit event end the production; other keys
// and a posted quit request do not.
TEST(RenderWindowOnDisplay, EscapeAndClosingEndTheProductionOtherEventsDoNot) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    if (std::getenv("VELM_REQUIRE_DISPLAY")) FAIL() << "no display";
    GTEST_SKIP() << "no display (run under xvfb-run -a)";
  }
  RenderWindow window;
  window.createWindowAndDevice();
  platform::setMessageBoxMode(platform::MessageBoxMode::StderrOnly);  // never block on a dialog here
  ASSERT_NE(window.window, nullptr);
  ASSERT_NE(EngineContext::get().device, nullptr) << "an OpenGL 4.5 device on the display";
  ASSERT_FALSE(window.quit);
  window.drainMessages();  // the window's own start-up events
  ASSERT_FALSE(window.quit);

  const Uint32 id = SDL_GetWindowID(window.window);
  auto key = [&](SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
  };
  auto windowEvent = [&](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = what;
    SDL_PushEvent(&e);
  };
  const struct {
    const char* what;
    std::function<void()> send;
    bool ends;
  } cases[] = {
      {"Escape", [&] { key(SDLK_ESCAPE); }, true},
      {"the close button", [&] { windowEvent(SDL_WINDOWEVENT_CLOSE); }, true},
      {"a quit event", [&] {
         SDL_Event e{};
         e.type = SDL_QUIT;
         SDL_PushEvent(&e);
       }, true},
      {"another key", [&] { key(SDLK_SPACE); }, false},
      {"the window moving", [&] { windowEvent(SDL_WINDOWEVENT_MOVED); }, false},
      {"a posted quit request", [] { platform::postQuitMessage(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    window.quit = false;
    c.send();
    window.drainMessages();
    EXPECT_EQ(window.quit, c.ends);
  }
  EXPECT_FALSE(platform::takeQuitMessage());
  EngineContext::get().shutdown();
}

}  // namespace
}  // namespace velm
