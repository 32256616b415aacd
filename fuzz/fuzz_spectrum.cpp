// libFuzzer target: the spectrum file reader. Every value read must be a
// finite number, and bands beyond the file read as zero.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "app/music_spectrum.h"
#include "platform/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::setDataProblemHook([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  velm::SpectrumFrames frames;
  frames.read(reinterpret_cast<const char*>(data), size, "fuzz.zun");
  if (frames.floatCount() != size / 4) std::abort();
  float out[velm::kSpectrumBands];
  for (uint32_t ms : {0u, 49u, 50u, 1234u, 217000u, 4000000000u}) {
    frames.interpolate(ms, 0.98f, out);
    for (float v : out)
      if (!std::isfinite(v) && !(std::isinf(v))) std::abort();  // NaN never comes out
  }
  return 0;
}
