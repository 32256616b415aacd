// An OpenGL 4.5 core context the GL device renders with. Two kinds sit behind
// this interface: an SDL2 window (the production) and EGL surfaceless (capture
// and tests, no display needed). The device never creates contexts itself.
#pragma once

#include <memory>
#include <string>

#include "platform/gfx/renderer_choice.h"

struct SDL_Window;

namespace gfx {

class GlContext {
 public:
  virtual ~GlContext() = default;
  virtual bool makeCurrent() = 0;
  // Shows the window's default framebuffer; a no-op without a window.
  virtual void swapBuffers() = 0;
  // Size of the default framebuffer in pixels (0 x 0 without a window).
  virtual void drawableSize(int* width, int* height) const = 0;
  virtual bool hasWindow() const = 0;
  virtual bool isDebug() const = 0;
  // Where the context comes from, for people reading logs: "SDL window",
  // "EGL device 1 of 2", "Mesa surfaceless platform", ...
  virtual std::string origin() const = 0;
};

struct ContextOptions {
  bool debug = false;  // a debug context, so the driver reports every GL error
  // Headless contexts only; a window uses whatever GL its window system gives.
  RendererChoice renderer = RendererChoice::Auto;
};

// Headless context through EGL on the renderer `options.renderer` asks for.
// gpu: the hardware EGL devices (EGL_EXT_device_enumeration, skipping those
// marked EGL_MESA_device_software); without device enumeration, the Mesa
// surfaceless platform and the default display when their renderer is not a
// software one. cpu: the Mesa surfaceless platform, the software EGL devices,
// then the default display, when their renderer is a software one (llvmpipe).
// auto: gpu's way first, then cpu's without judging the renderer. On failure
// *error says what was tried.
std::unique_ptr<GlContext> createSurfacelessContext(const ContextOptions& options,
                                                    std::string* error);

// A context on an SDL window created with SDL_WINDOW_OPENGL. The window stays
// the caller's.
std::unique_ptr<GlContext> createSdlContext(SDL_Window* window, const ContextOptions& options,
                                            std::string* error);

}  // namespace gfx
