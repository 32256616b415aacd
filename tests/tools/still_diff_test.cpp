/*
 * Tests the still comparison: per-channel mean and largest difference, the share of pixels that
 * differ strongly, the rule for a gross difference, and the size check made before comparing.
 */
#include "tools/still_diff/still_diff.h"

#include <gtest/gtest.h>

#include <functional>

namespace velm::stilldiff {
namespace {

// A 10 x 10 still of one grey, opaque.
platform::DecodedImage grey(uint8_t value) {
  platform::DecodedImage image;
  image.width = image.height = 10;
  image.rgba.assign(400, value);
  // Every fourth byte from index 3 is alpha; setting it to 255 makes the still opaque.
  for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

TEST(StillDiff, MeasuresPerChannelAndFlagsOnlyGrossDifferences) {
  using Change = std::function<void(platform::DecodedImage&)>;
  // Adds delta to one channel of the first count pixels; the deltas used keep every value within
  // 0..255.
  auto pixels = [](int count, int channel, int delta) -> Change {
    return [=](platform::DecodedImage& im) {
      for (int i = 0; i < count; ++i) im.rgba[static_cast<size_t>(i) * 4 + channel] += delta;
    };
  };
  const struct {
    const char* what;
    Change change;
    int channel;  // the channel whose mean and largest difference are checked
    double mean;
    int max;
    double strongShare;
    bool gross;
  } cases[] = {
      {"the same still", [](platform::DecodedImage&) {}, 0, 0.0, 0, 0.0, false},
      {"one edge pixel flips", pixels(1, 0, 127), 0, 1.27, 127, 0.01, false},
      {"every pixel one step off", pixels(100, 1, 1), 1, 1.0, 1, 0.0, false},
      {"only alpha differs", pixels(100, 3, -100), 0, 0.0, 0, 0.0, false},
      {"the whole picture brighter", pixels(100, 2, 10), 2, 10.0, 10, 0.0, true},
      {"a few pixels far off", pixels(3, 1, 70), 1, 2.1, 70, 0.03, true},
  };
  // "A few pixels far off" has mean 3 x 70 / 100 = 2.1, under the limit of 3, yet 3% of pixels
  // differ by more than 64, so it is gross; "whole picture brighter" is gross on its mean of 10
  // alone.
  const Limits limits;  // mean 3, 2% of pixels over 64
  for (const auto& c : cases) {
    const platform::DecodedImage a = grey(100);
    platform::DecodedImage b = grey(100);
    c.change(b);
    const Difference d = compare(a, b, limits);
    EXPECT_NEAR(d.mean[c.channel], c.mean, 1e-9) << c.what;
    EXPECT_EQ(d.max[c.channel], c.max) << c.what;
    EXPECT_NEAR(d.strongShare, c.strongShare, 1e-9) << c.what;
    // An empty reason means the difference is not gross.
    EXPECT_EQ(!grossReason(d, limits).empty(), c.gross) << c.what << ": " << grossReason(d, limits);
  }
}

TEST(StillDiff, StillsOfDifferentSizesAreNotCompared) {
  platform::DecodedImage small = grey(0);
  small.width = 5;
  small.height = 20;
  // Both stills hold 100 pixels, yet 5 x 20 is not 10 x 10, so width and height are checked, not
  // just the pixel count.
  EXPECT_FALSE(sameSize(grey(0), small));
  EXPECT_TRUE(sameSize(grey(0), grey(255)));
}

}  // namespace
}  // namespace velm::stilldiff
