#include "geometry/model_importer.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "engine/data_files.h"
#include "engine/engine_context.h"
#include "engine/loading_screen.h"
#include "geometry/mesh.h"
#include "platform/allocation_ceiling.h"
#include "platform/messages.h"
#include "scene/mesh_instance.h"

namespace velm {

namespace {

// The ".x" reader is chosen by the file's own header, text or binary alike.
bool isDirectXFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, 4) && std::memcmp(magic, "xof ", 4) == 0;
}

// The tokens of a ".x" file's body as the library's reader (5.2) takes them.
// Text: apart at whitespace, comments ("//" or "#" to the end of the line)
// skipped, each of ; , { } a token of its own. A quote is a character like
// any other: the reader reads a quoted string as one only where it expects
// a file name, inside a material, which the check skips by its braces.
// Binary: a 16-bit code per token; names and strings come back as their
// text, braces and separators as in text, number lists skipped whole, and an
// unknown code or one cut short ends the tokens (the reader stops there too).
class DirectXTokens {
 public:
  DirectXTokens(std::string_view body, bool binary, size_t floatBytes)
      : body_(body), binary_(binary), floatBytes_(floatBytes) {}

  std::string_view next() { return binary_ ? nextBinary() : nextText(); }

  // Skips past the brace closing one just opened; false at the end.
  bool close() {
    int depth = 1;
    for (std::string_view t = next(); !t.empty(); t = next())
      if (t == "{")
        ++depth;
      else if (t == "}" && --depth == 0)
        return true;
    return false;
  }

  // Skips an object whose name token was just read: whatever comes before
  // its opening brace (the reader skips an object it does not know so),
  // then its braces.
  bool skipObject() {
    std::string_view t = next();
    while (!t.empty() && t != "{") t = next();
    return !t.empty() && close();
  }

  // An integer the way the reader reads one; false where the reader would
  // stop. Text: optional minus, digits (wrapping at 32 bits), then a
  // separator token. Binary: the next entry of the integer list being read,
  // or of a new one (the reader never fails here, and reads 0 past the end).
  bool integer(uint32_t* value) {
    if (binary_) {
      if (pos_ >= body_.size()) return false;  // zeros from here on, then the end
      if (listLeft_ == 0 && pos_ + 2 <= body_.size()) listLeft_ = word() == 6 && pos_ + 4 <= body_.size() ? dword() : 1;
      --listLeft_;
      *value = pos_ + 4 <= body_.size() ? dword() : 0;
      if (pos_ + 4 > body_.size()) pos_ = body_.size();
      return true;
    }
    skipSpace();
    const bool negative = pos_ < body_.size() && body_[pos_] == '-';
    if (negative) ++pos_;
    if (pos_ >= body_.size() || !std::isdigit(static_cast<unsigned char>(body_[pos_]))) return false;
    uint32_t number = 0;
    while (pos_ < body_.size() && std::isdigit(static_cast<unsigned char>(body_[pos_])))
      number = number * 10 + static_cast<uint32_t>(body_[pos_++] - '0');
    *value = negative ? 0u - number : number;
    const std::string_view separator = nextText();
    return separator == ";" || separator == ",";
  }

 private:
  // Whitespace and comments, which run to the end of the line ('\n' or '\r').
  void skipSpace() {
    while (pos_ < body_.size()) {
      if (std::isspace(static_cast<unsigned char>(body_[pos_]))) {
        ++pos_;
      } else if (body_[pos_] == '#' || body_.compare(pos_, 2, "//") == 0) {
        pos_ = std::min(body_.size(), body_.find_first_of("\n\r", pos_));
      } else {
        break;
      }
    }
  }

  std::string_view nextText() {
    skipSpace();
    const size_t start = pos_;
    while (pos_ < body_.size() && !std::isspace(static_cast<unsigned char>(body_[pos_]))) {
      if (std::strchr(";,{}", body_[pos_])) {
        if (pos_ == start) ++pos_;
        break;
      }
      ++pos_;
    }
    return body_.substr(start, pos_ - start);
  }

