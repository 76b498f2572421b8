// Shape lookups, the values derived after every load or import, IFL frame
// lists and default-pose bounds.
#include "ts/tsShape.h"

#include <cstdlib>
#include <cstring>

#include "console/core/console.h"
#include "core/stream.h"
#include "platform/platform.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"

// -1 means that no file is being read.
S32 TSShape::smReadVersion = -1;
// When false, importSequences leaves out init, and the caller has to run it before using the
// derived values.
bool TSShape::smInitOnRead = true;
S32 TSShape::smNumSkipLoadDetails = 0;

// Collision accelerators live with the mesh collision code.
void deleteConvexHullAccelerator(ConvexHullAccelerator *accel);
// Billboard renderers live with the billboard code.
void deleteLastDetail(TSLastDetail *detail);

TSShape::TSShape() = default;

// The meshes go before the memory blocks, because meshes that are not on the heap are destroyed in
// place and their storage is not released by that.
TSShape::~TSShape()
{
  delete materialList;
  materialList = nullptr;
  destroyMeshes();
  for (TSLastDetail *b : billboardDetails)
    deleteLastDetail(b);
  for (ConvexHullAccelerator *a : detailCollisionAccelerators)
    deleteConvexHullAccelerator(a);
  std::free(memoryBlock);
  for (void *p : mAdopted)
    std::free(p);
}

// mMeshesOnHeap tells who owns the storage: heap meshes are deleted, the others have just their
// destructor run. Each entry is set to null, so a second call finds nothing to destroy.
void TSShape::destroyMeshes()
{
  for (S32 i = 0; i < meshes.size(); i++) {
    TSMesh *mesh = meshes[i];
    if (!mesh)
      continue;
    if (mMeshesOnHeap)
      delete mesh;
    else
      mesh->~TSMesh();
    meshes[i] = nullptr;
  }
}

// Gives a zeroed block that belongs to the shape and is freed in its destructor; callers must not
// free it. A size of 0 asks for one byte, since calloc may return null for none.
void *TSShape::adopt(size_t bytes)
{
  void *p = std::calloc(1, bytes ? bytes : 1);
  mAdopted.push_back(p);
  return p;
}

// ---- lookups ----

S32 TSShape::findName(const char *name) const
{
  if (!name)
    return -1;
  // Case is ignored and the first match wins, so of two names that differ in case alone the later
  // one is not found.
  for (S32 i = 0; i < S32(names.size()); i++)
    if (names[i] && dStricmp(names[i], name) == 0)
      return i;
  return -1;
}

// A bad index gives an empty string and not null, unless the table entry itself is null.
const char *TSShape::getName(S32 nameIndex) const
{
  return nameIndex >= 0 && nameIndex < S32(names.size()) ? names[nameIndex] : "";
}

// Keeps an existing entry and its spelling: adding root to a shape that has Root returns the index
// of Root.
S32 TSShape::addName(const char *name)
{
  S32 index = findName(name);
  if (index >= 0)
    return index;
  names.push_back(StringTable->insert(name, false));
  return S32(names.size()) - 1;
}

// Gives the lowest-numbered node when several share the name; readNodeMap looks for the later ones
// itself.
S32 TSShape::findNode(S32 nameIndex) const
{
  for (S32 i = 0; i < nodes.size(); i++)
    if (nodes[i].nameIndex == nameIndex)
      return i;
  return -1;
}

S32 TSShape::findObject(S32 nameIndex) const
{
  for (S32 i = 0; i < objects.size(); i++)
    if (objects[i].nameIndex == nameIndex)
      return i;
  return -1;
}

S32 TSShape::findDetail(S32 nameIndex) const
{
  for (S32 i = 0; i < details.size(); i++)
    if (details[i].nameIndex == nameIndex)
      return i;
  return -1;
}

S32 TSShape::findSequence(S32 nameIndex) const
{
  for (S32 i = 0; i < S32(sequences.size()); i++)
    if (sequences[i].nameIndex == nameIndex)
      return i;
  return -1;
}

