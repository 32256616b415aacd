// EGL surfaceless context: renders into framebuffer objects only. It picks
// the display it opens from the renderer choice (see gl_context.h): the EGL
// devices that the drivers enumerate come first for a GPU, because Mesa's
// surfaceless platform falls back to llvmpipe on a machine whose GPU belongs
// to another vendor's driver.
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>
#include <vector>

#include "platform/gfx/gl_context.h"

namespace gfx {
namespace {

class EglContext final : public GlContext {
 public:
  EglContext(EGLDisplay display, EGLContext context, bool debug, std::string origin)
      : display_(display), context_(context), debug_(debug), origin_(std::move(origin)) {}
  ~EglContext() override {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglTerminate(display_);
  }
  bool makeCurrent() override {
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
  }
  void swapBuffers() override {}
  void drawableSize(int* width, int* height) const override { *width = *height = 0; }
  bool hasWindow() const override { return false; }
  bool isDebug() const override { return debug_; }
  std::string origin() const override { return origin_; }

 private:
  EGLDisplay display_;
  EGLContext context_;
  bool debug_;
  std::string origin_;
};

bool hasExtension(EGLDisplay display, const char* name) {
  return epoxy_has_egl_extension(display, name);
}

// Whether the space-separated list `list` holds the word `name`.
bool listHas(const char* list, const char* name) {
  if (!list) return false;
  const size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[length] == '\0' || p[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// What a display must run on to be kept.
enum class Want { Hardware, Software, Any };

// One display to try, with the name it is reported under.
struct Candidate {
  EGLDisplay display;
  std::string origin;
};

// The EGL devices the drivers enumerate, split into hardware and software
// ones. `enumerated` is false where the client extensions are missing.
struct Devices {
  bool enumerated = false;
  std::vector<Candidate> hardware, software;
};

Devices enumerateDevices() {
  Devices result;
  if (!hasExtension(EGL_NO_DISPLAY, "EGL_EXT_platform_device") ||
      !hasExtension(EGL_NO_DISPLAY, "EGL_EXT_device_enumeration"))
    return result;
  EGLint count = 0;
  if (!eglQueryDevicesEXT(0, nullptr, &count) || count <= 0) {
    result.enumerated = true;
    return result;
  }
  std::vector<EGLDeviceEXT> devices(static_cast<size_t>(count));
  if (!eglQueryDevicesEXT(count, devices.data(), &count)) return result;
  result.enumerated = true;
  const bool query = hasExtension(EGL_NO_DISPLAY, "EGL_EXT_device_query");
  for (EGLint i = 0; i < count; ++i) {
    // A device not marked as software that renders on the CPU anyway is
    // caught by its GL_RENDERER when a context is made on it.
    const char* extensions = query ? eglQueryDeviceStringEXT(devices[i], EGL_EXTENSIONS) : nullptr;
    const bool software = listHas(extensions, "EGL_MESA_device_software");
    Candidate c{eglGetPlatformDisplayEXT(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr),
                "EGL device " + std::to_string(i + 1) + " of " + std::to_string(count)};
    (software ? result.software : result.hardware).push_back(c);
  }
  return result;
}

Candidate surfacelessPlatform() {
  EGLDisplay d = EGL_NO_DISPLAY;
  if (hasExtension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  return {d, "Mesa surfaceless platform"};
}

Candidate defaultDisplay() { return {eglGetDisplay(EGL_DEFAULT_DISPLAY), "EGL default display"}; }

// Opens an OpenGL 4.5 core context on the candidate and keeps it when its
// renderer is what `want` asks for; otherwise adds why not to *notes.
std::unique_ptr<GlContext> tryCandidate(const Candidate& candidate, Want want, bool debug,
                                        std::vector<std::string>* notes) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<GlContext> {
    notes->push_back(candidate.origin + ": " + why);
    return nullptr;
  };
  const EGLDisplay display = candidate.display;
  if (display == EGL_NO_DISPLAY) return fail("not available");
  if (!eglInitialize(display, nullptr, nullptr)) return fail("cannot be initialised");
  auto failTerminate = [&](const std::string& why) {
    eglTerminate(display);
    return fail(why);
  };
  if (!hasExtension(display, "EGL_KHR_surfaceless_context")) return failTerminate("no surfaceless contexts");
  if (!eglBindAPI(EGL_OPENGL_API)) return failTerminate("cannot bind the desktop OpenGL API");

  EGLConfig config = nullptr;
  if (!hasExtension(display, "EGL_KHR_no_config_context")) {
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count == 0)
      return failTerminate("no EGL config renders desktop OpenGL");
  }
  const EGLint contextAttributes[] = {
      EGL_CONTEXT_MAJOR_VERSION, 4,
      EGL_CONTEXT_MINOR_VERSION, 5,
      EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
      EGL_CONTEXT_OPENGL_DEBUG, debug ? EGL_TRUE : EGL_FALSE,
      EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) return failTerminate("cannot create an OpenGL 4.5 core context");
  auto result = std::make_unique<EglContext>(display, context, debug, candidate.origin);
  if (!result->makeCurrent()) return fail("cannot make the context current");

  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string renderer = name ? name : "";
  const bool software = isSoftwareRenderer(renderer);
  if (want == Want::Hardware && software) return fail(renderer + " is a software renderer");
  if (want == Want::Software && !software) return fail(renderer + " is not a software renderer");
  return result;
}

std::string joined(const std::vector<std::string>& notes) {
  std::string text;
  for (const std::string& n : notes) text += (text.empty() ? "" : "; ") + n;
  return text;
}

}  // namespace

std::unique_ptr<GlContext> createSurfacelessContext(const ContextOptions& options,
                                                    std::string* error) {
  std::vector<std::string> notes;
  const Devices devices = enumerateDevices();
  auto tryAll = [&](const std::vector<Candidate>& candidates, Want want) -> std::unique_ptr<GlContext> {
    for (const Candidate& c : candidates)
      if (auto context = tryCandidate(c, want, options.debug, &notes)) return context;
    return nullptr;
  };

  if (options.renderer != RendererChoice::Cpu) {
    // With device enumeration its hardware devices are every GPU there is;
    // without it, the other displays may still sit on one.
    std::vector<Candidate> gpus = devices.hardware;
    if (!devices.enumerated) gpus = {surfacelessPlatform(), defaultDisplay()};
    else if (gpus.empty())
      notes.push_back("no hardware EGL device (" + std::to_string(devices.software.size()) +
                      " software device(s) enumerated)");
    if (auto context = tryAll(gpus, Want::Hardware)) return context;
    if (options.renderer == RendererChoice::Gpu) {
      if (error) *error = "no GPU renderer: " + joined(notes);
      return nullptr;
    }
  }

  std::vector<Candidate> cpus = {surfacelessPlatform()};
  cpus.insert(cpus.end(), devices.software.begin(), devices.software.end());
  cpus.push_back(defaultDisplay());
  const Want want = options.renderer == RendererChoice::Cpu ? Want::Software : Want::Any;
  if (auto context = tryAll(cpus, want)) return context;
  if (error)
    *error = std::string(options.renderer == RendererChoice::Cpu ? "no CPU renderer: " : "no EGL display: ") +
             joined(notes);
  return nullptr;
}

}  // namespace gfx
