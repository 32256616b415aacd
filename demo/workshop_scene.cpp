// The workshop scene (music 52 to 128.5 s): seven arms over a room, turned
// by random jolts and rested on a fixed height, a circling camera with a
// riding light, and a frame through colour adjustment and a motion-mapped
// distortion.
#include "demo/workshop_scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/music_spectrum.h"
#include "demo/scenes.h"
#include "demo/shared_assets.h"
#include "demo/timeline.h"
#include "engine/engine_context.h"
#include "engine/loading_screen.h"
#include "engine/random.h"
#include "engine/surfaces.h"
#include "geometry/model_importer.h"
#include "post/hsv_effect.h"
#include "post/mapped_distortion_effect.h"
#include "scene/camera.h"
#include "scene/lighting.h"
#include "scene/mesh_instance.h"
#include "scene/scene.h"

namespace velm {
namespace workshop {

// Holds the arm of armRoots[0]: its root, the joints a jolt may pick, the live jolts (owned here,
// freed by applyJolts or clearJolts) and the lowest height heightWalk found.
ArmRig armRig;
Scene* workshopScene = nullptr;
PerspectiveCamera* workshopCamera = nullptr;
NodePointlight* workshopLight = nullptr;
INode* workshopModel = nullptr;
INode* blockModel = nullptr;
DummyNode* armBase = nullptr;
DummyNode* joint1 = nullptr;
DummyNode* joint2 = nullptr;
DummyNode* joint3 = nullptr;
DummyNode* armTip = nullptr;
DummyNode* armRoots[7] = {};
MeshInstance* chamferCylinder = nullptr;
Texture* chamferTextures[2] = {};
float viewAngleBase = 9.0f;
// Set to 0 or 1 by a coin, but in the intense part it also grows by the upper spectrum each tick;
// it shrinks the orbit and raises the camera.
float cameraLift = 0.0f;
std::optional<float> workshopTickTime;

namespace {

// The arms' angular step: 6.283 / 7 rather than a seventh of a full turn.
constexpr float kArmStep = 0.89757144f;
constexpr double kJoltScale = 0.156;
// A jolt is applied at ticksLeft 10, 9, … down to 0, so eleven times in all.
constexpr int32_t kJoltTicks = 10;

int coin() { return randomInt() & 1; }

// The loudest bands, 52 to 63; silence when no spectrum exists yet.
float upperSpectrum() { return spectrumSum(spectrum, 52, kSpectrumBands); }

float band(int k) { return spectrum ? spectrum[k] : 0.0f; }

// Every arm node carries kJointName, which is how collectJoints and heightWalk recognise it.
DummyNode* newJoint(const Matrix& transform) {
  auto* node = new DummyNode();
  node->setName(kJointName);
  node->transform = transform;
  return node;
}

// Each child is checked, then its own children are walked.
void collectJoints(INode* node, std::vector<INode*>& out) {
  for (INode* child : node->children) {
    if (child->name == kJointName) out.push_back(child);
    collectJoints(child, out);
  }
}

// ((rand() mod 20000) / 10000 - 1) x 0.156, worked in double as drawn.
float joltAngle() { return static_cast<float>(randomSignedDouble() * kJoltScale); }

// All seven roots hold the same armBase, so a jolt on any collected joint turns every arm alike.
void spawnJolt() {
  if (armRig.joints.empty()) return;
  auto* jolt = new Jolt();
  jolt->joint = armRig.joints[static_cast<size_t>(randomInt()) % armRig.joints.size()];
  jolt->angleX = joltAngle();
  jolt->angleY = joltAngle();
  jolt->angleZ = joltAngle();
  jolt->ticksLeft = kJoltTicks;
  armRig.jolts.push_back(jolt);
}

void clearJolts() {
  for (Jolt* jolt : armRig.jolts) delete jolt;
  armRig.jolts.clear();
}

}  // namespace

// For e = 2, n = 5 (binary 101), so tickWorkshopScene's q & 5 == 1 needs bit 0 set and bit 2
// clear; e = 10 gives 1. Any e above 10 gives 0, and an even n never yields 1; neither does e = 0,
// whose infinite n gives the minimum.
int32_t spawnMask(float e) {
  const float n = 10.0f / e;
  // The range test is false for NaN as well.
  if (!(n > -2147483649.0f && n < 2147483648.0f)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(n);
}

// Orbits the origin at radius 35 × (0.7 − 0.5 lift), which is 24.5 at lift 0 and 7 at lift 1. With
// angleBase 9 the angle stays between 3.4 and 3.8 rad. Any nonzero lift tilts the up vector, and
// the light is moved onto the camera.
void placeCamera(float t, float angleBase, float lift) {
  const float theta = 0.4f * (0.5f * std::sin(t / 10.0f) + angleBase);
  const float x = 35.0f * std::sin(theta);
  const float z = 35.0f * std::cos(theta);
  const float k = 0.7f - 0.5f * lift;
  workshopCamera->position = {k * x, 0.7f * std::cos(t / 6.0f) + 2.9f + 18.0f * lift, k * z};
  workshopCamera->target = {0.0f, -2.0f * (lift + 1.0f), 0.0f};
  workshopCamera->up = lift == 0.0f ? Vector3{0.0f, 1.5f, 0.0f} : Vector3{0.5f, 0.5f, 0.0f};
  const Vector3 p = workshopCamera->position;
  workshopLight->transform = translationMatrix(p.x, p.y, p.z);
}

void applyJolts() {
  // The iterator is erased or advanced before the jolt is used, so an expired jolt still gets its
  // last rotation and is deleted only once it is off the list.
  for (auto it = armRig.jolts.begin(); it != armRig.jolts.end();) {
    Jolt* jolt = *it;
    const bool last = jolt->ticksLeft <= 0;
    it = last ? armRig.jolts.erase(it) : std::next(it);
    // The rotation is composed onto the joint's local transform, so jolts accumulate rather than
    // wear off.
    jolt->joint->transform =
        rotationX(jolt->angleX) * rotationY(jolt->angleY) * rotationZ(jolt->angleZ) * jolt->joint->transform;
    jolt->ticksLeft -= 1;
    if (last) delete jolt;
  }
}

// frame is passed by value. A joint child's transform is folded into it and stays for later
// siblings, while other children leave it unchanged. m[3][1] is the translation's height.
void heightWalk(INode* node, Matrix frame) {
  armRig.lowestY = std::min(armRig.lowestY, frame.m[3][1]);
  for (INode* child : node->children) {
    armRig.lowestY = std::min(armRig.lowestY, frame.m[3][1]);
    if (child->name == kJointName) frame = child->transform * frame;  // kept for the later children
    heightWalk(child, frame);
  }
}

// Shifts the shared armBase so the lowest joint frame lands on kRestHeight; a frame 3 above it
// lowers the base by 3. The roots only turn about y, which keeps heights, so one walk serves all
// seven arms.
void restArm() {
  if (!armRig.root || armRig.root->children.empty()) return;
  armRig.lowestY = 11000.0f;
  INode* base = armRig.root->children.front();
  heightWalk(base, base->transform);
  base->transform.m[3][1] -= armRig.lowestY - kRestHeight;
}

}  // namespace workshop

using namespace workshop;

void setupWorkshopScene() {
  // Jolts are freed before armRig is replaced, since it owns them; the resets let a repeated setup
  // start like the first.
  clearJolts();
  armRig = ArmRig();
  viewAngleBase = 9.0f;
  cameraLift = 0.0f;
  workshopTickTime.reset();
  chamferCylinder = nullptr;
  chamferTextures[0] = chamferTextures[1] = nullptr;

  workshopScene = new Scene();
  workshopCamera = new PerspectiveCamera(1.3f, 1.0f, 200.0f);
  workshopScene->graph->camera = workshopCamera;
  SceneGraph& graph = *workshopScene->graph;

  // A model that could not be read has been reported by the importer; the
  // scene is built without it.
  if (!sharedImporter) sharedImporter = new ModelImporter();
  // Both flags are set again because the town scene turns flipNormals off on the shared importer.
  sharedImporter->flipNormals = true;
  sharedImporter->bumpFromDiffuse = true;
  blockModel = sharedImporter->import("data/block1.x");
  workshopModel = sharedImporter->import("data/talo.x");

  if (workshopModel) {
    workshopModel->transform =
        scalingMatrix(1, 1, 0.8f) * rotationX(1.5707964f) * translationMatrix(0, -15, 0) * workshopModel->transform;
    workshopScene->add(workshopModel);

    chamferCylinder = dynamic_cast<MeshInstance*>(workshopModel->find("ChamferCyl01"));
    if (chamferCylinder) {
      // Slot 0 keeps the model's own texture and slot 1 the alternate, so a coin in
      // tickWorkshopScene can pick either.
      chamferTextures[0] = chamferCylinder->material.texture;
      chamferTextures[1] = EngineContext::get().createTexture("data/sali2.jpg");
      Material& m = chamferCylinder->material;
      m.ambient = {0.5f, 0.5f, 0.5f, 0.5f};
      m.diffuse = {5, 5, 5, 5};
      m.specular = {20, 20, 20, 20};
      m.specularPower = 8.0f;
    }
    std::vector<INode*> ancestors;
    workshopScene->dumpTree(workshopModel, 0, ancestors);
  }
  if (blockModel) {
    std::vector<INode*> ancestors;
    workshopScene->dumpTree(blockModel, 0, ancestors);
  }

  const Matrix size = scalingMatrix(1.2f, 1.2f, 1.2f);
  armBase = newJoint(size);
  joint1 = newJoint(size);
  joint2 = newJoint(size);
  joint3 = newJoint(size);
  // The same block node is added under all four joints.
  for (DummyNode* joint : {armBase, joint1, joint2, joint3})
    if (blockModel) joint->addChild(blockModel);
  const Matrix step = translationMatrix(6.8f, 0, 0) * size;
  joint1->transform = step;
  joint2->transform = step;
  joint3->transform = step;
  armBase->transform = rotationY(3.1415f) * size;

  // The tip starts with joint3's step, one more link past joint3.
  armTip = newJoint(joint3->transform);
  joint3->addChild(armTip);
  joint2->addChild(joint3);
  joint1->addChild(joint2);
  armBase->addChild(joint1);

  // Each root is turned kArmStep further about y and holds the same armBase, so joints are
  // collected once, from root 0.
  for (int i = 0; i < 7; ++i) {
    armRoots[i] = newJoint(rotationY(static_cast<float>(i) * kArmStep));
    armRoots[i]->addChild(armBase);
    workshopScene->add(armRoots[i]);
    if (i == 0) {
      armRig.root = armRoots[0];
      collectJoints(armRoots[0], armRig.joints);
    }
  }

  graph.velocityTarget = EngineContext::get().acquireRenderTarget(gfx::Format::A8R8G8B8);

  workshopLight = new NodePointlight(0, 0, 0, 5.0f, 1.0f, 50.0f, 1, 1, 1, 1);
  workshopScene->add(workshopLight);

  workshopScene->lighting.ambient = {0.6f, 0.6f, 0.6f, 0.6f};
  workshopScene->lighting.diffuse = {2, 2, 2, 2};
  workshopScene->lighting.velocityScale = 0.06f;
}

void tickWorkshopScene(float t) {
  if (!workshopScene) return;
  // dt is 0 on the first tick after setup.
  const float dt = workshopTickTime ? t - *workshopTickTime : 0.0f;
  workshopTickTime = t;

  if (randomInt() % 10 == 1) viewAngleBase = 10.0f - 3.0f * static_cast<float>(coin());

  if (workshopIntense && randomInt() % 3 == 1) {
    Texture* picked = chamferTextures[coin()];
    if (chamferCylinder) chamferCylinder->material.texture = picked;
  }

  const float e = upperSpectrum();
  if (workshopIntense) {
    if (randomInt() % 10 == 1) cameraLift = static_cast<float>(coin());
    // Here lift climbs by e each tick until the next coin resets it.
    cameraLift += e;
  } else if (randomInt() % 15 == 1) {
    cameraLift = static_cast<float>(coin());
  }

  placeCamera(t, viewAngleBase, cameraLift);

  const int r = randomInt() % 10;
  bool spawn = false;
  if (workshopIntense) {
    spawn = r == 1;
  } else {
    const int32_t q = randomInt();
    spawn = (q & spawnMask(e)) == 1;
  }
  if (spawn) spawnJolt();

  applyJolts();
  // Resting after the jolts puts this tick's new pose on the rest height before the scene ticks.
  restArm();
  workshopScene->tick(dt);
}

void renderWorkshopScene(float t) {
  if (!workshopScene) return;
  workshopScene->render(t);

  // a = (4 × band 1)²: a band of 0.25 gives a = 1, so the second HSV factor is 1.5 when intense
  // and 1.0 otherwise. Outside the intense part e is dropped, which keeps the last factor at 1.
  float a = 4.0f * band(1);
  a *= a;
  float e = upperSpectrum();
  if (!workshopIntense) {
    a *= 0.5f;
    e = 0.0f;
  }
  auto* hsv = new HSVEffect(workshopScene, 0.0f, 0.5f + a, 1.0f - 10.0f * e);
  hsv->render(t);
  SceneGraph& graph = *workshopScene->graph;
  // The velocity map displaces the picture by −10 times the graph's delta time.
  auto* distortion = new MappedDistortionEffect(hsv->output(), graph.velocityTarget, -10.0f * graph.deltaTime,
                                                workshopIntense ? 1.5f : 0.5f);
  distortion->render(t);
  drawScreenQuad(distortion->output(), 1.0f, 0.0f, gfx::Blend::One, gfx::Blend::SrcAlpha);
  // The distortion reads hsv's output, so it is freed first.
  delete distortion;
  delete hsv;
}

void teardownWorkshopScene() {
  delete workshopLight;
  workshopLight = nullptr;
  delete workshopScene;
  workshopScene = nullptr;
  delete workshopCamera;
  workshopCamera = nullptr;
}

}  // namespace velm
