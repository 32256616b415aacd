// velm-gfx-info: opens the headless OpenGL context the tests and the capture
// use and prints which renderer it got and where from. The renderer choice is
// --renderer auto|gpu|cpu, else the environment variable VELM_RENDERER (as in
// the test suites), else auto. Exits 1 when no context can be opened on the
// renderer chosen, 2 on a bad choice.
#include <iostream>
#include <string>

#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_device.h"

namespace {

const char* kUsage = "usage: velm-gfx-info [--renderer auto|gpu|cpu]\n";

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  auto choice = gfx::rendererChoiceFromEnvironment(&error);
  if (argc == 3 && std::string(argv[1]) == "--renderer") {
    choice = gfx::parseRendererChoice(argv[2]);
    if (!choice) error = std::string("bad --renderer '") + argv[2] + "'";
  } else if (argc != 1) {
    std::cerr << kUsage;
    return 2;
  }
  if (!choice) {
    std::cerr << "velm-gfx-info: " << error << "\n" << kUsage;
    return 2;
  }
  std::cout << "Renderer choice: " << gfx::rendererChoiceName(*choice) << "\n";
  auto context = gfx::createSurfacelessContext({.renderer = *choice}, &error);
  if (!context) {
    std::cerr << "velm-gfx-info: no headless OpenGL context: " << error << "\n";
    return 1;
  }
  const std::string origin = context->origin();
  auto device = gfx::createGlDevice(std::move(context), 16, 16, nullptr, &error);
  if (!device) {
    std::cerr << "velm-gfx-info: " << error << "\n";
    return 1;
  }
  const std::string renderer = device->rendererName();
  std::cout << "OpenGL renderer: " << renderer << "\n"
            << "Runs on: " << (gfx::isSoftwareRenderer(renderer) ? "cpu" : "gpu") << ", through the " << origin
            << "\n";
  return 0;
}
