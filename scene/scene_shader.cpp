/*
 * Builds a TShader from the effect file and technique, then feeds it the scene graph's time, time
 * step and depth target. When the graph has a camera, it also feeds the view-projection,
 * projection and inverse projection matrices.
 */
#include "scene/scene_shader.h"

#include "engine/math3d.h"
#include "engine/surfaces.h"
#include "scene/camera.h"
#include "scene/scene.h"

namespace velm {

SceneShader::SceneShader(const std::string& fileName, const char* techniqueName, Scene* scene)
    : TShader(fileName, techniqueName) {
  if (!scene) return;
  const SceneGraph& graph = *scene->graph;
  setFloat(*this, "deltaTime", graph.deltaTime);
  setFloat(*this, "time", graph.time);
  setTexture(*this, "depthTex", graph.depthTarget);
  if (const PerspectiveCamera* camera = graph.camera) {
    const Matrix projection = camera->projection();
    setMatrix(*this, "viewProjection", camera->view() * projection);
    setMatrix(*this, "projection", projection);
    setMatrix(*this, "projectionInv", inverse(projection));
    // An orthographic camera leaves z_far and z_near unset in the effect.
    if (!camera->isOrthographic()) {
      setFloat(*this, "z_far", camera->farPlane);
      setFloat(*this, "z_near", camera->nearPlane);
    }
  }
}

}  // namespace velm
