/*
 * Tests the recording device, which logs each call as a text line, names objects by kind and
 * creation number, and counts live objects. The cases cover a vertex buffer's create, lock, bind
 * and release, including a refused second lock. They check that skip mode keeps state changes out
 * of draws, clears and presents. They cover effect creation that accepts only a serialized effect
 * container, and a texture whose levels and bindings are forgotten on release.
 */
#include <gtest/gtest.h>

#include "platform/gfx/effect_format.h"
#include "platform/gfx/recording_device.h"

namespace gfx {
namespace {

TEST(RecordingDevice, LogsCallsWithObjectNamesAndTracksObjects) {
  RecordingDevice device;
  VertexBuffer* vb = nullptr;
  ASSERT_EQ(device.createVertexBuffer(128, Usage::Dynamic, fvf::MeshVertex, Pool::SystemMem, &vb), Result::Ok);
  void* data = nullptr;
  ASSERT_EQ(vb->lock(0, 64, &data, LockDiscard), Result::Ok);
  static_cast<uint8_t*>(data)[0] = 7;
  // The refused lock still appears in the log, as the third expected line shows.
  EXPECT_EQ(vb->lock(0, 0, &data, 0), Result::InvalidCall);  // already locked
  ASSERT_EQ(vb->unlock(), Result::Ok);
  device.setStreamSource(0, vb, 0, 64);
  device.setRenderState(RenderState::ZWriteEnable, 0);
  // 15 floats are 3 vertices of 5 floats (20-byte stride) for one triangle, and every value is
  // printed in the log. The temporary vector lives until the end of the call.
  device.drawPrimitiveUP(PrimitiveType::TriangleList, 1, std::vector<float>(15, 0.5f).data(), 20);
  EXPECT_EQ(device.liveObjectCount(), 1u);
  vb->release();
  // Release is logged as well, and it drops the count from 1 to 0.
  EXPECT_EQ(device.liveObjectCount(), 0u);

  const std::vector<std::string> expected = {
      "createVertexBuffer(128, 0x00000200, 0x00500412, 2) -> vertexbuffer#1",
      "lock(vertexbuffer#1, 0, 64, 0x00002000)",
      "lock(vertexbuffer#1, 0, 0, 0x00000000)",
      "unlock(vertexbuffer#1)",
      "setStreamSource(0, vertexbuffer#1, 0, 64)",
      "setRenderState(14, 0)",
      "drawPrimitiveUP(4, 1, [0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5], 20)",
      "release(vertexbuffer#1)",
  };
  EXPECT_EQ(device.calls(), expected);
}

TEST(RecordingDevice, SkippedDrawingLogsOnlyTheCpuSide) {
  RecordingDevice device;
  device.setDrawingSkipped(true);
  EXPECT_TRUE(device.drawingSkipped());
  // While drawing is skipped, clear, the three draw calls and present leave no log line, but
  // setRenderState is still recorded.
  device.clear(ClearTarget, 0, 1.0f, 0);
  device.setRenderState(RenderState::ZWriteEnable, 0);
  device.drawPrimitiveUP(PrimitiveType::TriangleList, 1, std::vector<float>(15, 0.5f).data(), 20);
  device.drawPrimitive(PrimitiveType::TriangleList, 0, 1);
  device.drawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 3, 0, 1);
  device.present();
  device.setDrawingSkipped(false);
  // This present follows re-enabling, so it is the second and last expected line.
  device.present();
  EXPECT_EQ(device.calls(), (std::vector<std::string>{"setRenderState(14, 0)", "present()"}));
}

TEST(RecordingDevice, EffectsNeedAValidContainer) {
  RecordingDevice device;
  Effect* effect = nullptr;
  const uint8_t junk[] = {1, 2, 3};
  // Three arbitrary bytes are refused with InvalidData, and effect stays null.
  EXPECT_EQ(device.createEffect(junk, sizeof junk, &effect), Result::InvalidData);
  EXPECT_EQ(effect, nullptr);

  EffectDesc desc{"E", {}, {{"Quad", {{"p0", {}, "v", "f"}}}}};
  const std::vector<uint8_t> bytes = serializeEffect(desc);
  ASSERT_EQ(device.createEffect(bytes.data(), bytes.size(), &effect), Result::Ok);
  EXPECT_EQ(effect->setTechnique("Quad"), Result::Ok);
  // An unknown technique name gives NotFound and does not affect the one already set.
  EXPECT_EQ(effect->setTechnique("Nope"), Result::NotFound);
  const float v[4] = {1, 2, 3, 4};
  effect->setVector("material.ambient", v);
  // Calls on an effect are logged under its own name, effect#1, with the vector's four components.
  EXPECT_EQ(device.calls().back(), "effect#1.setVector(material.ambient, [1 2 3 4])");
  effect->release();
  EXPECT_EQ(device.liveObjectCount(), 0u);
}

TEST(RecordingDevice, TextureLevelsAndReleasedTargetsAreForgotten) {
  RecordingDevice device(64, 48);
  Texture* texture = nullptr;
  ASSERT_EQ(device.createTexture(32, 16, 0, Usage::None, Format::A8R8G8B8, Pool::Default, &texture), Result::Ok);
  // Asking for 0 levels gives a full chain. A 32 by 16 texture has sides 32, 16, 8, 4, 2 and 1 for
  // its larger edge, which makes 6 levels.
  EXPECT_EQ(texture->levelCount(), 6u);
  Surface* level = nullptr;
  ASSERT_EQ(texture->surfaceLevel(0, &level), Result::Ok);
  device.setRenderTarget(1, level);
  device.setTexture(0, texture);
  level->release();  // a texture's own level ignores release
  // Because the level's release is ignored, the texture remains the one live object.
  EXPECT_EQ(device.liveObjectCount(), 1u);
  texture->release();
  Surface* bound = level;
  // Releasing the texture also unbinds it. Render target slot 1 now reports NotFound, and stage 0
  // reads back null, overwriting the non-null value preset in stage.
  EXPECT_EQ(device.getRenderTarget(1, &bound), Result::NotFound);
  Texture* stage = texture;
  device.getTexture(0, &stage);
  EXPECT_EQ(stage, nullptr);
}

}  // namespace
}  // namespace gfx
