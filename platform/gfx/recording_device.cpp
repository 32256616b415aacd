/*
 * Implements a graphics device that draws nothing and instead turns each call into a text line
 * passed to record. Textures, surfaces, vertex and index buffers and effects created through it
 * are small host objects that register a readable name in a process-wide pointer-to-name table,
 * and nameOf maps any pointer back to that name for the log. Each object reports its creation and
 * destruction to the device, which on destruction clears any render target, depth or texture slot
 * still pointing at it. Setters keep just enough state (viewport, targets, render and sampler
 * values, textures) for the matching getters, while clears, draws and present leave no line while
 * drawing is skipped.
 */
#include "platform/gfx/recording_device.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/gfx/effect_format.h"
#include "platform/image.h"

namespace gfx {
namespace {

// Function-local static, so the table exists on first use and is shared by every device in the
// process; entries are added in constructors and erased in destructors.
std::map<const void*, std::string>& names() {
  static std::map<const void*, std::string> table;
  return table;
}

// Shortest "%g" form keeps logs compact, e.g. 1.0f prints as "1" and 0.5f as "0.5".
std::string num(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
  return buffer;
}

// Fixed eight hex digits, e.g. 255 prints as "0x000000ff", so flag and colour values line up in
// the log.
std::string hex(uint32_t v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08x", v);
  return buffer;
}

std::string u(uint32_t v) { return std::to_string(v); }

// Reads 16 consecutive floats in memory order and joins them with single spaces inside brackets.
std::string matrix(const float* m) {
  std::string s = "[";
  for (int i = 0; i < 16; ++i) s += (i ? " " : "") + num(m[i]);
  return s + "]";
}

// Surface that only carries its description; it holds no pixels.
class RecordingSurface final : public Surface {
 public:
  // Owned surfaces (texture levels and back buffers) are not counted as live objects; only
  // standalone ones go through objectCreated.
  RecordingSurface(RecordingDevice* device, const SurfaceDesc& desc, bool owned, std::string name)
      : device_(device), desc_(desc), owned_(owned) {
    names()[this] = std::move(name);
    if (!owned_) device_->objectCreated();
  }
  // Passing !owned_ makes the live count drop only for surfaces that were counted at creation,
  // keeping the count balanced.
  ~RecordingSurface() override {
    device_->objectDestroyed(this, !owned_);
    names().erase(this);
  }
  // Owned surfaces ignore release, since their texture or the device deletes them; only standalone
  // surfaces log and free themselves.
  void release() override {
    if (!owned_) {
      device_->record("release(" + RecordingDevice::nameOf(this) + ")");
      delete this;
    }
  }
  SurfaceDesc desc() const override { return desc_; }

 private:
  RecordingDevice* device_;
  SurfaceDesc desc_;
  // Also true for the device's back buffers.
  bool owned_;  // a level of a texture
};

class RecordingTexture final : public Texture {
 public:
  // Each mip level halves the previous size, clamped to 1: a 100x40 texture with 3 levels gets
  // 100x40, 50x20 and 25x10.
  RecordingTexture(RecordingDevice* device, uint32_t width, uint32_t height, uint32_t levels,
                   Format format, Usage usage)
      : device_(device) {
    // Level names derive from the texture's name, e.g. "<texture>.level0", so log lines show which
    // level was used.
    const std::string name = device->newName("texture");
    names()[this] = name;
    device_->objectCreated();
    for (uint32_t l = 0; l < levels; ++l)
      levels_.push_back(new RecordingSurface(
          device, {std::max(1u, width >> l), std::max(1u, height >> l), format, usage}, true,
          name + ".level" + std::to_string(l)));
  }
  // Levels are deleted before the texture reports its own destruction; each level's destructor
  // clears any device slot still pointing at it.
  ~RecordingTexture() override {
    for (Surface* s : levels_) delete s;
    device_->objectDestroyed(this);
    names().erase(this);
  }
  void release() override {
    device_->record("release(" + RecordingDevice::nameOf(this) + ")");
    delete this;
  }
  uint32_t levelCount() const override { return static_cast<uint32_t>(levels_.size()); }
  Result levelDesc(uint32_t level, SurfaceDesc* out) const override {
    if (level >= levels_.size() || !out) return Result::InvalidCall;
    *out = levels_[level]->desc();
    return Result::Ok;
  }
  // Hands out the texture's own level pointer; calling release on it does nothing because levels
  // are owned, so it stays valid only while the texture lives.
  Result surfaceLevel(uint32_t level, Surface** out) override {
    if (level >= levels_.size() || !out) return Result::InvalidCall;
    *out = levels_[level];
    return Result::Ok;
  }

