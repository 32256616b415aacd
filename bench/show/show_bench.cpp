// The production itself on the headless device, frame by frame at 60 frames
// per second of music time, as velm-capture draws it. Each benchmark seeks to
// a time in one scene (the frames before it run with drawing skipped), then
// times drawn frames with glFinish, so the time includes the GPU's (or
// llvmpipe's) work. "ShowPasses" splits the same frames by pass: each
// renderable, the caption overlay, the picture quads and the read-back, each
// timed between glFinish calls (exclusive of the passes nested inside it).
// "ShowEncode" times ffmpeg's H.264 encoding of a frame as velm-capture runs it.
//
// Picture size: VELM_BENCH_SIZE=WxH (default 640x480); renderer: VELM_RENDERER. The production loads
// once per process; benchmarks run in time order, so run them in one go.
#include <benchmark/benchmark.h>
#include <cxxabi.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/production.h"
#include "engine/engine_context.h"
#include "engine/pass_timing.h"
#include "platform/audio/music.h"
#include "platform/clock.h"
#include "platform/gfx/renderer_choice.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kFps = 60;
constexpr int kFramesTimed = 60;
constexpr int kWarmUpFrames = 5;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class Show {
 public:
  static Show& get() {
    static Show show;
    return show;
  }

  gfx::Device* device() { return velm::EngineContext::get().device; }
  uint32_t nowMs() const { return static_cast<uint32_t>(frame_ * 1000 / kFps); }
  uint32_t width() const { return window_.settings.width; }
  uint32_t height() const { return window_.settings.height; }

  // Runs frames without drawing until the next frame is at or after `ms`.
  void seek(uint32_t ms) {
    device()->setDrawingSkipped(true);
    while (nowMs() < ms) runFrame();
    device()->setDrawingSkipped(false);
  }
  void runFrame() {
    clock_.set(nowMs());
    session_->loop()->runIteration();
    ++frame_;
  }

 private:
  Show() {
    const char* size = std::getenv("VELM_BENCH_SIZE");
    unsigned w = 640, h = 480;
    if (size && std::sscanf(size, "%ux%u", &w, &h) != 2) w = 640, h = 480;
    window_.settings.width = w;
    window_.settings.height = h;
    std::string error;
    const auto renderer = gfx::rendererChoiceFromEnvironment(&error);
    if (!renderer) {
      std::fprintf(stderr, "show bench: %s\n", error.c_str());
      std::exit(2);
    }
    window_.createHeadlessDevice(*renderer);
    setup_.timer = &clock_;
    setup_.openMusic = [this] { return std::make_unique<platform::ClockMusic>(clock_); };
    session_ = std::make_unique<velm::ProductionSession>(window_, setup_);
    if (!session_->loop()) {
      std::fprintf(stderr, "show bench: the production could not start\n");
      std::exit(1);
    }
  }

  velm::RenderWindow window_;
  platform::VirtualClock clock_;
  velm::ProductionSetup setup_;
  std::unique_ptr<velm::ProductionSession> session_;
  uint64_t frame_ = 0;
};

std::string label(Show& show) {
  return std::to_string(show.width()) + "x" + std::to_string(show.height()) + " from " +
         std::to_string(show.nowMs() / 1000.0).substr(0, 6) + " s, " + show.device()->rendererName();
}

void setTimes(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["max_ms"] = ms.back();
}

// Drawn frames from `seconds` on: the frame loop's iteration (timeline, scene,
// captions, post, present) and glFinish.
void ShowFrame(benchmark::State& state, double seconds) {
  Show& show = Show::get();
  show.seek(static_cast<uint32_t>(seconds * 1000.0));
  for (int i = 0; i < kWarmUpFrames; ++i) show.runFrame();
  glFinish();
  state.SetLabel(label(show));
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    show.runFrame();
    glFinish();
    ms.push_back(msSince(start));
    state.SetIterationTime(ms.back() / 1000.0);
  }
  setTimes(state, ms);
}

// Exclusive time per pass: every boundary waits for the GPU, then the time
// since the previous boundary goes to the innermost open pass.
class PassTimes final : public velm::PassListener {
 public:
  void beginPass(const char* name) override { boundary(name, true); }
  void endPass(const char*) override { boundary(nullptr, false); }
  void startFrame() {
    glFinish();
    last_ = Clock::now();
    open_.assign(1, "frame (the rest)");
  }
  void endFrame() { boundary(nullptr, false); }
  void add(const std::string& name, double ms) { totals_[name] += ms; }
  const std::map<std::string, double>& totals() const { return totals_; }

