/*
 * Provides the fixture behind the OpenGL device tests. SetUp opens a surfaceless context and a
 * kWidth by kHeight device whose error callback appends each message to glErrors. The helpers
 * create render targets and depth surfaces, register them in owned_, read surfaces back and index
 * single pixels, and draw screen-space rectangles. TearDown releases owned_, expects no live
 * objects, destroys the device and turns every collected message into a test failure. encodePng
 * packs RGBA bytes into an in-memory PNG.
 */
#include "tests/gfx/gl_test_support.h"

#include <cstring>
#include <iostream>

#include "platform/gfx/gl_context.h"
#include "tests/support/test_renderer.h"
#include "platform/gfx/gl_device.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace gfx::testing {

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  // Channels are cast to int so that uint8_t values print as numbers rather than as characters.
  return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

void GlDeviceTest::SetUp() {
  std::string error;
  auto context = createSurfacelessContext(velm::testing::testContextOptions(), &error);
  ASSERT_TRUE(context) << "no headless OpenGL context: " << error;
  device = createGlDevice(std::move(context), kWidth, kHeight,
                          [this](const std::string& m) { glErrors.push_back(m); }, &error);
  ASSERT_TRUE(device) << error;
  // A function-local static survives across fixtures, so the renderer name is printed once per
  // process.
  static bool printed = false;
  if (!printed) {
    std::cout << "GL renderer: " << device->rendererName() << std::endl;
    printed = true;
  }
}

void GlDeviceTest::TearDown() {
  // Owned resources must be released before the live-object check, or anything a helper created
  // would still count.
  for (Resource* r : owned_) r->release();
  owned_.clear();
  if (device) {
    // Only checked when SetUp got as far as creating a device.
    EXPECT_EQ(device->liveObjectCount(), 0u) << "objects left alive";
  }
  // The device is destroyed before errors are reported, so any message the callback appends during
  // destruction is reported too.
  device.reset();
  for (const std::string& e : glErrors) ADD_FAILURE() << "OpenGL error: " << e;
}

Surface* GlDeviceTest::makeTarget(uint32_t width, uint32_t height, Format format) {
  Texture* texture = nullptr;
  EXPECT_EQ(device->createTexture(width, height, 1, Usage::RenderTarget, format, Pool::Default, &texture), Result::Ok);
  // Only the texture is registered, and the level-0 surface handed out below is never released
  // separately.
  owned_.push_back(texture);
  Surface* surface = nullptr;
  texture->surfaceLevel(0, &surface);
  return surface;
}

Surface* GlDeviceTest::makeDepth(uint32_t width, uint32_t height) {
  Surface* surface = nullptr;
  EXPECT_EQ(device->createDepthStencilSurface(width, height, Format::D24S8, &surface), Result::Ok);
  owned_.push_back(surface);
  return surface;
}

Readback GlDeviceTest::read(Surface* surface) {
  Readback r;
  EXPECT_EQ(device->readSurface(surface, &r), Result::Ok);
  return r;
}

Rgba GlDeviceTest::pixel(const Readback& r, uint32_t x, uint32_t y) {
  // Rows are packed at r.width pixels of 4 bytes each, so in a width-8 readback (3, 2) starts at
  // byte (2 * 8 + 3) * 4 = 76. The size_t cast keeps the product from wrapping in 32 bits.
  const uint8_t* p = &r.bytes[(static_cast<size_t>(y) * r.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

float GlDeviceTest::floatPixel(const Readback& r, uint32_t x, uint32_t y) {
  float f = 0;
  // Reads the same 4-byte slot as pixel, taken as the bit pattern of one float. memcpy avoids
  // reading through a type-punned pointer.
  std::memcpy(&f, &r.bytes[(static_cast<size_t>(y) * r.width + x) * 4], 4);
  return f;
}

void GlDeviceTest::drawRect(float x0, float y0, float x1, float y1, float z) {
  // Two triangles, clockwise on screen: top-left, top-right, bottom-right, ...
  const float v[] = {x0, y1, z, 0, 0, x1, y1, z, 1, 0, x1, y0, z, 1, 1,
                     x1, y0, z, 1, 1, x0, y0, z, 0, 1, x0, y1, z, 0, 0};
  device->setFVF(fvf::ScreenQuad);
  // The stride of 20 bytes is five floats per vertex (x, y, z, u, v), and 2 triangles use the 6
  // vertices above.
  EXPECT_EQ(device->drawPrimitiveUP(PrimitiveType::TriangleList, 2, v, 20), Result::Ok);
}

std::vector<uint8_t> encodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(context);
        // The encoder may call this several times, and each chunk is appended in order after the
        // previous one.
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, static_cast<int>(width), static_cast<int>(height), 4, rgba.data(), static_cast<int>(width * 4));
  return out;
}

}  // namespace gfx::testing
