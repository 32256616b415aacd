/*
 * Checks the capture command line parser and the frame planning built on it. A run either writes
 * stills at listed times into a PNG folder or writes one video over a start and end span; bad
 * arguments are refused with a reason in the error text. FramePlan then decides from the parsed
 * options which frame numbers are drawn, and firstFrameAtOrAfter, frameTimeMs and stillPath give
 * the frame arithmetic and the still file names.
 */
#include <gtest/gtest.h>

#include "capture/capture_options.h"

namespace velm::capture {
namespace {

TEST(CaptureOptions, ReadsStillsAndVideoRuns) {
  std::string error;
  auto stills = parseOptions({"--at", "2,1.5,170", "--png-dir", "out/s", "--size", "800x600", "--fps", "30"}, &error);
  ASSERT_TRUE(stills) << error;
  EXPECT_EQ(stills->width, 800u);
  EXPECT_EQ(stills->height, 600u);
  EXPECT_EQ(stills->fps, 30u);
  EXPECT_EQ(stills->stillTimes, (std::vector<double>{1.5, 2, 170}));
  EXPECT_EQ(stills->renderer, gfx::RendererChoice::Auto);
  auto video = parseOptions({"--video", "out/v.mp4", "--end", "12.5", "--renderer", "cpu"}, &error);
  ASSERT_TRUE(video) << error;
  // The video run gives no --size or --fps, so these are the defaults; renderer "cpu" maps to
  // RendererChoice::Cpu.
  EXPECT_EQ(video->width, 640u);
  EXPECT_EQ(video->fps, 60u);
  EXPECT_EQ(video->endTime, 12.5);
  EXPECT_EQ(video->renderer, gfx::RendererChoice::Cpu);
}

TEST(CaptureOptions, RefusesMistakesWithAReason) {
  const struct {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{}, "choose either"},
      {{"--at", "1"}, "go together"},
      {{"--png-dir", "d"}, "go together"},
      {{"--at", "1", "--png-dir", "d", "--video", "v.mp4"}, "choose either"},
      {{"--video", "v.mp4", "--size", "640"}, "bad --size"},
      {{"--video", "v.mp4", "--size", "0x480"}, "bad --size"},
      {{"--video", "v.mp4", "--fps", "-3"}, "bad --fps"},
      {{"--at", "1,x", "--png-dir", "d"}, "bad time 'x'"},
      {{"--video", "v.mp4", "--bogus", "1"}, "unknown option --bogus"},
      {{"--video"}, "missing value"},
      {{"--at", "1", "--png-dir", "d", "--start", "1"}, "go with --video"},
      {{"--video", "v.mp4", "--start", "9", "--end", "8"}, "--end must be after --start"},
      {{"--video", "v.mp4", "--start", "-1"}, "bad --start"},
      {{"--video", "v.mp4", "--renderer", "GPU"}, "bad --renderer 'GPU'"},
  };
  for (const auto& c : cases) {
    std::string error;
    // Each case only has to name its reason somewhere in the error, so surrounding text may
    // change.
    EXPECT_FALSE(parseOptions(c.args, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << "got: " << error;
  }
}

TEST(CaptureOptions, SeekingDrawsOnlyTheFramesWritten) {
  std::string error;
  auto video = parseOptions({"--video", "v.mp4", "--start", "0.3", "--end", "2", "--fps", "60"}, &error);
  ASSERT_TRUE(video) << error;
  EXPECT_EQ(video->startTime, 0.3);
  EXPECT_TRUE(video->seek);
  // Frame 18 is at 300 ms (18 x 1000 / 60); frame 17 at 283 ms.
  const FramePlan plan(*video);
  EXPECT_EQ(plan.firstVideoFrame(), 18u);
  // The second argument is 0 for video; for stills it is the number of stills already written, as
  // the cases below read.
  EXPECT_FALSE(plan.drawn(17, 0));
  EXPECT_TRUE(plan.drawn(18, 0));

  // Stills: only the first frame at or after each time is drawn.
  auto stills = parseOptions({"--at", "0.5,0.55", "--png-dir", "d", "--fps", "10"}, &error);
  ASSERT_TRUE(stills) << error;
  const FramePlan stillPlan(*stills);
  // At 10 fps frame 5 is at 0.5 s, the first frame at or after the first still. Frame 6, at 0.6 s,
  // is the first at or after 0.55 s.
  EXPECT_FALSE(stillPlan.drawn(4, 0));
  EXPECT_TRUE(stillPlan.drawn(5, 0));
  EXPECT_FALSE(stillPlan.drawn(5, 1)) << "0.5 s does not reach the second still";
  EXPECT_TRUE(stillPlan.drawn(6, 1));
  EXPECT_FALSE(stillPlan.drawn(7, 2)) << "every still written";

  auto everything = parseOptions({"--no-seek", "--video", "v.mp4", "--start", "5"}, &error);
  ASSERT_TRUE(everything) << error;
  EXPECT_FALSE(everything->seek);
  // Without seeking, even frame 0 is drawn, though --start is 5.
  EXPECT_TRUE(FramePlan(*everything).drawn(0, 0));
}

TEST(CaptureOptions, FirstFrameAtOrAfterATime) {
  const struct {
    double seconds;
    uint32_t fps;
    uint64_t frame;
  } cases[] = {{0, 60, 0}, {0.3, 60, 18}, {0.301, 60, 19}, {1, 60, 60}, {1.0005, 60, 61}, {2.5, 10, 25}, {2.51, 10, 26}};
  // Examples: 0.301 s at 60 fps is past frame 18 (300 ms), so the answer is 19 (about 316.7 ms).
  // 1.0005 s is past frame 60 (1000 ms), so the answer is 61.
  for (const auto& c : cases) {
    const uint64_t f = firstFrameAtOrAfter(c.seconds, c.fps);
    EXPECT_EQ(f, c.frame) << c.seconds << " s at " << c.fps << " fps";
    // The 1e-9 tolerance lets a frame time equal to the asked time pass despite rounding.
    EXPECT_GE(frameTimeMs(f, c.fps) / 1000.0, c.seconds - 1e-9);
    if (f > 0) {
      EXPECT_LT(frameTimeMs(f - 1, c.fps) / 1000.0, c.seconds);
    }
  }
}

TEST(CaptureOptions, StillNamesAreWholeMillisecondsInSixDigits) {
  // The name is t followed by the time in whole milliseconds, padded to six digits: 170 s gives
  // 170000, and 0.0004 s gives 0.
  EXPECT_EQ(stillPath("out/s", 170), "out/s/t170000.png");
  EXPECT_EQ(stillPath("d", 1.5), "d/t001500.png");
  EXPECT_EQ(stillPath("d", 0.0004), "d/t000000.png");
}

}  // namespace
}  // namespace velm::capture
