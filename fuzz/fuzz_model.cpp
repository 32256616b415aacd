// libFuzzer target: model files (".x" text, ".3ds") through the model
// library and our conversion rules into meshes, materials and nodes, then
// the way the set-ups use them: the editable model rebuilt from the GPU
// buffers with welding, normals derived, the buffers uploaded and drawn on
// the recording device. The first byte picks the file kind.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/data_files.h"
#include "engine/engine_context.h"
#include "engine/loading_screen.h"
#include "geometry/gpu_mesh.h"
#include "geometry/mesh.h"
#include "geometry/model_importer.h"
#include "platform/gfx/recording_device.h"
#include "platform/messages.h"
#include "scene/mesh_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static velm::ModelImporter* importer = [] {
    // Both seeds name "moon.jpg" for a texture, and decoding the production's
    // 1024 x 1024 picture took nine tenths of every run: the data-file cache
    // gets a 6 x 4 one under that name first (decoding has a target of its
    // own). Files are looked for under data/ in the working directory.
    char scratch[] = "/tmp/velm-fuzz-model-XXXXXX";
    const std::string data = std::string(mkdtemp(scratch)) + "/data";
    const std::string home = std::filesystem::current_path();
    std::filesystem::create_directory(data);
    std::filesystem::copy_file(VELM_FUZZ_FIXTURES "/engine/loading.jpg", data + "/moon.jpg");
    std::filesystem::current_path(scratch);
    velm::registerDataFile("moon.jpg");
    std::filesystem::current_path(home);
    std::filesystem::remove_all(scratch);
    if (!velm::findDataFile("moon.jpg")) std::abort();
    platform::setDataProblemHook([](const std::string&) {});
    platform::setMessageBoxHook([](const std::string&, const std::string&) {});
    velm::loadingInProgress = false;
    return new velm::ModelImporter();
  }();
  if (size < 1) return 0;
  const std::string path = "/tmp/velm-fuzz-model-" + std::to_string(getpid()) + ((data[0] & 1) ? ".3ds" : ".x");
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  velm::EngineContext::get().device = new gfx::RecordingDevice(64, 64);  // the context's shutdown frees it
  importer->flipNormals = (data[0] & 2) != 0;
  importer->bumpFromDiffuse = (data[0] & 4) != 0;
  importer->import(path);
  for (velm::Mesh* mesh : importer->meshes) {
    velm::GpuMesh& gpu = *mesh->data->gpu;
    if (gpu.indexCount % 3 != 0 || gpu.vertexCount < 0 || gpu.indexCount > gpu.indexCapacity) std::abort();
    mesh->data->weld = (data[0] & 8) != 0;
    mesh->data->normalsLocked = false;
    mesh->refreshNormals();
    for (velm::VertexBase* v : mesh->vertices()) {
      const velm::Vector3& n = *v->normal();
      if (!std::isfinite(n.x) && std::isfinite(v->position()->x)) {  // NaN normal from finite geometry
        std::fprintf(stderr, "normal %g %g %g at %g %g %g\n", n.x, n.y, n.z, v->position()->x, v->position()->y, v->position()->z);
        std::abort();
      }
    }
    mesh->draw();
    delete mesh;  // an import's meshes are never freed in the program; here they must not pile up
  }
  for (velm::Material* material : importer->materials) delete material;
  // The nodes cannot be freed (nodes are never deleted); run with -detect_leaks=0.
  velm::EngineContext::get().shutdown();  // textures a material named, then the device
  return 0;
}
