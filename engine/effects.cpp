#include "engine/effects.h"

#include <map>

#include "platform/messages.h"

#include "engine/data_files.h"
#include "engine/engine_context.h"
#include "engine/gfx_check.h"
#include "engine/loading_screen.h"
#include "engine/surfaces.h"

namespace velm {
namespace {

EffectRegistry* registry = nullptr;

// Effects that could not be made: the bytes and device of the failed attempt,
// and whether the user has been told. A retry with the same bytes on the same
// device would fail the same way, so it is not made again and not said again.
struct FailedEffect {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  const gfx::Device* device = nullptr;
};
std::map<std::string, FailedEffect>& failures() {
  static auto* failed = new std::map<std::string, FailedEffect>();
  return *failed;
}

// The file as the user knows it, under data/.
std::string shownName(const std::string& name) { return name.rfind("data/", 0) == 0 ? name : "data/" + name; }

}  // namespace

EffectRegistry& EffectRegistry::get() {
  if (!registry) {
    registry = new EffectRegistry();
    reportProgress();
  }
  return *registry;
}

gfx::Effect* EffectRegistry::load(const std::string& name) {
  EffectRegistry& self = get();
  size_t found = self.entries.size();
  for (size_t i = 0; i < self.entries.size(); ++i) {
    if (self.entries[i].name == name) {
      found = i;
      break;
    }
  }
  if (found < self.entries.size() && self.entries[found].effect) return self.entries[found].effect;

  const DataFile* file = findDataFile(name);
  gfx::Device* device = EngineContext::get().device;
  const auto failure = failures().find(name);
  // A file never registered was reported by the data-file cache already.
  if (failure != failures().end() && failure->second.device == device &&
      failure->second.bytes == (file ? file->bytes : nullptr) && failure->second.size == (file ? file->size : 0)) {
    reportProgress();  // a request is a progress point, made or not
    return nullptr;
  }

  ++self.createdCount;
  gfx::Effect* effect = nullptr;
  if (device && !checked(device->createEffect(file ? file->bytes : nullptr, file ? file->size : 0, &effect))) {
    failures()[name] = {file ? file->bytes : nullptr, file ? file->size : 0u, device};
    if (file) {
      const std::string why = device->lastCreateError().empty() ? "not a usable effect" : device->lastCreateError();
      platform::reportDataProblem(shownName(name), "not a usable effect (" + why + "); what it draws is skipped");
    }
  }
  if (found < self.entries.size())
    self.entries[found].effect = effect;
  else
    self.entries.push_back({name, effect});
  reportProgress();
  return effect;
}

void EffectRegistry::destroy() {
  failures().clear();
  if (!registry) return;
  for (EffectEntry& entry : registry->entries)
    if (entry.effect) entry.effect->release();
  registry->entries.clear();
  registry->createdCount = 0;
  delete registry;
  registry = nullptr;
}

TShader::TShader(const std::string& fileName, const char* techniqueName)
    : technique(techniqueName), effect(EffectRegistry::load(fileName)) {}

TShader::~TShader() {
  if (begun && effect) checked(effect->end());
  begun = false;
}

void TShader::begin() {
  if (begun || !effect) return;
  checked(effect->setTechnique(technique));
  uint32_t passCount = 0;  // not used: every technique is drawn with pass 0
  checked(effect->begin(&passCount, 0));
  begun = true;
}

void TShader::beginPass(uint32_t pass) {
  if (effect) checked(effect->beginPass(pass));
}

void TShader::endPass() {
  if (effect) checked(effect->endPass());
}

void TShader::end() {
  if (!begun || !effect) return;
  checked(effect->end());
  begun = false;
}

void setMatrix(TShader& shader, const char* parameterName, const gfx::Matrix4& matrix) {
  if (shader.effect) checked(shader.effect->setMatrix(parameterName, matrix));
}

void setTexture(TShader& shader, const char* parameterName, ID3dSurface* surface) {
  if (shader.effect) checked(shader.effect->setTexture(parameterName, surface ? surface->getTexture() : nullptr));
}

void setFloat(TShader& shader, const char* parameterName, float value) {
  if (shader.effect) checked(shader.effect->setFloat(parameterName, value));
}

void setFloat3(TShader& shader, const char* parameterName, const float values[3]) {
  if (shader.effect) checked(shader.effect->setFloatArray(parameterName, values, 3));
}

}  // namespace velm
