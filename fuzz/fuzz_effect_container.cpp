// libFuzzer target: the compiled effect container (.fxo) parser. Whatever
// parses must serialise back to the very same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gfx/effect_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gfx::EffectDesc desc;
  std::string error;
  if (!gfx::parseEffect(data, size, &desc, &error)) {
    if (error.empty()) std::abort();  // a failure always says why
    return 0;
  }
  const std::vector<uint8_t> again = gfx::serializeEffect(desc);
  if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
  return 0;
}
