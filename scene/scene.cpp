/*
 * Runs the scene's four tree walks and keeps the per-path transform history they fill. tick runs
 * the update walk. draw refreshes the history when time moved by more than 0.01, gathers point
 * lights with their world matrices, clears the extra targets and the bound output, then runs the
 * draw walk. Before each renderable node draws, the draw walk sets currentKey, so a mesh instance
 * can read its own history. Keys come from pathKey along the walk, so one node reached by two
 * paths has two histories.
 */
#include "scene/scene.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_context.h"
#include "engine/gfx_check.h"
#include "engine/loading_screen.h"
#include "engine/surfaces.h"
#include "geometry/mesh.h"
#include "scene/camera.h"
#include "scene/mesh_instance.h"

namespace velm {

Scene* currentScene = nullptr;
void (*sceneTreeLog)(const std::string& line) = nullptr;

// The multiply maps the key onto 0..size-1: a product of 2^31 in a 64-slot table lands in slot 32.
// The table must be non-empty and have a free slot, or the probe never stops.
size_t TransformHistory::slotOf(uint32_t key) const {
  // Wrapping with a mask works only because every capacity grow makes is a power of two.
  const size_t mask = keys_.size() - 1;
  // Fibonacci hashing: the product's high bits pick the slot.
  size_t slot = (static_cast<uint64_t>(key * 2654435769u) * keys_.size()) >> 32;
  while (used_[slot] && keys_[slot] != key) slot = (slot + 1) & mask;
  return slot;
}

// A zero count means the arrays may still be empty, so slotOf is not reached.
bool TransformHistory::contains(uint32_t key) const { return count_ > 0 && used_[slotOf(key)]; }

Matrix& TransformHistory::operator[](uint32_t key) {
  // The table grows before the probe, so the slot found below stays valid. The first call
  // allocates 64 slots, and the 33rd call grows the table to 128 even when the key is already
  // stored.
  if ((count_ + 1) * 2 > keys_.size()) grow();  // at most half full
  const size_t slot = slotOf(key);
  if (!used_[slot]) {
    used_[slot] = 1;
    keys_[slot] = key;
    // An unseen key starts as identity; on a path's first visit motionWalk copies this into
    // previousTransforms.
    values_[slot] = Matrix::identity();
    ++count_;
  }
  return values_[slot];
}

// Moves the old arrays out, doubles the capacity (at least 64) and rehashes each used slot; count_
// is unchanged.
void TransformHistory::grow() {
  std::vector<uint32_t> keys = std::move(keys_);
  std::vector<uint8_t> used = std::move(used_);
  std::vector<Matrix> values = std::move(values_);
  const size_t capacity = std::max<size_t>(64, keys.size() * 2);
  keys_.assign(capacity, 0);
  used_.assign(capacity, 0);
  values_.resize(capacity);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!used[i]) continue;
    // The probe runs in the new, partly filled arrays, so keys that collide land in successive
    // slots.
    const size_t slot = slotOf(keys[i]);
    used_[slot] = 1;
    keys_[slot] = keys[i];
    values_[slot] = values[i];
  }
}

uint32_t nodeKeyValue(const INode* node) {
  // Multiplying by an odd constant is a bijection on 32-bit values, so two
  // nodes never share a value; the spread keeps the key mixing effective.
  return (static_cast<uint32_t>(node->serial) + 1u) * 2654435761u;
}

// The key depends on the whole chain from the root. The walks start with parentKey 0, which gives
// the root n*n + 10000, where n is its node value.
uint32_t pathKey(uint32_t parentKey, const INode* node) {
  const uint32_t n = nodeKeyValue(node);
  return (n * n + 10000u) ^ (n * parentKey) ^ (parentKey >> 16) ^ (parentKey << 16);
}

// The depth and distortion targets are taken here; the velocity target is left for set-up code.
SceneGraph::SceneGraph(Scene* ownerScene) : owner(ownerScene) {
  EngineContext& context = EngineContext::get();
  depthTarget = context.acquireRenderTarget(gfx::Format::R32F);
  distortionTarget = context.acquireRenderTarget(gfx::Format::A8R8G8B8);
}

