// How far apart two stills of the same frame are: per colour channel the mean
// and the largest absolute difference, and the share of pixels where some
// channel differs by more than a set amount. Two renderers (a GPU and
// llvmpipe) never agree to the last bit at edges and in filtered texture
// reads, so a still counts as grossly different only when the mean or the
// share of strongly differing pixels is large, never for its largest
// difference alone. It reads no files; velm-still-diff does.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/image.h"

namespace velm::stilldiff {

struct Limits {
  double mean = 3.0;         // largest mean difference per channel, 0..255
  int strong = 64;           // a pixel differs strongly above this in some channel
  double strongShare = 0.02; // largest share of strongly differing pixels, 0..1
};

struct Difference {
  std::array<double, 3> mean{};  // R, G, B
  std::array<int, 3> max{};
  double strongShare = 0;        // of all pixels
};

// Alpha is not compared. The stills must have the same size (see sameSize).
Difference compare(const platform::DecodedImage& a, const platform::DecodedImage& b, const Limits& limits);
bool sameSize(const platform::DecodedImage& a, const platform::DecodedImage& b);
// Empty when within the limits, else which limit was passed.
std::string grossReason(const Difference& d, const Limits& limits);

}  // namespace velm::stilldiff