 private:
  RecordingDevice* device_;
  std::vector<Surface*> levels_;
};

// Host memory behind a vertex or index buffer; every lock and unlock is logged.
template <typename Base>
class RecordingBuffer : public Base {
 public:
  // The byte vector is zero-filled at the requested length and never resized, so length() always
  // reports the creation size.
  RecordingBuffer(RecordingDevice* device, const char* kind, uint32_t length) : device_(device), bytes_(length) {
    names()[this] = device->newName(kind);
    device_->objectCreated();
  }
  ~RecordingBuffer() override {
    device_->objectDestroyed(this);
    names().erase(this);
  }
  void release() override {
    device_->record("release(" + RecordingDevice::nameOf(this) + ")");
    delete this;
  }
  uint32_t length() const override { return static_cast<uint32_t>(bytes_.size()); }
  // The call is logged before validation, so rejected locks also show in the log. Only one lock
  // may be open at a time.
  Result lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    device_->record("lock(" + RecordingDevice::nameOf(this) + ", " + u(offset) + ", " + u(size) + ", " +
                    hex(flags) + ")");
    // Checking offset first keeps the subtraction below from wrapping around.
    if (!data || locked_ || offset > bytes_.size()) return Result::InvalidCall;
    // Size 0 means "to the end": a 64-byte buffer locked at offset 16 yields 48 bytes.
    if (size == 0) size = static_cast<uint32_t>(bytes_.size()) - offset;
    // Compared against the remaining length rather than offset + size, so a huge size cannot
    // overflow the sum.
    if (size > bytes_.size() - offset) return Result::InvalidCall;
    locked_ = true;
    *data = bytes_.data() + offset;
    return Result::Ok;
  }
  // Also logged before the check, so an unlock without a matching lock is visible as well as
  // rejected.
  Result unlock() override {
    device_->record("unlock(" + RecordingDevice::nameOf(this) + ")");
    if (!locked_) return Result::InvalidCall;
    locked_ = false;
    return Result::Ok;
  }

 private:
  RecordingDevice* device_;
  std::vector<uint8_t> bytes_;
  bool locked_ = false;
};

class RecordingVertexBuffer final : public RecordingBuffer<VertexBuffer> {
 public:
  RecordingVertexBuffer(RecordingDevice* device, uint32_t length, uint32_t fvf)
      : RecordingBuffer(device, "vertexbuffer", length), fvf_(fvf) {}
  uint32_t fvfCode() const override { return fvf_; }

 private:
  uint32_t fvf_;
};

class RecordingIndexBuffer final : public RecordingBuffer<IndexBuffer> {
 public:
  RecordingIndexBuffer(RecordingDevice* device, uint32_t length, Format format)
      : RecordingBuffer(device, "indexbuffer", length), format_(format) {}
  Format format() const override { return format_; }

