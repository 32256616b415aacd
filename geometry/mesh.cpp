/*
 * Keeps each mesh in two forms, GPU buffers and an editable model of vertices, edges and faces,
 * and a MeshState records which of them is current. Reads rebuild the editable model from the GPU
 * buffers when only those are current; edits leave only the editable form current, and draw
 * uploads it before drawing. Faces store edges rather than corners, so cornerList recovers the
 * corner order from shared edge endpoints. Normals and tangents are computed per face and summed
 * onto each face's distinct corners, then normalized. The editable model owns its elements and
 * deletes them on clear.
 */
#include "geometry/mesh.h"

#include <algorithm>
#include <unordered_map>

#include "engine/fatal_error.h"

namespace velm {

// ---------------------------------------------------------------- faces

void TriFace::triangulate(std::vector<VertexBase*>& list) const {
  const std::vector<VertexBase*> c = cornerList(*this);
  list.insert(list.end(), {c[0], c[1], c[2]});
}

void QuadFace::triangulate(std::vector<VertexBase*>& list) const {
  const std::vector<VertexBase*> c = cornerList(*this);
  // Splits the quad along the diagonal from corner 2 to corner 0: triangles (0, 1, 2) and (2, 3,
  // 0).
  list.insert(list.end(), {c[0], c[1], c[2], c[2], c[3], c[0]});
}

std::vector<VertexBase*> cornerList(const FaceBase& face) {
  const int32_t n = face.edgeCount();
  std::vector<VertexBase*> corners(static_cast<size_t>(n));
  const Edge* e0 = face.edge(0);
  const Edge* e1 = face.edge(1);
  auto touches = [](const Edge* e, const VertexBase* v) { return e->first == v || e->second == v; };
  // Edge 1 is read unconditionally, so a face needs at least two edges. Corner 0 is the end of
  // edge 0 that edge 1 shares; when edge 1 shares neither end, edge 0's first end is used.
  if (touches(e1, e0->first))
    corners[0] = e0->first;
  else if (touches(e1, e0->second))
    corners[0] = e0->second;
  else
    corners[0] = e0->first;
  // Each later corner is the end of edge k away from the previous corner. Example: edges (A,B),
  // (B,C), (C,A) give B first, then C, then A.
  for (int32_t k = 1; k < n; ++k) {
    const Edge* e = face.edge(k);
    corners[static_cast<size_t>(k)] = corners[static_cast<size_t>(k - 1)] == e->second ? e->first : e->second;
  }
  return corners;
}

// ---------------------------------------------------------------- editable model

EditableModel::~EditableModel() { clear(); }

void EditableModel::clear() {
  for (VertexBase* v : vertices) delete v;
  for (Edge* e : edges) delete e;
  for (FaceBase* f : faces) delete f;
  vertices.clear();
  edges.clear();
  faces.clear();
}

namespace {

// The first three corners of a face (the ones its plane is taken from) and,
// separately, each distinct corner once.
struct FaceCorners {
  std::vector<VertexBase*> all;
  std::vector<VertexBase*> distinct;
  explicit FaceCorners(const FaceBase& face) : all(cornerList(face)) {
    // A corner that several edges repeat is listed once, so the face's normal or tangent is added
    // to it only once.
    for (VertexBase* c : all)
      if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) distinct.push_back(c);
  }
};

}  // namespace

