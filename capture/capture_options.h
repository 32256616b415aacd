// Command line of velm-capture, the offline renderer: the picture size, the
// frame rate of its virtual clock, the renderer, and what to write (PNG
// stills at music times, or a video of the whole production).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/renderer_choice.h"

namespace velm::capture {

struct Options {
  uint32_t width = 640;
  uint32_t height = 480;
  uint32_t fps = 60;
  std::vector<double> stillTimes;  // seconds of music, ascending
  std::string pngDir;
  std::string videoPath;
  std::optional<double> startTime;  // seconds of music: the video's first frame
  std::optional<double> endTime;    // seconds of music: no frame at or after it
  bool seek = true;                 // false: draw every frame, not only those written
  gfx::RendererChoice renderer = gfx::RendererChoice::Auto;
};

// Music time of frame i on the virtual clock, in whole milliseconds.
uint32_t frameTimeMs(uint64_t frame, uint32_t fps);
// The first frame whose time is at or after `seconds`.
uint64_t firstFrameAtOrAfter(double seconds, uint32_t fps);

// Which frames are drawn. Frames before the first one written run only their
// CPU side (the device skips drawing), because nothing on the GPU carries from
// one frame to the next; with seeking off every frame is drawn.
class FramePlan {
 public:
  explicit FramePlan(const Options& options);
  // Whether frame i must be drawn, given the index of the next still to write.
  bool drawn(uint64_t frame, size_t nextStill) const;
  // The video's first frame (0 without --start).
  uint64_t firstVideoFrame() const { return firstVideoFrame_; }

 private:
  const Options& options_;
  uint64_t firstVideoFrame_ = 0;
};

// Parses argv[1..]; on a mistake returns nothing and says why in *error.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string* error);
const char* usage();
// "DIR/t170000.png" for 170 s: the time in whole milliseconds, six digits.
std::string stillPath(const std::string& dir, double seconds);

}  // namespace velm::capture
