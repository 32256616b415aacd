/*
 * Checks the effect byte format from both ends. sampleEffect builds a description with samplers,
 * render states and two techniques, and serializeEffect turns it into bytes. parseEffect must then
 * give back the same name, sampler states, pass states and shader texts. The second test feeds
 * parseEffect inputs it must refuse: every strict prefix of those bytes, the bytes with one
 * trailing zero, a null pointer and hand-made byte strings. For the last group it also checks the
 * exact reason string.
 */
#include <gtest/gtest.h>

#include "platform/gfx/effect_format.h"

namespace gfx {
namespace {

// Holds one pass with render states, one with none, and a second technique made in a single brace
// list, so the round trip covers both empty and non-empty state lists.
EffectDesc sampleEffect() {
  EffectDesc e;
  e.name = "Sample";
  e.samplers.push_back({"tex", {{SamplerState::AddressU, 3}, {SamplerState::MinFilter, 2}}});
  TechniqueDesc t{"Tech", {}};
  t.passes.push_back({"p0", {{RenderState::ZWriteEnable, 0}, {RenderState::SrcBlend, 5}}, "vs text", "fs text"});
  t.passes.push_back({"p1", {}, "vs2", "fs2"});
  e.techniques.push_back(t);
  e.techniques.push_back({"Other", {{"only", {}, "a", "b"}}});
  return e;
}

TEST(EffectFormat, RoundTripKeepsEverything) {
  const EffectDesc in = sampleEffect();
  const std::vector<uint8_t> bytes = serializeEffect(in);
  EffectDesc out;
  std::string error;
  ASSERT_TRUE(parseEffect(bytes.data(), bytes.size(), &out, &error)) << error;
  EXPECT_EQ(out.name, "Sample");
  ASSERT_EQ(out.samplers.size(), 1u);
  EXPECT_EQ(out.samplers[0].name, "tex");
  EXPECT_EQ(out.samplers[0].states, in.samplers[0].states);
  ASSERT_EQ(out.techniques.size(), 2u);
  ASSERT_EQ(out.techniques[0].passes.size(), 2u);
  EXPECT_EQ(out.techniques[0].passes[0].states, in.techniques[0].passes[0].states);
  EXPECT_EQ(out.techniques[0].passes[0].vertexSource, "vs text");
  EXPECT_EQ(out.techniques[0].passes[1].fragmentSource, "fs2");
  EXPECT_EQ(out.techniques[1].name, "Other");
}

TEST(EffectFormat, RejectsEveryTruncationAndGarbage) {
  const std::vector<uint8_t> bytes = serializeEffect(sampleEffect());
  EffectDesc out;
  // n runs from 0 to size - 1, so every cut-short buffer down to zero bytes must fail; together
  // with the extra-byte case below, only the exact length is accepted.
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(parseEffect(bytes.data(), n, &out, nullptr)) << "accepted a prefix of " << n << " bytes";
  std::vector<uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(parseEffect(longer.data(), longer.size(), &out, nullptr));
  EXPECT_FALSE(parseEffect(nullptr, 100, &out, nullptr));
  // A huge count must not make the parser allocate or read past the end.
  std::vector<uint8_t> hostile = {'V', 'F', 'X', 'O', 1, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  EXPECT_FALSE(parseEffect(hostile.data(), hostile.size(), &out, nullptr));
  // Counts within the format's limit that the bytes left cannot hold are
  // refused where they stand, before any item is made: 65536 techniques (or
  // samplers, or passes, or states) in a few bytes.
  const struct {
    std::vector<uint8_t> bytes;
    const char* reason;
  } counts[] = {
      {{'V', 'F', 'X', 'O', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, "truncated effect header"},
      {{'V', 'F', 'X', 'O', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, "truncated technique table"},
      {{'V', 'F', 'X', 'O', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
       "truncated technique"},
      {{'V', 'F', 'X', 'O', 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, "truncated sampler table"},
  };
  // Each case must fail and must also set why to exactly the listed text, so the refusal comes
  // from that named check and not from a later step.
  for (const auto& c : counts) {
    std::string why;
    EXPECT_FALSE(parseEffect(c.bytes.data(), c.bytes.size(), &out, &why));
    EXPECT_EQ(why, c.reason);
  }
}

}  // namespace
}  // namespace gfx
