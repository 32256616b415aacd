// Runs the real velm-capture program headless and checks what a viewer would
// notice in its stills.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

struct Outcome {
  int status = -1;  // the exit status, or minus the signal that ended it
  std::string said;  // standard error
};

// Runs velm-capture in `dir` (where it finds data/) with `prefix` before the
// command (e.g. "PATH=...:$PATH "), keeping what it said on standard error.
Outcome runIn(const std::string& dir, const std::string& arguments, const std::string& prefix = "") {
  const std::string err = ::testing::TempDir() + "velm-capture-stderr.txt";
  const std::string command = "cd '" + dir + "' && " + prefix + "'" + VELM_CAPTURE_BIN + "' " + arguments +
                              " 2>'" + err + "' >/dev/null";
  const int status = std::system(command.c_str());
  Outcome o;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  o.said.assign(std::istreambuf_iterator<char>(in), {});
  return o;
}

// A copy of the production's data in a scratch folder, for damaging.
std::string copyOfData(const std::string& name) {
  const std::string dir = ::testing::TempDir() + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::copy(std::filesystem::current_path() / "data", dir + "/data",
                        std::filesystem::copy_options::recursive);
  return dir;
}

// One damaged file at a time: the still is written all the same, the file is
// named with its reason on standard error, and the exit status says so.
TEST(CaptureRun, DamagedDataIsNamedTheStillIsWrittenAndTheExitStatusIs1) {
  const std::string dir = copyOfData("velm-capture-damaged");
  auto resize = [&](const std::string& file, double keep) {
    const auto path = dir + "/data/" + file;
    std::filesystem::resize_file(path, static_cast<uintmax_t>(std::filesystem::file_size(path) * keep));
  };
  auto noise = [&](const std::string& file) {
    std::ofstream out(dir + "/data/" + file, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919 + 13) & 0xFF));
  };
  const struct {
    const char* what;
    std::function<void()> damage, repair;
    const char* line;  // the start of the named line
  } cases[] = {
      {"effect of random bytes", [&] { noise("SolidObject.fxo"); },
       [&] { std::filesystem::copy_file("data/SolidObject.fxo", dir + "/data/SolidObject.fxo",
                                        std::filesystem::copy_options::overwrite_existing); },
       "velm: data/SolidObject.fxo: not a usable effect (not a compiled effect (bad magic)); what it draws is skipped"},
      {"truncated model", [&] { resize("town.x", 0.5); },
       [&] { std::filesystem::copy_file("data/town.x", dir + "/data/town.x",
                                        std::filesystem::copy_options::overwrite_existing); },
       "velm: data/town.x: not a readable model ("},
      {"missing picture", [&] { std::filesystem::remove(dir + "/data/moon.jpg"); },
       [&] { std::filesystem::copy_file("data/moon.jpg", dir + "/data/moon.jpg"); },
       "velm: data/moon.jpg: cannot open (No such file or directory)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    std::filesystem::remove_all(dir + "/out");
    const Outcome o = runIn(dir, "--fps 5 --size 160x90 --at 3 --png-dir out");
    c.repair();
    EXPECT_EQ(o.status, 1) << o.said;
    EXPECT_TRUE(std::filesystem::exists(dir + "/out/t003000.png")) << "the production went on to the still";
    EXPECT_NE(o.said.find(c.line), std::string::npos) << o.said;
    EXPECT_NE(o.said.find("velm-capture: wrote 1 still(s)"), std::string::npos) << o.said;
  }
  // Undamaged, the same run is clean.
  const Outcome clean = runIn(dir, "--fps 5 --size 160x90 --at 3 --png-dir out");
  EXPECT_EQ(clean.status, 0) << clean.said;
  EXPECT_EQ(clean.said.find("velm: "), std::string::npos) << clean.said;
  std::filesystem::remove_all(dir);
}

