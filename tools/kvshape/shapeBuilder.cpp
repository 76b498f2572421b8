/*
 * Turns an Assimp scene into a TSShape. Building starts with a recursive walk that sorts scene
 * nodes into mesh nodes, detail markers and shape nodes. The markers are then ordered into detail
 * levels, mesh nodes are grouped by base name into objects with one mesh slot per level, and the
 * arrays are handed to the shape before animations are sampled and bounds computed. The order
 * matters: meshes need the node numbers from the walk, material names need the slots handed out
 * while meshes are made, and the bounds need the finished arrays. A failing step leaves its reason
 * in the caller's error string, and the half-built shape is deleted.
 */
#include "shapeBuilder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include <assimp/scene.h>

#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"

namespace {

// glTF's axes (+Y up, +Z forward) to the engine's (+Z up, +Y forward): a
// proper rotation, so handedness is kept. glTF's front faces wind
// counter-clockwise, a shape's clockwise: each triangle is written reversed.
const MatrixF &axisChange()
{
  // Built once, on first use. The point (1, 2, 3) becomes (-1, 3, 2): X is negated while Y and Z
  // change places. Negating X keeps the determinant at +1; swapping Y and Z alone would mirror the
  // model.
  static MatrixF c = [] {
    MatrixF m(true);
    m(0, 0) = -1, m(0, 1) = 0, m(0, 2) = 0;
    m(1, 0) = 0, m(1, 1) = 0, m(1, 2) = 1;
    m(2, 0) = 0, m(2, 1) = 1, m(2, 2) = 0;
    return m;
  }();
  return c;
}

// Changes only the number type, not the axes: callers conjugate the result when they need it in
// the engine's axes.
MatrixF toMatrix(const aiMatrix4x4 &a)
{
  MatrixF m;
  const ai_real *src = &a.a1; // row-major, translation in the last column, like ours
  for (S32 i = 0; i < 16; i++)
    m.m[i] = F32(src[i]);
  return m;
}

// C . m . C^-1
MatrixF conjugate(const MatrixF &m)
{
  // Re-expresses a transform for points that have already been through axisChange: C.m.C^-1
  // applied to C.p gives C.(m.p). Converting points but not the matrices that act on them would
  // mix the two axis systems.
  MatrixF inv = axisChange(), out;
  inv.inverse();
  out.mul(axisChange(), m);
  out.mul(inv);
  return out;
}

// Rotation only, with no translation, so makeMesh can use it for positions and normals alike.
Point3F toPoint(const aiVector3D &v)
{
  Point3F p(F32(v.x), F32(v.y), F32(v.z));
  axisChange().mulV(p, p);
  return p;
}

// Splits a trailing number off a name. With a dash, what follows the last one must be all digits:
// "Sphere-2" gives "Sphere" and 2, while "arm-x2" is refused. Without a dash the trailing digits
// count, so "detail64" gives "detail" and 64. A name with no number, or with nothing before it,
// returns false, and the outputs are then not to be used.
bool parseSuffix(const std::string &name, std::string &base, S32 &number)
{
  size_t dash = name.rfind('-');
  size_t at = dash == std::string::npos ? name.size() : dash + 1;
  if (dash == std::string::npos)
    while (at > 0 && std::isdigit(static_cast<unsigned char>(name[at - 1])))
      at--;
  // Catches both a name ending in a dash and a dashless name without trailing digits; in each case
  // no number is left to read.
  if (at >= name.size())
    return false;
  for (size_t i = at; i < name.size(); i++)
    if (!std::isdigit(static_cast<unsigned char>(name[i])))
      return false;
  number = std::atoi(name.c_str() + at);
  base = name.substr(0, dash == std::string::npos ? at : dash);
  return !base.empty();
}

// The casts to unsigned char are needed because tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
bool startsWithNoCase(const std::string &s, const char *prefix)
{
  size_t n = std::strlen(prefix);
  if (s.size() < n)
    return false;
  for (size_t i = 0; i < n; i++)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// The order of the enumerators is the order of the levels in the shape: build() sorts by it, so
// visible levels come before collision and LOS ones.
enum class DetailKind { Visible, Collision, LOS };

// The pixel size of the one visible level of a model that names none.
constexpr S32 kPlainDetailSize = 4;

// A detail level as named by a marker node or made up by build(). For a visible level the number
// becomes the detail's size; for the other kinds it only tells levels apart and orders them.
struct DetailMark {
  DetailKind kind;
  S32 number;
  std::string name;
};

struct MeshPiece {
  const aiNode *node;
  std::string object;
  S32 detail; // index into the details
};

// Holds the working state of one conversion and is meant for a single build() call. The options,
// scene and error string are referenced, not owned, so they must outlive it.
class Builder {
public:
  Builder(const aiScene *scene, const ShapeBuildOptions &options, std::string &error)
      : mScene(scene), mOptions(options), mError(error)
  {
  }

  TSShape *build();

private:
  void collect(const aiNode *node, S32 parentShapeNode, const MatrixF &parentGlobal);
  bool isMarker(const aiNode *node, DetailMark &mark) const;
  S32 detailFor(const std::string &meshName, S32 number) const;
  TSMesh *makeMesh(const MeshPiece &piece, S32 objectNode);
  // A box over every visible mesh, in the shape's space (no node).
  TSMesh *makeBoundsBox(const std::vector<std::vector<const aiNode *>> &pieces);
  bool makeSequence(const aiAnimation *anim);
  // The shape's materials, one a slot: the texture's base name, else the
  // material's name.
  void nameMaterials(TSShape &s) const;
  // The shape's bounds: those of the most detailed level in the default pose.
  static void setBounds(TSShape &s);
  MatrixF sampleLocal(const aiNodeAnim *channel, S32 node, double ticks, bool &hasRot, bool &hasPos) const;
  // Returns false so that a bool method can report and leave in one statement; methods that return
  // a pointer call it and then return nullptr themselves.
  bool fail(const std::string &message)
  {
    mError = message;
    return false;
  }

  const aiScene *mScene;
  const ShapeBuildOptions &mOptions;
  std::string &mError;
  TSShape *mShape = nullptr;

  // Once build() has sorted this, an index here is the detail number used for mesh slots and for
  // the shape's details, so the order must not change afterwards.
  std::vector<DetailMark> mDetails;
  // This vector and the next three run in parallel, indexed by shape node number; collect() pushes
  // to all four together.
  std::vector<const aiNode *> mShapeNodes;
  std::vector<S32> mParents;
  std::vector<MatrixF> mLocal;  // engine axes
  std::vector<MatrixF> mGlobal; // scene axes
  std::map<const aiNode *, S32> mNodeIndex;
  std::map<const aiNode *, MatrixF> mMeshGlobal; // scene axes
  // The nearest shape node above each mesh node, or -1 when there is none.
  std::map<const aiNode *, S32> mMeshParent;
  std::vector<MeshPiece> mPieces;

  // The materials the meshes use, numbered in the order of first use.
  S32 materialSlot(unsigned material)
  {
    // The table is sized on the first call, with -1 for a material no mesh has used yet. Meshes
    // using materials 5, 2, 5 in turn get slots 0, 1, 0.
    if (mMaterialSlot.size() < mScene->mNumMaterials)
      mMaterialSlot.assign(mScene->mNumMaterials, -1);
    if (mMaterialSlot[material] < 0)
      mMaterialSlot[material] = mNextSlot++;
    return mMaterialSlot[material];
  }
  std::vector<S32> mMaterialSlot;
  S32 mNextSlot = 0;

  std::vector<TSShape::Node> mNodes;
  std::vector<TSShape::Object> mObjects;
  std::vector<TSMesh *> mMeshes;
};

// A marker is a node without meshes whose base name is exactly "detail", "Collision" or "LOS" in
// any case, so "details-2" stays an ordinary node. Collision and LOS names are rewritten to one
// spelling ("collision1" becomes "Collision-1"), while a visible level keeps the name the model
// gave it.
bool Builder::isMarker(const aiNode *node, DetailMark &mark) const
{
  if (node->mNumMeshes)
    return false;
  std::string name = node->mName.C_Str(), base;
  S32 number;
  if (!parseSuffix(name, base, number))
    return false;
  if (startsWithNoCase(base, "detail") && base.size() == 6)
    mark = {DetailKind::Visible, number, name};
  else if (startsWithNoCase(base, "Collision") && base.size() == 9)
    mark = {DetailKind::Collision, number, "Collision-" + std::to_string(number)};
  else if (startsWithNoCase(base, "LOS") && base.size() == 3)
    mark = {DetailKind::LOS, number, "LOS-" + std::to_string(number)};
  else
    return false;
  return true;
}

// Walks depth first and numbers a node before its children, so a parent's index is always lower
// than its child's. Mesh nodes, markers and the scene root get no shape node; their children
// attach to the nearest shape node above, or to -1.
void Builder::collect(const aiNode *node, S32 parentShapeNode, const MatrixF &parentGlobal)
{
  MatrixF global;
  global.mul(parentGlobal, toMatrix(node->mTransformation));
  DetailMark mark;
  S32 here = parentShapeNode;
  if (node->mNumMeshes) {
    // Mesh nodes are tested first, so a root that carries meshes is still recorded here. The
    // global transform is kept because the mesh node itself vanishes from the shape and its
    // placement must go into the vertices.
    mMeshGlobal[node] = global;
    mMeshParent[node] = parentShapeNode;
  } else if (isMarker(node, mark)) {
    mDetails.push_back(mark);
  } else if (node != mScene->mRootNode) {
    here = S32(mShapeNodes.size());
    mShapeNodes.push_back(node);
    mParents.push_back(parentShapeNode);
    mLocal.push_back(conjugate(toMatrix(node->mTransformation)));
    mGlobal.push_back(global);
    mNodeIndex[node] = here;
  }
  for (unsigned i = 0; i < node->mNumChildren; i++)
    collect(node->mChildren[i], here, global);
}

// Finds the level a mesh belongs to from the prefix of its base name and its number: "Col-1" and
// "Collision-1" both look for collision level 1, and a name with neither prefix looks for a
// visible one. Returns -1 when no marker matches, which build() reports as an error.
S32 Builder::detailFor(const std::string &meshName, S32 number) const
{
  DetailKind kind = startsWithNoCase(meshName, "LOS")   ? DetailKind::LOS
                    : startsWithNoCase(meshName, "Col") ? DetailKind::Collision
                                                        : DetailKind::Visible;
  for (size_t i = 0; i < mDetails.size(); i++)
    if (mDetails[i].kind == kind && mDetails[i].number == number)
      return S32(i);
  return -1;
}

// Merges the meshes of one scene node into a single TSMesh with one primitive per source mesh.
// Vertices of a rigid mesh end up in the space of objectNode (-1 for the shape's own space).
// Returns nullptr with the error set when a limit is passed or a bone has no shape node.
TSMesh *Builder::makeMesh(const MeshPiece &piece, S32 objectNode)
{
  const aiNode *node = piece.node;
  // One mesh with bones makes the whole node skinned.
  bool skinned = false;
  for (unsigned k = 0; k < node->mNumMeshes; k++)
    skinned |= mScene->mMeshes[node->mMeshes[k]]->HasBones();

  std::vector<Point3F> verts, norms;
  std::vector<Point2F> tverts;
  std::vector<U16> indices;
  std::vector<TSMesh::Primitive> prims;
  // Skin data: the bones by node, and each vertex's weights.
  std::vector<S32> boneNodes;
  std::vector<MatrixF> boneInitial;
  std::vector<std::vector<std::pair<S32, F32>>> vertexWeights;

  // Maps mesh space to the object node's space: inverse(object global) times mesh global, both in
  // scene axes, then conjugated because it is applied to points toPoint has already converted.
  // Skinned vertices skip this, since the bones' offset matrices start from the mesh's own space.
  MatrixF toObject(true);
  if (!skinned) {
    MatrixF objectGlobal(true);
    if (objectNode >= 0)
      objectGlobal = mGlobal[size_t(objectNode)];
    objectGlobal.inverse();
    toObject.mul(objectGlobal, mMeshGlobal.at(node));
    toObject = conjugate(toObject);
  }

  for (unsigned k = 0; k < node->mNumMeshes; k++) {
    const aiMesh *mesh = mScene->mMeshes[node->mMeshes[k]];
    const U32 base = U32(verts.size());
    // Indices are stored as U16 and count from the start of the merged vertex list, so the limit
    // is on the node's total, not on each mesh.
    if (base + mesh->mNumVertices > 65535) {
      fail(std::string("mesh ") + node->mName.C_Str() + " has more than 65535 vertices");
      return nullptr;
    }
    for (unsigned v = 0; v < mesh->mNumVertices; v++) {
      Point3F p = toPoint(mesh->mVertices[v]);
      Point3F n = mesh->HasNormals() ? toPoint(mesh->mNormals[v]) : Point3F(0, 0, 1);
      if (!skinned) {
        toObject.mulP(p);
        toObject.mulV(n, n);
      }
      // The transform may scale, so the normal's length is restored here.
      n.normalizeSafe();
      verts.push_back(p);
      norms.push_back(n);
      // V is flipped: 0.25 in the scene becomes 0.75. A mesh without texture coordinates still
      // gets an entry per vertex, keeping tverts parallel to verts.
      if (mesh->HasTextureCoords(0))
        tverts.push_back(Point2F(F32(mesh->mTextureCoords[0][v].x), 1.0f - F32(mesh->mTextureCoords[0][v].y)));
      else
        tverts.push_back(Point2F(0, 0));
    }
    TSMesh::Primitive prim;
    prim.start = S16(indices.size());
    for (unsigned f = 0; f < mesh->mNumFaces; f++) {
      const aiFace &face = mesh->mFaces[f];
      // Triangulation leaves points and lines as they are; they are dropped so that the index list
      // holds whole triangles.
      if (face.mNumIndices != 3)
        continue;
      for (unsigned c : {0u, 2u, 1u})
        indices.push_back(U16(base + face.mIndices[c]));
    }
    // The primitive's start and count are S16. Checking after each mesh also guarantees that the
    // next primitive's start fits.
    if (indices.size() > 32767) {
      fail(std::string("mesh ") + node->mName.C_Str() + " has more than 32767 indices");
      return nullptr;
    }
    prim.numElements = S16(indices.size() - size_t(prim.start));
    // The material slot shares this word with the primitive type flags.
    prim.matIndex = TSMesh::Primitive::Triangles | U32(materialSlot(mesh->mMaterialIndex));
    prims.push_back(prim);

    if (skinned) {
      // Grows with the merged vertex list, so weights are addressed by base plus the mesh's own
      // vertex number.
      vertexWeights.resize(verts.size());
      for (unsigned b = 0; b < mesh->mNumBones; b++) {
        const aiBone *bone = mesh->mBones[b];
        const aiNode *boneNode = mScene->mRootNode->FindNode(bone->mName);
        auto it = boneNode ? mNodeIndex.find(boneNode) : mNodeIndex.end();
        if (it == mNodeIndex.end()) {
          fail(std::string("bone ") + bone->mName.C_Str() + " is no node of the shape");
          return nullptr;
        }
        S32 boneIndex = -1;
        // Bones are shared between the node's meshes: a shape node already listed keeps its index,
        // so boneNodes and boneInitial hold one entry per node.
        for (size_t i = 0; i < boneNodes.size(); i++)
          if (boneNodes[i] == it->second)
            boneIndex = S32(i);
        if (boneIndex < 0) {
          boneIndex = S32(boneNodes.size());
          boneNodes.push_back(it->second);
          boneInitial.push_back(conjugate(toMatrix(bone->mOffsetMatrix)));
        }
        // Zero weights are left out, so a vertex that has entries also has a positive total to
        // divide by later.
        for (unsigned w = 0; w < bone->mNumWeights; w++)
          if (bone->mWeights[w].mWeight > 0.0f)
            vertexWeights[base + bone->mWeights[w].mVertexId].push_back({boneIndex, F32(bone->mWeights[w].mWeight)});
      }
    }
  }

  TSMesh *mesh = TSMesh::createMesh(skinned ? TSMesh::SkinMeshType : TSMesh::StandardMeshType);
  TSShape &s = *mShape;
  mesh->numFrames = 1;
  mesh->numMatFrames = 1;
  mesh->vertsPerFrame = S32(verts.size());
  s.adoptArray(mesh->tverts, tverts.data(), S32(tverts.size()));
  s.adoptArray(mesh->primitives, prims.data(), S32(prims.size()));
  s.adoptArray(mesh->indices, indices.data(), S32(indices.size()));
  if (skinned) {
    TSSkinMesh *skin = static_cast<TSSkinMesh *>(mesh);
    s.adoptArray(skin->initialVerts, verts.data(), S32(verts.size()));
    s.adoptArray(skin->initialNorms, norms.data(), S32(norms.size()));
    s.adoptArray(skin->initialTransforms, boneInitial.data(), S32(boneInitial.size()));
    s.adoptArray(skin->nodeIndex, boneNodes.data(), S32(boneNodes.size()));
    // Each vertex's entries together, weights normalised.
    std::vector<S32> vi, bi;
    std::vector<F32> w;
    // Flattens the lists into three parallel arrays ordered by vertex. Weights 0.6 and 0.2 total
    // 0.8 and are written as 0.75 and 0.25; a vertex without weights adds no entry.
    for (size_t v = 0; v < vertexWeights.size(); v++) {
      F32 total = 0;
      for (auto &e : vertexWeights[v])
        total += e.second;
      for (auto &e : vertexWeights[v])
        vi.push_back(S32(v)), bi.push_back(e.first), w.push_back(e.second / total);
    }
    s.adoptArray(skin->vertexIndex, vi.data(), S32(vi.size()));
    s.adoptArray(skin->boneIndex, bi.data(), S32(bi.size()));
    s.adoptArray(skin->weight, w.data(), S32(w.size()));
    MatrixF identity(true);
    skin->computeBounds(identity, skin->bounds, -1, &skin->center, &skin->radius);
  } else {
    s.adoptArray(mesh->verts, verts.data(), S32(verts.size()));
    s.adoptArray(mesh->norms, norms.data(), S32(norms.size()));
    mesh->computeMeshBounds();
  }
  return mesh;
}

// Gives a node's local transform at time t, in ticks, in the engine's axes. A track without keys
// falls back to the node's rest value. Scale is left out: the matrix is rebuilt with a scale of 1.
// The two flags say only whether keys exist, not whether they change.
MatrixF Builder::sampleLocal(const aiNodeAnim *ch, S32 node, double t, bool &hasRot, bool &hasPos) const
{
  const aiMatrix4x4 &rest = mShapeNodes[size_t(node)]->mTransformation;
  aiVector3D restScale, restPos;
  aiQuaternion restRot;
  rest.Decompose(restScale, restRot, restPos);
  aiVector3D pos = restPos;
  aiQuaternion rot = restRot;
  hasPos = ch->mNumPositionKeys > 0;
  hasRot = ch->mNumRotationKeys > 0;
  if (hasPos) {
    // Finds the last key at or before t and blends towards the next. With keys at 0 and 10, t = 4
    // gives f = 0.4. Before the first key the clamp holds f at 0, and past the last one a and b
    // are the same key, so the zero span avoids a division by zero.
    unsigned i = 0;
    while (i + 1 < ch->mNumPositionKeys && ch->mPositionKeys[i + 1].mTime <= t)
      i++;
    const aiVectorKey &a = ch->mPositionKeys[i];
    const aiVectorKey &b = ch->mPositionKeys[std::min(i + 1, ch->mNumPositionKeys - 1)];
    double span = b.mTime - a.mTime;
    double f = span > 0 ? std::clamp((t - a.mTime) / span, 0.0, 1.0) : 0.0;
    pos = a.mValue + (b.mValue - a.mValue) * ai_real(f);
  }
  if (hasRot) {
    unsigned i = 0;
    while (i + 1 < ch->mNumRotationKeys && ch->mRotationKeys[i + 1].mTime <= t)
      i++;
    const aiQuatKey &a = ch->mRotationKeys[i];
    const aiQuatKey &b = ch->mRotationKeys[std::min(i + 1, ch->mNumRotationKeys - 1)];
    double span = b.mTime - a.mTime;
    double f = span > 0 ? std::clamp((t - a.mTime) / span, 0.0, 1.0) : 0.0;
    aiQuaternion::Interpolate(rot, a.mValue, b.mValue, ai_real(f));
    rot.Normalize();
  }
  aiMatrix4x4 m(aiVector3D(1, 1, 1), rot, pos);
  return conjugate(toMatrix(m));
}

// Importers fill the tracks an animation leaves out with the rest value:
// only a track that changes animates.
bool animatesRotation(const aiNodeAnim *ch)
{
  for (unsigned i = 1; i < ch->mNumRotationKeys; i++)
    if (!(ch->mRotationKeys[i].mValue == ch->mRotationKeys[0].mValue))
      return true;
  return false;
}

// Compares against the first key with a tolerance: the squared limit of 1e-12 is a distance of one
// millionth of a unit.
bool animatesPosition(const aiNodeAnim *ch)
{
  for (unsigned i = 1; i < ch->mNumPositionKeys; i++)
    if ((ch->mPositionKeys[i].mValue - ch->mPositionKeys[0].mValue).SquareLength() > 1e-12f)
      return true;
  return false;
}

// Splits a transform into the packed rotation and the translation that the shape stores
// separately. Used for the default pose and for sequence frames, so both are encoded the same way.
void splitRigid(const MatrixF &m, Quat16 &q, Point3F &p)
{
  QuatF rot;
  MatrixF r = m;
  r.setPosition(Point3F(0, 0, 0));
  rot.setFromMatrix(r);
  rot.normalize();
  q.set(rot);
  p = m.getPosition();
}

// Samples one animation at about 30 frames a second and appends the result to the shape's shared
// rotation and translation pools. The name's ending picks the kind: "_blend" is a blend, "_once"
// plays without looping, and anything else is cyclic; the ending is cut from the stored name.
bool Builder::makeSequence(const aiAnimation *anim)
{
  std::string name = anim->mName.C_Str();
  U32 flags = TSShape::Sequence::Cyclic;
  auto endsWith = [&](const char *suffix) {
    size_t n = std::strlen(suffix);
    return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
  };
  if (endsWith("_blend"))
    flags = TSShape::Sequence::Blend, name.resize(name.size() - 6);
  else if (endsWith("_once"))
    flags = 0, name.resize(name.size() - 5);
  // An animation that states no rate is taken at 25 ticks a second.
  const double ticksPerSecond = anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 25.0;
  const double duration = anim->mDuration / ticksPerSecond;
  // Written as a negation so that NaN is refused along with zero and negative lengths.
  if (!(duration > 0))
    return fail("animation " + name + " has no length");
  const bool cyclic = flags & TSShape::Sequence::Cyclic;
  // A two-second cyclic animation gets 60 frames, the same one played once gets 61: the extra
  // frame holds the end pose, which a cycle does not need because it wraps to frame 0. At least
  // two frames keep the division by frames - 1 below valid.
  const S32 frames = std::max(2, S32(std::lround(duration * 30.0)) + (cyclic ? 0 : 1));

  TSShape &s = *mShape;
  TSShape::Sequence seq;
  seq.nameIndex = s.addName(name.c_str());
  seq.flags = flags;
  seq.numKeyframes = frames;
  seq.duration = F32(duration);
  // Taken before any frame is pushed: the sequence finds its keys from these offsets into the
  // pools.
  seq.baseRotation = s.nodeRotations.size();
  seq.baseTranslation = s.nodeTranslations.size();

  // Keyed by shape node number, so the pools are filled in ascending node order whatever the order
  // of the channels.
  std::map<S32, const aiNodeAnim *> channels;
  for (unsigned c = 0; c < anim->mNumChannels; c++) {
    const aiNodeAnim *ch = anim->mChannels[c];
    const aiNode *node = mScene->mRootNode->FindNode(ch->mNodeName);
    auto it = node ? mNodeIndex.find(node) : mNodeIndex.end();
    if (it == mNodeIndex.end())
      return fail(std::string("animation ") + name + " moves " + ch->mNodeName.C_Str() + ", no node of the shape");
    channels[it->second] = ch;
    if (animatesRotation(ch))
      seq.rotationMatters.set(it->second);
    if (animatesPosition(ch))
      seq.translationMatters.set(it->second);
  }
  // Node-major pools: every frame of one node, then the next node.
  for (auto &[node, ch] : channels) {
    for (S32 k = 0; k < frames; k++) {
      // For 60 cyclic frames the last sample lies at 59/60 of the length; otherwise the last
      // sample falls exactly on the end.
      double t = (cyclic ? double(k) / frames : double(k) / (frames - 1)) * anim->mDuration;
      bool hasRot, hasPos;
      MatrixF local = sampleLocal(ch, node, t, hasRot, hasPos);
      // Replaces the flags from sampleLocal. What is pushed must agree with the matters sets, or
      // the keys of later nodes would be found at the wrong place in the pool.
      hasRot = seq.rotationMatters.test(node);
      hasPos = seq.translationMatters.test(node);
      if (flags & TSShape::Sequence::Blend) {
        // A blend stores the change from the rest pose, inverse(rest) times local, so a node at
        // rest gives the identity.
        MatrixF inv = mLocal[size_t(node)], delta;
        inv.inverse();
        delta.mul(inv, local);
        local = delta;
      }
      Quat16 q;
      Point3F p;
      splitRigid(local, q, p);
      if (hasRot)
        s.nodeRotations.push_back(q);
      if (hasPos)
        s.nodeTranslations.push_back(p);
    }
  }
  seq.computeDirtyFlags();
  s.sequences.push_back(seq);
  return true;
}

// Used for a model without detail markers, as its collision mesh. Returns nullptr when the visible
// meshes hold no vertices, and the caller then adds no collision object.
TSMesh *Builder::makeBoundsBox(const std::vector<std::vector<const aiNode *>> &pieces)
{
  // Starts inside out, so the first point sets both corners.
  Box3F box(Point3F(1e30f, 1e30f, 1e30f), Point3F(-1e30f, -1e30f, -1e30f));
  bool any = false;
  for (const std::vector<const aiNode *> &object : pieces)
    for (const aiNode *n : object) {
      if (!n)
        continue;
      // Vertices go through the global transform in scene axes and only then change axes, which
      // gives the same point as makeMesh's conjugated route.
      const MatrixF &global = mMeshGlobal.at(n);
      for (unsigned k = 0; k < n->mNumMeshes; k++) {
        const aiMesh *mesh = mScene->mMeshes[n->mMeshes[k]];
        for (unsigned v = 0; v < mesh->mNumVertices; v++) {
          Point3F p(F32(mesh->mVertices[v].x), F32(mesh->mVertices[v].y), F32(mesh->mVertices[v].z));
          global.mulP(p);
          axisChange().mulV(p, p);
          box.min.setMin(p);
          box.max.setMax(p);
          any = true;
        }
      }
    }
  if (!any)
    return nullptr;
  std::vector<Point3F> verts, norms;
  std::vector<Point2F> tverts;
  for (S32 i = 0; i < 8; i++) {
    // The bits of i choose the corner: bit 0 for X, bit 1 for Y, bit 2 for Z. Corner 5 is max X,
    // min Y, max Z. The face table relies on this numbering.
    verts.push_back(Point3F(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y, i & 4 ? box.max.z : box.min.z));
    Point3F n = verts.back() - box.getCenter();
    n.normalizeSafe();
    norms.push_back(n);
    tverts.push_back(Point2F(0, 0));
  }
  // Two triangles per face, clockwise seen from outside.
  const U16 faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<U16> indices;
  for (const auto &f : faces)
    for (U16 c : {f[0], f[2], f[1], f[0], f[3], f[2]})
      indices.push_back(c);
  TSMesh::Primitive prim;
  prim.start = 0;
  prim.numElements = S16(indices.size());
  prim.matIndex = TSMesh::Primitive::Triangles | TSMesh::Primitive::NoMaterial;
  TSMesh *mesh = TSMesh::createMesh(TSMesh::StandardMeshType);
  TSShape &s = *mShape;
  mesh->numFrames = 1;
  mesh->numMatFrames = 1;
  mesh->vertsPerFrame = 8;
  s.adoptArray(mesh->tverts, tverts.data(), S32(tverts.size()));
  s.adoptArray(mesh->primitives, &prim, 1);
  s.adoptArray(mesh->indices, indices.data(), S32(indices.size()));
  s.adoptArray(mesh->verts, verts.data(), S32(verts.size()));
  s.adoptArray(mesh->norms, norms.data(), S32(norms.size()));
  mesh->computeMeshBounds();
  return mesh;
}

// Must run after the meshes are made, since makeMesh hands out the slots. The list is filled in
// slot order, so a primitive's material number is its index here.
void Builder::nameMaterials(TSShape &s) const
{
  s.materialList = new TSMaterialList;
  std::vector<std::string> materialNames(static_cast<size_t>(mNextSlot), std::string());
  for (unsigned i = 0; i < mMaterialSlot.size(); i++) {
    if (mMaterialSlot[i] < 0)
      continue;
    const aiMaterial *mat = mScene->mMaterials[i];
    aiString path;
    std::string name;
    if (mat->GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS ||
        mat->GetTexture(aiTextureType_BASE_COLOR, 0, &path) == AI_SUCCESS) {
      name = path.C_Str();
      // Both kinds of slash are accepted, and only the last extension goes:
      // "textures\wood.old.png" becomes "wood.old".
      size_t slash = name.find_last_of("/\\");
      if (slash != std::string::npos)
        name = name.substr(slash + 1);
      size_t dot = name.rfind('.');
      if (dot != std::string::npos)
        name.resize(dot);
    } else {
      aiString matName;
      mat->Get(AI_MATKEY_NAME, matName);
      name = matName.length ? matName.C_Str() : "material" + std::to_string(i);
    }
    materialNames[size_t(mMaterialSlot[i])] = name;
  }
  for (const std::string &name : materialNames)
    s.materialList->push(name.c_str(), TSMaterialList::WrapS | TSMaterialList::WrapT);
}

void Builder::setBounds(TSShape &s)
{
  s.smallestVisibleDL = -1;
  // Visible levels are sorted from large to small and the others have size -1, so the last match
  // is the smallest visible one: sizes 64, 2, -1 give level 1 and size 2.
  for (S32 d = 0; d < s.details.size(); d++)
    if (s.details[d].size >= 0)
      s.smallestVisibleDL = d, s.smallestVisibleSize = s.details[d].size;
  s.init();
  Box3F box;
  s.computeBounds(0, box);
  // A box left inside out enclosed nothing; it becomes an empty box at the origin so that the
  // centre and radii stay finite.
  if (box.min.x > box.max.x)
    box = Box3F(0, 0, 0, 0, 0, 0);
  s.bounds = box;
  s.center = box.getCenter();
  s.radius = (box.max - s.center).len();
  Point3F half = box.max - s.center;
  // The radius around the vertical axis: height is ignored, unlike in the full radius above.
  s.tubeRadius = std::sqrt(half.x * half.x + half.y * half.y);
}

// Returns a shape the caller must delete, or nullptr with the error set.
TSShape *Builder::build()
{
  mShape = new TSShape;
  mShape->setMeshesOnHeap(true);
  TSShape &s = *mShape;
  MatrixF identity(true);
  collect(mScene->mRootNode, -1, identity);
  if (mShapeNodes.size() > size_t(TSIntegerSet::MaxMembers)) {
    fail("more than 192 nodes");
    delete mShape;
    return nullptr;
  }

  // Details: visible ones from the largest size down, then collision and LOS levels.
  std::stable_sort(mDetails.begin(), mDetails.end(), [](const DetailMark &a, const DetailMark &b) {
    // Markers for visible 2 and 128, collision 1 and LOS 9 come out as 128, 2, collision 1, LOS 9.
    if (a.kind != b.kind)
      return a.kind < b.kind;
    return a.kind == DetailKind::Visible ? a.number > b.number : a.number < b.number;
  });
  // A model that names no level: one visible level, and a collision level
  // made from the bounds.
  const bool plain = mDetails.empty();
  if (plain) {
    mDetails.push_back(DetailMark{DetailKind::Visible, kPlainDetailSize, "detail-" + std::to_string(kPlainDetailSize)});
    mDetails.push_back(DetailMark{DetailKind::Collision, 1, "Collision-1"});
  }

  for (size_t i = 0; i < mShapeNodes.size(); i++) {
    TSShape::Node n{s.addName(mShapeNodes[i]->mName.C_Str()), mParents[i], -1, -1, -1};
    mNodes.push_back(n);
  }

  // Mesh nodes grouped into objects, in the order the model lists them.
  std::vector<std::string> objectNames;
  std::vector<std::vector<const aiNode *>> objectPieces;
  std::vector<S32> objectNodes;
  // Visits the scene again instead of iterating mMeshGlobal, whose pointer keys have no useful
  // order. A failure ends only the current branch, so success is judged afterwards by the error
  // string.
  std::function<void(const aiNode *)> walk = [&](const aiNode *n) {
    if (mMeshGlobal.count(n)) {
      std::string base;
      S32 number;
      std::string name = n->mName.C_Str();
      S32 detail;
      if (plain) {
        base = name.empty() ? "mesh" : name;
        detail = 0;
      } else if (!parseSuffix(name, base, number)) {
        fail("mesh node " + name + " names no detail level (\"<object>-<N>\")");
        return;
      } else {
        detail = detailFor(base, number);
      }
      if (detail < 0) {
        fail("mesh node " + name + " is at a detail level the model does not mark");
        return;
      }
      size_t o = std::find(objectNames.begin(), objectNames.end(), base) - objectNames.begin();
      if (o == objectNames.size()) {
        objectNames.push_back(base);
        // One slot per detail level, empty until a mesh claims it.
        objectPieces.emplace_back(mDetails.size(), nullptr);
        // The object hangs from the parent of its first mesh. Later levels may sit under other
        // parents, as makeMesh moves their vertices into this node's space.
        objectNodes.push_back(mMeshParent[n]);
      }
      if (objectPieces[o][size_t(detail)]) {
        fail("two meshes of object " + base + " at one detail level");
        return;
      }
      objectPieces[o][size_t(detail)] = n;
    }
    for (unsigned i = 0; i < n->mNumChildren; i++)
      walk(n->mChildren[i]);
  };
  walk(mScene->mRootNode);
  // The error string must be empty when the build starts, as text left in it would count as a
  // failure here.
  if (!mError.empty()) {
    delete mShape;
    return nullptr;
  }

  for (size_t o = 0; o < objectNames.size(); o++) {
    bool skinned = false;
    for (const aiNode *n : objectPieces[o])
      for (unsigned k = 0; n && k < n->mNumMeshes; k++)
        skinned |= mScene->mMeshes[n->mMeshes[k]]->HasBones();
    // A skinned object belongs to no node, since its bones place it.
    S32 node = skinned ? -1 : objectNodes[o];
    S32 count = S32(mDetails.size());
    // Trailing empty levels are cut, but gaps stay as null meshes to keep mesh number and detail
    // number in step: meshes at levels 0 and 2 of 4 give a count of 3 with a null in the middle.
    while (count > 0 && !objectPieces[o][size_t(count - 1)])
      count--;
    TSShape::Object obj{s.addName(objectNames[o].c_str()), count, S32(mMeshes.size()), node, -1, -1};
    for (S32 d = 0; d < count; d++) {
      const aiNode *n = objectPieces[o][size_t(d)];
      TSMesh *mesh = n ? makeMesh(MeshPiece{n, objectNames[o], d}, node) : nullptr;
      if (n && !mesh) {
        delete mShape;
        return nullptr;
      }
      mMeshes.push_back(mesh);
    }
    mObjects.push_back(obj);
  }
  if (plain) {
    TSMesh *box = makeBoundsBox(objectPieces);
    if (box) {
      // Two mesh slots to match the two made-up levels: nothing at the visible level, the box at
      // the collision level.
      TSShape::Object obj{s.addName("Col"), 2, S32(mMeshes.size()), -1, -1, -1};
      mMeshes.push_back(nullptr);
      mMeshes.push_back(box);
      mObjects.push_back(obj);
    }
  }

  std::vector<TSShape::Detail> details;
  for (size_t d = 0; d < mDetails.size(); d++) {
    const DetailMark &m = mDetails[d];
    // A negative size marks a level that is not for drawing; setBounds() relies on this to skip
    // it.
    F32 size = m.kind == DetailKind::Visible ? F32(m.number) : -1.0f;
    details.push_back(TSShape::Detail{s.addName(m.name.c_str()), 0, S32(d), size, -1.0f, -1.0f, 0});
  }

  std::vector<Quat16> rots(mLocal.size());
  std::vector<Point3F> trans(mLocal.size());
  for (size_t i = 0; i < mLocal.size(); i++)
    splitRigid(mLocal[i], rots[i], trans[i]);
  std::vector<TSShape::ObjectState> states(mObjects.size(), TSShape::ObjectState{1.0f, 0, 0});
  // The shape has a single subshape starting at 0 and covering all nodes and objects. Its first
  // translucent object is set to the object count, which is past the end.
  S32 zero = 0, numNodes = S32(mNodes.size()), numObjects = S32(mObjects.size());
  s.adoptArray(s.nodes, mNodes.data(), numNodes);
  s.adoptArray(s.objects, mObjects.data(), numObjects);
  s.adoptArray(s.objectStates, states.data(), numObjects);
  s.adoptArray(s.subShapeFirstNode, &zero, 1);
  s.adoptArray(s.subShapeFirstObject, &zero, 1);
  s.adoptArray(s.subShapeFirstDecal, &zero, 1);
  s.adoptArray(s.subShapeNumNodes, &numNodes, 1);
  s.adoptArray(s.subShapeNumObjects, &numObjects, 1);
  s.adoptArray(s.subShapeNumDecals, &zero, 1);
  s.adoptArray(s.subShapeFirstTranslucentObject, &numObjects, 1);
  s.adoptArray(s.details, details.data(), S32(details.size()));
  s.adoptArray(s.defaultRotations, rots.data(), numNodes);
  s.adoptArray(s.defaultTranslations, trans.data(), numNodes);
  s.adoptArray(s.meshes, mMeshes.data(), S32(mMeshes.size()));
  std::vector<F32> alpha(details.size(), 0.0f);
  s.adoptArray(s.alphaIn, alpha.data(), S32(alpha.size()));
  s.adoptArray(s.alphaOut, alpha.data(), S32(alpha.size()));

  nameMaterials(s);

  if (mOptions.withSequences)
    for (unsigned a = 0; a < mScene->mNumAnimations; a++)
      if (!makeSequence(mScene->mAnimations[a])) {
        delete mShape;
        return nullptr;
      }

  // Comes last because it reads the details and initialises the shape from the arrays set above.
  setBounds(s);
  return mShape;
}

} // namespace

// The error string should be empty on entry. On success the caller owns the returned shape; the
// scene is needed only during the call.
TSShape *buildShape(const aiScene *scene, const ShapeBuildOptions &options, std::string &error)
{
  Builder builder(scene, options, error);
  return builder.build();
}
