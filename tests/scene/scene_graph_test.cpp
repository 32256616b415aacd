// Nodes and the scene: lookup and child lists, the path key, the four tree
// walks in their orders, the motion history, the clears before each draw,
// renderNow, registerLights and the diagnostic walk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/engine_context.h"
#include "engine/loading_screen.h"
#include "engine/surfaces.h"
#include "scene/camera.h"
#include "scene/lighting.h"
#include "scene/scene.h"
#include "tests/support/scene_test_support.h"

namespace velm::testing {
namespace {

using ::testing::ElementsAre;

// Compares all sixteen entries by absolute difference and stops at the first one off by more than
// the tolerance. This keeps the walk tests independent of the float rounding in products such as
// translation times viewProjection.
bool near(const Matrix& a, const Matrix& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (std::fabs(a.m[i][j] - b.m[i][j]) > tolerance) return false;
  return true;
}

// A node that records what the walks hand it.
class ProbeNode : public INode {
 public:
  // The log belongs to the test and is shared by every probe, so one vector records the order in
  // which the walks visit different nodes.
  ProbeNode(std::vector<std::string>* log, const std::string& label) : log_(log) { setName(label); }
  void update(const Matrix& parentWorld, float time) override {
    // std::to_string on a float prints six decimals, so a tick at 0.25 logs "update first
    // 0.250000", which the tick test's expectations spell out.
    log_->push_back("update " + name + " " + std::to_string(time));
    lastParentWorld = parentWorld;
  }
  Matrix lastParentWorld{};

 private:
  std::vector<std::string>* log_;
};

// A renderable that records its draw and the path key it finds.
class ProbeRenderable : public INodeRenderable {
 public:
  ProbeRenderable(std::vector<std::string>* log, const std::string& label) : log_(log) { setName(label); }
  void render(const Matrix& parentWorld) override {
    log_->push_back("render " + name);
    // Reads currentScene, so a probe gives meaningful results only when a Scene walk draws it.
    // Each draw appends one key and one parent world, so the vector sizes count draws.
    keys.push_back(currentScene->graph->currentKey);
    parentWorlds.push_back(parentWorld);
  }
  BoundingBox bounds() override { return {}; }
  std::vector<uint32_t> keys;
  std::vector<Matrix> parentWorlds;

 private:
  std::vector<std::string>* log_;
};

using NodeTest = SceneTest;

TEST_F(NodeTest, FindSearchesDepthFirstFromTheNodeItself) {
  DummyNode root, a, a1, b;
  a.setName("twin");
  a1.setName("child");
  b.setName("twin");
  root.addChild(&a);
  a.addChild(&a1);
  root.addChild(&b);
  // find tests the node itself before its children. That is why the unnamed root answers the empty
  // name, and why b, which has no children, never reaches a1.
  EXPECT_EQ(root.find(""), &root) << "the unnamed root matches the empty name";
  EXPECT_EQ(root.find("twin"), &a) << "first in pre-order";
  EXPECT_EQ(root.find("child"), &a1);
  EXPECT_EQ(root.find("Twin"), nullptr) << "case-sensitive";
  EXPECT_EQ(b.find("child"), nullptr);
}

TEST_F(NodeTest, ChildListKeepsDuplicatesAndIgnoresStrangers) {
  DummyNode parent, child, stranger;
  parent.addChild(&child);
  // addChild does not look for an existing entry, so the same child is listed twice.
  parent.addChild(&child);
  EXPECT_EQ(parent.children.size(), 2u);
  parent.removeChild(&stranger);
  EXPECT_EQ(parent.children.size(), 2u);
  parent.removeChild(&child);  // the later entry, which the index remembers
  ASSERT_EQ(parent.children.size(), 1u);
  parent.removeChild(&child);  // no longer indexed
  EXPECT_EQ(parent.children.size(), 1u);
}

TEST_F(NodeTest, PathKeyFollowsTheFormulaAndSeparatesPaths) {
  DummyNode a, b, shared;
  const uint32_t n = nodeKeyValue(&shared);
  // With a parent key of 0 the three XOR terms vanish (n*0, 0>>16 and 0<<16 are all 0), leaving
  // n*n + 10000. The arithmetic is uint32_t, so it wraps modulo 2^32.
  EXPECT_EQ(pathKey(0, &shared), n * n + 10000u);
  const uint32_t pk = 0x12345678u;
  // For pk 0x12345678, pk >> 16 is 0x1234 and pk << 16 keeps only 0x56780000 in 32 bits.
  EXPECT_EQ(pathKey(pk, &shared), (n * n + 10000u) ^ (n * pk) ^ (pk >> 16) ^ (pk << 16));
  EXPECT_NE(nodeKeyValue(&a), nodeKeyValue(&b));
  // The same node reached through different parents gets different keys. The motion history relies
  // on this to keep one entry per path.
  EXPECT_NE(pathKey(pathKey(0, &a), &shared), pathKey(pathKey(0, &b), &shared));
}

class SceneWalkTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    // The camera sits ten units in front of the origin looking at it. TearDown deletes the scene
    // before the camera it points to.
    scene = new Scene();
    camera = new PerspectiveCamera(1.3f, 1.0f, 200.0f);
    camera->position = {0, 0, -10};
    camera->target = {0, 0, 0};
    scene->graph->camera = camera;
  }
  void TearDown() override {
    delete scene;
    delete camera;
    SceneTest::TearDown();
  }
  Scene* scene = nullptr;
  PerspectiveCamera* camera = nullptr;
};

