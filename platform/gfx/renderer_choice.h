// Which renderer a headless context runs on: a GPU when there is one (auto),
// a GPU or nothing (gpu), or the CPU rasteriser, Mesa's llvmpipe (cpu). This
// header only names the choice and reads it from text; the EGL context does
// the choosing (gl_context_egl.cpp).
#pragma once

#include <optional>
#include <string>

namespace gfx {

enum class RendererChoice { Auto, Gpu, Cpu };

// "auto", "gpu" or "cpu"; nothing for any other text.
std::optional<RendererChoice> parseRendererChoice(const std::string& text);
const char* rendererChoiceName(RendererChoice choice);

// Whether an OpenGL renderer string (GL_RENDERER) names a software
// rasteriser (llvmpipe, softpipe, swrast) rather than a GPU.
bool isSoftwareRenderer(const std::string& glRenderer);

// The choice named by the environment variable VELM_RENDERER, auto when it is
// unset or empty. For the test suites, the benchmarks and the tools only: the
// production reads no environment, and velm-capture takes --renderer. A value
// that is not a choice returns nothing and says why in *error.
std::optional<RendererChoice> rendererChoiceFromEnvironment(std::string* error);

}  // namespace gfx
