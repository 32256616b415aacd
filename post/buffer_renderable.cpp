#include "post/buffer_renderable.h"

#include <cmath>
#include <typeinfo>

#include "engine/effects.h"
#include "engine/engine_context.h"
#include "engine/gfx_check.h"
#include "engine/loading_screen.h"
#include "engine/math3d.h"
#include "engine/pass_timing.h"
#include "engine/surfaces.h"

namespace velm {

BufferRenderable::~BufferRenderable() {
  if (outputTarget) EngineContext::get().releaseRenderTarget(outputTarget);
}

void BufferRenderable::render(float time) {
  if (!(std::fabs(time - lastTime) > 0.001f)) return;
  const ScopedPass pass(typeid(*this).name());  // the renderable's type, mangled
  EngineContext& context = EngineContext::get();
  if (!outputTarget) outputTarget = context.acquireRenderTarget(gfx::Format::A8R8G8B8);
  outputTarget->bind(0);
  if (context.device) checked(context.device->clear(gfx::ClearTarget | gfx::ClearZBuffer, 0x00000000u, 1.0f, 0));
  draw(time);
  outputTarget->unbind();
  lastTime = time;
}

void fullScreenEffectPass(TShader& shader, const std::function<void()>& setParameters, ID3dSurface* passThrough) {
  // Without its effect (reported once by the registry) the pass's own work is
  // skipped: its picture goes through unchanged, copied by the plain screen
  // quad, so the rest of the chain still has something to show. Nothing is
  // drawn with the programs or textures an earlier draw left bound.
  if (!shader.effect) {
    if (passThrough) drawScreenQuad(passThrough, 1.0f, 0.0f, gfx::Blend::Zero, gfx::Blend::One);
    return;
  }
  setMatrix(shader, "worldViewProjection", orthographicMatrix(2.0f, 2.0f, 0.0f, 1.0f));
  if (setParameters) setParameters();
  shader.begin();
  shader.beginPass(0);
  drawScreenQuad(nullptr, 1.0f, 0.0f, gfx::Blend::One, gfx::Blend::SrcAlpha);
  shader.endPass();
  shader.end();
}

}  // namespace velm