  std::string_view nextBinary() {
    if (pos_ + 2 > body_.size()) return {};
    const uint32_t code = word();
    auto skip = [&](uint64_t bytes) {
      pos_ = static_cast<size_t>(std::min<uint64_t>(body_.size(), pos_ + bytes));
    };
    switch (code) {
      case 1:    // name
      case 2: {  // string, and the separator token after it
        if (pos_ + 4 > body_.size()) return {};
        const uint32_t length = dword();
        if (length > body_.size() - pos_) return {};
        const std::string_view text = body_.substr(pos_, length);
        skip(length + (code == 2 ? 2 : 0));
        return text;
      }
      case 3: skip(4); return "<integer>";
      case 5: skip(16); return "<guid>";
      case 6:
      case 7:
        if (pos_ + 4 > body_.size()) return {};
        skip(uint64_t{dword()} * (code == 6 ? 4 : floatBytes_));
        return "<list>";
      case 0x0A: return "{";
      case 0x0B: return "}";
      case 0x13: return ",";
      case 0x14: return ";";
      case 0x1F: return "template";
      default:
        if ((code >= 0x0C && code <= 0x12) || (code >= 0x28 && code <= 0x34)) return "<symbol>";
        return {};
    }
  }

  uint32_t word() {
    const auto* b = reinterpret_cast<const unsigned char*>(body_.data()) + pos_;
    pos_ += 2;
    return b[0] | (uint32_t{b[1]} << 8);
  }
  uint32_t dword() {
    const auto* b = reinterpret_cast<const unsigned char*>(body_.data()) + pos_;
    pos_ += 4;
    return b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
  }

  std::string_view body_;
  bool binary_;
  size_t floatBytes_;
  size_t pos_ = 0;
  uint32_t listLeft_ = 0;  // entries left in the binary integer list being read
};

// Why the library's ".x" reader would crash on a file, or null. When a
// mesh's material list gives per-face material indices but no material (none
// written in it and none named by reference), its mesh conversion (5.2)
// reads the first entry of the empty material list. Every place the list's
// name stands in the file is read on from there as the reader reads a list,
// up to its first material, which the reader keeps however the rest reads:
// so a list the reader takes is judged as the reader sees it, whatever came
// before it (strings and comments included). Compressed files are not looked
// into; in binary ones a list is read from a fresh integer list.
const char* directXFault(std::string_view file) {
  if (file.size() < 16) return nullptr;
  const std::string_view format = file.substr(8, 4);
  if (format != "txt " && format != "bin ") return nullptr;
  const bool binary = format == "bin ";
  const std::string_view body = file.substr(16);
  const std::string_view name = "MeshMaterialList";
  const std::string_view binaryName("\x01\x00\x10\x00\x00\x00", 6);  // a name token of 16 bytes
  for (size_t at = body.find(name); at != std::string_view::npos; at = body.find(name, at + 1)) {
    if (binary && (at < binaryName.size() || body.substr(at - binaryName.size(), binaryName.size()) != binaryName))
      continue;
    DirectXTokens tokens(body.substr(at + name.size()), binary, file.substr(12, 4) == "0064" ? 8 : 4);
    std::string_view t = tokens.next();
    if (t != "{") t = tokens.next();
    uint32_t materialCount = 0, indexCount = 0, index = 0;
    if (t != "{" || !tokens.integer(&materialCount) || !tokens.integer(&indexCount)) continue;
    uint32_t read = 0;
    while (read < indexCount && tokens.integer(&index)) ++read;
    if (read < indexCount) continue;  // the reader stops there itself
    for (t = tokens.next(); !t.empty(); t = tokens.next()) {
      if (t == ";") continue;
      if (t == "}") {
        if (indexCount > 0) return "a mesh's material list gives face materials but no material";
        break;
      }
      if (t == "Material" || t == "{") break;  // a material, or one named by reference
      if (!tokens.skipObject()) break;          // an object the reader does not know
    }
  }
  return nullptr;
}

// The largest single allocation a model file of `fileBytes` may make the
// library ask for while reading it. A count that claims far more than the
// file could hold is damage, and the library would reserve room for it all
// the same (gigabytes from four bytes of a ".3ds" file). The largest buffer
// it takes for the production's models is the file itself, read whole;
// 64 bytes per byte of file, and at least 64 MiB, leaves a wide margin.
size_t importCeiling(uintmax_t fileBytes) {
  constexpr size_t least = size_t{64} << 20;
  if (fileBytes > SIZE_MAX / 64) return SIZE_MAX;
  return std::max(least, static_cast<size_t>(fileBytes) * 64);
}

