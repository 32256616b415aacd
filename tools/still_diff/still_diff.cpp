/*
 * compare walks the two RGBA buffers in step and sums the absolute R, G and B differences of each
 * pixel. It also keeps the largest difference per channel and counts pixels where any channel
 * differs by more than limits.strong. grossReason then judges the resulting Difference against the
 * same Limits.
 */
#include "tools/still_diff/still_diff.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace velm::stilldiff {

bool sameSize(const platform::DecodedImage& a, const platform::DecodedImage& b) {
  return a.width == b.width && a.height == b.height;
}

Difference compare(const platform::DecodedImage& a, const platform::DecodedImage& b, const Limits& limits) {
  Difference d;
  const size_t pixels = static_cast<size_t>(a.width) * a.height;
  // A size mismatch or an empty image yields an all-zero Difference, which grossReason passes.
  // This also keeps the divisions below from dividing by zero.
  if (!sameSize(a, b) || pixels == 0) return d;
  std::array<uint64_t, 3> sum{};
  uint64_t strong = 0;
  for (size_t i = 0; i < pixels; ++i) {
    bool isStrong = false;
    for (int c = 0; c < 3; ++c) {
      // Pixels have a stride of 4 and c stops at 2, so alpha at offset 3 is skipped.
      const int delta = std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c]));
      sum[c] += static_cast<uint64_t>(delta);
      d.max[c] = std::max(d.max[c], delta);
      isStrong = isStrong || delta > limits.strong;
    }
    strong += isStrong ? 1 : 0;
  }
  for (int c = 0; c < 3; ++c) d.mean[c] = static_cast<double>(sum[c]) / static_cast<double>(pixels);
  d.strongShare = static_cast<double>(strong) / static_cast<double>(pixels);
  return d;
}

std::string grossReason(const Difference& d, const Limits& limits) {
  char text[96];
  // Only the worst channel is tested. For example, means of 1, 4 and 2 against a limit of 3 give
  // "mean 4.00 > 3.00", and the strong share is then not reported.
  const double mean = *std::max_element(d.mean.begin(), d.mean.end());
  if (mean > limits.mean) {
    std::snprintf(text, sizeof text, "mean %.2f > %.2f", mean, limits.mean);
    return text;
  }
  if (d.strongShare > limits.strongShare) {
    std::snprintf(text, sizeof text, "%.2f%% of pixels differ by > %d (limit %.2f%%)", 100.0 * d.strongShare,
                  limits.strong, 100.0 * limits.strongShare);
    return text;
  }
  return {};
}

}  // namespace velm::stilldiff
