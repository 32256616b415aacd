#include "geometry/model_importer.h"

#include <assimp/fast_atof.h>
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
// any other: the reader reads a quoted string (quoted()) only where it
// expects a name, in a material's file names and in skin weights.
// Binary: a 16-bit code per token; names and strings come back as their
// text, braces and separators as in text, number lists skipped whole, and an
// unknown code or one cut short ends the tokens (the reader stops there too).
class DirectXTokens {
 public:
  // What the library's number parser throws here (its own exception type is
  // not exported from the library).
  struct NotANumber {
    template <typename... Parts>
    explicit NotANumber(Parts&&...) {}
  };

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

  // A real number the way the reader reads one. Text: the library's own
  // number parser (which throws on what is no number) and a separator token
  // after it. Binary: the next entry of the float list being read, or of a
  // new one, sharing the reader's count with the integers.
  bool real() {
    if (binary_) {
      if (pos_ >= body_.size()) return false;
      if (listLeft_ == 0 && pos_ + 2 <= body_.size()) listLeft_ = word() == 7 && pos_ + 4 <= body_.size() ? dword() : 1;
      --listLeft_;
      pos_ = std::min(body_.size(), pos_ + floatBytes_);
      return true;
    }
    skipSpace();
    const std::string_view rest = body_.substr(pos_);
    if (rest.substr(0, 9) == "-1.#IND00" || rest.substr(0, 8) == "1.#IND00") {
      pos_ = std::min(body_.size(), pos_ + 9);
    } else if (rest.substr(0, 8) == "1.#QNAN0") {
      pos_ += 8;
    } else {
      ai_real value = 0;
      try {  // the body ends where the file's bytes end, with their terminating zero
        pos_ = static_cast<size_t>(Assimp::fast_atoreal_move<ai_real, NotANumber>(body_.data() + pos_, value) -
                                   body_.data());
      } catch (const NotANumber&) {
        return false;
      }
      if (pos_ > body_.size()) return false;
    }
    return separator();
  }

  // The separator token the reader requires after a number (text only).
  bool separator() {
    if (binary_) return true;
    const std::string_view t = nextText();
    return t == ";" || t == ",";
  }

  // A separator the reader takes if there is one (text only).
  void optionalSeparator() {
    if (binary_) return;
    skipSpace();
    if (pos_ < body_.size() && (body_[pos_] == ';' || body_[pos_] == ',')) ++pos_;
  }

  // A semicolon right here, which the reader takes after a list's indices.
  void rawSemicolon() {
    if (!binary_ && pos_ < body_.size() && body_[pos_] == ';') ++pos_;
  }