TEST_F(SceneWalkTest, TickUpdatesChildrenBeforeTheirParentWithTheParentWorld) {
  std::vector<std::string> log;
  ProbeNode parent(&log, "parent"), first(&log, "first"), second(&log, "second");
  parent.transform = translationMatrix(1, 2, 3);
  parent.addChild(&first);
  parent.addChild(&second);
  scene->graph->root.addChild(&parent);
  // tick walks in post-order, so both children log before their parent. Each node receives its
  // parent's world, which is the identity for nodes hung directly under the root.
  scene->tick(0.25f);
  EXPECT_EQ(currentScene, scene);
  EXPECT_THAT(log, ElementsAre("update first 0.250000", "update second 0.250000", "update parent 0.250000"));
  EXPECT_TRUE(near(first.lastParentWorld, translationMatrix(1, 2, 3)));
  EXPECT_TRUE(near(parent.lastParentWorld, Matrix::identity()));
}

TEST_F(SceneWalkTest, DrawWalkRendersChildrenFirstWithTheirOwnPathKeys) {
  std::vector<std::string> log;
  ProbeRenderable outer(&log, "outer"), inner(&log, "inner");
  DummyNode group;
  group.transform = translationMatrix(5, 0, 0);
  outer.addChild(&inner);
  group.addChild(&outer);
  scene->graph->root.addChild(&group);
  // The draw walk is post-order as well. Path keys chain down from 0 at the root, and group's
  // translation reaches outer as its parent world.
  scene->render(1.0f);
  EXPECT_THAT(log, ElementsAre("render inner", "render outer"));
  const uint32_t groupKey = pathKey(pathKey(0, &scene->graph->root), &group);
  const uint32_t outerKey = pathKey(groupKey, &outer);
  EXPECT_EQ(outer.keys, std::vector<uint32_t>{outerKey});
  EXPECT_EQ(inner.keys, std::vector<uint32_t>{pathKey(outerKey, &inner)});
  EXPECT_TRUE(near(outer.parentWorlds[0], translationMatrix(5, 0, 0))) << "renderables get the parent world";
}

