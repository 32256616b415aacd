// SceneShader: a TShader that starts out fed with a scene's state (its time
// and time step, its depth target and its camera's matrices and planes).
// It lives with the scene code so that the effect binding in engine/ knows
// nothing of scenes; it adds no state and no drawing of its own.
#pragma once

#include <string>

#include "engine/effects.h"

namespace velm {

class Scene;

class SceneShader : public TShader {
 public:
  // As TShader, then with a scene: feeds the effect the scene's time and
  // time step, its depth target and its camera's matrices and planes. A null
  // scene feeds nothing.
  SceneShader(const std::string& fileName, const char* technique, Scene* scene);
};

}  // namespace velm
