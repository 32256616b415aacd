// velm-capture: the production rendered headless (EGL) on a virtual clock,
// written as PNG stills or as an MP4 with the music. Frame i happens at timer
// and music position i x 1000 / fps ms, so runs are reproducible.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/production.h"
#include "capture/capture_options.h"
#include "capture/video_pipe.h"
#include "engine/engine_context.h"
#include "platform/messages.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

using velm::capture::Options;

bool writePng(const std::string& path, const gfx::Readback& frame) {
  std::vector<uint8_t> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
  for (size_t i = 0, n = static_cast<size_t>(frame.width) * frame.height; i < n; ++i)
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = frame.bytes[i * 4 + c];
  return stbi_write_png(path.c_str(), static_cast<int>(frame.width), static_cast<int>(frame.height), 3, rgb.data(),
                        static_cast<int>(frame.width * 3)) != 0;
}

// Why the music file cannot be read, or empty. A video without it is made
// all the same, with no sound.
std::string unreadable(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::strerror(errno);
  std::fclose(f);
  std::error_code ec;
  return std::filesystem::is_directory(path, ec) ? std::strerror(EISDIR) : "";
}

// One line on standard error, rewritten in place a few times a second.
class Progress {
 public:
  explicit Progress(double endSeconds) : end_(endSeconds), started_(Clock::now()), shown_(started_) {}
  void update(uint64_t frame, double musicSeconds, bool force = false) {
    const auto now = Clock::now();
    if (!force && now - shown_ < std::chrono::milliseconds(250)) return;
    shown_ = now;
    const double wall = std::chrono::duration<double>(now - started_).count();
    const double fps = wall > 0 ? static_cast<double>(frame) / wall : 0.0;
    const double rate = wall > 0 ? musicSeconds / wall : 0.0;  // music seconds per wall second
    const double left = rate > 0 ? std::max(0.0, end_ - musicSeconds) / rate : 0.0;
    std::fprintf(stderr, "\rframe %llu  music %7.2f s  %6.1f fps  %4.0f s left   ",
                 static_cast<unsigned long long>(frame), musicSeconds, fps, left);
    std::fflush(stderr);
  }
  void finish() { std::fputc('\n', stderr); }

 private:
  using Clock = std::chrono::steady_clock;
  double end_;
  Clock::time_point started_, shown_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options = velm::capture::parseOptions({argv + 1, argv + argc}, &error);
  if (!options) {
    std::cerr << "velm-capture: " << error << "\n" << velm::capture::usage();
    return 2;
  }
  const Options& o = *options;
  if (!o.pngDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.pngDir, ec);
    if (ec) {
      std::cerr << "velm-capture: cannot create " << o.pngDir << ": " << ec.message() << "\n";
      return 1;
    }
  }

  // The device first: without the renderer asked for there is nothing to encode.
  velm::RenderWindow window;
  window.settings.width = o.width;
  window.settings.height = o.height;
  window.createHeadlessDevice(o.renderer);
  if (!velm::EngineContext::get().device) return 1;  // the reason is printed already
  const std::string renderer = velm::EngineContext::get().device->rendererName();
  std::cerr << "velm-capture: renderer " << renderer << " (" << (gfx::isSoftwareRenderer(renderer) ? "cpu" : "gpu")
            << ", asked for " << gfx::rendererChoiceName(o.renderer) << ")\n";

  const velm::capture::FramePlan plan(o);
  const uint64_t firstVideoFrame = plan.firstVideoFrame();
  velm::capture::VideoPipe video;
  if (!o.videoPath.empty()) {
    std::string music = velm::kMusicPath;
    if (const std::string why = unreadable(music); !why.empty()) {
      platform::reportDataProblem(music, "cannot open (" + why + "); the video has no sound");
      music.clear();
    }
    const double musicStart = velm::capture::frameTimeMs(firstVideoFrame, o.fps) / 1000.0;
    std::string why;
    if (!video.open(velm::capture::ffmpegArguments(o, music, musicStart), &why)) {
      std::cerr << "velm-capture: cannot start ffmpeg (" << why << "; install the Debian package ffmpeg)\n";
      return 1;
    }
  }

  platform::VirtualClock clock;
  uint64_t frame = 0;
  uint64_t framesWritten = 0;
  size_t nextStill = 0;
  const double endSeconds = !o.stillTimes.empty() ? o.stillTimes.back()
                            : o.endTime            ? *o.endTime
                                                   : velm::FrameLoop::kEndMs / 1000.0;
  Progress progress(endSeconds);
  bool outputFailed = false;

  // One read-back buffer for the whole run: a fresh 1 MB vector per frame
  // would fault in new zeroed pages every frame.
  gfx::Readback pixels;
  velm::ProductionSetup setup;
  setup.timer = &clock;
  setup.openMusic = [&] { return std::make_unique<platform::ClockMusic>(clock); };
  setup.beforeFrame = [&] {
    clock.set(velm::capture::frameTimeMs(frame, o.fps));
    if (gfx::Device* device = velm::EngineContext::get().device) device->setDrawingSkipped(!plan.drawn(frame, nextStill));
  };
  setup.afterFrame = [&](const velm::FrameLoop& loop) {
    const double music = loop.lastPositionMs / 1000.0;
    gfx::Device* device = velm::EngineContext::get().device;
    bool more = true;
    if (!o.videoPath.empty()) {
      if (o.endTime && music >= *o.endTime) return false;
      if (frame >= firstVideoFrame) {
        if (failed(device->readSurface(device->backBuffer(), &pixels)) ||
            !video.write(pixels.bytes.data(), pixels.bytes.size())) {
          std::cerr << "\nvelm-capture: ffmpeg stopped taking frames\n";
          outputFailed = true;
          return false;
        }
        ++framesWritten;
      }
    } else {
      bool read = false;
      while (nextStill < o.stillTimes.size() && music >= o.stillTimes[nextStill]) {
        const std::string path = velm::capture::stillPath(o.pngDir, o.stillTimes[nextStill]);
        if (!read) read = succeeded(device->readSurface(device->backBuffer(), &pixels));
        if (!read || !writePng(path, pixels)) {
          std::cerr << "\nvelm-capture: cannot write " << path << "\n";
          outputFailed = true;
        }
        ++nextStill;
      }
      more = nextStill < o.stillTimes.size();
    }
    ++frame;
    progress.update(frame, music, !more);
    return more;
  };
  velm::runProduction(window, setup);
  progress.finish();

  if (!o.videoPath.empty()) {
    std::string why;
    if (video.close(&why) != 0) {
      std::cerr << "velm-capture: ffmpeg " << why << "; " << o.videoPath << " is not complete\n";
      return 1;
    }
    std::cerr << "velm-capture: wrote " << o.videoPath << " (" << framesWritten << " frames)\n";
  } else {
    std::cerr << "velm-capture: wrote " << nextStill << " still(s) to " << o.pngDir << "\n";
    if (nextStill < o.stillTimes.size()) outputFailed = true;  // the production ended first
  }
  // Every message reached standard error as it came; error messages and data
  // problems (counted by the message layer) make the exit status non-zero now
  // that the output is finished.
  const int problems = platform::dataProblemCount();
  const int errors = platform::errorMessageCount();
  if (problems > 0 || errors > 0)
    std::cerr << "velm-capture: finished with " << problems << " data problem(s) and " << errors
              << " error message(s); exit status 1\n";
  return errors > 0 || problems > 0 || outputFailed ? 1 : 0;
}
