// runProduction from its start-up to its shutdown, on a recording device with
// the production's data: what exists at each step, and that shutdown is the
// reverse of start-up down to the device, which goes last with nothing alive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/production.h"
#include "demo/scenes.h"
#include "demo/town_scene.h"
#include "demo/workshop_scene.h"
#include "engine/data_files.h"
#include "engine/effects.h"
#include "engine/engine_context.h"
#include "engine/loading_screen.h"
#include "platform/messages.h"
#include "platform/text/text_font.h"
#include "tests/engine/engine_test_support.h"
#include "text/glyph_font.h"

namespace velm {
namespace {

std::string yesNo(bool b) { return b ? "yes" : "no"; }

// What the program has built so far, in one line.
std::string state() {
  EngineContext& c = EngineContext::get();
  return "loading " + yesNo(loadingInProgress) + ", textures " + yesNo(!c.textures.empty()) + ", fonts " +
         yesNo(!platform::registeredFontFile(kScriptFontFace).empty()) + ", scenes " +
         yesNo(workshop::workshopScene && town::townScene) + ", parameters " + yesNo(!c.parameters.empty()) + ", spectrum " +
         yesNo(spectrum != nullptr);
}

class RecordedMusic final : public platform::Music {
 public:
  RecordedMusic(platform::Clock& clock, std::vector<std::string>& events) : inner_(clock), events_(events) {}
  void play() override {
    events_.push_back("play: " + state());
    inner_.play();
  }
  uint32_t positionMs() override { return inner_.positionMs(); }

 private:
  platform::ClockMusic inner_;
  std::vector<std::string>& events_;
};

TEST(Production, StartsUpInOrderAndShutsDownInReverse) {
  if (!std::filesystem::exists("data/SolidObject.fxo")) GTEST_SKIP() << "data/ is made by the build";
  // As a fresh program has it, whatever earlier tests of this program built.
  EffectRegistry::destroy();
  EngineContext::get().shutdown();
  EngineContext::get().parameters.clear();
  resetDataFileCacheForTesting();
  teardownWorkshopScene();
  teardownTownScene();
  removeFontResources();
  spectrum = nullptr;
  loadingInProgress = true;

  std::vector<std::string> events;
  std::vector<std::string> callsAtRelease;
  std::vector<std::string> messages;
  platform::setMessageBoxHook([&](const std::string& t, const std::string& m) { messages.push_back(t + ": " + m); });

  RenderWindow window;
  window.quit = false;  // as after a successful window creation
  auto* recording = new gfx::RecordingDevice(640, 480);
  EngineContext::get().device = new testing::ForwardingDevice(
      std::unique_ptr<gfx::Device>(recording), [&](gfx::Device& inner) {
        events.push_back("device released: " + state() + ", effects " + yesNo(!EffectRegistry::get().entries.empty()));
        callsAtRelease = static_cast<gfx::RecordingDevice&>(inner).calls();
      });

  platform::VirtualClock clock;
  ProductionSetup setup;
  setup.timer = &clock;
  setup.openMusic = [&] {
    events.push_back("open music: " + state());
    return std::make_unique<RecordedMusic>(clock, events);
  };
  setup.beforeFrame = [&] { clock.advance(20); };
  int frames = 0;
  setup.afterFrame = [&](const FrameLoop&) {
    events.push_back("frame: " + state());
    return ++frames < 2;
  };
  EXPECT_EQ(runProduction(window, setup), 0);
  platform::setMessageBoxHook(nullptr);
  // Whatever the loading effects cleared on the way is not part of the order.
  (void)platform::takeQuitMessage();

  const std::vector<std::string> expected = {
      "open music: loading yes, textures no, fonts no, scenes no, parameters no, spectrum no",
      "play: loading no, textures yes, fonts yes, scenes yes, parameters yes, spectrum yes",
      "frame: loading no, textures yes, fonts yes, scenes yes, parameters yes, spectrum yes",
      "frame: loading no, textures yes, fonts yes, scenes yes, parameters yes, spectrum yes",
      // Fonts removed, workshop and town torn down, effects destroyed, then the device.
      "device released: loading no, textures no, fonts no, scenes no, parameters yes, spectrum yes, effects no",
  };
  EXPECT_EQ(events, expected);
  EXPECT_TRUE(messages.empty()) << messages.front();
  // Every texture and render target is released before the device goes
  // (imported meshes and the scenes' own buffers belong to nobody and stay).
  std::vector<std::string> textures;
  for (const std::string& c : callsAtRelease) {
    const size_t arrow = c.find("-> texture#");
    if (c.rfind("createTexture", 0) == 0 && arrow != std::string::npos) textures.push_back(c.substr(arrow + 3));
  }
  EXPECT_GT(textures.size(), 10u);
  for (const std::string& t : textures)
    EXPECT_NE(std::find(callsAtRelease.begin(), callsAtRelease.end(), "release(" + t + ")"), callsAtRelease.end()) << t;

  // In the device's own record: every effect is released before the first
  // texture of the engine context.
  auto isEffectRelease = [](const std::string& c) { return c.rfind("effect#", 0) == 0 && c.ends_with(".release()"); };
  auto isTextureRelease = [](const std::string& c) { return c.rfind("release(texture#", 0) == 0; };
  const auto firstEffectRelease = std::find_if(callsAtRelease.begin(), callsAtRelease.end(), isEffectRelease);
  ASSERT_NE(firstEffectRelease, callsAtRelease.end());
  const auto lastEffectRelease = std::find_if(callsAtRelease.rbegin(), callsAtRelease.rend(), isEffectRelease).base();
  const auto firstTextureRelease = std::find_if(firstEffectRelease, callsAtRelease.end(), isTextureRelease);
  ASSERT_NE(firstTextureRelease, callsAtRelease.end());
  EXPECT_LT(lastEffectRelease - callsAtRelease.begin(), firstTextureRelease - callsAtRelease.begin());
  EXPECT_EQ(std::find_if(callsAtRelease.begin(), firstEffectRelease, isTextureRelease), firstEffectRelease)
      << "no texture went before the effects";
  EngineContext::get().device = nullptr;
  EffectRegistry::destroy();
  resetDataFileCacheForTesting();
}

}  // namespace
}  // namespace velm