  // A quoted string followed by a semicolon, as the reader reads a file
  // name; in binary any one token.
  bool quoted() {
    if (binary_) return !nextBinary().empty();
    skipSpace();
    if (pos_ >= body_.size() || body_[pos_] != '"') return false;
    const size_t end = body_.find('"', pos_ + 1);
    if (end == std::string_view::npos || end + 1 >= body_.size() || body_[end + 1] != ';') return false;
    pos_ = end + 2;
    return true;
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
      const char c = body_[pos_];
      if (c == ';' || c == ',' || c == '{' || c == '}') {  // (a zero byte is part of a token)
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

// Reads a ".x" file's objects the way the library's reader (5.2) does, as
// far as needed to know what each mesh's material lists leave for the
// conversion, which trusts them: a mesh whose lists give face materials but
// no material has the first entry of an empty list read, and one whose
// lists give more face materials than it has faces (a second list adds its
// own) has faces read past the end of its face list (an out-of-range read
// that ran a test process to 24 GB before the kernel ended it). Either crashes, so the
// file is refused first. Anything the reader would stop at (it throws, and
// the import fails by itself) ends the check without a fault. Objects made
// of numbers alone are skipped by their braces, which is where the reader
// ends them when it reads them whole. Compressed files are not looked into.
class DirectXCheck {
 public:
  DirectXCheck(std::string_view body, bool binary, size_t floatBytes) : tokens_(body, binary, floatBytes) {}

  const char* run() {
    for (std::string_view t = tokens_.next(); !t.empty(); t = tokens_.next()) {
      bool going = true;
      if (t == "template") {  // a name, a brace, a GUID, then words up to the closing brace
        going = header() && !tokens_.next().empty();
        for (t = going ? tokens_.next() : std::string_view(); going && t != "}"; t = tokens_.next())
          going = !t.empty();
      } else if (t == "Frame") {
        going = frame(0);
      } else if (t == "Mesh") {
        going = mesh();
      } else if (t == "Material") {
        going = material();
      } else if (t != "}") {
        going = tokens_.skipObject();
      }
      if (!going) break;
    }
    return fault_;
  }

 private:
  // An object's head: an optional name, then its opening brace.
  bool header() {
    const std::string_view t = tokens_.next();
    return t == "{" || tokens_.next() == "{";
  }

  bool frame(int depth) {
    if (depth > 1000) {  // the reader recurses once a level, the conversion too
      fault_ = "frames nested more than 1000 deep";
      return false;
    }
    if (!header()) return false;
    for (std::string_view t = tokens_.next(); t != "}"; t = tokens_.next()) {
      if (t.empty()) return false;
      const bool going = t == "Frame" ? frame(depth + 1) : t == "Mesh" ? mesh() : tokens_.skipObject();
      if (!going) return false;
    }
    return true;
  }

  bool mesh() {
    uint32_t vertices = 0, faces = 0, count = 0, index = 0;
    if (!header() || !tokens_.integer(&vertices)) return false;
    for (uint32_t i = 0; i < vertices; ++i) {
      if (!tokens_.real() || !tokens_.real() || !tokens_.real()) return false;
      tokens_.optionalSeparator();
    }
    if (!tokens_.integer(&faces)) return false;
    for (uint32_t f = 0; f < faces; ++f) {
      if (!tokens_.integer(&count)) return false;
      for (uint32_t k = 0; k < count; ++k)
        if (!tokens_.integer(&index)) return false;
      tokens_.optionalSeparator();
    }
    uint64_t faceMaterials = 0, materials = 0;
    for (std::string_view t = tokens_.next(); t != "}"; t = tokens_.next()) {
      if (t.empty()) return false;
      bool going = true;
      if (t == "MeshMaterialList") {
        going = materialList(faces, &faceMaterials, &materials);
      } else if (t == "SkinWeights") {  // a frame's name as a string, then numbers
        going = header() && tokens_.quoted() && tokens_.close();
      } else {
        going = tokens_.skipObject();
      }
      if (!going) return false;
    }
    if (faceMaterials > 0 && materials == 0) {
      fault_ = "a mesh's material list gives face materials but no material";
      return false;
    }
    if (faces > 0 && faceMaterials > faces) {  // a mesh without faces is not converted
      fault_ = "a mesh has more face materials than faces (more than one material list)";
      return false;
    }
    return true;
  }

  bool materialList(uint32_t faces, uint64_t* faceMaterials, uint64_t* materials) {
    uint32_t count = 0, indices = 0, index = 0;
    if (!header() || !tokens_.integer(&count) || !tokens_.integer(&indices)) return false;
    if (indices != faces && indices != 1) return false;  // the reader refuses the count
    for (uint32_t i = 0; i < indices; ++i)
      if (!tokens_.integer(&index)) return false;
    tokens_.rawSemicolon();
    *faceMaterials = std::max<uint64_t>(*faceMaterials + indices, faces);  // one index stands for every face
    for (std::string_view t = tokens_.next(); t != "}"; t = tokens_.next()) {
      if (t.empty()) return false;
      if (t == ";") continue;
      bool going;
      if (t == "{") {  // a material named by reference, kept before its closing brace is read
        ++*materials;
        going = !tokens_.next().empty() && tokens_.next() == "}";
      } else if (t == "Material") {  // kept before it is read
        ++*materials;
        going = material();
      } else {
        going = tokens_.skipObject();
      }
      if (!going) return false;
    }
    return true;
  }

  // Colour, power, specular and emissive colour, then file names (quoted
  // strings, which may hold braces) and other objects.
  bool material() {
    if (!header()) return false;
    for (int group : {4, 1, 3, 3}) {
      for (int i = 0; i < group; ++i)
        if (!tokens_.real()) return false;
      if (group != 1) tokens_.optionalSeparator();
    }
    for (std::string_view t = tokens_.next(); t != "}"; t = tokens_.next()) {
      if (t.empty()) return false;
      bool going;
      if (t == "TextureFilename" || t == "TextureFileName" || t == "NormalmapFilename" || t == "NormalmapFileName")
        going = header() && tokens_.quoted() && tokens_.next() == "}";
      else
        going = tokens_.skipObject();
      if (!going) return false;
    }
    return true;
  }

  DirectXTokens tokens_;
  const char* fault_ = nullptr;
};

// Why the library's ".x" reader would crash on a file (see DirectXCheck), or null.
const char* directXFault(std::string_view file) {
  if (file.size() < 16) return nullptr;
  const std::string_view format = file.substr(8, 4);
  if (format != "txt " && format != "bin ") return nullptr;
  return DirectXCheck(file.substr(16), format == "bin ", file.substr(12, 4) == "0064" ? 8 : 4).run();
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