TEST_F(SceneWalkTest, MotionHistoryRunsOncePerDistinctTime) {
  DummyNode node;
  scene->graph->root.addChild(&node);
  SceneGraph& g = *scene->graph;
  const uint32_t key = pathKey(pathKey(0, &g.root), &node);

  EXPECT_FALSE(g.currentTransforms.contains(key));
  scene->render(10.0f);
  // The first render has no earlier time, so deltaTime becomes t + 1 (10 + 1 = 11). The entry for
  // a new path starts at the identity, and the current entry is the node's world times
  // viewProjection.
  EXPECT_FLOAT_EQ(g.deltaTime, 11.0f) << "first render: t + 1";
  EXPECT_TRUE(near(g.previousTransforms[key], Matrix::identity())) << "a new path starts from the identity";
  const Matrix first = translationMatrix(0, 0, 0) * camera->viewProjection();
  EXPECT_TRUE(near(g.currentTransforms[key], first));

  node.transform = translationMatrix(1, 0, 0);
  scene->render(10.005f);  // drawn (more than 0.001 later) but within 0.01: no update
  EXPECT_FLOAT_EQ(g.deltaTime, 11.0f);
  // Because the history has not moved, current still holds the first frame even though the node
  // now sits at x = 1. Only graph time advances.
  EXPECT_TRUE(near(g.currentTransforms[key], first));
  EXPECT_FLOAT_EQ(g.time, 10.005f);

  scene->render(10.05f);
  // The delta is measured from the last history update at 10.0, not from 10.005. So 10.05 - 10.0 =
  // 0.05, and the first frame moves into previousTransforms.
  EXPECT_NEAR(g.deltaTime, 0.05f, 1e-5f);
  EXPECT_TRUE(near(g.previousTransforms[key], first));
  EXPECT_TRUE(near(g.currentTransforms[key], translationMatrix(1, 0, 0) * camera->viewProjection()));
}

TEST_F(SceneWalkTest, NodeUnderTwoParentsHasTwoHistories) {
  DummyNode left, right, shared;
  left.transform = translationMatrix(-3, 0, 0);
  right.transform = translationMatrix(3, 0, 0);
  left.addChild(&shared);
  right.addChild(&shared);
  scene->graph->root.addChild(&left);
  scene->graph->root.addChild(&right);
  scene->render(1.0f);
  SceneGraph& g = *scene->graph;
  const uint32_t rootKey = pathKey(0, &g.root);
  const uint32_t viaLeft = pathKey(pathKey(rootKey, &left), &shared);
  const uint32_t viaRight = pathKey(pathKey(rootKey, &right), &shared);
  ASSERT_NE(viaLeft, viaRight);
  // Five keys: the root, left, right, and the shared node once through each parent.
  EXPECT_EQ(g.currentTransforms.size(), 5u) << "root, two parents, two paths to the shared node";
  EXPECT_TRUE(near(g.currentTransforms[viaLeft], translationMatrix(-3, 0, 0) * camera->viewProjection()));
  EXPECT_TRUE(near(g.currentTransforms[viaRight], translationMatrix(3, 0, 0) * camera->viewProjection()));
}

TEST_F(SceneWalkTest, LightsAreCollectedInPreOrderEveryRender) {
  // Only the first three arguments are checked here, as the light's position. b sits at the origin
  // under group (x + 10), which sits under a at (1, 2, 3), so b's world lands at (11, 2, 3).
  NodePointlight a(1, 2, 3, 7, 1, 250, 1, 1, 1, 1), b(0, 0, 0, 5, 2, 50, 1, 0, 0, 1);
  DummyNode group;
  group.transform = translationMatrix(10, 0, 0);
  group.addChild(&b);
  a.addChild(&group);
  // No light is in the graph yet, so the first render collects nothing.
  scene->render(1.0f);
  EXPECT_TRUE(scene->graph->frameLights.empty());
  scene->graph->root.addChild(&a);
  scene->render(2.0f);
  const auto& lights = scene->graph->frameLights;
  ASSERT_EQ(lights.size(), 2u);
  EXPECT_EQ(lights[0].first, &a);
  EXPECT_EQ(translationOf(lights[0].second), (Vector3{1, 2, 3}));
  EXPECT_EQ(lights[1].first, &b);
  EXPECT_EQ(translationOf(lights[1].second), (Vector3{11, 2, 3}));
  scene->graph->root.removeChild(&a);
  scene->render(3.0f);
  EXPECT_TRUE(scene->graph->frameLights.empty()) << "rebuilt, not accumulated";
}