// An unknown name gives 0, the same as a sequence of no length.
F32 TSShape::getSequenceDuration(S32 nameIndex) const
{
  S32 s = findSequence(nameIndex);
  return s >= 0 ? sequences[s].duration : 0.0f;
}

// Tries each material even after one has failed, so a false result still leaves the others loaded.
// A shape without a list counts as complete.
bool TSShape::preloadMaterialList()
{
  if (!materialList)
    return true;
  materialList->setClamp(true);
  const char *folder = nullptr;
  if (mSourceResource && mSourceResource->path)
    folder = mSourceResource->path;
  bool all = true;
  for (U32 i = 0; i < materialList->size(); i++) {
    materialList->loadMaterial(i, folder);
    // A slot without a name has nothing to load and does not count as a failure.
    if (materialList->getMaterialName(i) && !materialList->getMaterial(i).isValid())
      all = false;
  }
  return all;
}

// A sequence has one scale kind: if several flags are set, uniform goes before aligned and aligned
// before arbitrary.
U32 TSShape::Sequence::getScaleKind() const
{
  if (flags & UniformScale)
    return UniformScale;
  if (flags & AlignedScale)
    return AlignedScale;
  if (flags & ArbitraryScale)
    return ArbitraryScale;
  return 0;
}

// Sums up which kinds of data the sequence changes, one bit for each kind. It must run again
// whenever a set changes, as importSequences does after mapping nodes.
void TSShape::Sequence::computeDirtyFlags()
{
  dirtyFlags = 0;
  // Rotation, translation and scale share a bit, as each of them changes node transforms.
  if (rotationMatters.testAll() || translationMatters.testAll() || scaleMatters.testAll())
    dirtyFlags |= 0x01;
  if (visMatters.testAll())
    dirtyFlags |= 0x02;
  if (frameMatters.testAll())
    dirtyFlags |= 0x04;
  if (matFrameMatters.testAll())
    dirtyFlags |= 0x08;
  if (decalMatters.testAll())
    dirtyFlags |= 0x10;
  if (iflMatters.testAll())
    dirtyFlags |= 0x20;
}

// ---- derived values ----

