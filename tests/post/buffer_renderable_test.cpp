// Buffer renderables: drawing only when the time moved, the bind / clear /
// draw / unbind sequence, output targets going round the pool, and the
// full-screen effect pass.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data_files.h"
#include "engine/effects.h"
#include "engine/engine_context.h"
#include "engine/surfaces.h"
#include "post/buffer_renderable.h"
#include "tests/support/scene_test_support.h"

namespace velm::testing {
namespace {

using ::testing::ElementsAre;

// A renderable that counts its draws.
class CountingRenderable : public BufferRenderable {
 public:
  // Counts each call so a test can tell a skipped render from one that drew; the time passed in is
  // ignored.
  void draw(float) override { ++draws; }
  int draws = 0;
};

using BufferRenderableTest = SceneTest;

TEST_F(BufferRenderableTest, DrawsOnlyWhenTheTimeMoved) {
  CountingRenderable r;
  // Before the first render the renderable holds no target, so every accessor returns null.
  EXPECT_EQ(r.output(), nullptr);
  EXPECT_EQ(r.velocityTarget(), nullptr);
  EXPECT_EQ(r.depthTarget(), nullptr);
  EXPECT_EQ(r.distortionTarget(), nullptr);
  r.render(0.0f);  // |0 - (-1)| > 0.001
  EXPECT_EQ(r.draws, 1);
  // The first render acquires the output; the format and the 640 x 359 size checked next are what
  // this fixture's setup leads to.
  ASSERT_NE(r.output(), nullptr);
  EXPECT_EQ(r.output()->format, gfx::Format::A8R8G8B8);
  EXPECT_EQ(r.output()->width, 640u);
  EXPECT_EQ(r.output()->height, 359u);
  RenderTarget* first = r.output();
  // Both times lie within 0.001 of the last drawn time 0, so the test expects neither to draw and
  // lastTime to stay at 0.
  r.render(0.0005f);
  r.render(0.001f);
  EXPECT_EQ(r.draws, 1);
  EXPECT_FLOAT_EQ(r.lastTime, 0.0f);
  // 0.0011 is more than 0.001 from 0, so this draws again, into the target acquired the first
  // time.
  r.render(0.0011f);
  EXPECT_EQ(r.draws, 2);
  EXPECT_EQ(r.output(), first) << "the target is kept";
}

TEST_F(BufferRenderableTest, RenderBindsClearsDrawsAndUnbinds) {
  CountingRenderable r;
  // Emptying the log leaves only the calls made by this one render.
  device->clearCalls();
  r.render(1.0f);
  // The name is taken after rendering because the output exists only from the first render on.
  const std::string target = gfx::RecordingDevice::nameOf(r.output()->surface);
  std::vector<std::string> sequence;
  for (const std::string& c : calls())
    if (c.rfind("setRenderTarget(", 0) == 0 || c.rfind("clear(", 0) == 0) sequence.push_back(c);
  // The output is bound to stage 0 and cleared before the draw, and the backbuffer is bound again
  // after it.
  EXPECT_THAT(sequence, ElementsAre("setRenderTarget(0, " + target + ")", "clear(0x00000003, 0x00000000, 1, 0)",
                                    "setRenderTarget(0, backbuffer)"));
}

TEST_F(BufferRenderableTest, TargetsGoRoundThePool) {
  EngineContext& context = EngineContext::get();
  { CountingRenderable neverRendered; }
  EXPECT_TRUE(context.renderTargetPool.empty());
  RenderTarget *a = nullptr, *b = nullptr;
  {
    CountingRenderable first, second;
    first.render(1.0f);
    second.render(1.0f);
    a = first.output();
    b = second.output();
    EXPECT_NE(a, b);
  }
  // Leaving the scope returns both held targets to the pool.
  EXPECT_EQ(context.renderTargetPool.size(), 2u);
  // renderTargetCount counts the targets ever made, so an unchanged count proves a later acquire
  // reused one.
  const int32_t made = context.renderTargetCount;
  {
    CountingRenderable again;
    again.render(2.0f);
    // Its render takes one of the two pooled targets instead of making a new one.
    EXPECT_TRUE(again.output() == a || again.output() == b) << "recycled, not made";
  }
  EXPECT_EQ(context.renderTargetCount, made);
  EXPECT_EQ(context.renderTargetPool.size(), 2u);
}

TEST_F(BufferRenderableTest, FullScreenPassRunsInTheFixedOrder) {
  TShader shader(dataFileName("SolidObject.fxo"), "SolidObject");
  device->clearCalls();
  // The callback runs after the matrix is set and before the technique is chosen, as the expected
  // order shows.
  fullScreenEffectPass(shader, [&] { setFloat(shader, "radius", 0.5f); });
  std::vector<std::string> effect;
  for (const std::string& c : calls()) {
    // Drops the "effect#N." prefix, keeping the call text after the first dot.
    if (c.rfind("effect#", 0) == 0) effect.push_back(c.substr(c.find('.') + 1));
    if (c.rfind("drawPrimitiveUP(", 0) == 0) effect.push_back("quad");
  }
  EXPECT_THAT(effect, ElementsAre("setMatrix(worldViewProjection, [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1])",
                                  "setFloat(radius, 0.5)", "setTechnique(SolidObject)", "begin(0)", "beginPass(0)",
                                  "quad", "endPass()", "end()"));
  // Once the pass ends, the shader is no longer marked as begun.
  EXPECT_FALSE(shader.begun);
  EXPECT_THAT(callsWith("setRenderState(20,"), ElementsAre("setRenderState(20, 2)")) << "destination blend one";
  EXPECT_THAT(callsWith("setRenderState(19,"), ElementsAre("setRenderState(19, 5)")) << "source blend source alpha";
}

}  // namespace
}  // namespace velm::testing