TEST_F(SceneWalkTest, RegisterLightsListsChildrenBeforeTheirParent) {
  NodePointlight parent(0, 0, 0, 1, 1, 1, 1, 1, 1, 1), child(0, 0, 0, 1, 1, 1, 1, 1, 1, 1);
  DummyNode plain, plainChild;
  plain.addChild(&plainChild);
  // registerLights keeps a separate list from frameLights and walks in post-order. Nodes that are
  // not lights add nothing.
  scene->registerLights(&plain);
  EXPECT_TRUE(scene->graph->registeredLights.empty());
  parent.addChild(&child);
  scene->registerLights(&parent);
  EXPECT_THAT(scene->graph->registeredLights, ElementsAre(&child, &parent));
}

// The target surfaces bound at slot 0 and the clears, in order.
std::vector<std::string> clearSequence(const std::vector<std::string>& calls) {
  // rfind(prefix, 0) == 0 is a starts-with test. It keeps only the target bindings, clears and
  // scene brackets from the recorded calls.
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.rfind("setRenderTarget(", 0) == 0 || c.rfind("clear(", 0) == 0 || c == "beginScene()" ||
        c == "endScene()")
      out.push_back(c);
  return out;
}

TEST_F(SceneWalkTest, RenderClearsTheExtraTargetsGreyAndTheOutputBlack) {
  auto name = [](RenderTarget* t) { return gfx::RecordingDevice::nameOf(t->surface); };
  scene->render(1.0f);  // acquires the output
  const std::string out = name(scene->output()), depth = name(scene->depthTarget()),
                    distortion = name(scene->distortionTarget());
  // Clearing the recorded calls here drops the first render's target acquisition, so only the
  // steady-state sequence of the second render is compared.
  device->clearCalls();
  scene->render(2.0f);
  // Each extra target is bound, cleared to grey 0xff808080 and followed by a rebind of the output.
  // The output itself is cleared to 0, both first and again just before beginScene. The backbuffer
  // is bound again after endScene.
  EXPECT_THAT(clearSequence(calls()),
              ElementsAre("setRenderTarget(0, " + out + ")", "clear(0x00000003, 0x00000000, 1, 0)",
                          "setRenderTarget(0, " + depth + ")", "clear(0x00000003, 0xff808080, 1, 0)",
                          "setRenderTarget(0, " + out + ")", "setRenderTarget(0, " + distortion + ")",
                          "clear(0x00000003, 0xff808080, 1, 0)", "setRenderTarget(0, " + out + ")",
                          "clear(0x00000003, 0x00000000, 1, 0)", "beginScene()", "endScene()",
                          "setRenderTarget(0, backbuffer)"));

  scene->graph->velocityTarget = EngineContext::get().acquireRenderTarget(gfx::Format::A8R8G8B8);
  device->clearCalls();
  scene->render(3.0f);
  const auto sequence = clearSequence(calls());
  ASSERT_GE(sequence.size(), 4u);
  // The velocity target takes slots 2 and 3 (bind, clear), slot 4 rebinds the output, so the depth
  // binding moves to slot 5.
  EXPECT_EQ(sequence[2], "setRenderTarget(0, " + name(scene->velocityTarget()) + ")");
  EXPECT_EQ(sequence[3], "clear(0x00000003, 0xff808080, 1, 0)");
  EXPECT_EQ(sequence[5], "setRenderTarget(0, " + depth + ")");
}

