// libFuzzer target: font files through FreeType into our glyph outlines,
// tessellation and extrusion, for the characters the captions use.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/glyph_mesh.h"
#include "platform/messages.h"
#include "platform/text/text_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/velm-fuzz-font-" + std::to_string(getpid()) + ".ttf";
  static const bool quiet = [] {
    platform::setDataProblemHook([](const std::string&) {});  // libFuzzer's own lines stay on stderr
    return true;
  }();
  (void)quiet;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  if (!platform::registerFontFace("Fuzzed", path)) return 0;
  auto font = platform::TextFont::open("Fuzzed", 1, 400, false);
  for (char c : std::string("Ag0:-")) {
    if (!std::isfinite(font->charWidth(c))) std::abort();
    platform::GlyphMesh mesh;
    if (font->buildGlyphMesh(c, 0.01f, 0.1f, mesh)) {
      for (float v : mesh.positions)
        if (!std::isfinite(v)) std::abort();
      for (uint32_t i : mesh.indices)
        if (i >= mesh.positions.size() / 3) std::abort();
    }
  }
  platform::unregisterFontFile(path);
  return 0;
}