SceneGraph::~SceneGraph() {
  EngineContext& context = EngineContext::get();
  if (velocityTarget) context.releaseRenderTarget(velocityTarget);
  context.releaseRenderTarget(depthTarget);
  context.releaseRenderTarget(distortionTarget);
  root.children.clear();
  root.childIndex.clear();
  // Clearing the list leaves the old cursor dangling, so it is reset to end().
  root.cursor = root.children.end();
  registeredLights.clear();
}

Scene::Scene() : graph(new SceneGraph(this)) {}

// Clears the global and draw-context pointers that name this scene before the graph is deleted.
Scene::~Scene() {
  if (currentScene == this) currentScene = nullptr;
  SolidDrawContext& solid = SolidDrawContext::get();
  if (solid.scene == this) solid.scene = nullptr;
  delete graph;
}

RenderTarget* Scene::velocityTarget() { return graph->velocityTarget; }
RenderTarget* Scene::depthTarget() { return graph->depthTarget; }
RenderTarget* Scene::distortionTarget() { return graph->distortionTarget; }

namespace {

// Every walk visits children through the visited node's own cursor, and
// computes world = local x parent world.

void updateWalk(const Matrix& parentWorld, INode* node, float time) {
  const Matrix world = node->localTransform() * parentWorld;
  // Each walk rewinds the node's cursor with firstChild before it iterates with nextChild.
  node->firstChild();
  while (INode* child = node->nextChild()) updateWalk(world, child, time);
  // Children update before their parent, and each node receives its parent's world matrix, not its
  // own.
  node->update(parentWorld, time);
}

void motionWalk(SceneGraph& graph, const Matrix& viewProjection, const Matrix& parentWorld, INode* node,
                uint32_t parentKey) {
  const Matrix world = node->localTransform() * parentWorld;
  const uint32_t key = pathKey(parentKey, node);
  // Reading current first creates an identity entry for a new path. That value becomes previous,
  // and then current is overwritten with this update's matrix.
  Matrix& current = graph.currentTransforms[key];
  graph.previousTransforms[key] = current;
  current = world * viewProjection;
  node->firstChild();
  while (INode* child = node->nextChild()) motionWalk(graph, viewProjection, world, child, key);
}

void collectLights(SceneGraph& graph, const Matrix& parentWorld, INode* node) {
  const Matrix world = node->localTransform() * parentWorld;
  // Lights are listed parent before child, each with its world matrix.
  if (auto* light = dynamic_cast<NodePointlight*>(node)) graph.frameLights.emplace_back(light, world);
  node->firstChild();
  while (INode* child = node->nextChild()) collectLights(graph, world, child);
}

void drawWalk(SceneGraph& graph, const Matrix& parentWorld, INode* node, uint32_t parentKey) {
  const Matrix world = node->localTransform() * parentWorld;
  const uint32_t key = pathKey(parentKey, node);
  node->firstChild();
  while (INode* child = node->nextChild()) drawWalk(graph, world, child, key);
  // The key is set after the children ran, because each child's visit sets it to its own key. The
  // mesh instance reads it when it sets its matrices.
  graph.currentKey = key;
  // The node gets its parent's world matrix, and its own draw applies its local transform.
  if (node->isRenderable()) static_cast<INodeRenderable*>(node)->render(parentWorld);
}

// Lights are pushed child before parent with no duplicate check, so registering one subtree twice
// lists its lights twice.
void collectRegisteredLights(std::list<NodePointlight*>& lights, INode* node) {
  node->firstChild();
  while (INode* child = node->nextChild()) collectRegisteredLights(lights, child);
  if (auto* light = dynamic_cast<NodePointlight*>(node)) lights.push_back(light);
}

// Each extra target is cleared with the same colour word and depth 1.0, and it is bound as target
// 0 only for the clear.
void clearExtraTarget(gfx::Device* device, RenderTarget* target) {
  if (!target) return;
  target->bind(0);
  if (device) checked(device->clear(gfx::ClearTarget | gfx::ClearZBuffer, 0xff808080u, 1.0f, 0));
  target->unbind();
}

// The description's kind word. Kinds defined above the scene graph (particle
// systems) are not told apart here and read "[unknown]".
const char* nodeKind(INode* node) {
  // The first cast that matches names the node.
  if (dynamic_cast<DummyNode*>(node)) return "DummyNode";
  if (dynamic_cast<Mesh*>(node)) return "Mesh";
  if (dynamic_cast<MeshInstance*>(node)) return "MeshInstance";
  if (dynamic_cast<NodePointlight*>(node)) return "NodePointlight";
  return "[unknown]";
}

}  // namespace