TEST_F(SceneWalkTest, RenderNowDrawsWithoutRecordingTheTime) {
  std::vector<std::string> log;
  ProbeRenderable probe(&log, "probe");
  scene->graph->root.addChild(&probe);
  scene->renderNow(5.0f);
  // renderNow has no same-time check, so both calls draw and lastTime stays at -1.
  scene->renderNow(5.0f);
  EXPECT_EQ(log.size(), 2u) << "no time test";
  EXPECT_FLOAT_EQ(scene->lastTime, -1.0f);
  EXPECT_NE(scene->output(), nullptr);
  scene->render(5.0f);
  scene->render(5.0f);
  // The first render at 5.0 draws and records the time, and the second at the same time is
  // skipped, so there are three draws in all.
  EXPECT_EQ(log.size(), 3u) << "render still draws once at that time";
}

TEST_F(SceneWalkTest, DestructionGivesEveryTargetBackToThePool) {
  EngineContext& context = EngineContext::get();
  scene->graph->velocityTarget = context.acquireRenderTarget(gfx::Format::A8R8G8B8);
  scene->render(1.0f);
  std::vector<RenderTarget*> held = {scene->output(), scene->velocityTarget(), scene->depthTarget(),
                                     scene->distortionTarget()};
  DummyNode child;  // on the stack: deleting it with the scene would crash
  scene->graph->root.addChild(&child);
  // All four targets are held by the scene, so nothing is waiting in the pool before the delete.
  EXPECT_TRUE(context.renderTargetPool.empty());
  delete scene;
  scene = nullptr;
  EXPECT_EQ(context.renderTargetPool.size(), 4u);
  for (RenderTarget* t : held)
    EXPECT_NE(std::find(context.renderTargetPool.begin(), context.renderTargetPool.end(), t),
              context.renderTargetPool.end());
}

TEST_F(SceneWalkTest, DumpTreeDescribesEveryNodeAndReportsOneStepEach) {
  // Static so that the capture-less callback can append to it. It is cleared first because it
  // outlives each run of the test.
  static std::vector<std::string> lines;
  lines.clear();
  sceneTreeLog = [](const std::string& line) { lines.push_back(line); };
  Texture picture;  // a loading picture lets progress reports count
  loadingTexture = &picture;
  loadingInProgress = true;
  progressCounter = 0;

  DummyNode model, group, last;
  model.setName("model");
  NodePointlight light(0, 0, 0, 1, 1, 1, 1, 1, 1, 1);
  std::vector<std::string> log;
  ProbeRenderable drawn(&log, "");
  model.addChild(&group);
  model.addChild(&last);
  group.addChild(&light);
  group.addChild(&drawn);
  std::vector<INode*> ancestors;
  // Each line is a "#serial: " prefix, the type name and the quoted name when one is set. A child
  // that is not last gets "+-" and continues with "| " beneath it, while the last child gets "`-".
  // A renderable of unknown type prints as "[unknown] (renderable)".
  scene->dumpTree(&model, 0, ancestors);
  // Resets the loading globals so that later tests do not run with a loading picture in place.
  loadingTexture = nullptr;
  loadingInProgress = false;

  auto id = [](const INode& n) { return "#" + std::to_string(n.serial) + ": "; };
  EXPECT_THAT(lines, ElementsAre(id(model) + "DummyNode, \"model\"", "+-" + id(group) + "DummyNode",
                                 "| +-" + id(light) + "NodePointlight",
                                 "| `-" + id(drawn) + "[unknown] (renderable)", "`-" + id(last) + "DummyNode"));
  // Five nodes (model, group, light, drawn, last) plus the walk itself gives 1 + 5 = 6.
  EXPECT_EQ(progressCounter, 6) << "one for the walk plus one per node";
  // dumpTree pushes and pops each node on the ancestors list, so the list is empty again after the
  // walk.
  EXPECT_TRUE(ancestors.empty());
}

}  // namespace
}  // namespace velm::testing
