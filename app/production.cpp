#include "app/production.h"

#include <cstdio>

#include "demo/scenes.h"
#include "engine/effects.h"
#include "engine/engine_context.h"
#include "engine/loading_screen.h"
#include "engine/parameters.h"
#include "platform/messages.h"
#include "text/glyph_font.h"

namespace velm {

namespace {

// Teardown, in the reverse order of what start-up built.
void shutdownProduction() {
  removeFontResources();
  teardownWorkshopScene();
  teardownTownScene();
  EffectRegistry::destroy();
  EngineContext::get().shutdown();
}

}  // namespace

ProductionSession::ProductionSession(RenderWindow& window, const ProductionSetup& setup) {
  // Without a window or device (already reported) nothing can be shown.
  if (window.quit || !EngineContext::get().device) return;
  music_ = setup.openMusic();
  static float bands[kSpectrumBands] = {};
  spectrum = bands;

  registerFontResources();
  loadAll();
  // Two more progress points once everything is built.
  reportProgress();
  reportProgress();

  static SpectrumFrames frames;  // lives as long as the process, like the spectrum array
  // A file that ends before the production does leaves the rest without bands.
  if (frames.load(kSpectrumPath) && frames.frameCount() * kSpectrumFrameMs < FrameLoop::kEndMs) {
    char covered[96];
    std::snprintf(covered, sizeof covered, "covers %.2f s of the production's %.0f s; later bands read as 0",
                  frames.frameCount() * kSpectrumFrameMs / 1000.0, FrameLoop::kEndMs / 1000.0);
    platform::reportDataProblem(kSpectrumPath, covered);
  }
  registerTweakableParameters();
  loadingInProgress = false;
  music_->play();

  loop_ = std::make_unique<FrameLoop>(window, EngineContext::get().device, *setup.timer, *music_, frames, spectrum);
  loop_->start();
}

ProductionSession::~ProductionSession() {
  loop_.reset();
  shutdownProduction();
}

int runProduction(RenderWindow& window, const ProductionSetup& setup) {
  ProductionSession session(window, setup);
  if (FrameLoop* loop = session.loop())
    loop->run(setup.beforeFrame, [&] { return !setup.afterFrame || setup.afterFrame(*loop); });
  return 0;
}

}  // namespace velm