 private:
  void boundary(const char* name, bool opens) {
    glFinish();
    const auto now = Clock::now();
    totals_[path()] += std::chrono::duration<double, std::milli>(now - last_).count();
    last_ = now;
    if (opens) open_.push_back(readable(name));
    else if (!open_.empty()) open_.pop_back();
  }
  std::string path() const {
    std::string p;
    for (size_t i = 1; i < open_.size(); ++i) p += (p.empty() ? "" : " / ") + open_[i];
    return p.empty() ? open_.empty() ? "frame (the rest)" : open_[0] : p;
  }
  static std::string readable(const char* name) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && demangled ? demangled : name;
    std::free(demangled);
    if (out.rfind("velm::", 0) == 0) out = out.substr(6);
    return out;
  }

  std::vector<std::string> open_;
  std::map<std::string, double> totals_;
  Clock::time_point last_;
};

void ShowPasses(benchmark::State& state, const char* scene, double seconds) {
  Show& show = Show::get();
  show.seek(static_cast<uint32_t>(seconds * 1000.0));
  // llvmpipe compiles a shader variant when a draw first needs it; a frame
  // that compiles would outweigh the rest, so a few drawn frames go first.
  for (int i = 0; i < kWarmUpFrames; ++i) show.runFrame();
  glFinish();
  state.SetLabel(label(show));
  PassTimes times;
  velm::passListener = &times;
  int frames = 0;
  gfx::Readback pixels;
  for (auto _ : state) {
    const auto start = Clock::now();
    times.startFrame();
    show.runFrame();
    times.endFrame();
    const auto readStart = Clock::now();
    show.device()->readSurface(show.device()->backBuffer(), &pixels);
    times.add("read-back", msSince(readStart));
    state.SetIterationTime(msSince(start) / 1000.0);
    ++frames;
  }
  velm::passListener = nullptr;
  // A table on standard error, largest first; counters would make one column per pass.
  std::vector<std::pair<double, std::string>> rows;
  double sum = 0;
  for (const auto& [name, total] : times.totals()) {
    rows.emplace_back(total / frames, name);
    sum += total / frames;
  }
  std::sort(rows.rbegin(), rows.rend());
  std::fprintf(stderr, "\n%s: ms per frame by pass (%s)\n", scene, label(show).c_str());
  for (const auto& [ms, name] : rows)
    if (ms >= 0.05) std::fprintf(stderr, "  %8.2f  %s\n", ms, name.c_str());
  std::fprintf(stderr, "  %8.2f  all passes\n", sum);
  state.counters["passes_ms"] = sum;
}

// ffmpeg encoding a drawn frame into H.264 with velm-capture's settings, fed
// through a pipe: the encoder's own time per frame, which velm-capture
// overlaps with drawing in another process.
void ShowEncode(benchmark::State& state) {
  Show& show = Show::get();
  show.runFrame();
  gfx::Readback pixels;
  show.device()->readSurface(show.device()->backBuffer(), &pixels);
  state.SetLabel(std::to_string(show.width()) + "x" + std::to_string(show.height()) + ", libx264 superfast crf 18");
  for (auto _ : state) {
    const std::string command = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgba -s " +
                                std::to_string(show.width()) + "x" + std::to_string(show.height()) +
                                " -framerate 60 -i - -c:v libx264 -preset superfast -crf 18 -pix_fmt yuv420p -f mp4 "
                                "/dev/null";
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) {
      state.SkipWithError("cannot start ffmpeg");
      return;
    }
    for (int i = 0; i < kFramesTimed; ++i) std::fwrite(pixels.bytes.data(), 1, pixels.bytes.size(), pipe);
    const bool ok = pclose(pipe) == 0;
    if (!ok) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
    state.SetIterationTime(msSince(start) / 1000.0 / kFramesTimed);
  }
}

// Representative times of each scene, in music order (each seeks forward).
const struct {
  const char* name;
  double seconds;
} kTimes[] = {{"town/20", 20}, {"town/45", 45}, {"workshop/90", 90}, {"harmonium/140", 140}, {"chains/175", 175}};

int registerAll() {
  for (const auto& t : kTimes) {
    benchmark::RegisterBenchmark((std::string("ShowFrame/") + t.name).c_str(), ShowFrame, t.seconds)
        ->Iterations(kFramesTimed)->UseManualTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("ShowPasses/") + t.name).c_str(), ShowPasses, t.name, t.seconds + 1.5)
        ->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("ShowEncode", ShowEncode)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  return 0;
}
const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
