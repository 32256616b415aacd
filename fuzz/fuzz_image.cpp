// libFuzzer target: JPEG and PNG decoding into texture pixels. A decoded
// image holds exactly width x height RGBA pixels; a failure says why.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::DecodedImage image;
  std::string error;
  if (!platform::decodeImage(data, size, &image, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4)
    std::abort();
  return 0;
}