void TSShape::init()
{
  // The links are cleared first because init runs again after an import; old links would otherwise
  // be walked and added to.
  for (Node &n : nodes)
    n.firstObject = n.firstChild = n.nextSibling = -1;
  for (S32 j = 0; j < nodes.size(); j++) {
    S32 parent = nodes[j].parentIndex;
    if (parent < 0 || parent >= nodes.size())
      continue;
    if (nodes[parent].firstChild < 0)
      nodes[parent].firstChild = j;
    else {
      // Appending at the tail keeps siblings in index order: nodes 3, 5 and 7 under node 0 give
      // firstChild 3, then 3 to 5 to 7, and -1 ends the list. The object and decal lists below are
      // built the same way.
      S32 c = nodes[parent].firstChild;
      while (nodes[c].nextSibling >= 0)
        c = nodes[c].nextSibling;
      nodes[c].nextSibling = j;
    }
  }
  for (Object &o : objects)
    o.nextSibling = o.firstDecal = -1;
  for (S32 i = 0; i < objects.size(); i++) {
    S32 node = objects[i].nodeIndex;
    if (node < 0 || node >= nodes.size())
      continue;
    if (nodes[node].firstObject < 0)
      nodes[node].firstObject = i;
    else {
      S32 o = nodes[node].firstObject;
      while (objects[o].nextSibling >= 0)
        o = objects[o].nextSibling;
      objects[o].nextSibling = i;
    }
  }
  for (Decal &d : decals)
    d.nextSibling = -1;
  for (S32 i = 0; i < decals.size(); i++) {
    S32 obj = decals[i].objectIndex;
    if (obj < 0 || obj >= objects.size())
      continue;
    if (objects[obj].firstDecal < 0)
      objects[obj].firstDecal = i;
    else {
      S32 d = objects[obj].firstDecal;
      while (decals[d].nextSibling >= 0)
        d = decals[d].nextSibling;
      decals[d].nextSibling = i;
    }
  }
  // Each decal mesh decorates its object's mesh of the same detail.
  for (const Decal &d : decals) {
    if (d.objectIndex < 0 || d.objectIndex >= objects.size())
      continue;
    const Object &o = objects[d.objectIndex];
    for (S32 k = 0; k < d.numMeshes; k++) {
      // Added in 64 bits, so that a start index near the limit cannot wrap before the range tests.
      const S64 at = S64(d.startMeshIndex) + k, target = S64(o.startMeshIndex) + k;
      if (at < 0 || at >= S64(decalMeshes.size()) || !decalMeshes[size_t(at)])
        continue;
      // The k-th decal mesh goes with the object's k-th mesh; when the object has no such mesh the
      // target is null.
      decalMeshes[size_t(at)]->targetMesh =
          k < o.numMeshes && target >= 0 && target < meshes.size() ? meshes[S32(target)] : nullptr;
    }
  }

  // Starts from nothing: the loop below puts the scale bits back, and initMaterialList at the end
  // sets HasTranslucency again.
  flags = 0;
  // Keeps the numerically largest scale bits found in any sequence, so the shape carries the bits
  // of one sequence and not a mix of several.
  for (const Sequence &s : sequences)
    if ((s.flags & AnyScale) && (s.flags & AnyScale) > (flags & AnyScale))
      flags = (flags & ~U32(AnyScale)) | (s.flags & AnyScale);

  const S32 numDetails = details.size();
  for (S32 i = 0; i < numDetails && i < alphaIn.size() && i < alphaOut.size(); i++) {
    // The order of the tests matters: details[i + 1] may be read just because the last level has
    // been caught before it.
    if (details[i].size < 0)
      alphaIn[i] = 0, alphaOut[i] = 0;
    else if (i + 1 == numDetails || details[i + 1].size < 0)
      alphaIn[i] = 0, alphaOut[i] = -1;
    else if (details[i + 1].subShapeNum < 0)
      alphaIn[i] = 0.15f, alphaOut[i] = 0.1f;
    else
      alphaIn[i] = -1, alphaOut[i] = -1;
  }

  // Runs from the small levels up to the large ones so that skipped levels copy in a chain. With 2
  // levels skipped, level 1 takes the content of level 2, and then level 0 takes that from level
  // 1. With the default of 0 nothing changes.
  for (S32 i = smallestVisibleDL - 1; i >= 0; i--) {
    if (i >= numDetails - 1 || i >= smNumSkipLoadDetails)
      continue;
    if (details[i].subShapeNum != details[i + 1].subShapeNum ||
        details[i].objectDetailNum != details[i + 1].objectDetailNum) {
      details[i].subShapeNum = details[i + 1].subShapeNum;
      details[i].objectDetailNum = details[i + 1].objectDetailNum;
    }
  }

  // Counted after the copying above, so that a skipped level reports the polygons of the content
  // it now shows.
  for (Detail &d : details) {
    d.polyCount = 0;
    const S32 ss = d.subShapeNum;
    if (ss < 0 || ss >= subShapeFirstObject.size())
      continue;
    const S32 start = subShapeFirstObject[ss], end = start + subShapeNumObjects[ss];
    for (S32 o = start; o < end && o < objects.size(); o++) {
      const Object &obj = objects[o];
      // An object with fewer meshes than this level needs adds nothing to it.
      if (d.objectDetailNum >= obj.numMeshes)
        continue;
      S32 m = obj.startMeshIndex + d.objectDetailNum;
      if (m >= 0 && m < meshes.size() && meshes[m])
        d.polyCount += meshes[m]->getNumPolys();
    }
  }

  // The old accelerators are deleted before the array is resized, which could otherwise drop their
  // pointers. The entries are then set to null, so that none from before the change is kept.
  for (ConvexHullAccelerator *a : detailCollisionAccelerators)
    deleteConvexHullAccelerator(a);
  detailCollisionAccelerators.setSize(U32(numDetails));
  for (S32 i = 0; i < numDetails; i++)
    detailCollisionAccelerators[i] = nullptr;
  mAcceleratorRefused.clear();

  // Lays out the merge buffer: the meshes of one object share a start, and the object reserves
  // room for its largest. Meshes of 10, 30 and 20 merge indices take 30 entries, and the next
  // object starts 30 further on.
  S32 offset = 0;
  for (const Object &o : objects) {
    S32 largest = 0;
    for (S32 k = 0; k < o.numMeshes; k++) {
      S32 m = o.startMeshIndex + k;
      if (m < 0 || m >= meshes.size() || !meshes[m])
        continue;
      meshes[m]->mergeBufferStart = offset;
      if (meshes[m]->mergeIndices.size() > largest)
        largest = meshes[m]->mergeIndices.size();
    }
    offset += largest;
  }
  mergeBufferSize = offset;

  // Comes after flags is reset above, since it adds HasTranslucency to it.
  initMaterialList();
}