 private:
  Format format_;
};

// Records effect calls as "<effect>.<call>(args)". It knows the techniques of
// its container; it accepts every parameter name, having no shader compiler
// to tell it which ones the programs use.
class RecordingEffect final : public Effect {
 public:
  // Holds the parsed description so setTechnique can check names against it.
  RecordingEffect(RecordingDevice* device, EffectDesc desc) : device_(device), desc_(std::move(desc)) {
    names()[this] = device->newName("effect");
    device_->objectCreated();
  }
  ~RecordingEffect() override {
    device_->objectDestroyed(this);
    names().erase(this);
  }
  void release() override {
    log("release()");
    delete this;
  }
  // Logged even when the name is unknown; a null name never matches and yields NotFound.
  Result setTechnique(const char* name) override {
    log(std::string("setTechnique(") + (name ? name : "null") + ")");
    for (const auto& t : desc_.techniques)
      if (name && t.name == name) return Result::Ok;
    return Result::NotFound;
  }
  // Always reports exactly one pass, so callers loop over a single beginPass/endPass pair.
  Result begin(uint32_t* passCount, uint32_t flags) override {
    log("begin(" + u(flags) + ")");
    if (passCount) *passCount = 1;
    return Result::Ok;
  }
  Result beginPass(uint32_t pass) override { return log("beginPass(" + u(pass) + ")"); }
  Result commitChanges() override { return log("commitChanges()"); }
  Result endPass() override { return log("endPass()"); }
  Result end() override { return log("end()"); }
  Result setFloat(const char* name, float v) override { return log("setFloat(" + str(name) + ", " + num(v) + ")"); }
  // A null array logs as an empty list instead of being read.
  Result setFloatArray(const char* name, const float* v, uint32_t n) override {
    std::string s = "setFloatArray(" + str(name) + ", [";
    for (uint32_t i = 0; v && i < n; ++i) s += (i ? " " : "") + num(v[i]);
    return log(s + "])");
  }
  // Reads exactly four floats from v.
  Result setVector(const char* name, const float v[4]) override {
    return log("setVector(" + str(name) + ", [" + num(v[0]) + " " + num(v[1]) + " " + num(v[2]) + " " +
               num(v[3]) + "])");
  }
  Result setMatrix(const char* name, const Matrix4& m) override {
    return log("setMatrix(" + str(name) + ", " + matrix(&m.m[0][0]) + ")");
  }
  Result setTexture(const char* name, Texture* t) override {
    return log("setTexture(" + str(name) + ", " + RecordingDevice::nameOf(t) + ")");
  }
  Result setInt(const char* name, int32_t v) override {
    return log("setInt(" + str(name) + ", " + std::to_string(v) + ")");
  }
  Result setBool(const char* name, bool v) override {
    return log("setBool(" + str(name) + ", " + (v ? "true" : "false") + ")");
  }

 private:
  static std::string str(const char* s) { return s ? s : "null"; }
  // Every effect call returns Ok, so callers can never see a setter fail.
  Result log(const std::string& call) {
    device_->record(RecordingDevice::nameOf(this) + "." + call);
    return Result::Ok;
  }
  RecordingDevice* device_;
  EffectDesc desc_;
};

}  // namespace

// Pointers never registered in the table come back as "unknown", and null as "null", so logging
// never fails on a missing name.
std::string RecordingDevice::nameOf(const void* object) {
  if (!object) return "null";
  auto it = names().find(object);
  return it == names().end() ? "unknown" : it->second;
}

// Back buffers are owned, so they are not counted and their release does nothing. They start as
// render target 0 and depth surface, with a full-size viewport.
RecordingDevice::RecordingDevice(uint32_t width, uint32_t height) {
  backColor_ = new RecordingSurface(this, {width, height, Format::A8R8G8B8, Usage::RenderTarget}, true, "backbuffer");
  backDepth_ = new RecordingSurface(this, {width, height, Format::D24S8, Usage::DepthStencil}, true, "backbuffer.depth");
  targets_[0] = backColor_;
  depth_ = backDepth_;
  viewport_ = {0, 0, width, height, 0.0f, 1.0f};
}

// The members are cleared before the surfaces are deleted, so no member points at a surface while
// it is being destroyed.
RecordingDevice::~RecordingDevice() {
  Surface* back[] = {backColor_, backDepth_};
  backColor_ = backDepth_ = nullptr;
  for (Surface* s : back) delete s;
}

// Clearing every slot that points at the dying object means later getters return null instead of a
// freed pointer.
void RecordingDevice::objectDestroyed(const void* object, bool counted) {
  if (counted) --liveObjects_;
  for (auto& t : targets_)
    if (t == object) t = nullptr;
  if (depth_ == object) depth_ = nullptr;
  for (auto& t : textures_)
    if (t == object) t = nullptr;
}