// currentScene is set before the walk, so node updates see this scene.
void Scene::tick(float time) {
  currentScene = this;
  updateWalk(Matrix::identity(), &graph->root, time);
}

void Scene::draw(float time) {
  SceneGraph& g = *graph;
  // Because lastMotionTime starts at -1, a first draw at time 0 has a step of 1 and records the
  // history.
  const float step = std::fabs(g.lastMotionTime - time);
  if (step > 0.01f) {
    // A scene rendered before its camera was set records untransformed
    // world matrices rather than reading through a null camera.
    const Matrix viewProjection = g.camera ? g.camera->viewProjection() : Matrix::identity();
    motionWalk(g, viewProjection, Matrix::identity(), &g.root, 0);
    // The step is the whole gap since the last history update, which may span several draws.
    g.deltaTime = step;
    g.lastMotionTime = time;
  }
  currentScene = g.owner;
  // The list is rebuilt on every draw, so lights that were removed or moved do not linger.
  g.frameLights.clear();
  collectLights(g, Matrix::identity(), &g.root);
  g.time = time;
  // Mesh instances read their lighting and graph through this pointer.
  SolidDrawContext::get().scene = g.owner;

  gfx::Device* device = EngineContext::get().device;
  clearExtraTarget(device, g.velocityTarget);
  clearExtraTarget(device, g.depthTarget);
  clearExtraTarget(device, g.distortionTarget);
  // Without a device the draw walk is skipped, but the history, lights and time are still updated.
  if (!device) return;
  // This clears whatever is bound as target 0, which is the scene's output when reached through
  // render or renderNow.
  checked(device->clear(gfx::ClearTarget | gfx::ClearZBuffer, 0x00000000u, 1.0f, 0));
  checked(device->beginScene());
  drawWalk(g, Matrix::identity(), &g.root, 0);
  checked(device->endScene());
}

// lastTime is left untouched, so a later render still compares against the last render's time.
void Scene::renderNow(float time) {
  EngineContext& context = EngineContext::get();
  if (!outputTarget) outputTarget = context.acquireRenderTarget(gfx::Format::A8R8G8B8);
  outputTarget->bind(0);
  if (context.device) checked(context.device->clear(gfx::ClearTarget | gfx::ClearZBuffer, 0x00000000u, 1.0f, 0));
  draw(time);
  outputTarget->unbind();
}

void Scene::registerLights(INode* subtree) {
  if (subtree) collectRegisteredLights(graph->registeredLights, subtree);
}

void Scene::add(INode* node) {
  if (!node) return;
  graph->root.addChild(node);
  registerLights(node);
}

void Scene::dumpTree(INode* node, int depth, std::vector<INode*>& ancestors) {
  // Depth 0 adds a progress report on top of the one each node gets.
  if (depth == 0) reportProgress();
  // Tree drawing: at each ancestor level whether more siblings follow the
  // branch being walked (the ancestor's cursor already points past it).
  std::string line;
  for (int i = 0; i < depth && i < static_cast<int>(ancestors.size()); ++i) {
    const INode* ancestor = ancestors[static_cast<size_t>(i)];
    const bool more = ancestor->cursor != ancestor->children.end();
    // For example, at depth 2 under a parent with further siblings, the line starts with "| " and
    // then "+-" or "`-".
    if (i == depth - 1) line += more ? "+-" : "`-";
    else line += more ? "| " : "  ";
  }
  line += "#" + std::to_string(node->serial) + ": " + nodeKind(node);
  if (!node->name.empty()) line += ", \"" + node->name + "\"";
  if (node->isRenderable()) line += " (renderable)";
  if (sceneTreeLog) sceneTreeLog(line);
  reportProgress();
  // ancestors holds the path from the walk's start to this node while its children print.
  ancestors.push_back(node);
  node->firstChild();
  while (INode* child = node->nextChild()) dumpTree(child, depth + 1, ancestors);
  ancestors.pop_back();
}

}  // namespace velm