// Finds, for each subshape, the first object with a translucent material in any of its meshes. It
// sets HasTranslucency but does not clear it, which is left to init. When the result array is
// shorter than the subshape list nothing is changed.
void TSShape::initMaterialList()
{
  const S32 numSubShapes = subShapeFirstObject.size();
  if (subShapeFirstTranslucentObject.size() < numSubShapes)
    return;
  for (S32 ss = 0; ss < numSubShapes; ss++) {
    const S32 start = subShapeFirstObject[ss], end = start + subShapeNumObjects[ss];
    // The end of the range stands for no translucent object, so a loop from here to the end does
    // nothing.
    subShapeFirstTranslucentObject[ss] = end;
    bool found = false;
    for (S32 o = start; o < end && o < objects.size() && !found; o++) {
      const Object &obj = objects[o];
      for (S32 k = 0; k < obj.numMeshes && !found; k++) {
        S32 m = obj.startMeshIndex + k;
        if (m < 0 || m >= meshes.size() || !meshes[m])
          continue;
        for (const TSMesh::Primitive &p : meshes[m]->primitives) {
          // The material bits mean nothing when this flag is set, so they must not be used to look
          // up the list.
          if (p.matIndex & TSMesh::Primitive::NoMaterial)
            continue;
          U32 mat = p.matIndex & TSMesh::Primitive::MaterialMask;
          U32 mf = materialList ? materialList->getFlags(mat) : 0;
          // Auxiliary maps do not make an object translucent, even when they carry the Translucent
          // flag.
          if (!(mf & TSMaterialList::AuxiliaryMap) && (mf & TSMaterialList::Translucent)) {
            flags |= HasTranslucency;
            subShapeFirstTranslucentObject[ss] = o;
            found = true;
            break;
          }
        }
      }
    }
  }
}

