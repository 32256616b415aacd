/*
 * Builds the box mesh the scene tests draw and the SceneTest fixture, which puts a recording
 * device under a render window and reads its recorded calls back as text. SetUp captures message
 * boxes first, so any raised while setting up are caught. TearDown clears the scene globals and
 * releases the engine before the window goes, then checks that no message box appeared. The query
 * helpers treat each recorded call as a string such as "effect#2.setFloat(time, 0.5)" and cut it
 * apart by its '.', '(' and ','.
 */
#include "tests/support/scene_test_support.h"

#include <cstdlib>

#include "engine/loading_screen.h"
#include "engine/surfaces.h"
#include "geometry/mesh.h"
#include "scene/scene.h"

namespace velm::testing {

Mesh* makeBox(float h) {
  auto* mesh = new Mesh(0, 0);
  std::vector<VertexBase*>* vertices = nullptr;
  std::vector<Edge*>* edges = nullptr;
  std::vector<FaceBase*>* faces = nullptr;
  // Points the three list pointers at the mesh's own lists; every vertex, edge and face below is
  // appended to them.
  mesh->editLists(&vertices, &edges, &faces);
  // Per side: outward normal n, tangent u and binormal v with u x v = n, so
  // the corners -u-v, +u-v, +u+v, -u+v face outwards (clockwise seen from
  // outside, left-handed). u runs along texture u, v along texture v (down).
  struct Side {
    Vector3 n, u, v;
  };
  const Side sides[6] = {
      {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
      {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const Side& side : sides) {
    Vertex* c[4];
    for (int k = 0; k < 4; ++k) {
      // For the first side with corner 0 (-1, -1): (0,0,-1) + (-1,0,0) + (0,1,0) gives (-1, 1, -1)
      // times h, with texture coordinates (0, 0).
      const Vector3 p = (side.n + side.u * corner[k][0] + side.v * corner[k][1]) * h;
      c[k] = new Vertex(p.x, p.y, p.z);
      const TexCoord uv{0.5f * (corner[k][0] + 1.0f), 0.5f * (corner[k][1] + 1.0f)};
      c[k]->setTexcoord0(uv);
      c[k]->setTexcoord1(uv);
      vertices->push_back(c[k]);
    }
    Edge* e[4];
    for (int k = 0; k < 4; ++k) {
      // (k + 3) % 4 is k - 1 kept non-negative, so e[0] runs from corner 3 to corner 0 and the
      // four edges close the loop.
      e[k] = new Edge{c[(k + 3) % 4], c[k], 0, 0};  // edge k ends at corner k
      edges->push_back(e[k]);
    }
    faces->push_back(new QuadFace(e[0], e[1], e[2], e[3]));
  }
  return mesh;
}

void SceneTest::SetUp() {
  captureMessageBoxes(&messages);
  resetLoadingScreen(false);  // progress reports count but draw nothing
  window = std::make_unique<RenderWindow>();
  device = installRecordingDevice(*window);
}

void SceneTest::TearDown() {
  clearSceneGlobals();
  sceneTreeLog = nullptr;
  releaseEngine();
  device = nullptr;
  // Loading state goes back to its starting values so the next test begins as a fresh program
  // would.
  loadingInProgress = true;
  progressCounter = 50;
  window.reset();
  expectNoMessageBoxes(messages);
}

std::vector<std::string> SceneTest::callsWith(const std::string& part) const {
  return recordedCallsWith(calls(), part);
}

std::vector<std::string> SceneTest::effectSetters() const {
  std::vector<std::string> out;
  for (const std::string& c : calls()) {
    // rfind from position 0 tests only the prefix, so calls on other objects are skipped.
    if (c.rfind("effect#", 0) != 0) continue;
    const size_t dot = c.find('.'), open = c.find('(', dot);
    // "effect#2.setFloat(time, 0.5)" gives the method "setFloat" and, below, the output
    // "setFloat(time)".
    const std::string method = c.substr(dot + 1, open - dot - 1);
    if (method.rfind("set", 0) != 0 || method == "setTechnique") continue;
    const size_t comma = c.find(',', open);
    out.push_back(method + "(" + c.substr(open + 1, comma - open - 1) + ")");
  }
  return out;
}

std::vector<float> SceneTest::floatsSet(const std::string& name) const {
  std::vector<float> values;
  const std::string key = ".setFloat(" + name + ", ";
  for (const std::string& c : calls()) {
    const size_t at = c.find(key);
    // Takes only the first match in each call and parses the number straight after the key, so
    // "effect#1.setFloat(time, 2.5)" with name "time" yields 2.5.
    if (at != std::string::npos) values.push_back(std::strtof(c.c_str() + at + key.size(), nullptr));
  }
  return values;
}

std::string SceneTest::nameOf(RenderTarget* target) {
  // A null target asks for the name of a null texture.
  return gfx::RecordingDevice::nameOf(target ? target->getTexture() : nullptr);
}

}  // namespace velm::testing
