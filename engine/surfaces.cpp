/*
 * Wraps textures loaded from data files and the render targets a frame draws into. A Texture keeps
 * its state in a separately allocated TextureData and loads at most once; a failed decode leaves a
 * null texture that still counts as loaded. A RenderTarget is created once, then each bind is
 * paired with an unbind: bind saves the device's current surface for its slot (and, for slot 0,
 * the depth surface and viewport), and unbind puts them back.
 */
#include "engine/surfaces.h"

#include "app/render_window.h"
#include "engine/data_files.h"
#include "engine/engine_context.h"
#include "engine/fatal_error.h"
#include "engine/gfx_check.h"
#include "platform/messages.h"

namespace velm {

Texture::Texture() : data(new TextureData()) {}

Texture::~Texture() {
  if (data->texture) data->texture->release();
  delete data;
}

gfx::Texture* Texture::getTexture() { return data->texture; }

void Texture::load(const std::string& fileName) {
  // A second call returns at once, even after a failed decode, so a broken file is never retried
  // for the same object.
  if (data->loaded) return;
  const DataFile* file = findDataFile(fileName);
  gfx::Device* device = EngineContext::get().device;
  gfx::Texture* created = nullptr;
  gfx::ImageInfo info;
  if (device && file &&
      !checked(device->createTextureFromImage(file->bytes, file->size, &created, &info))) {
    // A file that is missing altogether was reported by the data-file cache.
    const std::string why = device->lastCreateError().empty() ? "undecodable" : device->lastCreateError();
    // Gives the name as the user sees it under data/: "moon.jpg" becomes "data/moon.jpg", and
    // "data/moon.jpg" stays as it is.
    const std::string shown = fileName.rfind("data/", 0) == 0 ? fileName : "data/" + fileName;
    if (firstReportOf("undecodable " + shown))  // several textures may share one file
      platform::reportDataProblem(shown, "not a readable image (" + why + "); drawn without picture");
  }
  if (created) {
    gfx::SurfaceDesc level0;
    checked(created->levelDesc(0, &level0));
    // The image size comes from the decoder and the texture size from level 0 as the device made
    // it; both are kept, and the scales start at 1.
    data->imageWidth = info.width;
    data->imageHeight = info.height;
    data->textureWidth = level0.width;
    data->textureHeight = level0.height;
    data->uScale = 1.0f;
    data->vScale = 1.0f;
  }
  data->texture = created;
  data->loaded = true;
}

gfx::Texture* RenderTarget::getTexture() { return texture; }

void RenderTarget::create(uint32_t newWidth, uint32_t newHeight, gfx::Format newFormat) {
  // Creation happens only once: a second create is reported (52) and changes nothing.
  if (texture || surface) {
    fatalError(52);
    return;
  }
  format = newFormat;
  width = newWidth;
  height = newHeight;
  // Without a device every member stays null and a later bind reports 113.
  gfx::Device* device = EngineContext::get().device;
  if (!device) return;
  checked(device->createTexture(width, height, 1, gfx::Usage::RenderTarget, format, gfx::Pool::Default, &texture));
  if (texture) checked(texture->surfaceLevel(0, &surface));
  // The depth surface is made only when none exists yet.
  if (!depthSurface) checked(device->createDepthStencilSurface(width, height, gfx::Format::D24S8, &depthSurface));
}

void RenderTarget::bind(uint32_t slot) {
  if (!surface) {
    fatalError(113);
    return;
  }
  if (bound) fatalError(118);  // reported, then bound again over itself
  bound = true;
  index = slot;
  gfx::Device* device = EngineContext::get().device;
  savedSurface = nullptr;
  // The slot's current surface is saved so unbind can restore it, which lets binds of different
  // targets nest.
  checked(device->getRenderTarget(index, &savedSurface));
  checked(device->setRenderTarget(index, surface));
  // Secondary outputs share the main target's depth buffer and viewport.
  if (index != 0) return;
  if (depthSurface) {
    savedDepthSurface = nullptr;
    checked(device->getDepthStencilSurface(&savedDepthSurface));
    checked(device->setDepthStencilSurface(depthSurface));
  }
  const gfx::Viewport viewport{0, 0, width, height, 0.0f, 10.0f};
  if (renderWindow) renderWindow->pushViewport(viewport);
  checked(device->setViewport(viewport));
}

void RenderTarget::unbind() {
  if (!bound) {
    // An unbind without a matching bind is reported (160) and restores nothing.
    fatalError(160);
    return;
  }
  bound = false;
  gfx::Device* device = EngineContext::get().device;
  checked(device->setRenderTarget(index, savedSurface));
  // Only slot 0 changed the depth surface and viewport in bind, so only slot 0 restores them.
  if (index != 0) return;
  if (depthSurface) checked(device->setDepthStencilSurface(savedDepthSurface));
  // Re-applies the viewport below, or the letterboxed default.
  if (renderWindow) renderWindow->popViewport();
}

}  // namespace velm