Result RecordingDevice::beginScene() { record("beginScene()"); return Result::Ok; }
Result RecordingDevice::endScene() { record("endScene()"); return Result::Ok; }
// Skipped drawing leaves no line: the log then shows only the CPU side.
Result RecordingDevice::present() {
  if (!drawingSkipped_) record("present()");
  return Result::Ok;
}

// While drawing is skipped the clear is neither logged nor performed, yet still reports Ok.
Result RecordingDevice::clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
  if (drawingSkipped_) return Result::Ok;
  record("clear(" + hex(flags) + ", " + hex(color) + ", " + num(z) + ", " + u(stencil) + ")");
  return Result::Ok;
}

// Stored without any range check; getViewport returns exactly what was last set or derived.
Result RecordingDevice::setViewport(const Viewport& v) {
  record("setViewport(" + u(v.x) + ", " + u(v.y) + ", " + u(v.width) + ", " + u(v.height) + ", " +
         num(v.minZ) + ", " + num(v.maxZ) + ")");
  viewport_ = v;
  return Result::Ok;
}

Result RecordingDevice::getViewport(Viewport* out) {
  if (!out) return Result::InvalidCall;
  *out = viewport_;
  return Result::Ok;
}

// Invalid arguments return before anything is created or logged. The log line is written after
// creation so it can include the new object's name.
Result RecordingDevice::createTexture(uint32_t width, uint32_t height, uint32_t levels, Usage usage,
                                      Format format, Pool pool, Texture** out) {
  if (!out || width == 0 || height == 0) return Result::InvalidCall;
  // Zero levels requests a full chain down to 1x1: for 256x64 the loop shifts 256 eight times,
  // giving 9 levels.
  if (levels == 0) {
    levels = 1;
    for (uint32_t s = std::max(width, height); s > 1; s >>= 1) ++levels;
  }
  *out = new RecordingTexture(this, width, height, levels, format, usage);
  record("createTexture(" + u(width) + ", " + u(height) + ", " + u(levels) + ", " +
         hex(static_cast<uint32_t>(usage)) + ", " + u(static_cast<uint32_t>(format)) + ", " +
         u(static_cast<uint32_t>(pool)) + ") -> " + nameOf(*out));
  return Result::Ok;
}

// On failure *out stays null and the decoder's message is left in lastCreateError_, which is
// cleared first so no earlier error remains.
Result RecordingDevice::createTextureFromImage(const void* bytes, size_t size, Texture** out,
                                               ImageInfo* info) {
  if (!out) return Result::InvalidCall;
  *out = nullptr;
  lastCreateError_.clear();
  platform::DecodedImage image;
  if (!platform::decodeImage(bytes, size, &image, &lastCreateError_)) {
    record("createTextureFromImage(" + std::to_string(size) + " bytes) -> failed");
    return Result::InvalidData;
  }
  // Images always get a full mip chain and A8R8G8B8 format, whatever the source data held.
  uint32_t levels = 1;
  for (uint32_t s = std::max(image.width, image.height); s > 1; s >>= 1) ++levels;
  *out = new RecordingTexture(this, image.width, image.height, levels, Format::A8R8G8B8, Usage::None);
  if (info) *info = {image.width, image.height};
  record("createTextureFromImage(" + std::to_string(size) + " bytes) -> " + nameOf(*out));
  return Result::Ok;
}

// Standalone depth surfaces are not owned, so they count as live objects and their release deletes
// them.
Result RecordingDevice::createDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                                  Surface** out) {
  if (!out || width == 0 || height == 0) return Result::InvalidCall;
  *out = new RecordingSurface(this, {width, height, format, Usage::DepthStencil}, false, newName("depth"));
  record("createDepthStencilSurface(" + u(width) + ", " + u(height) + ", " + u(static_cast<uint32_t>(format)) +
         ") -> " + nameOf(*out));
  return Result::Ok;
}

