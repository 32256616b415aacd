/*
 * Shows a loading picture while start-up runs and runs that start-up in a fixed order. The loaders
 * call reportProgress, and every fiftieth counted call redraws the picture a little larger, so
 * progress shows as a growing zoom. loadAll loads the picture first, then the shared assets,
 * scenes and captions. drawScreenQuad sets its own blend, sampler and texture-stage state and
 * draws two triangles around the view. The four globals are shared by all of these, and
 * reportProgress does nothing until loadingTexture is set.
 */
#include "engine/loading_screen.h"

#include <optional>

#include "app/render_window.h"
#include "demo/scenes.h"
#include "demo/shared_assets.h"
#include "text/captions.h"
#include "engine/data_files.h"
#include "engine/engine_context.h"
#include "engine/gfx_check.h"
#include "engine/math3d.h"
#include "engine/pass_timing.h"
#include "engine/surfaces.h"

namespace velm {

bool loadingInProgress = true;
// Starts at 50 so that the first counted call draws at once: 50 becomes 51, a frame is drawn and 1
// is left. After that, 49 more calls pass before the next frame.
int32_t progressCounter = 50;
float loadingProgress = 0.0f;
Texture* loadingTexture = nullptr;

void reportProgress() {
  if (!loadingInProgress || !renderWindow || !loadingTexture) return;
  ++progressCounter;
  if (progressCounter < 50) return;
  progressCounter -= 50;
  // This value is passed as the quad's zoom. After the first frame it is 0.05, so the quad's
  // half-width is 1.05 and the picture reaches a little past the screen edges.
  loadingProgress += 0.05f;
  gfx::Device* device = EngineContext::get().device;
  if (!device) return;
  checked(device->beginScene());
  clearScreen(0, 0, 0, 0);
  // With source alpha 1 and the One and SrcAlpha blends, the picture is drawn fully over the black
  // clear.
  drawScreenQuad(loadingTexture, 1.0f, loadingProgress, gfx::Blend::One, gfx::Blend::SrcAlpha);
  checked(device->endScene());
  checked(device->present());
}

// dataFileName puts loading.jpg in the data-file cache first. If the file cannot be found, that
// cache shows its message and posts a quit request.
void loadLoadingPicture() { loadingTexture = EngineContext::get().createTexture(dataFileName("loading.jpg")); }

void loadAll() {
  // This must come first, because reportProgress returns early while loadingTexture is null, and
  // later set-ups would then show no progress.
  loadLoadingPicture();
  // The set-ups run in this order, which also fixes the sequence of random
  // numbers each one draws.
  setupSharedAssets();
  setupWorkshopScene();
  setupHarmoniumScene();
  setupTownScene();
  setupChainScene();
  setupCaptions();
}

// The colour arguments come in alpha, red, green, blue order. Depth is reset to 1.0 and stencil to
// 0.
void clearScreen(int alpha, int red, int green, int blue) {
  gfx::Device* device = EngineContext::get().device;
  if (!device) return;
  const uint32_t colour = gfx::argb(static_cast<uint32_t>(alpha), static_cast<uint32_t>(red),
                                    static_cast<uint32_t>(green), static_cast<uint32_t>(blue));
  checked(device->clear(gfx::ClearTarget | gfx::ClearZBuffer, colour, 1.0f, 0));
}

void drawScreenQuad(ID3dSurface* surface, float alpha, float zoom, gfx::Blend destBlend, gfx::Blend srcBlend) {
  gfx::Device* device = EngineContext::get().device;
  if (!device) return;
  // Quads of a picture (not the bare quads of effect passes) count as passes of their own.
  std::optional<ScopedPass> pass;
  if (surface) pass.emplace("picture quad");
  using gfx::RenderState;
  using gfx::SamplerState;
  using gfx::TextureStageState;
  auto value = [](auto e) { return static_cast<uint32_t>(e); };

  // Width and height 2 with near 0 and far 1 map x and y from -1 to 1 onto the whole view and
  // leave z as it is.
  const gfx::Matrix4 projection = orthographicMatrix(2.0f, 2.0f, 0.0f, 1.0f);
  const gfx::Matrix4 identity = gfx::Matrix4::identity();

  // The picture's aspect ratio: the quad grows by `zoom` in x and by the
  // same amount of picture height in y.
  const gfx::Viewport picture = renderWindow ? renderWindow->defaultViewport() : gfx::Viewport{};
  // A zero height gives ratio 1 instead of a division by zero. For 1280x720 and zoom 0.05, the
  // ratio is about 1.778, hx is 1.05 and hy is 1.028125.
  const float ratio = picture.height ? static_cast<float>(picture.width) / static_cast<float>(picture.height) : 1.0f;
  const float hx = 1.0f + zoom;
  const float hy = 1.0f + zoom / ratio;

  checked(device->setRenderState(RenderState::ZWriteEnable, 0));
  checked(device->setRenderState(RenderState::SrcBlend, value(srcBlend)));
  checked(device->setRenderState(RenderState::DestBlend, value(destBlend)));
  checked(device->setRenderState(RenderState::BlendOp, value(gfx::BlendOp::Add)));
  checked(device->setRenderState(RenderState::AlphaBlendEnable, 1));

  checked(device->setSamplerState(0, SamplerState::AddressU, value(gfx::TextureAddress::Clamp)));
  checked(device->setSamplerState(0, SamplerState::AddressV, value(gfx::TextureAddress::Clamp)));

  // Without a surface, the alpha comes only from the texture factor. The colour stage keeps
  // whatever state was last set.
  checked(device->setTextureStageState(0, TextureStageState::AlphaOp, value(gfx::TextureOp::SelectArg1)));
  checked(device->setTextureStageState(0, TextureStageState::AlphaArg1, value(gfx::TextureArg::TFactor)));

  // Opacity clamped to 0..1 (a NaN counts as 0), in the factor's alpha byte.
  const float clamped = alpha > 1.0f ? 1.0f : (alpha > 0.0f ? alpha : 0.0f);
  // The value is truncated, so alpha 0.5 gives 127. Shifted into the top byte, that is 0x7F000000.
  const uint32_t opacity = static_cast<uint32_t>(clamped * 255.0f);
  checked(device->setRenderState(RenderState::TextureFactor, opacity << 24));

  if (surface) {
    checked(device->setTextureStageState(0, TextureStageState::ColorOp, value(gfx::TextureOp::SelectArg1)));
    checked(device->setTextureStageState(0, TextureStageState::ColorArg1, value(gfx::TextureArg::Texture)));
    // With a picture, its alpha is the texture's alpha multiplied by the factor's opacity.
    checked(device->setTextureStageState(0, TextureStageState::AlphaOp, value(gfx::TextureOp::Modulate)));
    checked(device->setTextureStageState(0, TextureStageState::AlphaArg1, value(gfx::TextureArg::TFactor)));
    checked(device->setTextureStageState(0, TextureStageState::AlphaArg2, value(gfx::TextureArg::Texture)));
    checked(device->setTexture(0, surface->getTexture()));
    checked(device->setTransform(gfx::TransformType::Projection, projection));
    checked(device->setTransform(gfx::TransformType::View, identity));
    checked(device->setTransform(gfx::TransformType::World, identity));
    checked(device->setSamplerState(0, SamplerState::MagFilter, value(gfx::TextureFilter::Linear)));
    checked(device->setSamplerState(0, SamplerState::MinFilter, value(gfx::TextureFilter::Linear)));
    // Depth writes come back on only for pictures. Bare quads leave them off.
    checked(device->setRenderState(RenderState::ZWriteEnable, 1));
  }

  checked(device->setRenderState(RenderState::CullMode, value(gfx::Cull::None)));
  checked(device->setFVF(gfx::fvf::ScreenQuad));
  // Each vertex holds x, y, z, u and v. v is 1 at the bottom edge (-hy) and 0 at the top, so the
  // picture is upright.
  const float vertices[6][5] = {
      {-hx, -hy, 0, 0, 1}, {-hx, hy, 0, 0, 0}, {hx, hy, 0, 1, 0},
      {hx, hy, 0, 1, 0},   {hx, -hy, 0, 1, 1}, {-hx, -hy, 0, 0, 1},
  };
  checked(device->drawPrimitiveUP(gfx::PrimitiveType::TriangleList, 2, vertices, sizeof vertices[0]));
}

}  // namespace velm
