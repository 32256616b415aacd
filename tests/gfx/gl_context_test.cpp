// The headless context runs on the renderer asked for: cpu on a software
// rasteriser, gpu on a GPU or not at all, auto on the GPU whenever gpu finds
// one. Holds on machines with and without a GPU.
#include <gtest/gtest.h>

#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device.h"

namespace gfx {
namespace {

struct Opened {
  bool ok = false;
  std::string renderer, origin, error;
};

// Opens a context and a device on it, notes what they run on, closes both.
Opened open(RendererChoice choice) {
  Opened result;
  auto context = createSurfacelessContext({.debug = true, .renderer = choice}, &result.error);
  if (!context) return result;
  result.origin = context->origin();
  auto device = createGlDevice(std::move(context), 16, 16, nullptr, &result.error);
  if (!device) return result;
  result.ok = true;
  result.renderer = device->rendererName();
  return result;
}

TEST(HeadlessContext, RunsOnTheRendererAskedFor) {
  const Opened cpu = open(RendererChoice::Cpu);
  ASSERT_TRUE(cpu.ok) << cpu.error;
  EXPECT_TRUE(isSoftwareRenderer(cpu.renderer)) << cpu.renderer;
  EXPECT_FALSE(cpu.origin.empty());

  const Opened gpu = open(RendererChoice::Gpu);
  if (gpu.ok) {
    EXPECT_FALSE(isSoftwareRenderer(gpu.renderer)) << gpu.renderer;
  } else {
    EXPECT_NE(gpu.error.find("no GPU renderer"), std::string::npos) << gpu.error;
  }

  const Opened automatic = open(RendererChoice::Auto);
  ASSERT_TRUE(automatic.ok) << automatic.error;
  EXPECT_EQ(isSoftwareRenderer(automatic.renderer), !gpu.ok)
      << automatic.renderer << " through the " << automatic.origin;
  std::cout << "cpu: " << cpu.renderer << " through the " << cpu.origin << "\n"
            << "gpu: " << (gpu.ok ? gpu.renderer + " through the " + gpu.origin : gpu.error) << "\n";
}

}  // namespace
}  // namespace gfx