Result RecordingDevice::createVertexBuffer(uint32_t length, Usage usage, uint32_t fvfCode, Pool pool,
                                           VertexBuffer** out) {
  if (!out || length == 0) return Result::InvalidCall;
  *out = new RecordingVertexBuffer(this, length, fvfCode);
  record("createVertexBuffer(" + u(length) + ", " + hex(static_cast<uint32_t>(usage)) + ", " + hex(fvfCode) +
         ", " + u(static_cast<uint32_t>(pool)) + ") -> " + nameOf(*out));
  return Result::Ok;
}

Result RecordingDevice::createIndexBuffer(uint32_t length, Usage usage, Format format, Pool pool,
                                          IndexBuffer** out) {
  if (!out || length == 0) return Result::InvalidCall;
  *out = new RecordingIndexBuffer(this, length, format);
  record("createIndexBuffer(" + u(length) + ", " + hex(static_cast<uint32_t>(usage)) + ", " +
         u(static_cast<uint32_t>(format)) + ", " + u(static_cast<uint32_t>(pool)) + ") -> " + nameOf(*out));
  return Result::Ok;
}

// Follows the same pattern as image textures: *out is nulled, the error string is cleared, and a
// parse failure is logged and returns InvalidData.
Result RecordingDevice::createEffect(const void* bytes, size_t size, Effect** out) {
  if (!out) return Result::InvalidCall;
  *out = nullptr;
  lastCreateError_.clear();
  EffectDesc desc;
  if (!parseEffect(bytes, size, &desc, &lastCreateError_)) {
    record("createEffect(" + std::to_string(size) + " bytes) -> failed");
    return Result::InvalidData;
  }
  *out = new RecordingEffect(this, std::move(desc));
  record("createEffect(" + std::to_string(size) + " bytes) -> " + nameOf(*out));
  return Result::Ok;
}

// Logged before validation. Slot 0 may not be emptied, because the viewport is derived from it.
Result RecordingDevice::setRenderTarget(uint32_t slot, Surface* surface) {
  record("setRenderTarget(" + u(slot) + ", " + nameOf(surface) + ")");
  if (slot >= kMaxRenderTargets || (slot == 0 && !surface)) return Result::InvalidCall;
  targets_[slot] = surface;
  // Binding slot 0 resets the viewport to the whole surface, e.g. a 512x256 target gives {0, 0,
  // 512, 256, 0, 1}, overriding any earlier setViewport.
  if (slot == 0) viewport_ = {0, 0, surface->desc().width, surface->desc().height, 0.0f, 1.0f};
  return Result::Ok;
}

// An empty slot yields NotFound with *out set to null.
Result RecordingDevice::getRenderTarget(uint32_t slot, Surface** out) {
  if (slot >= kMaxRenderTargets || !out) return Result::InvalidCall;
  *out = targets_[slot];
  return *out ? Result::Ok : Result::NotFound;
}

// Null is accepted here and leaves no depth surface bound.
Result RecordingDevice::setDepthStencilSurface(Surface* surface) {
  record("setDepthStencilSurface(" + nameOf(surface) + ")");
  depth_ = surface;
  return Result::Ok;
}

Result RecordingDevice::getDepthStencilSurface(Surface** out) {
  if (!out) return Result::InvalidCall;
  *out = depth_;
  return *out ? Result::Ok : Result::NotFound;
}

// The value is stored in a 256-entry table indexed by the state number; larger numbers are logged
// but rejected.
Result RecordingDevice::setRenderState(RenderState state, uint32_t value) {
  record("setRenderState(" + u(static_cast<uint32_t>(state)) + ", " + u(value) + ")");
  const auto i = static_cast<uint32_t>(state);
  if (i >= 256) return Result::InvalidCall;
  render_[i] = value;
  return Result::Ok;
}

Result RecordingDevice::getRenderState(RenderState state, uint32_t* value) {
  const auto i = static_cast<uint32_t>(state);
  if (i >= 256 || !value) return Result::InvalidCall;
  *value = render_[i];
  return Result::Ok;
}

