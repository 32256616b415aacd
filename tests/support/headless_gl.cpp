/*
 * Installs a headless OpenGL device in the engine context for one test and reports the GL errors
 * that device sent back. The device's error callback captures this and appends to errors, so the
 * HeadlessGl object must outlive the installed device, and expectNoErrors only sees messages
 * gathered after install.
 */
#include "tests/support/headless_gl.h"

#include <gtest/gtest.h>

#include <utility>

#include "engine/engine_context.h"
#include "platform/gfx/gl_context.h"
#include "tests/support/test_renderer.h"
#include "platform/gfx/gl_device.h"

namespace velm::testing {

void HeadlessGl::install(uint32_t width, uint32_t height) {
  std::string error;
  auto context = gfx::createSurfacelessContext(velm::testing::testContextOptions(), &error);
  // ASSERT_TRUE returns only from install, so on failure the engine keeps its old device and the
  // test goes on.
  ASSERT_TRUE(context) << "no headless OpenGL context: " << error;
  auto gl = gfx::createGlDevice(std::move(context), width, height,
                                [this](const std::string& m) { errors.push_back(m); }, &error);
  ASSERT_TRUE(gl) << error;
  EngineContext& engine = EngineContext::get();
  // The previous device is deleted before the new one takes its place; the engine context then
  // owns the released pointer.
  delete engine.device;
  engine.device = gl.release();
}

void HeadlessGl::expectNoErrors() const {
  for (const std::string& e : errors) ADD_FAILURE() << "OpenGL error: " << e;
}

}  // namespace velm::testing
