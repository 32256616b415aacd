#include "platform/image.h"

#include <algorithm>
#include <climits>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wshadow"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
// A few header bytes can claim a picture of millions of pixels a side; the
// production's pictures are at most 2048 wide, and GL textures rarely exceed
// 16384. Larger claims are refused before anything is allocated.
#define STBI_MAX_DIMENSIONS 8192
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace platform {
namespace {

// True for a JPEG (it starts with the start-of-image marker) that has no
// end-of-image marker after its last start-of-scan marker. Neither marker can
// occur inside entropy-coded data, where every 0xFF byte is stuffed.
// Why a JPEG (it starts with the start-of-image marker) is cut short, or
// null: no start-of-scan marker at all, or no end-of-image marker after the
// last one. Neither marker occurs inside entropy-coded data, where every 0xFF
// byte is stuffed.
// Where a JPEG's data starts, just after its start-of-image marker (the
// decoder lets fill bytes 0xFF stand before it), or 0 for other files.
size_t jpegStart(const uint8_t* b, size_t size) {
  size_t i = 0;
  while (i < size && b[i] == 0xFF) ++i;
  return i >= 1 && i < size && b[i] == 0xD8 ? i + 1 : 0;
}

const char* jpegCut(const uint8_t* b, size_t size) {
  const size_t start = jpegStart(b, size);
  if (start == 0) return nullptr;
  size_t lastScan = 0;
  for (size_t i = start; i + 1 < size; ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) lastScan = i;
  if (lastScan == 0) return "JPEG data ends before the picture (no start-of-scan marker)";
  for (size_t i = lastScan + 2; i + 1 < size; ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xD9) return nullptr;
  return "JPEG data ends early (no end-of-image marker)";
}

// Why the Huffman tables of a JPEG would overrun the decoder, or null. The
// decoder (the libstb-dev release we build with) writes one entry per code
// of a table into 257 places without checking the table's total, so a table
// claiming more than 256 codes writes past its end: such files are refused
// here first. Walks the marker segments, and the entropy-coded data after
// each start-of-scan, to every table (progressive files have some between
// scans).
const char* jpegHuffmanFault(const uint8_t* b, size_t size) {
  size_t i = jpegStart(b, size);
  if (i == 0) return nullptr;
  while (i + 1 < size) {
    if (b[i] != 0xFF) {  // entropy-coded data: on to the next marker
      ++i;
      continue;
    }
    const uint8_t marker = b[i + 1];
    if (marker == 0xFF || marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      i += marker == 0xFF ? 1 : 2;  // fill byte, stuffed byte, or a marker without a length
      continue;
    }
    if (marker == 0xD9) return nullptr;  // end of image
    if (i + 3 >= size) return nullptr;   // cut short: the decoder says so
    const size_t length = (static_cast<size_t>(b[i + 2]) << 8) | b[i + 3];
    if (length < 2) return "bad JPEG segment length";
    const size_t end = std::min(size, i + 2 + length);
    if (marker == 0xC4) {
      for (size_t t = i + 4; t < end;) {
        if (t + 17 > end) return "bad JPEG Huffman table (cut short)";
        size_t codes = 0;
        for (int k = 1; k <= 16; ++k) codes += b[t + k];
        if (codes > 256) return "bad JPEG Huffman table (more than 256 codes)";
        t += 17 + codes;
      }
    }
    i = end;
  }
  return nullptr;
}

}  // namespace

bool decodeImage(const void* bytes, size_t size, DecodedImage* out, std::string* error) {
  if (bytes == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX)) {
    if (error) *error = "no image data";
    return false;
  }
  // The decoder pads a JPEG cut short with grey and calls it good; a file
  // whose scan data runs to the end without the end-of-image marker is cut.
  if (const char* cut = jpegCut(static_cast<const uint8_t*>(bytes), size)) {
    if (error) *error = cut;
    return false;
  }
  if (const char* fault = jpegHuffmanFault(static_cast<const uint8_t*>(bytes), size)) {
    if (error) *error = fault;
    return false;
  }
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(bytes), static_cast<int>(size),
                                          &width, &height, &channels, 4);
  if (!pixels) {
    if (error) *error = stbi_failure_reason() ? stbi_failure_reason() : "undecodable image";
    return false;
  }
  out->width = static_cast<uint32_t>(width);
  out->height = static_cast<uint32_t>(height);
  out->rgba.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  stbi_image_free(pixels);
  return true;
}

}  // namespace platform