// Each sampler keeps 8 state values; out-of-range sampler or state indices are logged and then
// rejected.
Result RecordingDevice::setSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
  record("setSamplerState(" + u(sampler) + ", " + u(static_cast<uint32_t>(state)) + ", " + u(value) + ")");
  const auto i = static_cast<uint32_t>(state);
  if (sampler >= kMaxSamplers || i >= 8) return Result::InvalidCall;
  sampler_[sampler][i] = value;
  return Result::Ok;
}

Result RecordingDevice::getSamplerState(uint32_t sampler, SamplerState state, uint32_t* value) {
  const auto i = static_cast<uint32_t>(state);
  if (sampler >= kMaxSamplers || i >= 8 || !value) return Result::InvalidCall;
  *value = sampler_[sampler][i];
  return Result::Ok;
}

// Only logged; no stage state is kept, so there is no matching getter.
Result RecordingDevice::setTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) {
  record("setTextureStageState(" + u(stage) + ", " + u(static_cast<uint32_t>(state)) + ", " + u(value) + ")");
  return Result::Ok;
}

// Out-of-range stages are logged and then rejected. Null is stored as-is to unbind a stage.
Result RecordingDevice::setTexture(uint32_t stage, Texture* texture) {
  record("setTexture(" + u(stage) + ", " + nameOf(texture) + ")");
  if (stage >= kMaxSamplers) return Result::InvalidCall;
  textures_[stage] = texture;
  return Result::Ok;
}

// Unlike the target getters, an empty stage still returns Ok with null.
Result RecordingDevice::getTexture(uint32_t stage, Texture** out) {
  if (stage >= kMaxSamplers || !out) return Result::InvalidCall;
  *out = textures_[stage];
  return Result::Ok;
}

// The setters below only log; the device keeps no transform, FVF, stream or index state.
Result RecordingDevice::setTransform(TransformType type, const Matrix4& m) {
  record("setTransform(" + u(static_cast<uint32_t>(type)) + ", " + matrix(&m.m[0][0]) + ")");
  return Result::Ok;
}

Result RecordingDevice::setFVF(uint32_t fvfCode) {
  record("setFVF(" + hex(fvfCode) + ")");
  return Result::Ok;
}

Result RecordingDevice::setStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) {
  record("setStreamSource(" + u(stream) + ", " + nameOf(buffer) + ", " + u(offset) + ", " + u(stride) + ")");
  return Result::Ok;
}

Result RecordingDevice::setIndices(IndexBuffer* buffer) {
  record("setIndices(" + nameOf(buffer) + ")");
  return Result::Ok;
}

Result RecordingDevice::drawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
  if (drawingSkipped_) return Result::Ok;
  record("drawPrimitive(" + u(static_cast<uint32_t>(type)) + ", " + u(startVertex) + ", " + u(primitiveCount) + ")");
  return Result::Ok;
}

Result RecordingDevice::drawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                             uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) {
  if (drawingSkipped_) return Result::Ok;
  record("drawIndexedPrimitive(" + u(static_cast<uint32_t>(type)) + ", " + std::to_string(baseVertex) + ", " +
         u(minIndex) + ", " + u(vertexCount) + ", " + u(startIndex) + ", " + u(primitiveCount) + ")");
  return Result::Ok;
}

Result RecordingDevice::drawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                        uint32_t stride) {
  if (drawingSkipped_) return Result::Ok;
  std::string s = "drawPrimitiveUP(" + u(static_cast<uint32_t>(type)) + ", " + u(primitiveCount) + ", [";
  // Vertices are logged as floats, so the geometry of user-memory draws can be checked.
  const uint32_t count = vertexCountFor(type, primitiveCount);
  const auto* f = static_cast<const float*>(vertices);
  for (uint32_t i = 0; f && i < count * stride / 4; ++i) s += (i ? " " : "") + num(f[i]);
  record(s + "], " + u(stride) + ")");
  return Result::Ok;
}

// No pixels are stored anywhere, so readback is never possible on this device.
Result RecordingDevice::readSurface(Surface*, Readback*) { return Result::NotAvailable; }

}  // namespace gfx
