// The OpenGL backend against the conventions the engine relies on: clears,
// viewports, winding, texture orientation, blending, the built-in pipeline,
// buffers and object lifetime.
#include <epoxy/gl.h>

#include <cmath>

#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device.h"
#include "tests/gfx/gl_test_support.h"

namespace gfx::testing {
namespace {

// Adds three helpers to GlDeviceTest that set up a flat colour, turn on blending and compare
// colours loosely.
class GlDevice : public GlDeviceTest {
 protected:
  // Built-in pipeline drawing one flat colour (ARGB) from the texture factor.
  void useFlatColor(uint32_t color) {
    // Stage 0 selects the texture factor for both colour and alpha, so the drawn pixel is exactly
    // the ARGB value given to RenderState::TextureFactor, with no texture bound.
    device->setTextureStageState(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    device->setTextureStageState(0, TextureStageState::ColorArg1, static_cast<uint32_t>(TextureArg::TFactor));
    device->setTextureStageState(0, TextureStageState::AlphaOp, static_cast<uint32_t>(TextureOp::SelectArg1));
    device->setTextureStageState(0, TextureStageState::AlphaArg1, static_cast<uint32_t>(TextureArg::TFactor));
    device->setRenderState(RenderState::TextureFactor, color);
  }
  // Sets AlphaBlendEnable as well as the two factors; a test that loops over blend cases turns
  // blending off again before each clear.
  void setBlend(Blend src, Blend dst) {
    device->setRenderState(RenderState::AlphaBlendEnable, 1);
    device->setRenderState(RenderState::SrcBlend, static_cast<uint32_t>(src));
    device->setRenderState(RenderState::DestBlend, static_cast<uint32_t>(dst));
  }
  // Compares r, g and b only, so blend expectations may put 0 in alpha. The tolerance absorbs
  // 8-bit rounding, e.g. 255 × 128/255 may come out as 127 or 128.
  static void expectNear(Rgba got, Rgba want, int tolerance = 2) {
    EXPECT_NEAR(got.r, want.r, tolerance) << got << " vs " << want;
    EXPECT_NEAR(got.g, want.g, tolerance) << got << " vs " << want;
    EXPECT_NEAR(got.b, want.b, tolerance) << got << " vs " << want;
  }
};

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlack{0, 0, 0, 255};

TEST_F(GlDevice, ClearsEveryAttachmentInsideTheViewportOnly) {
  Surface* color = makeTarget(16, 16, Format::A8R8G8B8);
  Surface* data = makeTarget(16, 16, Format::R32F);
  ASSERT_EQ(device->setRenderTarget(0, color), Result::Ok);
  ASSERT_EQ(device->setRenderTarget(1, data), Result::Ok);
  ASSERT_EQ(device->setDepthStencilSurface(makeDepth(16, 16)), Result::Ok);

  // 0xff808080 is ARGB with 0x80 = 128 in each colour channel, so the colour target reads (128,
  // 128, 128, 255) and the R32F target holds the normalised 128/255.
  ASSERT_EQ(device->clear(ClearTarget | ClearZBuffer, 0xff808080, 1.0f, 0), Result::Ok);
  EXPECT_EQ(pixel(read(color), 3, 3), (Rgba{128, 128, 128, 255}));
  EXPECT_FLOAT_EQ(floatPixel(read(data), 3, 3), 128.0f / 255.0f);

  // x 4, y 2, width 8, height 6 covers columns 4 to 11 and rows 2 to 7. So (4, 2) and (11, 7) are
  // its corners, while (3, 2), (4, 8) and (12, 2) lie just outside and must keep the grey clear.
  ASSERT_EQ(device->setViewport({4, 2, 8, 6, 0.0f, 1.0f}), Result::Ok);
  ASSERT_EQ(device->clear(ClearTarget, 0xffff0000, 1.0f, 0), Result::Ok);
  const Readback c = read(color), d = read(data);
  EXPECT_EQ(pixel(c, 4, 2), kRed);
  EXPECT_EQ(pixel(c, 11, 7), kRed);
  EXPECT_EQ(pixel(c, 3, 2), (Rgba{128, 128, 128, 255}));
  EXPECT_EQ(pixel(c, 4, 8), (Rgba{128, 128, 128, 255}));
  // The float target is cleared inside the viewport as well, to 1.0, while (12, 2) outside still
  // holds the first clear.
  EXPECT_FLOAT_EQ(floatPixel(d, 4, 2), 1.0f);
  EXPECT_FLOAT_EQ(floatPixel(d, 12, 2), 128.0f / 255.0f);
}

// A depth-only clear clears depth inside the viewport and leaves the stencil
// plane as it was, whether one value fills it or several.
TEST_F(GlDevice, DepthOnlyClearsKeepTheStencilPlane) {
  Surface* color = makeTarget(16, 16, Format::A8R8G8B8);
  ASSERT_EQ(device->setRenderTarget(0, color), Result::Ok);
  ASSERT_EQ(device->setDepthStencilSurface(makeDepth(16, 16)), Result::Ok);
  // Reads the stencil value with glReadPixels. It binds the framebuffer currently used for drawing
  // as the read framebuffer, so the read sees the device's depth-stencil surface.
  auto stencilAt = [](GLint x, GLint y) {
    GLint fbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(fbo));
    uint8_t value = 0;
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &value);
    return int{value};
  };
  const Viewport whole{0, 0, 16, 16, 0.0f, 1.0f}, middle{4, 4, 8, 8, 0.0f, 1.0f};
  // Red where depth is above 0.5.
  auto drawHalfway = [&] {
    device->setRenderState(RenderState::ZEnable, 1);
    device->setRenderState(RenderState::ZFunc, static_cast<uint32_t>(Compare::Less));
    useFlatColor(0xffff0000);
    // A full-viewport quad at depth 0.5 under Less. Where it fails the test, the black clear
    // colour stays.
    drawRect(-1, -1, 1, 1, 0.5f);
  };