// Without the music file the video is made all the same, with no sound; the
// file is named with its reason and the exit status says so. The scratch
// data folder links every file of the production's data but the music.
TEST(CaptureRun, AVideoWithoutItsMusicIsMadeSilentAndTheMusicIsNamed) {
  if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0) GTEST_SKIP() << "no ffmpeg";
  const std::string dir = ::testing::TempDir() + "velm-capture-no-music";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir + "/data");
  const std::string music = "torvane (short version) 192kbps.mp3";
  ASSERT_TRUE(std::filesystem::exists("data/" + music));
  for (const auto& entry : std::filesystem::directory_iterator("data"))
    if (entry.path().filename() != music)
      std::filesystem::create_symlink(std::filesystem::absolute(entry.path()),
                                      std::filesystem::path(dir) / "data" / entry.path().filename());
  const Outcome o = runIn(dir, "--fps 5 --size 160x90 --end 0.6 --video out.mp4");
  EXPECT_EQ(o.status, 1) << o.said;
  EXPECT_NE(o.said.find("velm: data/" + music + ": cannot open (No such file or directory); the video has no sound\n"),
            std::string::npos)
      << o.said;
  EXPECT_NE(o.said.find("velm-capture: wrote out.mp4 (3 frames)"), std::string::npos) << o.said;
  EXPECT_EQ(videoFrames(dir + "/out.mp4"), 3);
  std::filesystem::remove_all(dir);
}

// An ffmpeg that stops reading must not kill velm-capture through SIGPIPE:
// it says what happened and exits with 1.
TEST(CaptureRun, AnFfmpegThatExitsEarlyIsReportedNotASignal) {
  const std::string bin = ::testing::TempDir() + "velm-fake-ffmpeg";
  std::filesystem::create_directories(bin);
  {
    std::ofstream script(bin + "/ffmpeg");
    script << "#!/bin/sh\nexec 0<&-\nexit 3\n";
  }
  std::filesystem::permissions(bin + "/ffmpeg", std::filesystem::perms::owner_all);
  const std::string root = std::filesystem::current_path().string();
  const Outcome o = runIn(root, "--fps 5 --size 160x90 --video '" + ::testing::TempDir() + "never.mp4' --start 1 --end 3",
                          "PATH='" + bin + "':\"$PATH\" ");
  EXPECT_EQ(o.status, 1) << o.said;
  EXPECT_NE(o.said.find("ffmpeg stopped taking frames"), std::string::npos) << o.said;
  EXPECT_NE(o.said.find("ffmpeg exited with status 3"), std::string::npos) << o.said;
}

// A video path with quotes, spaces and a leading dash is a file name, never shell or option syntax.
TEST(CaptureRun, AVideoPathWithQuotesIsWrittenAsNamed) {
  if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0) GTEST_SKIP() << "no ffmpeg";
  const std::string dir = ::testing::TempDir() + "velm-capture-quotes";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string name = dir + "/it's \"a\" $(touch pwned) -clip.mp4";
  std::string quoted;  // for the shell that runs the test's command line
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const Outcome o = runIn(std::filesystem::current_path().string(),
                          "--fps 10 --size 160x90 --start 40 --end 40.5 --video '" + quoted + "'");
  EXPECT_EQ(o.status, 0) << o.said;
  EXPECT_TRUE(std::filesystem::exists(name)) << o.said;
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  std::filesystem::remove_all(dir);
}

// 1 x 1 still has a picture of one pixel: targets get surfaces, and no
// "Velm error" message comes up for every effect of every frame.
TEST(CaptureRun, ATinyPictureRunsWithoutErrors) {
  const std::string dir = ::testing::TempDir() + "velm-capture-tiny";
  std::filesystem::remove_all(dir);
  const Outcome o = runIn(std::filesystem::current_path().string(), "--fps 5 --size 1x1 --at 3,160 --png-dir '" + dir + "'");
  EXPECT_EQ(o.status, 0) << o.said;
  EXPECT_EQ(o.said.find("Velm error"), std::string::npos) << o.said.substr(0, 400);
  EXPECT_TRUE(std::filesystem::exists(dir + "/t160000.png"));
}

TEST(CaptureRun, BadOptionsPrintUsageAndExitWith2) {
  EXPECT_EQ(run("--size nonsense --video x.mp4"), 2);
  EXPECT_EQ(run(""), 2);
}

}  // namespace