// The library's column-vector matrix as an engine row-vector matrix. With
// `mirrorZ`, the z mirror the ".x" reader applied (S M S, S = diag(1, 1, -1))
// is taken off again: every entry with exactly one index 2 changes sign.
Matrix engineMatrix(const aiMatrix4x4& a, bool mirrorZ) {
  Matrix m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float value = a[j][i];
      if (mirrorZ && ((i == 2) != (j == 2))) value = -value;
      m.m[i][j] = value;
    }
  return m;
}

bool readColour(const aiMaterial& material, const char* key, Colour* out) {
  aiColor4D colour;
  if (aiGetMaterialColor(&material, key, 0, 0, &colour) != AI_SUCCESS) return false;
  *out = {colour.r, colour.g, colour.b, colour.a};
  return true;
}

// The texture file name of `type` at `index`, or empty. These are the
// library's "$tex.file" entries that older releases spelt "$tex.file.diffuse[0]".
std::string textureName(const aiMaterial& material, aiTextureType type, unsigned index) {
  aiString name;
  if (aiGetMaterialString(&material, AI_MATKEY_TEXTURE(type, index), &name) != AI_SUCCESS) return {};
  return std::string(name.C_Str());
}

}  // namespace

ModelImporter::ModelImporter() = default;

INode* ModelImporter::import(const std::string& fileName) {
  meshes.clear();
  materials.clear();
  meshMaterials.clear();
  root = nullptr;

  mirrorZ_ = isDirectXFile(fileName);
  if (mirrorZ_) {
    std::ifstream in(fileName, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (const char* fault = directXFault(bytes)) {
      reportProgress();
      platform::reportDataProblem(fileName, std::string("not a readable model (") + fault + ")");
      return nullptr;
    }
  }
  std::error_code sizeError;
  const uintmax_t fileBytes = std::filesystem::file_size(fileName, sizeError);
  size_t refused = 0;
  {
    platform::AllocationCeiling ceiling(importCeiling(sizeError ? 0 : fileBytes));
    scene = importer.ReadFile(fileName, 0);
    refused = ceiling.refused();
  }
  reportProgress();
  if (!scene) {
    // Nothing is shown and loading goes on: the set-ups skip a null model.
    // The library's reason is the one line the user gets.
    std::string why = importer.GetErrorString();
    for (char& c : why)
      if (c == '\n' || c == '\r') c = ' ';
    if (refused != 0)  // the library says only "std::bad_alloc"
      why = "it asks for " + std::to_string(refused) + " bytes at once for a file of " + std::to_string(fileBytes) +
            " bytes";
    if (why.empty()) why = "the model library gives no reason";
    platform::reportDataProblem(fileName, "not a readable model (" + why + ")");
    return nullptr;
  }

  for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
    meshes.push_back(convertMesh(*scene->mMeshes[i]));
    meshMaterials.push_back(static_cast<int32_t>(scene->mMeshes[i]->mMaterialIndex));
  }
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) materials.push_back(convertMaterial(*scene->mMaterials[i]));
  if (scene->mRootNode) convertNode(*scene->mRootNode, nullptr);
  return root;
}