  // One value everywhere, then a depth-only clear of the middle.
  device->clear(ClearTarget | ClearZBuffer | ClearStencil, 0xff000000, 1.0f, 5);
  device->setViewport(middle);
  // Depth-only clear of the middle 8 × 8 square to 0.0. The stencil value 5 written just before
  // must survive both inside and outside that square.
  ASSERT_EQ(device->clear(ClearZBuffer, 0, 0.0f, 0), Result::Ok);
  device->setViewport(whole);
  drawHalfway();
  Readback c = read(color);
  EXPECT_EQ(pixel(c, 8, 8), kBlack) << "depth 0 in the middle";
  EXPECT_EQ(pixel(c, 1, 8), kRed) << "depth 1 outside it";
  EXPECT_EQ(stencilAt(8, 8), 5);
  EXPECT_EQ(stencilAt(1, 8), 5);

  // Two values, then a depth-only clear of everything.
  device->setViewport(middle);
  // Stencil 9 in the middle only, so the plane now holds two values: 9 inside and 5 outside.
  device->clear(ClearStencil, 0, 1.0f, 9);
  device->setViewport(whole);
  // Colour and depth are cleared to depth 0 everywhere, without ClearStencil. Red then fails at
  // every pixel, and both stencil values must stay where they were.
  ASSERT_EQ(device->clear(ClearTarget | ClearZBuffer, 0xff000000, 0.0f, 0), Result::Ok);
  drawHalfway();
  EXPECT_EQ(pixel(read(color), 1, 8), kBlack) << "depth 0 everywhere";
  EXPECT_EQ(stencilAt(8, 8), 9);
  EXPECT_EQ(stencilAt(1, 8), 5);
}

// A depth clear waits for the first draw that tests depth, which may come
// after draws without the test and with other colour targets bound.
TEST_F(GlDevice, ADepthClearHoldsForTheNextDrawThatTestsDepth) {
  Surface* first = makeTarget(16, 16, Format::A8R8G8B8);
  Surface* second = makeTarget(16, 16, Format::A8R8G8B8);
  Surface* depth = makeDepth(16, 16);
  device->setRenderTarget(0, first);
  device->setDepthStencilSurface(depth);
  device->setRenderState(RenderState::ZFunc, static_cast<uint32_t>(Compare::Less));
  device->clear(ClearTarget | ClearZBuffer, 0xff000000, 1.0f, 0);
  device->setRenderState(RenderState::ZEnable, 1);
  useFlatColor(0xff00ff00);
  drawRect(-1, -1, 1, 1, 0.25f);  // depth 0.25 everywhere
  device->clear(ClearZBuffer, 0, 0.0f, 0);
  device->clear(ClearZBuffer, 0, 0.5f, 0);  // the later clear holds
  device->setRenderState(RenderState::ZEnable, 0);
  useFlatColor(0xff0000ff);
  drawRect(-1, -1, 0, 1, 0.9f);  // no depth test: drawn, depth untouched
  // The new colour target shares the same depth surface, so the pending 0.5 clear must still reach
  // that surface for the draw into second.
  device->setRenderTarget(0, second);
  device->clear(ClearTarget, 0xff000000, 1.0f, 0);
  device->setRenderState(RenderState::ZEnable, 1);
  useFlatColor(0xffff0000);
  drawRect(-1, -1, 1, 1, 0.4f);  // passes against 0.5, not against 0.25 or 0
  // Red in second shows the test ran against 0.5. In first, column 2 keeps the blue of the
  // untested draw over x -1 to 0, and column 14 keeps the earlier green at depth 0.25.
  EXPECT_EQ(pixel(read(second), 2, 8), kRed);
  EXPECT_EQ(pixel(read(first), 2, 8), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(pixel(read(first), 14, 8), kGreen);
}

TEST_F(GlDevice, ViewportPlacesTheDrawAndClipTopIsRowZero) {
  device->clear(ClearTarget | ClearZBuffer, 0xff000000, 1.0f, 0);
  // The viewport spans columns 8 to 23 and rows 4 to 11. The green quad covers clip y 0 to 1 and
  // must land on rows 4 to 7, so clip +y maps to the lowest row numbers.
  ASSERT_EQ(device->setViewport({8, 4, 16, 8, 0.0f, 1.0f}), Result::Ok);
  useFlatColor(0xffff0000);
  drawRect(-1, -1, 1, 1);
  useFlatColor(0xff00ff00);
  drawRect(-1, 0, 1, 1, -0.0f);  // upper half of the viewport, drawn over (LESSEQUAL)
  const Readback r = read(device->backBuffer());
  EXPECT_EQ(pixel(r, 8, 4), kGreen);
  EXPECT_EQ(pixel(r, 23, 7), kGreen);
  EXPECT_EQ(pixel(r, 8, 8), kRed);
  EXPECT_EQ(pixel(r, 23, 11), kRed);
  // One pixel past each edge stays black: column 7, row 3, column 24 and row 12.
  EXPECT_EQ(pixel(r, 7, 4), kBlack);
  EXPECT_EQ(pixel(r, 8, 3), kBlack);
  EXPECT_EQ(pixel(r, 24, 11), kBlack);
  EXPECT_EQ(pixel(r, 8, 12), kBlack);
}

TEST_F(GlDevice, ClockwiseOnScreenIsTheFrontFace) {
  // Top-left, top-right, bottom-left: clockwise as seen on the screen.
  const float clockwise[] = {-1, 1, 0, 0, 0, 1, 1, 0, 0, 0, -1, -1, 0, 0, 0};
  const float counter[] = {-1, 1, 0, 0, 0, -1, -1, 0, 0, 0, 1, 1, 0, 0, 0};
  const struct {
    const float* vertices;
    Cull cull;
    bool drawn;
  } cases[] = {{clockwise, Cull::CCW, true}, {clockwise, Cull::CW, false}, {counter, Cull::CCW, false},
               {counter, Cull::CW, true}, {counter, Cull::None, true}};
  useFlatColor(0xffff0000);
  device->setFVF(fvf::ScreenQuad);
  for (const auto& c : cases) {
    device->clear(ClearTarget | ClearZBuffer, 0xff000000, 1.0f, 0);
    device->setRenderState(RenderState::CullMode, static_cast<uint32_t>(c.cull));
    device->drawPrimitiveUP(PrimitiveType::TriangleList, 1, c.vertices, 20);
    // Both vertex orders make the same upper-left triangle, and pixel (2, 2) lies inside it.
    EXPECT_EQ(pixel(read(device->backBuffer()), 2, 2), c.drawn ? kRed : kBlack)
        << "cull " << static_cast<int>(c.cull) << (c.vertices == clockwise ? " clockwise" : " counter-clockwise");
  }
}

TEST_F(GlDevice, ImageTopRowIsSampledAtVZeroAndLandsInRowZero) {
  // 4 x 4: the top two rows red, the bottom two blue.
  std::vector<uint8_t> rgba(4 * 4 * 4);
  // Indices 0 to 7 are the first two rows of four pixels. Green stays 0 from the vector's zero
  // fill.
  for (size_t i = 0; i < 16; ++i) {
    const bool top = i < 8;
    rgba[i * 4 + 0] = top ? 255 : 0;
    rgba[i * 4 + 2] = top ? 0 : 255;
    rgba[i * 4 + 3] = 255;
  }
  const std::vector<uint8_t> png = encodePng(4, 4, rgba);
  Texture* texture = nullptr;
  ImageInfo info;
  ASSERT_EQ(device->createTextureFromImage(png.data(), png.size(), &texture, &info), Result::Ok);
  EXPECT_EQ(info.width, 4u);
  EXPECT_EQ(info.height, 4u);
  EXPECT_EQ(texture->levelCount(), 3u);  // full mip chain: 4, 2, 1

  Surface* target = makeTarget(16, 16, Format::A8R8G8B8);
  device->setRenderTarget(0, target);
  // No depth surface and no depth test, so the texture alone decides each pixel.
  device->setDepthStencilSurface(nullptr);
  device->setRenderState(RenderState::ZEnable, 0);
  device->setTexture(0, texture);
  device->setTextureStageState(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  device->setTextureStageState(0, TextureStageState::ColorArg1, static_cast<uint32_t>(TextureArg::Texture));
  drawRect(-1, -1, 1, 1);
  const Readback r = read(target);
  // Row 0 is red and row 15 blue, so the image's top row is sampled at v = 0 and drawn at the top
  // of the target.
  EXPECT_EQ(pixel(r, 5, 0), kRed);
  EXPECT_EQ(pixel(r, 5, 15), (Rgba{0, 0, 255, 255}));
  texture->release();
}

TEST_F(GlDevice, BlendPairsOfTheScreenQuad) {
  // Destination (64, 64, 64); source (255, 128, 0) with alpha 128 from the texture factor.
  const struct {
    // Listed with the destination first, while setBlend takes the source first. Worked for the
    // second row: g = 128 × 128/255 + 64 × 0.5 ≈ 64 + 32 = 96, and r = 255 + 32, clamped to 255.
    Blend dst, src;
    Rgba expected;
  } cases[] = {
      {Blend::One, Blend::SrcAlpha, {192, 128, 64, 0}},             // src * a + dst
      {Blend::InvSrcAlpha, Blend::SrcColor, {255, 96, 32, 0}},      // src * src + dst * (1 - a)
      {Blend::InvSrcAlpha, Blend::SrcAlpha, {160, 96, 32, 0}},      // src * a + dst * (1 - a)
  };
  device->setRenderState(RenderState::ZEnable, 0);
  for (const auto& c : cases) {
    // Blending is off for the clear and back on in setBlend, so each case starts from a plain (64,
    // 64, 64) destination.
    device->setRenderState(RenderState::AlphaBlendEnable, 0);
    device->clear(ClearTarget, 0xff404040, 1.0f, 0);
    useFlatColor(0x80ff8000);
    setBlend(c.src, c.dst);
    drawRect(-1, -1, 1, 1);
    expectNear(pixel(read(device->backBuffer()), 10, 10), c.expected);
  }
}

TEST_F(GlDevice, ScreenQuadTextureTimesFactorAlpha) {
  // The loading-screen set-up: colour from the texture, alpha = factor x texture.
  std::vector<uint8_t> rgba(2 * 2 * 4, 255);
  // All bytes start at 255; zeroing g and b leaves opaque red.
  for (size_t i = 0; i < 4; ++i) rgba[i * 4 + 1] = rgba[i * 4 + 2] = 0;  // opaque red
  const std::vector<uint8_t> png = encodePng(2, 2, rgba);
  Texture* texture = nullptr;
  ASSERT_EQ(device->createTextureFromImage(png.data(), png.size(), &texture, nullptr), Result::Ok);
  device->clear(ClearTarget | ClearZBuffer, 0xff000000, 1.0f, 0);
  device->setTexture(0, texture);
  device->setTextureStageState(0, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1));
  device->setTextureStageState(0, TextureStageState::ColorArg1, static_cast<uint32_t>(TextureArg::Texture));
  device->setTextureStageState(0, TextureStageState::AlphaOp, static_cast<uint32_t>(TextureOp::Modulate));
  device->setTextureStageState(0, TextureStageState::AlphaArg1, static_cast<uint32_t>(TextureArg::TFactor));
  device->setTextureStageState(0, TextureStageState::AlphaArg2, static_cast<uint32_t>(TextureArg::Texture));
  // Factor alpha 0x40 = 64 ≈ 0.25 times texture alpha 1 gives source alpha ≈ 0.25. Red is then 255
  // × 0.25 + 0 ≈ 64 over the black clear.
  device->setRenderState(RenderState::TextureFactor, 0x40000000);
  setBlend(Blend::SrcAlpha, Blend::One);
  drawRect(-1, -1, 1, 1);
  expectNear(pixel(read(device->backBuffer()), 30, 20), {64, 0, 0, 0});
  texture->release();
}

TEST_F(GlDevice, IndexedDrawFromMeshVertexBuffers) {
  // A quad over the left half in the 64-byte mesh format with 32-bit indices.
  VertexBuffer* vb = nullptr;
  IndexBuffer* ib = nullptr;
  // 4 vertices of 64 bytes each, and 6 indices of 4 bytes each.
  ASSERT_EQ(device->createVertexBuffer(4 * 64, Usage::Dynamic, 0, Pool::SystemMem, &vb), Result::Ok);
  ASSERT_EQ(device->createIndexBuffer(6 * 4, Usage::Dynamic, Format::Index32, Pool::SystemMem, &ib), Result::Ok);
  float* v = nullptr;
  ASSERT_EQ(vb->lock(0, 0, reinterpret_cast<void**>(&v), LockDiscard), Result::Ok);
  // x from -1 to 0 fills the left half, columns 0 to 31 in the pixel checks below, so column 32 is
  // the first black one.
  const float corners[4][2] = {{-1, 1}, {0, 1}, {0, -1}, {-1, -1}};
  for (int i = 0; i < 4; ++i) {
    // Each vertex is 16 floats = 64 bytes. Only x and y are set; everything else, z included, is
    // zero.
    std::fill(v + i * 16, v + i * 16 + 16, 0.0f);
    v[i * 16 + 0] = corners[i][0];
    v[i * 16 + 1] = corners[i][1];
  }
  ASSERT_EQ(vb->unlock(), Result::Ok);
  uint32_t* indices = nullptr;
  ASSERT_EQ(ib->lock(0, 0, reinterpret_cast<void**>(&indices), LockDiscard), Result::Ok);
  // Two triangles, 0-1-2 and 2-3-0, sharing the diagonal from corner 0 to corner 2.
  const uint32_t quad[6] = {0, 1, 2, 2, 3, 0};
  std::copy(quad, quad + 6, indices);
  ASSERT_EQ(ib->unlock(), Result::Ok);

  device->clear(ClearTarget | ClearZBuffer, 0xff000000, 1.0f, 0);
  useFlatColor(0xff00ff00);
  device->setFVF(fvf::MeshVertex);
  device->setStreamSource(0, vb, 0, 64);
  device->setIndices(ib);
  ASSERT_EQ(device->drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2), Result::Ok);
  const Readback r = read(device->backBuffer());
  EXPECT_EQ(pixel(r, 0, 0), kGreen);
  EXPECT_EQ(pixel(r, 31, 47), kGreen);
  EXPECT_EQ(pixel(r, 32, 0), kBlack);

  // Reading the buffers back gives what was written.
  ASSERT_EQ(vb->lock(0, 0, reinterpret_cast<void**>(&v), LockReadOnly), Result::Ok);
  // v[16] and v[17] are x and y of vertex 1, the corner (0, 1).
  EXPECT_EQ(v[16], 0.0f);
  EXPECT_EQ(v[17], 1.0f);
  vb->unlock();
  // Asks for 4 × 64 + 1 = 257 bytes, one more than the buffer holds, and must be refused.
  EXPECT_EQ(vb->lock(0, 4 * 64 + 1, reinterpret_cast<void**>(&v), 0), Result::InvalidCall);
  vb->release();
  ib->release();
}

TEST_F(GlDevice, ReleasingABoundTargetLeavesNothingDangling) {
  Texture* texture = nullptr;
  ASSERT_EQ(device->createTexture(8, 8, 1, Usage::RenderTarget, Format::A8R8G8B8, Pool::Default, &texture), Result::Ok);
  Surface* surface = nullptr;
  texture->surfaceLevel(0, &surface);
  device->setRenderTarget(0, surface);
  device->setTexture(0, texture);
  device->clear(ClearTarget, 0xffffffff, 1.0f, 0);
  // The texture is the only live object while it is bound as both target and sampler. After its
  // release the count is 0, so binding it did not keep it alive.
  EXPECT_EQ(device->liveObjectCount(), 1u);
  texture->release();
  EXPECT_EQ(device->liveObjectCount(), 0u);

  Surface* current = nullptr;
  ASSERT_EQ(device->getRenderTarget(0, &current), Result::Ok);
  // With its target released, slot 0 falls back to the back buffer, and the clear and draw that
  // follow must work there.
  EXPECT_EQ(current, device->backBuffer());
  device->setViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
  useFlatColor(0xffff0000);
  EXPECT_EQ(device->clear(ClearTarget | ClearZBuffer, 0xff000000, 1.0f, 0), Result::Ok);
  drawRect(-1, -1, 1, 1);
  EXPECT_EQ(pixel(read(device->backBuffer()), 1, 1), kRed);
}

TEST_F(GlDevice, SkippedDrawingLeavesPixelsAloneAndItsStatesApplyAtTheNextDraw) {
  device->clear(ClearTarget | ClearZBuffer, 0xff000000, 1.0f, 0);
  Surface* side = makeTarget(kWidth, kHeight, Format::A8R8G8B8);
  device->setDrawingSkipped(true);
  // Clears, draws and present do nothing, yet keep their argument checks.
  EXPECT_EQ(device->clear(ClearTarget, 0xffffffff, 1.0f, 0), Result::Ok);
  useFlatColor(0xffff0000);
  drawRect(-1, -1, 1, 1);
  // A null vertex pointer is still refused with InvalidCall while drawing is skipped.
  EXPECT_EQ(device->drawPrimitiveUP(PrimitiveType::TriangleList, 1, nullptr, 20), Result::InvalidCall);
  EXPECT_EQ(device->present(), Result::Ok);
  // States and targets set while skipping are what the next drawn call uses.
  device->setRenderTarget(0, side);
  device->setDepthStencilSurface(nullptr);
  EXPECT_EQ(device->clear(ClearZBuffer, 0, 1.0f, 0), Result::InvalidCall) << "no depth surface bound";
  device->setRenderState(RenderState::ZEnable, 0);
  useFlatColor(0xff00ff00);
  // Still black: neither the white clear nor the red quad issued while skipping reached the back
  // buffer.
  EXPECT_EQ(pixel(read(device->backBuffer()), 5, 5), kBlack);

  device->setDrawingSkipped(false);
  // The first real calls go to side, bound while skipping, with ZEnable 0 and the green factor,
  // also set while skipping.
  device->clear(ClearTarget, 0xff000000, 1.0f, 0);
  drawRect(-1, -1, 0, 1);
  const Readback r = read(side);
  EXPECT_EQ(pixel(r, 2, 2), kGreen);
  // drawRect over x -1 to 0 fills only the left half of side.
  EXPECT_EQ(pixel(r, kWidth - 2, 2), kBlack);
  EXPECT_EQ(pixel(read(device->backBuffer()), 5, 5), kBlack) << "the back buffer was never drawn";
}

TEST_F(GlDevice, BadImageBytesFailCleanly) {
  const std::string junk = "this is not an image";
  // A non-null sentinel, so the check below shows that a failed call writes nullptr; info keeps
  // its 7 because failure leaves it alone.
  Texture* texture = reinterpret_cast<Texture*>(1);
  ImageInfo info{7, 7};
  EXPECT_EQ(device->createTextureFromImage(junk.data(), junk.size(), &texture, &info), Result::InvalidData);
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(info.width, 7u);
  EXPECT_EQ(device->createTextureFromImage(nullptr, 0, &texture, &info), Result::InvalidData);
  const std::vector<uint8_t> png = encodePng(2, 2, std::vector<uint8_t>(16, 255));
  // Half of a valid PNG is refused too, not only bytes unlike an image.
  EXPECT_EQ(device->createTextureFromImage(png.data(), png.size() / 2, &texture, &info), Result::InvalidData);
}

// velm-capture's device (a plain surfaceless context, not a debug one) still
// reports GL errors through its callback, so a capture that says none had none.
TEST(GlErrorReports, AnErrorReachesTheCallbackOnThePlainHeadlessContext) {
  std::string error;
  // Default options, so debug is not asked for.
  auto context = createSurfacelessContext({}, &error);
  ASSERT_TRUE(context) << "no headless OpenGL context: " << error;
  std::vector<std::string> errors;
  auto device = createGlDevice(std::move(context), 16, 16, [&](const std::string& m) { errors.push_back(m); }, &error);
  ASSERT_TRUE(device) << error;
  // Creating the device reports nothing, so the one error counted next is the one caused on
  // purpose.
  EXPECT_TRUE(errors.empty());
  glBindTexture(GL_TEXTURE_2D, 0x7fffffff);  // a name never generated: an error in the core profile
  // Counted right after the bad call with no device call in between, so the report arrives during
  // that call.
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace gfx::testing