bool EditableModel::computeNormals() {
  // An empty model counts as done and leaves every flag as it was.
  if (vertices.empty()) return true;
  // False means nothing was recomputed, either because the vertex type has no normal or because
  // normals are current; refreshNormals then keeps the state.
  if (!vertices.front()->normal() || vertexNormalsCurrent) return false;
  for (VertexBase* v : vertices) *v->normal() = {};

  if (!faceNormalsCurrent) {
    for (FaceBase* f : faces) {
      const std::vector<VertexBase*> c = cornerList(*f);
      const Vector3 p0 = *c[0]->position();
      // The face normal is the unnormalized cross product of the edges from corner 0, so larger
      // faces weigh more in the vertex sums; corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1).
      f->faceNormal = cross(*c[1]->position() - p0, *c[2]->position() - p0);
    }
    faceNormalsCurrent = true;
  }
  for (FaceBase* f : faces)
    for (VertexBase* c : FaceCorners(*f).distinct) *c->normal() = *c->normal() + f->faceNormal;
  // normalize keeps a zero sum zero, so a vertex on no face, or whose face normals cancel, ends
  // with a zero normal.
  for (VertexBase* v : vertices) *v->normal() = normalize(*v->normal());
  vertexNormalsCurrent = true;
  return true;
}

void EditableModel::computeTangents() {
  if (vertices.empty()) return;
  VertexBase* firstVertex = vertices.front();
  // Returns early when the vertex type lacks a tangent or binormal, or when both are already
  // current.
  if (!firstVertex->tangent() || !firstVertex->binormal() || tangentsCurrent) return;
  for (VertexBase* v : vertices) {
    *v->tangent() = {};
    *v->binormal() = {};
  }
  for (FaceBase* f : faces) {
    const std::vector<VertexBase*> c = cornerList(*f);
    const Vector3 e1 = *c[1]->position() - *c[0]->position();
    const Vector3 e2 = *c[2]->position() - *c[0]->position();
    // Texture channel 1 drives the tangents; a vertex without it counts as (0, 0).
    auto pair1 = [](VertexBase* v) { return v->texcoord1() ? *v->texcoord1() : TexCoord{}; };
    const TexCoord t0 = pair1(c[0]), t1 = pair1(c[1]), t2 = pair1(c[2]);
    const float du1 = t1.u - t0.u, dv1 = t1.v - t0.v;
    const float du2 = t2.u - t0.u, dv2 = t2.v - t0.v;
    // A zero det, from degenerate or identical UVs, gives the face zero vectors instead of a
    // division by zero. Example: UVs (0,0), (1,0), (0,1) give det 1, so the tangent is e1 and the
    // binormal is e2.
    const float det = du1 * dv2 - du2 * dv1;
    if (det == 0.0f) {
      f->faceTangent = {};
      f->faceBinormal = {};
    } else {
      auto divided = [det](Vector3 v) { return Vector3{v.x / det, v.y / det, v.z / det}; };
      f->faceTangent = divided(e1 * dv2 - e2 * dv1);
      f->faceBinormal = divided(e2 * du1 - e1 * du2);
    }
  }
  for (FaceBase* f : faces)
    for (VertexBase* c : FaceCorners(*f).distinct) {
      *c->tangent() = *c->tangent() + f->faceTangent;
      *c->binormal() = *c->binormal() + f->faceBinormal;
    }
  for (VertexBase* v : vertices) {
    *v->tangent() = normalize(*v->tangent());
    *v->binormal() = normalize(*v->binormal());
  }
  tangentsCurrent = true;
}

// ---------------------------------------------------------------- mesh

Mesh::Mesh(int32_t minVertices, int32_t minTriangles) : data(std::make_unique<MeshData>()) {
  // Both forms exist for the mesh's whole life, and the methods below dereference gpu and edit
  // without checking them.
  data->gpu = std::make_unique<GpuMesh>(minVertices, minTriangles);
  data->edit = std::make_unique<EditableModel>();
  data->mesh = this;
}

Mesh::~Mesh() {
  data->gpu->release();
  data->edit.reset();
  data.reset();
}

void Mesh::rebuildFromGpu() { data->gpu->rebuildEditable(*this, data->weld); }

