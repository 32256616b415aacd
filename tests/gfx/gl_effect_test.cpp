// Effects on the OpenGL backend: parameters by name, commit semantics, state
// save and restore, four outputs, the matrix convention and failure paths.
#include <fstream>
#include <iterator>

#include "platform/gfx/effect_format.h"
#include "tests/gfx/gl_test_support.h"

namespace gfx::testing {
namespace {

// Each test loads the effect file named by VELM_GFX_TEST_EFFECT. It sets worldViewProjection to
// identity so clip coordinates pass straight through, and clears to black. The techniques,
// parameter names and modes used below all come from that file.
class GlEffect : public GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // Stop after a fatal failure in the base set-up, so none of the steps below run.
    if (HasFatalFailure()) return;
    std::ifstream in(VELM_GFX_TEST_EFFECT, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(bytes.empty()) << "missing " << VELM_GFX_TEST_EFFECT;
    ASSERT_EQ(device->createEffect(bytes.data(), bytes.size(), &effect), Result::Ok);
    effect->setMatrix("worldViewProjection", Matrix4::identity());
    device->clear(ClearTarget | ClearZBuffer, 0xff000000, 1.0f, 0);
  }
  // effect stays null if SetUp stopped early, so it is released only when it was made, and before
  // the base teardown.
  void TearDown() override {
    if (effect) effect->release();
    GlDeviceTest::TearDown();
  }
  // Runs one technique over one quad. Each technique drawn this way must have exactly one pass,
  // which is checked through passes.
  void drawWithEffect(const char* technique, float x0 = -1, float x1 = 1) {
    ASSERT_EQ(effect->setTechnique(technique), Result::Ok);
    uint32_t passes = 0;
    ASSERT_EQ(effect->begin(&passes, 0), Result::Ok);
    EXPECT_EQ(passes, 1u);
    ASSERT_EQ(effect->beginPass(0), Result::Ok);
    drawRect(x0, -1, x1, 1);
    effect->endPass();
    effect->end();
  }
  Effect* effect = nullptr;
};

TEST_F(GlEffect, ParametersByNameReachTheProgram) {
  const float ambient[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  const float light1[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  const float light0Position[3] = {0.0f, 0.0f, 1.0f};
  const float diffuse[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  const float weights[3] = {0.0f, 1.0f, 1.0f};
  // Names reach struct members and array elements directly, e.g. material.ambient and
  // pointLight[1].color.
  ASSERT_EQ(effect->setVector("material.ambient", ambient), Result::Ok);
  ASSERT_EQ(effect->setVector("pointLight[1].color", light1), Result::Ok);
  ASSERT_EQ(effect->setFloatArray("pointLight[0].position", light0Position, 3), Result::Ok);
  ASSERT_EQ(effect->setVector("material.diffuse", diffuse), Result::Ok);
  ASSERT_EQ(effect->setFloatArray("weights", weights, 3), Result::Ok);
  ASSERT_EQ(effect->setFloat("material.power", 1.0f), Result::Ok);

  const struct {
    int mode;
    Rgba expected;
  } cases[] = {{0, {255, 128, 0, 255}}, {1, {0, 255, 0, 255}}, {2, {0, 255, 255, 255}}, {3, {255, 0, 255, 255}}};
  for (const auto& c : cases) {
    ASSERT_EQ(effect->setInt("mode", c.mode), Result::Ok);
    drawWithEffect("Parameters");
    const Rgba got = pixel(read(device->backBuffer()), 10, 10);
    EXPECT_NEAR(got.r, c.expected.r, 1) << "mode " << c.mode << ": " << got;
    EXPECT_EQ(got.g, c.expected.g) << "mode " << c.mode;
    EXPECT_EQ(got.b, c.expected.b) << "mode " << c.mode;
  }
}

TEST_F(GlEffect, UnknownNamesAreRefusedAndChangeNothing) {
  const float v[4] = {1, 1, 1, 1};
  // Each of these names is one the program does not have, and a null name gets NotFound as well.
  EXPECT_EQ(effect->setVector("material.shininess", v), Result::NotFound);
  EXPECT_EQ(effect->setFloat("nothing", 1.0f), Result::NotFound);
  EXPECT_EQ(effect->setMatrix("pointLight[7].position", Matrix4::identity()), Result::NotFound);
  EXPECT_EQ(effect->setFloat(nullptr, 1.0f), Result::NotFound);
  EXPECT_EQ(effect->setTechnique("NoSuchTechnique"), Result::NotFound);
  // Technique selection is unchanged by the failed call.
  const float ambient[4] = {0, 0, 1, 1};
  effect->setVector("material.ambient", ambient);
  effect->setInt("mode", 0);
  drawWithEffect("Parameters");
  // A blue ambient under mode 0 reaches pixel (1, 1), so Parameters still draws after the failed
  // calls.
  EXPECT_EQ(pixel(read(device->backBuffer()), 1, 1), (Rgba{0, 0, 255, 255}));
}

TEST_F(GlEffect, ValuesSetInsideAPassApplyAtCommit) {
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  effect->setInt("mode", 0);
  effect->setVector("material.ambient", red);
  effect->setTechnique("Parameters");
  effect->begin(nullptr, 0);
  effect->beginPass(0);
  // Left half drawn in red. The green set next reaches the program only through commitChanges, and
  // the right half then shows it.
  drawRect(-1, -1, 0, 1);
  effect->setVector("material.ambient", green);
  ASSERT_EQ(effect->commitChanges(), Result::Ok);
  drawRect(0, -1, 1, 1);
  effect->endPass();
  effect->end();
  const Readback r = read(device->backBuffer());
  EXPECT_EQ(pixel(r, 5, 5), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(r, 50, 5), (Rgba{0, 255, 0, 255}));
}

// Modes 1 and 2 draw with their own compiled variant, others with the general
// program; a mode changed inside a pass takes effect at the commit.
TEST_F(GlEffect, SpecializedPassesDrawWithTheVariantOfTheCurrentValue) {
  effect->setTechnique("Specialized");
  effect->begin(nullptr, 0);
  const int modes[] = {1, 3, 2, 0, 1};
  ASSERT_EQ(effect->setInt("mode", modes[0]), Result::Ok);
  effect->beginPass(0);
  for (int i = 0; i < 5; ++i) {
    if (i > 0) {
      effect->setInt("mode", modes[i]);
      ASSERT_EQ(effect->commitChanges(), Result::Ok);
    }
    // Five strips, each 0.4 clip units wide: strip i covers x from -1 + 0.4i to -0.6 + 0.4i, e.g.
    // i = 2 spans -0.2 to 0.2.
    drawRect(-1 + 0.4f * static_cast<float>(i), -1, -0.6f + 0.4f * static_cast<float>(i), 1);
  }
  effect->endPass();
  effect->end();
  const Readback r = read(device->backBuffer());
  for (int i = 0; i < 5; ++i) {
    // Samples the centre of each fifth of the width, column width × (2i + 1)/10.
    const Rgba got = pixel(r, r.width * static_cast<uint32_t>(2 * i + 1) / 10, 5);
    const bool variant = modes[i] == 1 || modes[i] == 2;
    // Red carries mode/4, e.g. mode 3 gives 191. Green is 255 only from the variant compiled for
    // modes 1 and 2.
    EXPECT_NEAR(got.r, modes[i] * 255 / 4, 1) << "draw " << i;
    EXPECT_EQ(got.g, variant ? 255 : 0) << "draw " << i << ", mode " << modes[i];
  }
}

TEST_F(GlEffect, EndRestoresWhatThePassesSetAndKeepsTheCallersOtherChanges) {
  // The caller sets Wrap before begin; the pass sets Clamp, and end must put Wrap back.
  device->setSamplerState(0, SamplerState::AddressU, static_cast<uint32_t>(TextureAddress::Wrap));
  effect->setTechnique("Parameters");
  effect->begin(nullptr, 0);
  effect->beginPass(0);
  uint32_t value = 0;
  device->getRenderState(RenderState::ZWriteEnable, &value);
  EXPECT_EQ(value, 0u);  // set by the pass
  device->getSamplerState(0, SamplerState::AddressU, &value);
  EXPECT_EQ(value, static_cast<uint32_t>(TextureAddress::Clamp));  // the effect's sampler
  // Set by the caller inside the pass; after end, ZFunc must still read Always.
  device->setRenderState(RenderState::ZFunc, static_cast<uint32_t>(Compare::Always));
  effect->endPass();
  effect->end();

  const struct {
    RenderState state;
    uint32_t expected;
  } cases[] = {{RenderState::ZWriteEnable, 1},
               {RenderState::AlphaBlendEnable, 0},
               {RenderState::SrcBlend, static_cast<uint32_t>(Blend::One)},
               {RenderState::CullMode, static_cast<uint32_t>(Cull::CCW)},
               {RenderState::ZFunc, static_cast<uint32_t>(Compare::Always)}};
  for (const auto& c : cases) {
    device->getRenderState(c.state, &value);
    EXPECT_EQ(value, c.expected) << "render state " << static_cast<int>(c.state);
  }
  device->getSamplerState(0, SamplerState::AddressU, &value);
  EXPECT_EQ(value, static_cast<uint32_t>(TextureAddress::Wrap));
}

TEST_F(GlEffect, OnePassWritesFourOutputs) {
  Surface* outputs[4] = {makeTarget(16, 16, Format::A8R8G8B8), makeTarget(16, 16, Format::A8R8G8B8),
                         makeTarget(16, 16, Format::R32F), makeTarget(16, 16, Format::A8R8G8B8)};
  // Four colour targets at slots 0 to 3, one of them R32F, with no depth surface.
  for (uint32_t slot = 0; slot < 4; ++slot) ASSERT_EQ(device->setRenderTarget(slot, outputs[slot]), Result::Ok);
  device->setDepthStencilSurface(nullptr);
  device->clear(ClearTarget, 0xff808080, 1.0f, 0);
  drawWithEffect("FourOutputs");
  EXPECT_EQ(pixel(read(outputs[0]), 8, 8), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pixel(read(outputs[1]), 8, 8), (Rgba{0, 255, 0, 255}));
  EXPECT_FLOAT_EQ(floatPixel(read(outputs[2]), 8, 8), 0.25f);
  EXPECT_EQ(pixel(read(outputs[3]), 8, 8), (Rgba{0, 0, 255, 255}));
}

TEST_F(GlEffect, RowVectorMatricesTranslateByTheirFourthRow) {
  Matrix4 shift = Matrix4::identity();
  shift.m[3][0] = 0.5f;  // x += 0.5 in clip units = 16 pixels of 64
  effect->setMatrix("worldViewProjection", shift);
  const float white[4] = {1, 1, 1, 1};
  effect->setVector("material.ambient", white);
  effect->setInt("mode", 0);
  drawWithEffect("Parameters", -1, 0);
  const Readback r = read(device->backBuffer());
  // Clip x -1..0 moved to -0.5..0.5: columns 16 to 47.
  EXPECT_EQ(pixel(r, 15, 10).r, 0);
  EXPECT_EQ(pixel(r, 16, 10).r, 255);
  EXPECT_EQ(pixel(r, 47, 10).r, 255);
  EXPECT_EQ(pixel(r, 48, 10).r, 0);
}

TEST_F(GlEffect, CopyPassReproducesTheSourceExactly) {
  std::vector<uint8_t> rgba(kWidth * kHeight * 4);
  // Neighbouring bytes differ and alpha is forced to 255, so any shift or mixing between texels
  // shows in the byte-for-byte comparison below.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 37 + i / 7) & 0xFF);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  const std::vector<uint8_t> png = encodePng(kWidth, kHeight, rgba);
  Texture* source = nullptr;
  ASSERT_EQ(device->createTextureFromImage(png.data(), png.size(), &source, nullptr), Result::Ok);
  effect->setTexture("tex", source);
  // Mode 4 with tex bound; the back buffer must equal rgba exactly, which relies on the image
  // being the same size as the target.
  effect->setInt("mode", 4);
  drawWithEffect("Parameters");
  EXPECT_EQ(read(device->backBuffer()).bytes, rgba);
  source->release();
}

TEST_F(GlEffect, BrokenEffectsFailCreationWithoutACrash) {
  // A non-null sentinel, so each check below shows that failed creation writes nullptr.
  Effect* broken = reinterpret_cast<Effect*>(1);
  // Begins like an effect's bytes but is far too short to parse.
  const uint8_t junk[] = {'V', 'F', 'X', 'O', 9, 9};
  EXPECT_EQ(device->createEffect(junk, sizeof junk, &broken), Result::InvalidData);
  EXPECT_EQ(broken, nullptr);
  EXPECT_EQ(device->createEffect(nullptr, 0, &broken), Result::InvalidData);

  // This description parses, but its fragment shader does not compile, so creation fails with
  // CompileFailed rather than InvalidData.
  EffectDesc desc{"Bad", {}, {{"T", {{"p", {}, "#version 450 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                                       "#version 450 core\nvoid main() { this is not glsl }\n"}}}}};
  const std::vector<uint8_t> bytes = serializeEffect(desc);
  EXPECT_EQ(device->createEffect(bytes.data(), bytes.size(), &broken), Result::CompileFailed);
  EXPECT_EQ(broken, nullptr);
  EXPECT_EQ(device->liveObjectCount(), 1u);  // only the fixture's effect
}

}  // namespace
}  // namespace gfx::testing