Mesh* ModelImporter::convertMesh(const aiMesh& source) const {
  const int32_t vertexCount = static_cast<int32_t>(source.mNumVertices);
  const int32_t faceCount = static_cast<int32_t>(source.mNumFaces);
  const bool hasNormals = source.mNormals != nullptr;
  const aiVector3D* channel0 = source.mTextureCoords[0];
  const aiVector3D* channel1 = source.mTextureCoords[1];
  const float zSign = mirrorZ_ ? -1.0f : 1.0f;

  std::vector<Vertex> vertices(static_cast<size_t>(vertexCount));
  for (int32_t i = 0; i < vertexCount; ++i) {
    VertexAttributes& v = vertices[static_cast<size_t>(i)].attributes;
    const aiVector3D& p = source.mVertices[i];
    v.position = {p.x, p.y, zSign * p.z};
    if (hasNormals) {
      const aiVector3D& n = source.mNormals[i];
      v.normal = {n.x, n.y, zSign * n.z};
      if (flipNormals) v.normal = v.normal * -1.0f;
    }
    if (channel0) {
      const TexCoord uv{channel0[i].x, 1.0f - channel0[i].y};
      v.texcoord0 = uv;
      if (!channel1 || bumpFromDiffuse) v.texcoord1 = uv;
    }
    if (channel1 && !bumpFromDiffuse) {
      const TexCoord uv{channel1[i].x, channel1[i].y};
      v.texcoord1 = uv;
      if (!channel0) v.texcoord0 = uv;
    }
  }

  // One triangle per face with the library's winding reversed. Points and
  // lines (fewer than three indices) and faces that name a missing vertex
  // have no triangle to give and are left out.
  std::vector<uint32_t> indices;
  indices.reserve(static_cast<size_t>(faceCount) * 3);
  for (int32_t f = 0; f < faceCount; ++f) {
    const aiFace& face = source.mFaces[f];
    if (face.mNumIndices < 3) continue;
    const uint32_t a = face.mIndices[1], b = face.mIndices[0], c = face.mIndices[2];
    if (a >= source.mNumVertices || b >= source.mNumVertices || c >= source.mNumVertices) continue;
    indices.insert(indices.end(), {a, b, c});
  }

  auto* mesh = new Mesh(vertexCount, faceCount);
  if (hasNormals) mesh->data->normalsLocked = true;
  mesh->data->state = MeshState::GpuCurrent;
  std::vector<VertexBase*> vertexList;
  vertexList.reserve(vertices.size());
  for (Vertex& v : vertices) vertexList.push_back(&v);
  mesh->data->gpu->fill(vertexList, &indices);
  return mesh;
}

Material* ModelImporter::convertMaterial(const aiMaterial& source) const {
  auto* material = new Material();
  readColour(source, "$clr.ambient", &material->ambient);
  readColour(source, "$clr.diffuse", &material->diffuse);
  readColour(source, "$clr.specular", &material->specular);

  EngineContext& context = EngineContext::get();
  const std::string diffuse = textureName(source, aiTextureType_DIFFUSE, 0);
  if (!diffuse.empty()) {
    reportProgress();
    material->texture = context.createTexture(dataFileName(diffuse));
    if (bumpFromDiffuse) {
      reportProgress();
      material->normalMap = material->texture;
    }
  }
  if (!textureName(source, aiTextureType_DIFFUSE, 1).empty()) reportProgress();
  const std::string normals = textureName(source, aiTextureType_NORMALS, 0);
  if (!normals.empty()) {
    reportProgress();
    material->normalMap = context.createTexture(dataFileName(normals));
  }
  if (!textureName(source, aiTextureType_HEIGHT, 0).empty()) reportProgress();
  return material;
}

void ModelImporter::convertNode(const aiNode& node, INode* parent) {
  const std::string name(node.mName.C_Str());
  const Matrix transform = engineMatrix(node.mTransformation, mirrorZ_);

  if (node.mNumMeshes == 0) {
    auto* group = new DummyNode();
    group->setName(name);
    group->transform = transform;
    if (parent)
      parent->addChild(group);
    else
      root = group;
    for (unsigned i = 0; i < node.mNumChildren; ++i) convertNode(*node.mChildren[i], group);
    return;
  }

  // A node with meshes becomes one instance per mesh beside its siblings;
  // its children hang under the same parent with their own transforms.
  INode* holder = parent;
  for (unsigned k = 0; k < node.mNumMeshes; ++k) {
    const unsigned index = node.mMeshes[k];
    if (index >= meshes.size()) continue;  // a node naming a mesh the file lacks shows nothing
    Mesh* mesh = meshes[index];
    auto* instance = new MeshInstance();
    instance->addChild(mesh);
    mesh->setName(name + "Mesh");
    instance->setName(name);
    instance->transform = transform;
    const int32_t materialIndex = meshMaterials[index];
    if (materialIndex >= 0 && static_cast<size_t>(materialIndex) < materials.size())
      instance->material = *materials[static_cast<size_t>(materialIndex)];
    if (!holder) {
      holder = new DummyNode();
      if (!root) root = holder;
    }
    holder->addChild(instance);
  }
  if (!holder) {  // every mesh index was out of range: the children still need a home
    holder = new DummyNode();
    if (!root) root = holder;
  }
  for (unsigned i = 0; i < node.mNumChildren; ++i) convertNode(*node.mChildren[i], holder);
}

}  // namespace velm