namespace {

// The common part of the three read accesses.
void prepareRead(Mesh& mesh, MeshData& data, void (Mesh::*rebuild)()) {
  // A rebuild makes both forms current, so later reads skip it. Reading an Empty mesh is reported
  // (166), and the caller still returns the editable lists.
  if (data.state == MeshState::GpuCurrent) {
    (mesh.*rebuild)();
    data.state = MeshState::BothCurrent;
  } else if (data.state == MeshState::Empty) {
    fatalError(166);
  }
}

// Puts copies of the given lists (any may be null) in place of `to`'s
// elements of that kind: edges are re-pointed at the copied vertices and
// faces at the copied edges; a pointer to an element not copied stays.
void copyElements(EditableModel& to, const std::vector<VertexBase*>* vertices, const std::vector<Edge*>* edges,
                  const std::vector<FaceBase*>* faces) {
  std::unordered_map<const VertexBase*, VertexBase*> vertexMap;
  std::unordered_map<const Edge*, Edge*> edgeMap;
  if (vertices) {
    for (VertexBase* v : to.vertices) delete v;
    to.vertices.clear();
    to.vertices.reserve(vertices->size());
    vertexMap.reserve(vertices->size());
    for (VertexBase* v : *vertices) {
      // clone() keeps the vertex's concrete type; the map from each source vertex to its copy is
      // what the edge pass re-points through.
      VertexBase* copy = v->clone();
      vertexMap[v] = copy;
      to.vertices.push_back(copy);
    }
  }
  if (edges) {
    for (Edge* e : to.edges) delete e;
    to.edges.clear();
    to.edges.reserve(edges->size());
    edgeMap.reserve(edges->size());
    auto mapVertex = [&vertexMap](VertexBase* v) {
      const auto it = vertexMap.find(v);
      return it == vertexMap.end() ? v : it->second;
    };
    for (Edge* e : *edges) {
      Edge* copy = new Edge{mapVertex(e->first), mapVertex(e->second), e->spare0, e->spare1};
      edgeMap[e] = copy;
      to.edges.push_back(copy);
    }
  }
  if (faces) {
    for (FaceBase* f : to.faces) delete f;
    to.faces.clear();
    to.faces.reserve(faces->size());
    for (FaceBase* f : *faces) {
      // The face is cloned whole and its edge pointers are then swapped one by one, so it keeps
      // its concrete type and edge count.
      FaceBase* copy = f->clone();
      for (int32_t j = 0; j < copy->edgeCount(); ++j) {
        const auto it = edgeMap.find(copy->edge(j));
        if (it != edgeMap.end()) copy->setEdge(j, it->second);
      }
      to.faces.push_back(copy);
    }
  }
}

}  // namespace

const std::vector<VertexBase*>& Mesh::vertices() {
  prepareRead(*this, *data, &Mesh::rebuildFromGpu);
  return data->edit->vertices;
}

const std::vector<Edge*>& Mesh::edges() {
  prepareRead(*this, *data, &Mesh::rebuildFromGpu);
  return data->edit->edges;
}

const std::vector<FaceBase*>& Mesh::faces() {
  prepareRead(*this, *data, &Mesh::rebuildFromGpu);
  return data->edit->faces;
}

void Mesh::editLists(std::vector<VertexBase*>** outVertices, std::vector<Edge*>** outEdges,
                     std::vector<FaceBase*>** outFaces) {
  // Handing out lists means the caller will edit them, so the model is rebuilt if needed and only
  // the editable form is marked current; the next draw then uploads it.
  if (data->state == MeshState::GpuCurrent) rebuildFromGpu();
  data->state = MeshState::EditCurrent;
  EditableModel& edit = *data->edit;
  auto hand = [&edit](auto** out, auto& list) {
    if (!out) return;
    *out = &list;
    // Any list handed out, even edges alone, marks both face and vertex normals stale.
    edit.vertexNormalsCurrent = false;
    edit.faceNormalsCurrent = false;
  };
  hand(outVertices, edit.vertices);
  hand(outEdges, edit.edges);
  hand(outFaces, edit.faces);
}

void Mesh::refreshNormals() {
  // Locked normals, set for imported meshes that bring their own, are never recomputed. Unlike the
  // read accessors, an Empty mesh is skipped here without a report.
  if (data->normalsLocked || data->state == MeshState::Empty) return;
  if (data->state == MeshState::GpuCurrent) {
    rebuildFromGpu();
    data->state = MeshState::BothCurrent;
  }
  // Only an actual recompute marks the editable form alone current, so the next draw uploads the
  // new normals.
  if (data->edit->computeNormals()) data->state = MeshState::EditCurrent;
}

