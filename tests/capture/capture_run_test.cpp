// Runs the real velm-capture program headless and checks what a viewer would
// notice in its stills.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/image.h"

namespace {

int run(const std::string& arguments) {
  const std::string command = std::string("'") + VELM_CAPTURE_BIN + "' " + arguments + " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

platform::DecodedImage load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  platform::DecodedImage image;
  EXPECT_TRUE(platform::decodeImage(bytes.data(), bytes.size(), &image, nullptr)) << path;
  return image;
}

TEST(CaptureRun, StillsShowTheLetterboxBars) {
  const std::string dir = ::testing::TempDir() + "velm-capture-stills";
  std::filesystem::remove_all(dir);
  ASSERT_EQ(run("--at 1,2 --png-dir '" + dir + "'"), 0);
  for (const char* name : {"t001000.png", "t002000.png"}) {
    const platform::DecodedImage image = load(dir + "/" + name);
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 480u);
    // 640 x 480 shows the 16:9 picture in rows 60 to 418; the rest is black.
    for (uint32_t y : {0u, 30u, 59u, 419u, 450u, 479u})
      for (uint32_t x = 0; x < 640; x += 7) {
        const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * 640 + x) * 4];
        ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << name << " row " << y << " column " << x;
      }
  }
}

// Seeking runs the frames before a still without drawing them; the still must
// come out exactly as when every frame is drawn. 45 s shows a town caption,
// 53.4 s the workshop just after the scene change, with its own caption.
TEST(CaptureRun, AStillAfterSeekingEqualsTheStillOfAFullRun) {
  const std::string dir = ::testing::TempDir() + "velm-capture-seek";
  std::filesystem::remove_all(dir);
  const std::string common = "--fps 5 --size 160x90 --at 45,53.4 ";
  ASSERT_EQ(run(common + "--png-dir '" + dir + "/seek'"), 0);
  ASSERT_EQ(run(common + "--no-seek --png-dir '" + dir + "/full'"), 0);
  for (const char* name : {"t045000.png", "t053400.png"}) {
    const platform::DecodedImage seek = load(dir + "/seek/" + name), full = load(dir + "/full/" + name);
    ASSERT_EQ(seek.rgba.size(), full.rgba.size()) << name;
    size_t lit = 0;
    for (size_t i = 0; i < full.rgba.size(); i += 4) lit += full.rgba[i] + full.rgba[i + 1] + full.rgba[i + 2] > 30;
    EXPECT_GT(lit, full.rgba.size() / 4 / 10) << name << ": the picture is mostly black, so the check proves little";
    EXPECT_TRUE(seek.rgba == full.rgba) << name << " differs after seeking";
  }
}

// ffprobe's count of video frames in a file, or -1.
int videoFrames(const std::string& path) {
  const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_read_frames -of csv=p=0 '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  int frames = -1;
  if (std::fscanf(pipe, "%d", &frames) != 1) frames = -1;
  pclose(pipe);
  return frames;
}

// Two segments joined by ffmpeg's concat demuxer hold the frames of one run
// over the same span, in the same order, with the same pictures (up to the
// encoder's loss: each frame is compared by PSNR).
TEST(CaptureRun, SegmentsJoinIntoTheSameVideoAsOneRun) {
  if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0) GTEST_SKIP() << "no ffmpeg";
  const std::string dir = ::testing::TempDir() + "velm-capture-segments";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string common = "--fps 10 --size 160x90 --video '" + dir;
  ASSERT_EQ(run(common + "/a.mp4' --start 40 --end 41.5"), 0);
  ASSERT_EQ(run(common + "/b.mp4' --start 41.5 --end 43"), 0);
  ASSERT_EQ(run(common + "/whole.mp4' --start 40 --end 43"), 0);
  std::ofstream(dir + "/list.txt") << "file 'a.mp4'\nfile 'b.mp4'\n";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f concat -safe 0 -i '" + dir + "/list.txt' -c copy '" + dir +
                         "/joined.mp4'").c_str()),
            0);
  EXPECT_EQ(videoFrames(dir + "/a.mp4"), 15);
  EXPECT_EQ(videoFrames(dir + "/joined.mp4"), 30);
  EXPECT_EQ(videoFrames(dir + "/whole.mp4"), 30);
  // The lowest PSNR of any frame pair; x264 at crf 18 keeps equal pictures far above 30 dB.
  const std::string psnr = "ffmpeg -v error -i '" + dir + "/joined.mp4' -i '" + dir +
                           "/whole.mp4' -lavfi psnr=stats_file='" + dir + "/psnr.txt' -f null - && "
                           "sed 's/.*psnr_avg:\\([0-9.inf]*\\).*/\\1/' '" + dir + "/psnr.txt' | sort -g | head -1";
  FILE* pipe = popen(psnr.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char worst[64] = "";
  ASSERT_NE(std::fgets(worst, sizeof worst, pipe), nullptr);
  pclose(pipe);
  const double db = std::string(worst).rfind("inf", 0) == 0 ? 1e9 : std::atof(worst);
  EXPECT_GT(db, 30.0) << "a joined frame differs from the one-run frame (" << worst << " dB)";
}

TEST(CaptureRun, BadOptionsPrintUsageAndExitWith2) {
  EXPECT_EQ(run("--size nonsense --video x.mp4"), 2);
  EXPECT_EQ(run(""), 2);
}

}  // namespace
