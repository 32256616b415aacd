/*
 * Tests how a renderer choice is read. Only the exact names auto, gpu and cpu parse, and each maps
 * back to its own text. Renderer strings are sorted into software rasterisers and GPUs. The
 * VELM_RENDERER variable, unset or empty, means Auto, and an error is set exactly when no choice
 * results. The variable's previous state is restored at the end.
 */
#include "platform/gfx/renderer_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace gfx {
namespace {

TEST(RendererChoice, ReadsTheThreeNamesAndNothingElse) {
  const struct {
    const char* text;
    std::optional<RendererChoice> choice;
  } cases[] = {
      {"auto", RendererChoice::Auto}, {"gpu", RendererChoice::Gpu}, {"cpu", RendererChoice::Cpu},
      {"", std::nullopt},             {"GPU", std::nullopt},        {"cpu ", std::nullopt},
      {"llvmpipe", std::nullopt},
  };
  for (const auto& c : cases) {
    // Matching is exact: upper case, a trailing space, empty text and other renderer names all
    // give nullopt.
    EXPECT_EQ(parseRendererChoice(c.text), c.choice) << "'" << c.text << "'";
    if (c.choice) {
      // For accepted names, rendererChoiceName must return the same text, so parsing and naming
      // round-trip.
      EXPECT_STREQ(rendererChoiceName(*c.choice), c.text);
    }
  }
}

TEST(RendererChoice, TellsSoftwareRasterisersFromGpus) {
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa X11 swrast", true},
      {"Software Rasterizer", true},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"", false},
  };
  // The AMD string also contains "LLVM", so matching on that word alone would wrongly call a GPU
  // software.
  for (const auto& c : cases) EXPECT_EQ(isSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

TEST(RendererChoice, TheEnvironmentVariableNamesTheChoiceOrSaysWhatIsWrong) {
  const char* saved = std::getenv("VELM_RENDERER");
  // The value is copied because the pointer from getenv may not stay valid after the setenv calls
  // below.
  const std::string before = saved ? saved : "";
  const struct {
    const char* value;  // null: unset
    std::optional<RendererChoice> choice;
  } cases[] = {
      {nullptr, RendererChoice::Auto}, {"", RendererChoice::Auto},  {"gpu", RendererChoice::Gpu},
      {"cpu", RendererChoice::Cpu},    {"fast", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.value) setenv("VELM_RENDERER", c.value, 1);
    else unsetenv("VELM_RENDERER");
    std::string error;
    EXPECT_EQ(rendererChoiceFromEnvironment(&error), c.choice) << (c.value ? c.value : "(unset)");
    // The error must be empty exactly when a choice is returned, so that "fast" yields both
    // nullopt and a message.
    EXPECT_EQ(error.empty(), c.choice.has_value()) << error;
  }
  // Restores the earlier value, or unsets the variable if it had none, so later tests see the
  // environment unchanged.
  if (saved) setenv("VELM_RENDERER", before.c_str(), 1);
  else unsetenv("VELM_RENDERER");
}

}  // namespace
}  // namespace gfx
