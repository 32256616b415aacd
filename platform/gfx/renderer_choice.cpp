/*
 * Parses, names and reads from the environment the user's choice between automatic, GPU and CPU
 * rendering, and spots software rasterizers by their GL renderer string. Parsing accepts only the
 * exact lowercase words, and an empty or unset variable means automatic.
 */
#include "platform/gfx/renderer_choice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace gfx {

std::optional<RendererChoice> parseRendererChoice(const std::string& text) {
  if (text == "auto") return RendererChoice::Auto;
  if (text == "gpu") return RendererChoice::Gpu;
  if (text == "cpu") return RendererChoice::Cpu;
  return std::nullopt;
}

// Auto and any value outside the listed cases fall through to "auto".
const char* rendererChoiceName(RendererChoice choice) {
  switch (choice) {
    case RendererChoice::Gpu: return "gpu";
    case RendererChoice::Cpu: return "cpu";
    case RendererChoice::Auto: break;
  }
  return "auto";
}

// Matching is case-insensitive substring search over a lowercased copy, so "Mesa LLVMpipe" counts
// as software.
bool isSoftwareRenderer(const std::string& glRenderer) {
  std::string lower = glRenderer;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

// An unset or empty variable yields Auto; an unknown value yields nullopt and, if error is given,
// a message listing the valid words.
std::optional<RendererChoice> rendererChoiceFromEnvironment(std::string* error) {
  const char* value = std::getenv("VELM_RENDERER");
  if (!value || !*value) return RendererChoice::Auto;
  auto choice = parseRendererChoice(value);
  if (!choice && error) *error = std::string("VELM_RENDERER='") + value + "' is not one of auto, gpu, cpu";
  return choice;
}

}  // namespace gfx
