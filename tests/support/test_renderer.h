// The options of every headless OpenGL context the test suites make: a debug
// context (so each GL error reaches the test) on the renderer named by
// VELM_RENDERER (auto, gpu or cpu; auto when unset). A value that names no
// renderer fails the test that asked.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/gl_context.h"

namespace velm::testing {

inline gfx::ContextOptions testContextOptions() {
  std::string error;
  const auto choice = gfx::rendererChoiceFromEnvironment(&error);
  if (!choice) ADD_FAILURE() << error;
  return {.debug = true, .renderer = choice.value_or(gfx::RendererChoice::Auto)};
}

}  // namespace velm::testing
