/*
 * Tests SpectrumFrames, which holds a spectrum file as floats in frames of 64 bands. The tests
 * cover reading whole floats and dropping stray bytes, and weighting a frame against the next by a
 * timer weight. They also check that an unopenable file shows one message box and leaves silence,
 * and that non-finite values read as 0 with one warning line. Each test resets the platform hooks
 * to nullptr before asserting.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "app/music_spectrum.h"
#include "platform/messages.h"

namespace velm {
namespace {

// TempDir ends with a path separator, so the name is appended directly.
std::string writeTemp(const std::string& name, const std::vector<char>& bytes) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(Spectrum, FileIsReadAsWholeLittleEndianFloats) {
  // 1027 bytes: 256 floats (4 frames) and 3 stray bytes.
  std::vector<char> bytes(1027, 0);
  const float first = 0.25f, last = 0.75f;
  std::memcpy(bytes.data(), &first, 4);
  // Float 255 is frame 3, band 63 (3 * 64 + 63), the last whole float before the stray bytes.
  std::memcpy(bytes.data() + 255 * 4, &last, 4);
  SpectrumFrames frames;
  ASSERT_TRUE(frames.load(writeTemp("spectrum1027.zun", bytes)));
  EXPECT_EQ(frames.floatCount(), 256u);
  EXPECT_EQ(frames.frameCount(), 4u);
  EXPECT_EQ(frames.band(0, 0), 0.25f);
  EXPECT_EQ(frames.band(3, 63), 0.75f);
  EXPECT_EQ(frames.band(4, 0), 0.0f);  // beyond the file
}

TEST(Spectrum, InterpolatesBetweenTheFrameAndTheNext) {
  std::vector<float> floats(30 * kSpectrumBands);
  // Values differ by band and by frame, so mixing up frames or bands changes the result.
  for (size_t i = 0; i < floats.size(); ++i) floats[i] = static_cast<float>(i % 997) / 997.0f;
  SpectrumFrames frames;
  frames.assign(floats);
  float out[kSpectrumBands];
  // p = 1234 ms: frame 24; the timer 37 ms past a multiple of 50: w = 0.74.
  const float w = 37 * 0.02f;
  frames.interpolate(1234, w, out);
  for (int k = 0; k < kSpectrumBands; ++k)
    EXPECT_FLOAT_EQ(out[k], 0.26f * frames.band(24, k) + 0.74f * frames.band(25, k)) << k;
  // The last frame interpolates toward zeros instead of reading past the end.
  frames.interpolate(29 * 50, 0.5f, out);
  // Frame 29 is the last of 30, so the result is 0.5 * band(29, 3) + 0.5 * 0.
  EXPECT_FLOAT_EQ(out[3], 0.5f * frames.band(29, 3));
}

TEST(Spectrum, MissingFileReportsAndLeavesSilence) {
  std::vector<std::string> messages;
  // The hook records the title and text instead of showing a dialog.
  platform::setMessageBoxHook([&](const std::string& title, const std::string& text) { messages.push_back(title + ": " + text); });
  SpectrumFrames frames;
  EXPECT_FALSE(frames.load("no/such/tuvak.zun"));
  // Reset before asserting, so a failed assertion cannot leave the hook holding the local vector
  // after it is gone.
  platform::setMessageBoxHook(nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "error: Couldn't open the spectrum file no/such/tuvak.zun; the production runs without it.");
  float out[kSpectrumBands];
  // Nines show any band that interpolate leaves unwritten.
  std::fill(out, out + kSpectrumBands, 9.0f);
  frames.interpolate(5000, 0.3f, out);
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

// NaN and infinities would spread through every scene reading the band: they
// read as 0, and the file gets one warning line however many there are.
TEST(Spectrum, ValuesThatAreNotNumbersReadAsZeroWithOneWarning) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Five values here are not finite: both quiet NaNs, both infinities and the signaling NaN. The
  // denormal 1e-40 is finite and is kept.
  const float values[] = {0.5f, nan, inf, -inf, -nan, 2.0f, std::numeric_limits<float>::signaling_NaN(), 1e-40f};
  std::vector<char> bytes(kSpectrumBands * 4, 0);  // one frame, the rest of it zeros
  std::memcpy(bytes.data(), values, sizeof values);
  std::vector<std::string> lines, messages;
  platform::setDataProblemHook([&](const std::string& line) { lines.push_back(line); });
  platform::setMessageBoxHook([&](const std::string& title, const std::string& text) { messages.push_back(title + ": " + text); });
  SpectrumFrames frames;
  const std::string path = writeTemp("notfinite.zun", bytes);
  ASSERT_TRUE(frames.load(path));
  platform::setDataProblemHook(nullptr);
  platform::setMessageBoxHook(nullptr);
  const float expected[] = {0.5f, 0, 0, 0, 0, 2.0f, 0, 1e-40f};
  ASSERT_EQ(frames.floatCount(), 64u);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(frames.band(0, k), expected[k]) << k;
  EXPECT_TRUE(messages.empty()) << "a warning line, no dialog";
  EXPECT_EQ(lines, std::vector<std::string>{"velm: " + path + ": 5 of 64 values are not finite numbers; they read as 0"});

  // A clean file says nothing.
  lines.clear();
  platform::setDataProblemHook([&](const std::string& line) { lines.push_back(line); });
  // 64 zero bytes are 16 floats, fewer than one frame. They still load, and since they are all
  // finite, no line is written.
  ASSERT_TRUE(frames.load(writeTemp("clean.zun", std::vector<char>(64, 0))));
  platform::setDataProblemHook(nullptr);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace velm