void Mesh::refreshTangents() {
  // Tangents are computed only while the editable form alone is current; in GpuCurrent or
  // BothCurrent the call does nothing.
  switch (data->state) {
    case MeshState::EditCurrent:
      data->edit->computeTangents();
      break;
    case MeshState::Empty:
      fatalError(202);
      break;
    case MeshState::GpuCurrent:
    case MeshState::BothCurrent:
      break;
  }
}

void Mesh::draw() {
  if (data->state == MeshState::Empty) {
    fatalError(141);
    return;
  }
  // Edits are uploaded at draw time; after that both forms match until the next edit.
  if (data->state == MeshState::EditCurrent) {
    data->gpu->upload(*this);
    data->state = MeshState::BothCurrent;
  }
  data->gpu->draw();
}

void Mesh::copyFrom(Mesh& source) {
  if (&source == this) {
    // Copying onto itself keeps the model; only the state follows the rule.
    if (data->state == MeshState::Empty) fatalError(117);
    else if (data->state == MeshState::GpuCurrent) rebuildFromGpu();
    if (data->state != MeshState::Empty) data->state = MeshState::EditCurrent;
    return;
  }
  switch (source.data->state) {
    case MeshState::Empty:
      fatalError(117);
      return;
    case MeshState::GpuCurrent:
      // A source that is current only on the GPU is rebuilt straight into this mesh's editable
      // model, with this mesh's weld setting rather than the source's.
      source.data->gpu->rebuildEditable(*this, data->weld);
      break;
    case MeshState::EditCurrent:
    case MeshState::BothCurrent: {
      // clearEdit empties all three lists first, so copyElements has nothing left to delete and
      // builds a full copy.
      clearEdit();
      const EditableModel& from = *source.data->edit;
      copyElements(*data->edit, &from.vertices, &from.edges, &from.faces);
      break;
    }
  }
  data->state = MeshState::EditCurrent;
}

void Mesh::transform(const Matrix& matrix) {
  if (data->state == MeshState::Empty) return;
  // A mesh that is current only on the GPU is rebuilt first so the matrix applies to the editable
  // model; afterwards only that form is current.
  if (data->state != MeshState::EditCurrent && data->state != MeshState::BothCurrent) {
    rebuildFromGpu();
    data->state = MeshState::BothCurrent;
  }
  EditableModel& edit = *data->edit;
  edit.vertexNormalsCurrent = false;
  edit.faceNormalsCurrent = false;
  for (VertexBase* v : edit.vertices) {
    if (Vector3* p = v->position()) *p = transformPoint(*p, matrix);
    // Normals go through transformDirection, which ignores translation, and are not renormalized
    // here, so scalingMatrix(2) doubles their length. The cleared flags let the next
    // refreshNormals recompute them unless the normals are locked.
    if (Vector3* n = v->normal()) *n = transformDirection(*n, matrix);
  }
  data->state = MeshState::EditCurrent;
}

void Mesh::loadFromD3DXMesh(const platform::GlyphMesh& glyph) { data->gpu->loadFromD3DXMesh(*this, glyph); }

void Mesh::clearEdit() { data->edit->clear(); }

void Mesh::setGeometry(const std::vector<VertexBase*>* newVertices, const std::vector<Edge*>* newEdges,
                       const std::vector<FaceBase*>* newFaces) {
  EditableModel& edit = *data->edit;
  // All three derived flags are cleared, tangents included, because any of the lists may change
  // what they were built from; the state is left as it is.
  edit.vertexNormalsCurrent = false;
  edit.faceNormalsCurrent = false;
  edit.tangentsCurrent = false;
  copyElements(edit, newVertices, newEdges, newFaces);
}

}  // namespace velm
