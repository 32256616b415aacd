// Damaged data files: each is named once on standard error with its reason,
// and what needs it is left out rather than drawn from stale state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/data_files.h"
#include "engine/effects.h"
#include "engine/engine_context.h"
#include "engine/surfaces.h"
#include "platform/gfx/effect_format.h"
#include "platform/messages.h"
#include "post/buffer_renderable.h"
#include "tests/engine/engine_test_support.h"

namespace velm::testing {
namespace {

class BadData : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    platform::setDataProblemHook([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    platform::setDataProblemHook(nullptr);
    EngineTest::TearDown();
  }
  long countCalls(const std::string& prefix) const {
    return std::count_if(calls().begin(), calls().end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }
  static bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

  std::vector<std::string> lines;
};

std::string pseudoRandomBytes(size_t n) {
  std::string bytes(n, '\0');
  uint32_t state = 12345;
  for (char& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}

// A greyscale baseline JPEG eight pixels high and `width` wide with one
// quantisation table (all 1, or with `coarse` all 65535 in 16 bits), one DC
// and one AC Huffman table (16 counts of codes per length, then the symbols)
// and `scan`, the entropy-coded data as bits ("0101..."), padded with ones.
std::string tinyJpeg(int width, bool coarse, const std::string& dcTable, const std::string& acTable,
                     std::string scan) {
  auto segment = [](char marker, const std::string& body) {
    const size_t length = body.size() + 2;
    return std::string{'\xFF', marker, static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + body;
  };
  std::string jpeg = "\xFF\xD8";
  jpeg += segment('\xDB', coarse ? std::string(1, '\x10') + std::string(128, '\xFF') : std::string(1, '\0') + std::string(64, '\1'));
  jpeg += segment('\xC0', std::string("\x08\x00\x08", 3) + static_cast<char>(width >> 8) +
                              static_cast<char>(width & 0xFF) + std::string("\x01\x01\x11\x00", 4));
  jpeg += segment('\xC4', std::string(1, '\x00') + dcTable);
  jpeg += segment('\xC4', std::string(1, '\x10') + acTable);
  jpeg += segment('\xDA', std::string("\x01\x01\x00\x00\x3F\x00", 6));
  scan.append((8 - scan.size() % 8) % 8, '1');
  for (size_t i = 0; i < scan.size(); i += 8) {
    jpeg += static_cast<char>(std::stoi(scan.substr(i, 8), nullptr, 2));
    if (jpeg.back() == '\xFF') jpeg += '\0';  // stuffed
  }
  return jpeg + "\xFF\xD9";
}

// One code of length 1 for `symbol`; a table of three codes of length 8.
std::string oneCode(char symbol) { return std::string(1, '\1') + std::string(15, '\0') + symbol; }
std::string threeCodes(const std::string& symbols) {
  return std::string(7, '\0') + '\3' + std::string(8, '\0') + symbols;
}

TEST_F(BadData, AnImageThatDoesNotDecodeIsNamedOnceAndLeftWithoutPicture) {
  const std::string jpeg = fixtureBytes("loading.jpg");
  // A Huffman table claiming more codes than a table can hold: the decoder
  // would write past its table (found by fuzzing).
  std::string overfull = jpeg;
  const size_t table = overfull.find("\xFF\xC4");
  ASSERT_NE(table, std::string::npos);
  for (size_t k = table + 5; k < table + 21; ++k) overfull[k] = '\x20';  // 16 lengths of 32 codes each
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;  // the start of the decoder's reason
  } cases[] = {
      {"overfull.jpg", overfull, "bad JPEG Huffman table (more than 256 codes)"},
      {"fill.jpg", "\xFF\xFF" + overfull, "bad JPEG Huffman table (more than 256 codes)"},  // fill bytes first
      // A header claiming 100000 x 100000 pixels is refused before anything is allocated.
      {"huge.png",
       std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0\0\0\0\0", 33),
       "Very large image"},
      {"noise.jpg", pseudoRandomBytes(2000), ""},
      {"cut.jpg", jpeg.substr(0, jpeg.size() - 10), "JPEG data ends early (no end-of-image marker)"},
      {"head.jpg", jpeg.substr(0, 100), "JPEG data ends before the picture (no start-of-scan marker)"},
      // Scan data that ends inside a block: its 32 bits hold a DC value of 15
      // bits and an AC code with 8 more, and the next code's bits are missing.
      // The decoder counted them as read and shifted by 33 on its next refill.
      {"ends.jpg",
       tinyJpeg(8, false, oneCode('\x0F'), threeCodes(std::string("\x01\x08\x00", 3)),
                "0" + std::string(15, '0') + "00000001" + "00000000"),
       "JPEG scan data ends inside a block"},
      // Two DC differences of 32767 give 65534, which times the quantiser
      // 65535 overflows the decoder's int.
      {"dc.jpg",
       tinyJpeg(16, true, oneCode('\x0F'), oneCode('\0'), "0" + std::string(15, '1') + "0" + "0" + std::string(15, '1') + "0"),
       "bad JPEG data (DC value out of range)"},
      {"empty.png", "", "no image data"},
      {"cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    writeFile(std::string("data/") + c.name, c.bytes);
    Texture* texture = EngineContext::get().createTexture(dataFileName(c.name));
    EXPECT_EQ(texture->getTexture(), nullptr);
    EXPECT_TRUE(takeMessages().empty()) << "a file that exists shows no dialog";
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = std::string("velm: data/") + c.name + ": not a readable image (" + c.reason;
    EXPECT_TRUE(startsWith(lines[0], prefix)) << lines[0];
    EXPECT_NE(lines[0].find("); drawn without picture"), std::string::npos) << lines[0];
  }
  // The whole file still decodes: the cut check does not reject good pictures.
  writeFile("data/whole.jpg", jpeg);
  lines.clear();
  EXPECT_NE(EngineContext::get().createTexture(dataFileName("whole.jpg"))->getTexture(), nullptr);
  EXPECT_TRUE(lines.empty());
}

// A missing file is said by the data-file cache, once however often it is
// asked for (a post effect asks for its file every frame), and a file that
// does not decode once however many textures are made from it.
TEST_F(BadData, EachBadFileIsSaidOnceHoweverOftenItIsAskedFor) {
  writeFile("data/noise.jpg", pseudoRandomBytes(100));
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(EngineContext::get().createTexture(dataFileName("gone.jpg"))->getTexture(), nullptr);
    EXPECT_EQ(EngineContext::get().createTexture(dataFileName("noise.jpg"))->getTexture(), nullptr);
  }
  EXPECT_EQ(takeMessages(), (std::vector<Message>{{"error", "Couldn't open file!"}}));
  EXPECT_TRUE(platform::takeQuitMessage());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "velm: data/gone.jpg: cannot open (No such file or directory)");
  EXPECT_TRUE(startsWith(lines[1], "velm: data/noise.jpg: not a readable image (")) << lines[1];
}

// An effect that cannot be made is said once, however often it is asked for,
// and is not built again from the same bytes.
TEST_F(BadData, ABrokenEffectIsNamedOnceAndNotRebuiltEveryDraw) {
  const gfx::EffectDesc desc{"Good", {}, {{"Quad", {{"p0", {}, "vertex", "fragment"}}}}};
  const std::vector<uint8_t> good = gfx::serializeEffect(desc);
  const std::string whole(good.begin(), good.end());
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"Noise.fxo", pseudoRandomBytes(300), "not a compiled effect (bad magic)"},
      {"Cut.fxo", whole.substr(0, whole.size() - 5), "truncated pass"},
      {"Empty.fxo", "", "not a compiled effect (bad magic)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    writeFile(std::string("data/") + c.name, c.bytes);
    const std::string name = dataFileName(c.name);
    device->clearCalls();
    for (int draw = 0; draw < 5; ++draw) {
      TShader shader(name, "Quad");
      EXPECT_EQ(shader.effect, nullptr);
    }
    EXPECT_EQ(countCalls("createEffect("), 1);
    EXPECT_EQ(lines, std::vector<std::string>{std::string("velm: data/") + c.name + ": not a usable effect (" +
                                              c.reason + "); what it draws is skipped"});
  }
  EXPECT_TRUE(takeMessages().empty());
}

// A post pass whose effect is missing skips its own work and passes its
// source picture through with the plain screen quad: no effect call, no
// parameters, and the source (not whatever texture an earlier draw left
// bound) is the one texture set. Without a source it draws nothing.
TEST_F(BadData, APostPassWithoutItsEffectPassesItsSourceThrough) {
  writeFile("data/Broken.fxo", "VFXO");
  TShader shader(dataFileName("Broken.fxo"), "MappedBlur");
  RenderTarget* source = EngineContext::get().acquireRenderTarget(gfx::Format::A8R8G8B8);
  bool parametersSet = false;
  device->clearCalls();
  fullScreenEffectPass(shader, [&] { parametersSet = true; }, source);
  EXPECT_FALSE(parametersSet);
  EXPECT_EQ(countCalls("effect#"), 0);
  EXPECT_EQ(countCalls("drawPrimitiveUP("), 1);
  std::vector<std::string> textures;
  for (const std::string& c : calls())
    if (startsWith(c, "setTexture(")) textures.push_back(c);
  EXPECT_EQ(textures, std::vector<std::string>{"setTexture(0, " + gfx::RecordingDevice::nameOf(source->texture) + ")"});

  device->clearCalls();
  fullScreenEffectPass(shader, [&] { parametersSet = true; });
  EXPECT_TRUE(calls().empty()) << calls().front();
  EXPECT_FALSE(parametersSet);
  lines.clear();
}

}  // namespace
}  // namespace velm::testing
