/*
 * Turns velm-capture's command-line words into Options and checks that they form either a stills
 * run or a video run. It also maps music times to frame numbers on the virtual clock. parseOptions
 * runs first. FramePlan then takes the finished Options and, for each frame, says whether that
 * frame must be drawn, given the index of the next still to write. frameTimeMs is the one mapping
 * from frame to whole milliseconds, and firstFrameAtOrAfter and FramePlan both go through it.
 */
#include "capture/capture_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace velm::capture {
namespace {

// Accepts a string only when strtod reads all of it as a finite number of zero or more; "",
// "1.5s", "inf" and "-2" fail and leave *out untouched.
bool parseNumber(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v) || v < 0) return false;
  *out = v;
  return true;
}

// Whole numbers from 1 to 16384 only: "640" passes, while "0", "2.5" and "20000" fail.
bool parsePositive(const std::string& text, uint32_t* out) {
  double v = 0;
  if (!parseNumber(text, &v) || v < 1 || v > 16384 || v != std::floor(v)) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

const char* usage() {
  return "usage: velm-capture [--size WxH] [--fps N] [--no-seek] [--renderer auto|gpu|cpu]\n"
         "                    (--at T1,T2,... --png-dir DIR | --video FILE.mp4 [--start T] [--end T])\n"
         "  Renders the production headless on a virtual clock: frame i is at i x 1000 / N ms.\n"
         "  --size WxH     picture size (default 640x480)\n"
         "  --fps N        frames per second of music time (default 60)\n"
         "  --at T,...     music times in seconds; writes DIR/t<ms, 6 digits>.png for each, then stops\n"
         "  --png-dir DIR  where the stills go (created if missing)\n"
         "  --video FILE   the production as H.264 with the music, through ffmpeg\n"
         "  --start T      the video begins at music time T seconds (the music too)\n"
         "  --end T        the video ends before music time T seconds\n"
         "  --no-seek      draw every frame from 0 s, not only the frames written (slow; for checking)\n"
         "  --renderer R   auto: a GPU when there is one, else llvmpipe (default); gpu: a GPU or\n"
         "                 nothing (exits 1 without one); cpu: llvmpipe\n"
         "  Frames before the first one written run without drawing, so a still at 210 s\n"
         "  takes seconds. Run it from the repository root (it reads data/).\n";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string* error) {
  Options o;
  auto fail = [&](const std::string& why) -> std::optional<Options> {
    if (error) *error = why;
    return std::nullopt;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--no-seek") {
      o.seek = false;
      continue;
    }
    // Every option but --no-seek takes the next word as its value, so an unknown option last on
    // the line is reported as missing a value rather than as unknown.
    if (i + 1 >= args.size()) return fail("missing value after " + a);
    const std::string& value = args[++i];
    if (a == "--size") {
      const size_t x = value.find('x');
      if (x == std::string::npos || !parsePositive(value.substr(0, x), &o.width) ||
          !parsePositive(value.substr(x + 1), &o.height))
        return fail("bad --size '" + value + "' (expected WxH, e.g. 640x480)");
    } else if (a == "--fps") {
      if (!parsePositive(value, &o.fps) || o.fps > 1000) return fail("bad --fps '" + value + "'");
    } else if (a == "--at") {
      std::stringstream list(value);
      // An empty item, as in "1,,2", fails in parseNumber. A repeated --at appends to the earlier
      // times, and the sort keeps duplicates in order for FramePlan.
      for (std::string item; std::getline(list, item, ',');) {
        double t = 0;
        if (!parseNumber(item, &t)) return fail("bad time '" + item + "' in --at");
        o.stillTimes.push_back(t);
      }
      if (o.stillTimes.empty()) return fail("--at needs at least one time");
      std::sort(o.stillTimes.begin(), o.stillTimes.end());
    } else if (a == "--renderer") {
      const auto choice = gfx::parseRendererChoice(value);
      if (!choice) return fail("bad --renderer '" + value + "' (expected auto, gpu or cpu)");
      o.renderer = *choice;
    } else if (a == "--png-dir") {
      o.pngDir = value;
    } else if (a == "--video") {
      o.videoPath = value;
    } else if (a == "--start" || a == "--end") {
      double t = 0;
      if (!parseNumber(value, &t)) return fail("bad " + a + " '" + value + "'");
      (a == "--start" ? o.startTime : o.endTime) = t;
    } else {
      return fail("unknown option " + a);
    }
  }
  const bool stills = !o.stillTimes.empty() || !o.pngDir.empty();
  if (stills && (o.stillTimes.empty() || o.pngDir.empty())) return fail("--at and --png-dir go together");
  if (stills == !o.videoPath.empty()) return fail("choose either stills (--at, --png-dir) or --video");
  // The optionals count as given even when their value is 0, so --start 0 with stills fails too.
  if (stills && (o.startTime || o.endTime)) return fail("--start and --end go with --video");
  if (o.startTime && o.endTime && *o.endTime <= *o.startTime) return fail("--end must be after --start");
  return o;
}

// Integer division floors: at 60 fps, frame 1 is at 16 ms and frame 2 at 33 ms.
uint32_t frameTimeMs(uint64_t frame, uint32_t fps) { return static_cast<uint32_t>(frame * 1000 / fps); }

uint64_t firstFrameAtOrAfter(double seconds, uint32_t fps) {
  // Frame times are whole milliseconds, so compare in them; the estimate is off by at most one.
  const double ms = std::ceil(seconds * 1000.0 - 1e-6);
  // At 60 fps and 0.02 s, ms is 20 and the estimate floor(1.2) is 1. Frame 1 at 16 ms is too
  // early, so the loop below moves on to frame 2 at 33 ms.
  uint64_t frame = static_cast<uint64_t>(std::max(0.0, std::floor(ms * fps / 1000.0)));
  while (frame > 0 && frameTimeMs(frame - 1, fps) >= ms) --frame;
  while (frameTimeMs(frame, fps) < ms) ++frame;
  return frame;
}

FramePlan::FramePlan(const Options& options)
    : options_(options), firstVideoFrame_(options.startTime ? firstFrameAtOrAfter(*options.startTime, options.fps) : 0) {}

bool FramePlan::drawn(uint64_t frame, size_t nextStill) const {
  if (!options_.seek) return true;
  // With stills, a frame is drawn once its time reaches the next unwritten still; when nextStill
  // is past the last still, nothing more is drawn.
  if (!options_.stillTimes.empty())
    return nextStill < options_.stillTimes.size() &&
           frameTimeMs(frame, options_.fps) / 1000.0 >= options_.stillTimes[nextStill];
  return frame >= firstVideoFrame_;
}

std::string stillPath(const std::string& dir, double seconds) {
  char name[32];
  // Rounds to whole milliseconds with at least six digits: 1.5 s gives t001500.png and 210 s gives
  // t210000.png.
  std::snprintf(name, sizeof name, "t%06lld.png", static_cast<long long>(std::llround(seconds * 1000.0)));
  return dir + "/" + name;
}

}  // namespace velm::capture
