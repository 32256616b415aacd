/*
 * Tests the shared demo assets that setupSharedAssets builds: the importer flags, four textures,
 * the caption material, the overlay scene with its camera and single light, the two glyph fonts,
 * and the pipe and lolo models. The glyph and model checks build an unprepared reference from the
 * same input (a fresh GlyphFont, or a second import of the same file) and compare it vertex by
 * vertex or face by face with the prepared asset, so scale, winding and texture mapping are
 * checked against the code's own data. A last case runs the setup from an empty temporary
 * directory, where no data file can be found.
 */
#include "demo/shared_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "engine/surfaces.h"
#include "geometry/mesh.h"
#include "geometry/model_importer.h"
#include "scene/camera.h"
#include "scene/lighting.h"
#include "text/glyph_font.h"
#include "tests/demo/demo_test_support.h"

namespace velm {
namespace {

// The missing-file test reads the `messages` member this fixture inherits from DemoTest.
class SharedAssetsTest : public demo_testing::DemoTest {};

// Each channel is compared with EXPECT_FLOAT_EQ, and `what` is attached to every failure so a
// mismatch names the colour it came from.
void expectColour(const Colour& c, float r, float g, float b, float a, const std::string& what) {
  EXPECT_FLOAT_EQ(c.r, r) << what;
  EXPECT_FLOAT_EQ(c.g, g) << what;
  EXPECT_FLOAT_EQ(c.b, b) << what;
  EXPECT_FLOAT_EQ(c.a, a) << what;
}

// A per-axis absolute check; a tolerance of 0 demands exact equality on all three axes, as the
// overlay light's position check uses.
bool near(Vector3 a, Vector3 b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// The mesh a prepared single-mesh model holds.
Mesh* meshOf(INode* model) {
  // The expected shape is root, then its first child as the instance, then that instance's first
  // child as the mesh; any missing level or wrong type gives null, so callers can ASSERT_NE
  // instead of crashing.
  if (!model || model->children.empty()) return nullptr;
  INode* instance = model->children.front();
  return instance->children.empty() ? nullptr : dynamic_cast<Mesh*>(instance->children.front());
}

// Null when the model is null, has no children, or its first child is not a MeshInstance.
MeshInstance* instanceOf(INode* model) {
  return model && !model->children.empty() ? dynamic_cast<MeshInstance*>(model->children.front()) : nullptr;
}

// Whether `b` is `a` turned round (same cyclic order, any start).
bool sameCycle(const std::vector<Vector3>& a, const std::vector<Vector3>& b, float tolerance) {
  // Sizes that differ never match. Example: a = {A, B, C} and b = {B, C, A} match at start 1,
  // while b = {A, C, B} matches at no start and gives false.
  if (a.size() != b.size()) return false;
  for (size_t start = 0; start < a.size(); ++start) {
    bool all = true;
    // `all` in the loop condition stops a start at its first mismatching corner.
    for (size_t k = 0; k < a.size() && all; ++k) all = near(a[(start + k) % a.size()], b[k], tolerance);
    if (all) return true;
  }
  return false;
}

// Positions are taken in cornerList order, so the face's winding survives for sameCycle.
std::vector<Vector3> cornerPositions(const FaceBase& face, float scale) {
  std::vector<Vector3> out;
  for (VertexBase* v : cornerList(face)) out.push_back(*v->position() * scale);
  return out;
}

// Font resources are registered before the assets are built, as in every test here except the
// missing-file one.
TEST_F(SharedAssetsTest, SharedAssetsAreBuiltInTheirFinalState) {
  registerFontResources();
  setupSharedAssets();

  ASSERT_NE(sharedImporter, nullptr);
  EXPECT_TRUE(sharedImporter->flipNormals);
  EXPECT_TRUE(sharedImporter->bumpFromDiffuse);

  // Two equal pointers, two nulls included, would shrink the set below four, so this proves the
  // textures are distinct; the loop then rules out null.
  const std::set<Texture*> textures{moonTexture, pumTexture, moonNormalTexture, particleTexture};
  EXPECT_EQ(textures.size(), 4u);
  for (Texture* texture : textures) {
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->getTexture(), nullptr) << "a texture without its picture";
  }
  ASSERT_NE(sharedBlockModel, nullptr);
  EXPECT_FALSE(sharedBlockModel->children.empty());

  ASSERT_NE(captionMaterial, nullptr);
  // A default Material supplies the expected values of the fields the caption keeps at their
  // defaults.
  const Material defaults;
  expectColour(captionMaterial->ambient, 0, 0, 0, 0, "caption ambient");
  expectColour(captionMaterial->diffuse, 1, 1, 1, 1, "caption diffuse");
  expectColour(captionMaterial->specular, 1, 1, 1, 1, "caption specular");
  EXPECT_EQ(captionMaterial->specularPower, defaults.specularPower);
  EXPECT_EQ(captionMaterial->texture, nullptr);
  EXPECT_EQ(captionMaterial->bumpiness, defaults.bumpiness);
  EXPECT_EQ(captionMaterial->lit, defaults.lit);

  ASSERT_NE(overlayScene, nullptr);
  ASSERT_NE(overlayCamera, nullptr);
  EXPECT_EQ(overlayScene->graph->camera, overlayCamera);
  EXPECT_FLOAT_EQ(overlayCamera->fieldOfView, 1.3f);
  EXPECT_FLOAT_EQ(overlayCamera->nearPlane, 1.0f);
  EXPECT_FLOAT_EQ(overlayCamera->farPlane, 200.0f);
  EXPECT_EQ(overlayScene->graph->velocityTarget, nullptr) << "overlay glyphs write no velocity";
  expectColour(overlayScene->lighting.ambient, 1, 1, 1, 1, "overlay ambient");
  expectColour(overlayScene->lighting.diffuse, 1, 1, 1, 1, "overlay diffuse");
  expectColour(overlayScene->lighting.specular, 1, 1, 1, 1, "overlay specular");
  ASSERT_NE(overlayLight, nullptr);
  // Both lists must hold the light and nothing else.
  EXPECT_EQ(overlayScene->graph->root.children, std::list<INode*>{overlayLight});
  EXPECT_EQ(overlayScene->graph->registeredLights, std::list<NodePointlight*>{overlayLight});
  EXPECT_FLOAT_EQ(overlayLight->intensity, 5000.0f);
  EXPECT_FLOAT_EQ(overlayLight->power, 0.12f);
  EXPECT_FLOAT_EQ(overlayLight->range, 100.0f);
  expectColour(overlayLight->colour, 1, 1, 1, 1, "overlay light");
  EXPECT_TRUE(near(translationOf(overlayLight->transform), {20, 0, -15}, 0.0f));
}

// Each glyph mesh is the font's raw glyph scaled once (a second pass over a
// repeated character would square the scale) and carries both texture pairs.
TEST_F(SharedAssetsTest, EveryDistinctGlyphIsScaledAndMappedExactlyOnce) {
  registerFontResources();
  setupSharedAssets();
  // Each row names the face and extrusion for an unprepared reference font and the scale the
  // prepared glyphs must carry; for the block font a reference vertex at (0.2, 0.1, 0) must sit at
  // (10, 5, 0).
  const struct {
    GlyphFont* font;
    const char* face;
    float extrusion;
    float scale;
  } fonts[] = {{blockFont, kBlockFontFace, 0.1f, 50.0f}, {scriptFont, kScriptFontFace, 10.1f, 110.0f}};

  for (const auto& f : fonts) {
    SCOPED_TRACE(f.face);
    ASSERT_NE(f.font, nullptr);
    GlyphFont raw(f.face, f.extrusion);
    raw.create();
    EXPECT_EQ(f.font->glyphs.size(), 70u);
    for (char c : std::string(kGlyphSet)) {
      SCOPED_TRACE(std::string("character ") + c);
      Mesh* prepared = f.font->glyph(c);
      Mesh* reference = raw.glyph(c);
      ASSERT_NE(prepared, nullptr);
      ASSERT_NE(reference, nullptr);
      const std::vector<VertexBase*>& got = prepared->vertices();
      const std::vector<VertexBase*>& want = reference->vertices();
      ASSERT_EQ(got.size(), want.size());
      ASSERT_FALSE(got.empty());
      bool mapped = false;
      for (size_t i = 0; i < got.size(); ++i) {
        // The tolerance grows with the scale: 0.005 for the block font, 0.011 for the script font.
        const Vector3 expected = *want[i]->position() * f.scale;
        ASSERT_TRUE(near(*got[i]->position(), expected, 1e-4f * f.scale))
            << "vertex " << i << " at " << got[i]->position()->x << ", " << got[i]->position()->y;
        const TexCoord t0 = *got[i]->texcoord0(), t1 = *got[i]->texcoord1();
        ASSERT_FLOAT_EQ(t0.u, t1.u);
        ASSERT_FLOAT_EQ(t0.v, t1.v);
        // Both pairs must be equal at every vertex, and at least one coordinate must be non-zero,
        // so pairs left all zero fail.
        mapped = mapped || t0.u != 0.0f || t0.v != 0.0f;
      }
      EXPECT_TRUE(mapped) << "texture pairs were not written";
    }
  }
}

TEST_F(SharedAssetsTest, PipeAndLoloArePreparedFromTheirImports) {
  registerFontResources();
  setupSharedAssets();
  // `inverted` marks a model whose faces come out with reversed winding, texgen0 and texgen1 are
  // the scales of the two texture pairs, and a bumpiness of -1 leaves that field unchecked.
  const struct {
    INode* model;
    const char* file;
    bool inverted;
    float texgen0, texgen1;
    Colour ambient, diffuse, specular;
    float bumpiness;
  } models[] = {
      {pipeModel, "data/piippu.3ds", true, 0.5f, 1.4f, {0, 0, 0, 0}, {0.1f, 0.1f, 0.1f, 0.1f},
       {0.3f, 0.3f, 0.3f, 0.3f}, -1.0f},
      {loloModel, "data/lolo.x", false, 0.1f, 0.4f, {0.2f, 0.2f, 0.2f, 0.2f}, {4, 4, 4, 4}, {1, 1, 1, 1}, 1.5f},
  };
  for (const auto& m : models) {
    SCOPED_TRACE(m.file);
    MeshInstance* instance = instanceOf(m.model);
    Mesh* mesh = meshOf(m.model);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(mesh, nullptr);
    const Material& material = instance->material;
    expectColour(material.ambient, m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a, "ambient");
    expectColour(material.diffuse, m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a, "diffuse");
    expectColour(material.specular, m.specular.r, m.specular.g, m.specular.b, m.specular.a, "specular");
    EXPECT_FLOAT_EQ(material.specularPower, 8.0f);
    EXPECT_EQ(material.texture, moonTexture);
    EXPECT_EQ(material.normalMap, moonNormalTexture);
    // Only a positive bumpiness is compared, so the pipe's row skips this check.
    if (m.bumpiness > 0) {
      EXPECT_FLOAT_EQ(material.bumpiness, m.bumpiness);
    }
    EXPECT_FALSE(mesh->data->normalsLocked);
    EXPECT_TRUE(mesh->data->weld);

    // The same file read again, welded the same way, is the unscaled and
    // unmapped original to compare with.
    ModelImporter importer;
    // The same two flags the shared importer is asserted to have in the first test.
    importer.flipNormals = importer.bumpFromDiffuse = true;
    Mesh* original = meshOf(importer.import(m.file));
    ASSERT_NE(original, nullptr);
    original->data->weld = true;
    const std::vector<FaceBase*>& want = original->faces();
    const std::vector<FaceBase*>& got = mesh->faces();
    ASSERT_EQ(got.size(), want.size());
    ASSERT_FALSE(got.empty());
    for (size_t i = 0; i < got.size(); ++i) {
      // Example: an original face (10, 0, 0), (0, 10, 0), (0, 0, 10) is expected at (4, 0, 0), (0,
      // 4, 0), (0, 0, 4), reversed for the pipe; sameCycle accepts any starting corner.
      std::vector<Vector3> expected = cornerPositions(*want[i], 0.4f);
      if (m.inverted) std::reverse(expected.begin(), expected.end());
      ASSERT_TRUE(sameCycle(expected, cornerPositions(*got[i], 1.0f), 1e-4f)) << "face " << i;
    }
    // Both pairs come from one projection, so they differ only by the ratio of the scales.
    const float ratio = m.texgen1 / m.texgen0;
    bool mapped = false;
    for (VertexBase* v : mesh->vertices()) {
      const TexCoord t0 = *v->texcoord0(), t1 = *v->texcoord1();
      ASSERT_NEAR(t1.u, ratio * t0.u, 1e-4f * (1.0f + std::fabs(t1.u)));
      ASSERT_NEAR(t1.v, ratio * t0.v, 1e-4f * (1.0f + std::fabs(t1.v)));
      mapped = mapped || t0.u != 0.0f;
    }
    EXPECT_TRUE(mapped);
  }
}

// Counts calls of the material hook; each case below resets it to zero before running.
int materialCalls = 0;
void countMaterial(Material&) { ++materialCalls; }

TEST(SharedAssetPreparation, ModelsOfAnotherShapeAreLeftAlone) {
  DummyNode empty;
  DummyNode withGroup;
  DummyNode group;
  withGroup.addChild(&group);
  DummyNode withBareInstance;
  MeshInstance bare;
  withBareInstance.addChild(&bare);
  DummyNode withInstanceOfGroup;
  MeshInstance holder;
  DummyNode notAMesh;
  holder.addChild(&notAMesh);
  withInstanceOfGroup.addChild(&holder);

  const struct {
    INode* model;
    const char* what;
  } cases[] = {{nullptr, "no model"},
               {&empty, "a root without children"},
               {&withGroup, "a group where the instance should be"},
               {&withBareInstance, "an instance without a mesh"},
               {&withInstanceOfGroup, "an instance holding a group"}};
  for (const auto& c : cases) {
    materialCalls = 0;
    // Every case is a shape meshOf would reject; preparation must return false without calling the
    // hook once. The options match the pipe row's flag and scales.
    EXPECT_FALSE(prepareSingleMeshModel(c.model, {countMaterial, true, 0.5f, 1.4f})) << c.what;
    EXPECT_EQ(materialCalls, 0) << c.what;
  }
}

// Without the data folder nothing can be read: every missing file is said
// once, the models stay null, and the rest is still built.
TEST_F(SharedAssetsTest, SharedAssetsSurviveMissingFiles) {
  // The working directory moves to an empty temporary directory so relative data paths fail, and
  // is restored and the directory removed before any assertion, so a failing check cannot leave
  // the process there.
  const std::filesystem::path saved = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "velm-shared-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place inside `pattern`'s buffer and returns null on failure.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  std::filesystem::current_path(pattern);
  setupSharedAssets();
  std::filesystem::current_path(saved);
  std::filesystem::remove_all(pattern);

  EXPECT_EQ(sharedBlockModel, nullptr);
  EXPECT_EQ(pipeModel, nullptr);
  EXPECT_EQ(loloModel, nullptr);
  ASSERT_NE(overlayLight, nullptr);
  EXPECT_FLOAT_EQ(overlayLight->intensity, 5000.0f);
  ASSERT_NE(captionMaterial, nullptr);
  // The four textures are said by the data-file cache (a dialog each); the
  // models only on standard error.
  EXPECT_EQ(messages.size(), 4u);
  // The title varies by file; the text is the same for all four.
  for (const auto& [title, text] : messages) EXPECT_EQ(text, "Couldn't open file!") << title;
  messages.clear();
  // The failed reads also leave a quit message, which this asserts and consumes.
  EXPECT_TRUE(platform::takeQuitMessage());
}

}  // namespace
}  // namespace velm
