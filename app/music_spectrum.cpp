/*
 * Turns the spectrum file into floats and blends two neighbouring frames into a caller's 64-band
 * array. load reads the whole file and passes the bytes to read, which rebuilds floats_ from them.
 * band and interpolate only read floats_, and a frame past the end reads as zero. So a missing or
 * short file gives silence instead of an error each frame.
 */
#include "app/music_spectrum.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/messages.h"

namespace velm {

float* spectrum = nullptr;

bool SpectrumFrames::load(const std::string& path) {
  // Cleared first so a failed open leaves no frames rather than those of an earlier load.
  floats_.clear();
  // Cleared so a failed open that sets no errno reports "cannot be read", not a leftover code.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const std::string why = errno ? std::strerror(errno) : "cannot be read";
    platform::showDataFileMessage("error",
                                  "Couldn't open the spectrum file " + path + "; the production runs without it.",
                                  path, "cannot open (" + why + "); every band reads as 0");
    return false;
  }
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  read(bytes.data(), bytes.size(), path);
  return true;
}

void SpectrumFrames::read(const char* bytes, size_t size, const std::string& path) {
  floats_.resize(size / 4);
  size_t notFinite = 0;
  for (size_t i = 0; i < floats_.size(); ++i) {
    uint32_t bits = 0;
    // Bytes are joined low to high, so the file is little-endian on any host; bytes 00 00 80 3f
    // give bits 0x3f800000, which is 1.0f.
    for (int b = 0; b < 4; ++b) bits |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i * 4 + b])) << (8 * b);
    floats_[i] = std::bit_cast<float>(bits);
    // A NaN or infinity would spread through every scene that reads the band.
    if (!std::isfinite(floats_[i])) {
      floats_[i] = 0.0f;
      ++notFinite;
    }
  }
  if (notFinite > 0)
    platform::reportDataProblem(path, std::to_string(notFinite) + " of " + std::to_string(floats_.size()) +
                                          " values are not finite numbers; they read as 0");
}

float SpectrumFrames::band(size_t frame, int k) const {
  const size_t index = frame * kSpectrumBands + static_cast<size_t>(k);
  // The index is only used when the frame lies inside the file, so frame + 1 at the last frame
  // reads 0.
  return frame < frameCount() ? floats_[index] : 0.0f;
}

void SpectrumFrames::interpolate(uint32_t positionMs, float w, float* out) const {
  // At 1234 ms this is frame 24, blended with frame 25 by w.
  const size_t frame = positionMs / kSpectrumFrameMs;
  for (int k = 0; k < kSpectrumBands; ++k) out[k] = (1 - w) * band(frame, k) + w * band(frame + 1, k);
}

}  // namespace velm