// Reads each material's frame list once; IflInit turns later calls away. The frames are appended
// to the material list, and their end times to iflFrameOffTimes, in the same order. A material
// whose list cannot be opened falls back to its own slot with no frames.
void TSShape::readIflMaterials(const char *shapePath)
{
  if (flags & IflInit)
    return;
  for (IflMaterial &ifl : iflMaterials) {
    // The list's size now is the index the first frame will get when it is pushed below.
    ifl.firstFrame = materialList ? S32(materialList->size()) : 0;
    ifl.firstFrameOffTimeIndex = S32(iflFrameOffTimes.size());
    ifl.numFrames = 0;
    if (!materialList || ifl.nameIndex < 0 || ifl.nameIndex >= S32(names.size())) {
      ifl.firstFrame = ifl.materialSlot;
      continue;
    }
    // Backslashes become slashes in the stored name (interned anew).
    char name[256];
    dStrncpy(name, names[ifl.nameIndex], sizeof(name) - 1);
    name[sizeof(name) - 1] = 0;
    for (char *c = name; *c; c++)
      if (*c == '\\')
        *c = '/';
    names[ifl.nameIndex] = StringTable->insert(name, false);

    char path[256];
    dSprintf(path, sizeof(path), "%s/%s", shapePath ? shapePath : "", name);
    Stream *stream = ResourceManager ? ResourceManager->openStream(path) : nullptr;
    if (!stream || stream->getStatus() != Stream::Ok) {
      if (stream)
        ResourceManager->closeStream(stream);
      ifl.firstFrame = ifl.materialSlot;
      continue;
    }
    // Runs on over the frames of one material, so each stored time is the end of its frame counted
    // from the start of the list.
    S32 time = 0;
    while (stream->getStatus() == Stream::Ok) {
      char line[512];
      stream->readLine(line, sizeof(line));
      // The last line may come together with the end-of-stream status and is still used; other
      // errors end the list.
      if (stream->getStatus() != Stream::Ok && stream->getStatus() != Stream::EOS)
        break;
      for (char *c = line; *c; c++)
        if (*c == '\t')
          *c = ' ';
      char *frame = line;
      while (*frame == ' ')
        frame++;
      char *rest = dStrchr(frame, ' ');
      // A line without a usable duration counts as 1. The lines "a.png 3" and "b.png" give end
      // times of 3/30 = 0.1 and 4/30, about 0.133.
      S32 duration = 1;
      if (rest) {
        *rest++ = 0;
        while (*rest == ' ')
          rest++;
        duration = dAtoi(rest);
        if (duration <= 0)
          duration = 1;
      }
      // Blank lines add no frame and take no time.
      if (!*frame)
        continue;
      // Cuts at the first dot, so fire.01.png becomes fire.
      if (char *dot = dStrchr(frame, '.'))
        *dot = 0;
      materialList->push(frame, TSMaterialList::IflFrame, -1, -1, -1, 1.0f, 1.0f);
      time += duration;
      iflFrameOffTimes.push_back(F32(time) * (1.0f / 30.0f));
      ifl.numFrames++;
    }
    ResourceManager->closeStream(stream);
  }
  // The list has grown, so the search for translucent objects is made again.
  initMaterialList();
  flags |= IflInit;
}

// Works from the default pose and not from any instance's animation. A bad level, or one without a
// subshape, returns early and leaves box as the caller set it.
void TSShape::computeBounds(S32 dl, Box3F &box) const
{
  if (dl < 0 || dl >= details.size())
    return;
  const S32 ss = details[dl].subShapeNum, od = details[dl].objectDetailNum;
  if (ss < 0 || ss >= subShapeFirstNode.size())
    return;
  Vector<MatrixF> transforms;
  transforms.setSize(U32(nodes.size()));
  for (S32 i = 0; i < nodes.size(); i++) {
    MatrixF local;
    TSTransform::setMatrix(defaultRotations[i].getQuatF(), defaultTranslations[i], &local);
    S32 parent = nodes[i].parentIndex;
    // A parent's transform is ready just when the parent comes earlier in the list; a node without
    // such a parent is placed as a root.
    if (parent >= 0 && parent < i)
      transforms[i].mul(transforms[parent], local);
    else
      transforms[i] = local;
  }
  // Starts inverted so that the first mesh sets both corners. If the level turns out to have no
  // mesh, the box is returned this way, with min above max.
  box.min.set(1e31f, 1e31f, 1e31f);
  box.max.set(-1e31f, -1e31f, -1e31f);
  const S32 start = subShapeFirstObject[ss], end = start + subShapeNumObjects[ss];
  MatrixF identity(true);
  for (S32 o = start; o < end && o < objects.size(); o++) {
    const Object &obj = objects[o];
    if (od >= obj.numMeshes)
      continue;
    S32 m = obj.startMeshIndex + od;
    if (m < 0 || m >= meshes.size() || !meshes[m])
      continue;
    Box3F b;
    // An object tied to no node is measured in shape space directly.
    meshes[m]->computeBounds(obj.nodeIndex >= 0 ? transforms[obj.nodeIndex] : identity, b, 0);
    box.min.setMin(b.min);
    box.max.setMax(b.max);
  }
}
