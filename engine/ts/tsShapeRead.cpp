// Reading a ".dts" file: the header, the three-section memory buffer, the
// sequences and the material list; then the two assembly passes that size
// and fill the shape's single memory block. Every count is checked against
// what its section holds and every index against what it names.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "console/core/console.h"
#include "core/stream.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsShapeAlloc.h"

namespace {

// Gives the name that error messages show, or "(stream)" when no resource is being loaded or it
// has no name. The result points into a static buffer, so the next call overwrites it.
const char *loadingName()
{
  const ResourceObject *obj = ResourceManager ? ResourceManager->getLoadingObject() : nullptr;
  static char buffer[1024];
  if (!obj || !obj->name)
    return "(stream)";
  dSprintf(buffer, sizeof(buffer), "%s%s%s", obj->path ? obj->path : "", obj->path ? "/" : "", obj->name);
  return buffer;
}

} // namespace

// The caller owns the returned shape. When reading fails, the half-filled shape is deleted here
// and null is returned.
ResourceInstance *TSShape::createFromStream(Stream &stream)
{
  TSShape *shape = new TSShape;
  // No exception leaves a reader: one (a size no vector can take) is a bad file.
  bool read = false;
  try {
    read = shape->read(stream);
  } catch (const std::exception &e) {
    Con::errorf("Error: bad shape file (%s).", e.what());
  }
  if (!read) {
    Con::errorf("TSShape: could not read shape %s.", loadingName());
    delete shape;
    return nullptr;
  }
  return shape;
}

// Fields are read in file order, and each version test decides whether bytes are taken from the
// stream, so a wrong test shifts everything after it. Fields the version lacks are derived from
// others or keep the value they had before the call.
bool TSShape::Sequence::read(Stream &s, S32 v, bool readNameIndex)
{
  if (readNameIndex)
    s.read(&nameIndex);
  flags = 0;
  if (v >= 22)
    s.read(&flags);
  if (v >= 17)
    s.read(&numKeyframes);
  else {
    // Versions before 17 store a range instead of a count: first 10 and last 15 give 5 key frames.
    // The subtraction is done in 64 bits so that extreme values cannot overflow it.
    S32 first = 0, last = 0;
    s.read(&first);
    s.read(&last);
    // A key-frame range that ends before it starts is refused below.
    numKeyframes = last >= first ? S32(S64(last) - first) : -1;
    baseRotation = first; // old key-frame table entry, resolved by the converter
  }
  s.read(&duration);
  // Versions before 22 hold three separate bytes in place of the flags word; they are folded into
  // the same bits, so later code has one form to test.
  if (v < 22) {
    U8 blend = 0, cyclic = 0, makePath = 0;
    s.read(&blend), s.read(&cyclic), s.read(&makePath);
    flags |= (blend ? U32(Blend) : 0u) | (cyclic ? U32(Cyclic) : 0u) | (makePath ? U32(MakePath) : 0u);
  }
  s.read(&priority);
  s.read(&firstGroundFrame);
  s.read(&numGroundFrames);
  if (v >= 22) {
    s.read(&baseRotation), s.read(&baseTranslation), s.read(&baseScale);
    s.read(&baseObjectState), s.read(&baseDecalState);
  } else if (v >= 17) {
    // Versions 17 to 21 store one base for rotations and translations alike. It still counts from
    // the start of the old node pool; moveGroundFrames() shifts it later.
    s.read(&baseRotation);
    baseTranslation = baseRotation;
    s.read(&baseObjectState), s.read(&baseDecalState);
  }
  firstTrigger = numTriggers = 0;
  if (v >= 9)
    s.read(&firstTrigger), s.read(&numTriggers);
  toolBegin = 0;
  if (v >= 8)
    s.read(&toolBegin);
  bool ok = rotationMatters.read(s);
  if (v >= 22) {
    // Older files have one node set for both rotation and translation and no scale, so the
    // rotation set is copied and the scale set left empty.
    ok = ok && translationMatters.read(s) && scaleMatters.read(s);
  } else {
    translationMatters = rotationMatters;
    scaleMatters.clearAll();
  }
  // Versions before 17 carry two further sets at different places. They are read only to move the
  // stream past them.
  TSIntegerSet discard;
  if (v < 17)
    ok = ok && discard.read(s);
  if (v >= 11)
    ok = ok && decalMatters.read(s);
  if (v >= 6)
    ok = ok && iflMatters.read(s);
  ok = ok && visMatters.read(s) && frameMatters.read(s) && matFrameMatters.read(s);
  if (v < 17)
    ok = ok && discard.read(s);
  computeDirtyFlags();
  // The stream status is tested once, after all the fields, so a short read anywhere above makes
  // the sequence fail. Zero key frames pass here but are refused by validateSequences().
  return ok && numKeyframes >= 0 && s.getStatus() == Stream::Ok;
}

// Sequences and materials are read from the stream itself, while the rest comes from three
// sections of 32, 16 and 8-bit data that assembleShape() walks twice. On false the shape may be
// partly filled and must be thrown away, as createFromStream() does.
bool TSShape::read(Stream &stream)
{
  S32 word = 0;
  stream.read(&word);
  // The high 16 bits hold the exporter's version and the low 8 bits the file's: 0x00020018 gives
  // exporter 2 and file version 24. Bits 8 to 15 are ignored.
  exporterVersion = word >> 16;
  const S32 v = word & 0xFF;
  if (v > smVersion) {
    Con::errorf("Error: attempt to load a version %i dts-shape, can currently only load version %i and before.", v,
                smVersion);
    return false;
  }
  readVersion = v;
  // The assembly methods take the version from this static member, so it must be set before they
  // run. Restore puts it back to -1 on every way out, early returns and exceptions included.
  smReadVersion = v;
  struct Restore {
    ~Restore() { TSShape::smReadVersion = -1; }
  } restore;

  // These vectors own the data that mem32, mem16 and mem8 point into, so they must live, without
  // being resized, until the second assembly pass is done.
  std::vector<S32> buffer, old32;
  std::vector<S16> old16;
  std::vector<S8> old8;
  const S32 *mem32;
  const S16 *mem16;
  const S8 *mem8;
  S32 size32, size16, size8;
  if (v < 19) {
    Con::printf("... Shape with old version.");
    bool converted = false;
    try {
      // The converter delivers the same three sections a newer file stores directly, so both
      // branches end in the same assembly passes.
      converted = readOldShape(stream, old32, old16, old8);
    } catch (const std::exception &e) {
      Con::errorf("Error: bad shape file (version %i: %s).", v, e.what());
      return false;
    }
    if (!converted) {
      Con::errorf("Error: bad shape file (version %i).", v);
      return false;
    }
    // Never empty, so that every section has an address.
    old32.push_back(0), old16.push_back(0), old8.push_back(0);
    // The extra element is left out of each size, so it cannot be read as data.
    mem32 = old32.data(), size32 = S32(old32.size()) - 1;
    mem16 = old16.data(), size16 = S32(old16.size()) - 1;
    mem8 = old8.data(), size8 = S32(old8.size()) - 1;
  } else {
    S32 sizeMemBuffer = 0, startU16 = 0, startU8 = 0;
    stream.read(&sizeMemBuffer);
    stream.read(&startU16);
    stream.read(&startU8);
    // The comparison keeps the unsigned subtraction from wrapping should the position lie past the
    // stream's end.
    const U32 left = stream.getStreamSize() > stream.getPosition() ? stream.getStreamSize() - stream.getPosition() : 0;
    // Both starts are offsets in 32-bit words and must be in rising order within the buffer.
    // Testing the size against what the stream has left comes before the resize, so a bad size
    // cannot ask for a huge buffer.
    if (stream.getStatus() != Stream::Ok || sizeMemBuffer < 0 || startU16 < 0 || startU16 > startU8 ||
        startU8 > sizeMemBuffer || U64(sizeMemBuffer) * 4 > left) {
      Con::errorf("Error: bad shape file.");
      return false;
    }
    // One spare word gives the sections a valid address even when the buffer size is zero.
    buffer.resize(size_t(sizeMemBuffer) + 1);
    if (sizeMemBuffer && !stream.read(U32(sizeMemBuffer) * 4, buffer.data())) {
      Con::errorf("Error: bad shape file.");
      return false;
    }

    S32 numSequences = 0;
    stream.read(&numSequences);
    const U32 rest = stream.getStreamSize() > stream.getPosition() ? stream.getStreamSize() - stream.getPosition() : 0;
    // The count is held to one sequence per 64 bytes left, which bounds the array before it is
    // sized: with 640 bytes left, at most 10 are accepted.
    if (numSequences < 0 || U32(numSequences) > rest / 64) {
      Con::errorf("Error: bad shape file (%d sequences).", numSequences);
      return false;
    }
    sequences.setSize(U32(numSequences));
    for (S32 i = 0; i < numSequences; i++) {
      // Sequence::read() leaves alone what its version does not store, such as baseScale before
      // version 22, so each element must start from a fresh value.
      sequences[i] = Sequence();
      if (!sequences[i].read(stream, v)) {
        Con::errorf("Error: bad shape file (sequence %d).", i);
        return false;
      }
    }
    // The list must be in place before validate(), which checks the ifl material slots against its
    // size.
    delete materialList;
    materialList = new TSMaterialList;
    if (!materialList->read(stream, v)) {
      Con::errorf("Error: bad shape file (material list).");
      return false;
    }
    // With a buffer of 100 words, startU16 at 60 and startU8 at 80, the sections hold 60 words, 40
    // 16-bit values and 80 bytes.
    mem32 = buffer.data(), size32 = startU16;
    mem16 = reinterpret_cast<const S16 *>(buffer.data() + startU16), size16 = (startU8 - startU16) * 2;
    mem8 = reinterpret_cast<const S8 *>(buffer.data() + startU8), size8 = (sizeMemBuffer - startU8) * 4;
  }

  TSShapeAlloc alloc;
  // The first pass only counts the room needed. The second walks the same data from the start and
  // fills the block, so both must make the same requests in the same order.
  alloc.setRead(mem32, size32, mem16, size16, mem8, size8, true);
  if (!assembleShape(alloc) || alloc.failed()) {
    Con::errorf("Error: bad shape file (its counts or indices do not fit its data).");
    return false;
  }
  memoryBlock = alloc.doAlloc();
  alloc.setRead(mem32, size32, mem16, size16, mem8, size8, false);
  // validate() comes last in the chain because it follows pointers and indices that exist only
  // after the filling pass has succeeded.
  if (!memoryBlock || !assembleShape(alloc) || alloc.failed() || !validate()) {
    Con::errorf("Error: bad shape file (its counts or indices do not fit its data).");
    return false;
  }
  if (smInitOnRead)
    init();
  return true;
}

// The counts at the head of the first section.
struct TSShape::AssemblyCounts {
  S32 numNodes, numObjects, numDecals, numSubShapes, numIflMaterials;
  // The scale counts start at zero because files before version 22 do not have them, yet
  // assembleCounts() checks them and would otherwise read unset values.
  S32 numNodeRots, numNodeTrans, numUniform = 0, numAligned = 0, numArbitrary = 0;
  S32 numGroundFrames, numObjectStates, numDecalStates, numTriggers;
  S32 numDetails, numMeshes, numSkins, numNames;
};

// Runs once to count and once to fill. The parts must be taken in file order, since each one
// starts reading where the one before it stopped.
bool TSShape::assembleShape(TSShapeAlloc &alloc)
{
  const S32 v = smReadVersion;
  // Meshes of the last pass are scratch or block objects: forget them.
  if (!alloc.counting())
    meshes.set(nullptr, 0);

  AssemblyCounts c;
  if (!assembleCounts(alloc, c) || !assembleParts(alloc, c) || !assembleNodeStates(alloc, c) ||
      !assembleStatesAndDetails(alloc, c))
    return false;
  // Versions 19-21 keep the ground frames inside the node pools.
  if (v < 22 && !alloc.counting() && !moveGroundFrames(c.numNodes))
    return false;
  // Meshes: one word of type each at least.
  if (!alloc.has32(c.numMeshes))
    return false;
  // The smaller level wins, so the smallest visible detail is still loaded: with smallestVisibleDL
  // 3 and smNumSkipLoadDetails 5, skipping stops at 3. This needs assembleCounts() to have filled
  // smallestVisibleDL first.
  const S32 skipDL = smallestVisibleDL < smNumSkipLoadDetails ? smallestVisibleDL : smNumSkipLoadDetails;
  if (!assembleMeshes(alloc, c.numMeshes, skipDL) || !assembleNames(alloc, c.numNames))
    return false;
  if (c.numSkins > 0 && !assembleOldSkins(alloc, c.numSkins, skipDL))
    return false;

  // These two arrays are not in the file; only their room in the block is reserved here.
  alphaIn.set(alloc.allocShape32(c.numDetails), c.numDetails);
  alphaOut.set(alloc.allocShape32(c.numDetails), c.numDetails);
  if (!alloc.counting()) {
    // This must follow assembleOldSkins(), which can add objects that need an entry as well.
    previousMerge.setSize(U32(objects.size()));
    for (S32 i = 0; i < objects.size(); i++)
      previousMerge[i] = -1;
    exportMerge = v >= 23;
  }
  return !alloc.failed();
}

bool TSShape::assembleCounts(TSShapeAlloc &alloc, AssemblyCounts &c)
{
  const S32 v = smReadVersion;
  c.numNodes = alloc.get32(), c.numObjects = alloc.get32(), c.numDecals = alloc.get32();
  c.numSubShapes = alloc.get32(), c.numIflMaterials = alloc.get32();
  if (v >= 22) {
    c.numNodeRots = alloc.get32(), c.numNodeTrans = alloc.get32();
    c.numUniform = alloc.get32(), c.numAligned = alloc.get32(), c.numArbitrary = alloc.get32();
  } else {
    // Before version 22 one total covers the default pose and the pools: 50 states with 10 nodes
    // leave 40 rotations and 40 translations. A total below the node count turns negative and is
    // refused by the range check.
    S32 w = alloc.get32();
    c.numNodeRots = c.numNodeTrans = w - c.numNodes;
  }
  c.numGroundFrames = v >= 24 ? alloc.get32() : 0;
  c.numObjectStates = alloc.get32(), c.numDecalStates = alloc.get32(), c.numTriggers = alloc.get32();
  c.numDetails = alloc.get32(), c.numMeshes = alloc.get32();
  c.numSkins = v < 23 ? alloc.get32() : 0;
  c.numNames = alloc.get32();
  // The size is stored as an integer and converted by value, unlike the radius, whose word is read
  // with getFloat().
  smallestVisibleSize = F32(alloc.get32());
  smallestVisibleDL = alloc.get32();
  alloc.checkGuard();
  if (alloc.failed())
    return false;
  // Every count must be listed here, because later code multiplies them without further overflow
  // checks. The largest factor is the 7 words of a detail, and 7 times 2^24 still fits in 32 bits.
  const S32 counts[] = {c.numNodes,        c.numObjects,      c.numDecals,      c.numSubShapes, c.numIflMaterials,
                        c.numNodeRots,     c.numNodeTrans,    c.numUniform,     c.numAligned,   c.numArbitrary,
                        c.numGroundFrames, c.numObjectStates, c.numDecalStates, c.numTriggers,  c.numDetails,
                        c.numMeshes,       c.numSkins,        c.numNames};
  // No count can pass the words of the file (this also keeps products in range).
  for (S32 n : counts)
    if (n < 0 || n > (1 << 24))
      return false;
  return true;
}

// Bounds, nodes, objects, decals, ifl materials and the sub-shapes.
bool TSShape::assembleParts(TSShapeAlloc &alloc, const AssemblyCounts &c)
{
  radius = alloc.getFloat();
  tubeRadius = alloc.getFloat();
  center = alloc.getPoint();
  bounds.min = alloc.getPoint();
  bounds.max = alloc.getPoint();
  alloc.checkGuard();

  // Records are copied word for word, so each struct must keep the size used here: five 32-bit
  // words for a node, six for an object. Adding a field would shift every record after the first.
  nodes.set(alloc.copyToShape32(c.numNodes * 5), c.numNodes);
  alloc.checkGuard();
  // checkSkip() reads the objects, subShapeFirstObject and the details during the counting pass
  // too, so their contents must be reachable then; all three are copied with the flag set to true.
  objects.set(alloc.copyToShape32(c.numObjects * 6, true), c.numObjects);
  alloc.checkGuard();
  decals.set(alloc.copyToShape32(c.numDecals * 5, true), c.numDecals);
  alloc.checkGuard();
  iflMaterials.set(alloc.copyToShape32(c.numIflMaterials * 5), c.numIflMaterials);
  alloc.checkGuard();
  const S32 n = c.numSubShapes;
  subShapeFirstNode.set(alloc.copyToShape32(n, true), n);
  subShapeFirstObject.set(alloc.copyToShape32(n, true), n);
  subShapeFirstDecal.set(alloc.copyToShape32(n, true), n);
  alloc.checkGuard();
  subShapeNumNodes.set(alloc.copyToShape32(n), n);
  subShapeNumObjects.set(alloc.copyToShape32(n), n);
  subShapeNumDecals.set(alloc.copyToShape32(n), n);
  alloc.checkGuard();
  // Not stored in the file: room for one entry per sub-shape is reserved, and nothing is written
  // to it here.
  subShapeFirstTranslucentObject.set(alloc.allocShape32(n), n);
  return !alloc.failed();
}

// The default pose, the node rotation and translation pools, and the scale
// and ground frame pools of the versions that have them.
bool TSShape::assembleNodeStates(TSShapeAlloc &alloc, const AssemblyCounts &c)
{
  const S32 v = smReadVersion;
  defaultRotations.set(alloc.copyToShape16(c.numNodes * 4), c.numNodes);
  defaultTranslations.set(alloc.copyToShape32(c.numNodes * 3), c.numNodes);
  // The sections are tested before the pools are sized, so a count larger than the data cannot
  // cause a large allocation.
  if (alloc.failed() || !alloc.has32(c.numNodeTrans * 3) || !alloc.has16(c.numNodeRots * 4))
    return false;
  if (!alloc.counting()) {
    nodeTranslations.setSize(U32(c.numNodeTrans));
    alloc.get32(reinterpret_cast<S32 *>(nodeTranslations.address()), c.numNodeTrans * 3);
    nodeRotations.setSize(U32(c.numNodeRots));
    alloc.get16(reinterpret_cast<S16 *>(nodeRotations.address()), c.numNodeRots * 4);
  } else {
    // The pools live in vectors of their own and need no room in the block. The counting pass must
    // still step over the same words, or all later reads would start in the wrong place.
    alloc.getPointer32(c.numNodeTrans * 3);
    alloc.getPointer16(c.numNodeRots * 4);
  }
  alloc.checkGuard();

  if (v >= 22) {
    // The three 32-bit scale groups follow one another: 2 uniform, 1 aligned and 4 arbitrary
    // scales take 2 + 3 + 12 = 17 words. Only the arbitrary ones also have rotations, four 16-bit
    // values each.
    const S32 words32 = c.numUniform + c.numAligned * 3 + c.numArbitrary * 3;
    if (!alloc.has32(words32) || !alloc.has16(c.numArbitrary * 4))
      return false;
    if (!alloc.counting()) {
      nodeUniformScales.setSize(U32(c.numUniform));
      alloc.get32(reinterpret_cast<S32 *>(nodeUniformScales.address()), c.numUniform);
      nodeAlignedScales.setSize(U32(c.numAligned));
      alloc.get32(reinterpret_cast<S32 *>(nodeAlignedScales.address()), c.numAligned * 3);
      nodeArbitraryScaleFactors.setSize(U32(c.numArbitrary));
      alloc.get32(reinterpret_cast<S32 *>(nodeArbitraryScaleFactors.address()), c.numArbitrary * 3);
      nodeArbitraryScaleRots.setSize(U32(c.numArbitrary));
      alloc.get16(reinterpret_cast<S16 *>(nodeArbitraryScaleRots.address()), c.numArbitrary * 4);
    } else {
      alloc.getPointer32(words32);
      alloc.getPointer16(c.numArbitrary * 4);
    }
    alloc.checkGuard();
  }
  if (v >= 24) {
    if (!alloc.has32(c.numGroundFrames * 3) || !alloc.has16(c.numGroundFrames * 4))
      return false;
    if (!alloc.counting()) {
      groundTranslations.setSize(U32(c.numGroundFrames));
      alloc.get32(reinterpret_cast<S32 *>(groundTranslations.address()), c.numGroundFrames * 3);
      groundRotations.setSize(U32(c.numGroundFrames));
      alloc.get16(reinterpret_cast<S16 *>(groundRotations.address()), c.numGroundFrames * 4);
    } else {
      alloc.getPointer32(c.numGroundFrames * 3);
      alloc.getPointer16(c.numGroundFrames * 4);
    }
    alloc.checkGuard();
  }
  return !alloc.failed();
}

// Object and decal states, triggers and details.
bool TSShape::assembleStatesAndDetails(TSShapeAlloc &alloc, const AssemblyCounts &c)
{
  objectStates.set(alloc.copyToShape32(c.numObjectStates * 3), c.numObjectStates);
  alloc.checkGuard();
  decalStates.set(alloc.copyToShape32(c.numDecalStates), c.numDecalStates);
  alloc.checkGuard();
  if (!alloc.has32(c.numTriggers * 2))
    return false;
  // Triggers are kept in a vector like the node pools, so the counting pass only steps over them.
  if (!alloc.counting()) {
    triggers.setSize(U32(c.numTriggers));
    alloc.get32(reinterpret_cast<S32 *>(triggers.address()), c.numTriggers * 2);
  } else {
    alloc.getPointer32(c.numTriggers * 2);
  }
  alloc.checkGuard();
  details.set(alloc.copyToShape32(c.numDetails * 7, true), c.numDetails);
  alloc.checkGuard();
  return !alloc.failed();
}

// Each sequence's ground frames, from the node pools into the ground pools.
bool TSShape::moveGroundFrames(S32 numNodes)
{
  for (Sequence &seq : sequences) {
    // The pool's size before the copy becomes the sequence's new first frame: if the first
    // sequence brings 3 frames, the second one starts at 3.
    const S32 first = S32(groundTranslations.size());
    for (S32 f = 0; f < seq.numGroundFrames; f++) {
      // Old indices count the default pose as the first numNodes entries, which are not in the
      // pools: with 10 nodes, old frame 30 is pool entry 20. An index inside the default pose
      // turns negative and is refused.
      S32 at = seq.firstGroundFrame + f - numNodes;
      if (at < 0 || at >= S32(nodeTranslations.size()) || at >= S32(nodeRotations.size()))
        return false;
      groundTranslations.push_back(nodeTranslations[at]);
      groundRotations.push_back(nodeRotations[at]);
    }
    seq.firstGroundFrame = first;
    // The same shift applies to the bases, which counted from the start of the old combined pool
    // as well.
    seq.baseRotation -= numNodes;
    seq.baseTranslation -= numNodes;
    seq.baseScale = 0;
  }
  return true;
}

// Each mesh is a type word followed by its data. TSMesh keeps state between calls: it is reset
// first, told the index before each mesh is assembled, and handed the result afterwards.
bool TSShape::assembleMeshes(TSShapeAlloc &alloc, S32 numMeshes, S32 skipDL)
{
  TSMesh::resetAssembly(numMeshes);
  if (!alloc.counting())
    decalMeshes.clear();
  TSMesh **meshList = static_cast<TSMesh **>(alloc.allocObject(U32(numMeshes) * sizeof(TSMesh *), alignof(TSMesh *)));
  S32 curObject = 0;
  for (S32 i = 0; i < numMeshes; i++) {
    // A skipped mesh still goes through assembleMesh(), so that reading stays in step with the
    // file, but its place in the list becomes null and the indices of the others do not change.
    const bool skip = checkSkip(i, curObject, skipDL);
    const U32 type = U32(alloc.get32());
    TSMesh::setAssemblyIndex(i);
    TSMesh *mesh = TSMesh::assembleMesh(alloc, type, skip);
    if (alloc.failed())
      return false;
    if (meshList)
      meshList[i] = (skip || alloc.counting()) ? nullptr : mesh;
    // The decal is taken in both passes but kept only when filling. decalMeshes gets its size at
    // the first one found, so it is either empty or as long as the mesh list.
    if (TSDecalMesh *decal = TSMesh::takeAssembledDecal(); decal && !alloc.counting()) {
      if (decalMeshes.size() != size_t(numMeshes))
        decalMeshes.assign(size_t(numMeshes), nullptr);
      decalMeshes[size_t(i)] = decal;
    }
    if (mesh)
      TSMesh::recordAssembly(i, mesh, !skip);
  }
  if (!alloc.counting()) {
    meshes.set(meshList, numMeshes);
    // The pointer list just set lies inside the shape's memory block and is not a heap array of
    // its own.
    mMeshesOnHeap = false;
  }
  alloc.checkGuard();
  return !alloc.failed();
}

// Names: numNames zero-terminated strings, each inside the section.
bool TSShape::assembleNames(TSShapeAlloc &alloc, S32 numNames)
{
  if (!alloc.counting())
    names.clear();
  for (S32 i = 0; i < numNames; i++) {
    const S8 *start = alloc.getPointer8(0);
    S32 length = 0;
    // The section's end is tested before each byte is looked at. For "ab" the loop stops at length
    // 2, and three bytes are then taken, the terminator included.
    while (alloc.has8(length + 1) && start[length] != 0)
      length++;
    // The loop also stops when the section runs out, so a name without its terminating zero is
    // refused here.
    if (!alloc.has8(length + 1))
      return false;
    alloc.getPointer8(length + 1);
    if (!alloc.counting())
      names.push_back(StringTable->insert(reinterpret_cast<const char *>(start), false));
  }
  alloc.checkGuard();
  return true;
}

// Skins of files before version 23 stand in a list of their own. They are read in both passes,
// then turned into new objects whose meshes are appended to the mesh list; this relies on the
// objects, states, details and names being assembled already.
bool TSShape::assembleOldSkins(TSShapeAlloc &alloc, S32 numSkins, S32 skipDL)
{
  const S32 numDetails = details.size();
  if (!alloc.has32(numDetails * 2))
    return false;
  const S32 *firstSkin = alloc.getPointer32(numDetails);
  const S32 *numDetailSkins = alloc.getPointer32(numDetails);
  alloc.checkGuard();
  // The ranges are checked before use because they index skins and placed below. The sum is made
  // in 64 bits so that it cannot overflow.
  for (S32 d = 0; d < numDetails; d++)
    if (firstSkin[d] < 0 || numDetailSkins[d] < 0 || S64(firstSkin[d]) + numDetailSkins[d] > numSkins)
      return false;
  // Skins below the first skin of the skip level take no room.
  const S32 skipBelow = skipDL > 0 && skipDL < numDetails ? firstSkin[skipDL] : 0;
  TSMesh::resetAssembly(numSkins);
  std::vector<TSMesh *> skins(size_t(numSkins), nullptr);
  for (S32 i = 0; i < numSkins; i++) {
    const bool skip = i < skipBelow;
    TSMesh::setAssemblyIndex(i);
    TSMesh *mesh = TSMesh::assembleMesh(alloc, TSMesh::SkinMeshType, skip);
    if (alloc.failed() || !mesh)
      return false;
    if (!skip && !alloc.counting())
      skins[size_t(i)] = mesh;
    TSMesh::recordAssembly(i, mesh, !skip);
  }
  // The rest only rearranges what has been read and asks the allocator for nothing, so the
  // counting pass can stop here.
  if (alloc.counting())
    return true;

  // Each new object takes, detail by detail, the first unplaced skin of
  // that detail's range (a null mesh where none is left).
  std::vector<TSMesh *> allMeshes(meshes.begin(), meshes.end());
  std::vector<Object> allObjects(objects.begin(), objects.end());
  // Skipped skins have a null entry and are marked as placed from the start, so the search below
  // passes over them.
  std::vector<bool> placed(static_cast<size_t>(numSkins));
  for (S32 i = 0; i < numSkins; i++)
    placed[size_t(i)] = skins[size_t(i)] == nullptr;
  // With skins 0 and 1 in detail 0 and skin 2 in detail 1, the first object gets skins 0 and 2 and
  // the second only skin 1. Each round places at least one skin or ends the loop.
  for (;;) {
    std::vector<TSMesh *> run;
    for (S32 d = 0; d < numDetails; d++) {
      TSMesh *take = nullptr;
      for (S32 k = firstSkin[d]; k < firstSkin[d] + numDetailSkins[d] && !take; k++)
        if (!placed[size_t(k)]) {
          take = skins[size_t(k)];
          placed[size_t(k)] = true;
        }
      run.push_back(take);
    }
    // Only nulls at the end are dropped. Those before a mesh must stay, since a mesh's position in
    // the run is its detail number.
    while (!run.empty() && !run.back())
      run.pop_back();
    if (run.empty())
      break;
    // The start index is the length of the mesh list before this run is added, so the object must
    // be built before the insert below.
    allObjects.push_back(Object{names.empty() ? -1 : 0, S32(run.size()), S32(allMeshes.size()), -1, -1, -1});
    allMeshes.insert(allMeshes.end(), run.begin(), run.end());
  }
  // The old count must be saved before adoptArray() replaces the objects.
  const S32 oldObjects = objects.size(), added = S32(allObjects.size()) - oldObjects;
  adoptArray(meshes, allMeshes.data(), S32(allMeshes.size()));
  adoptArray(objects, allObjects.data(), S32(allObjects.size()));
  // The new objects stand at the end of the list, so a single sub-shape takes them in by a larger
  // count.
  if (subShapeNumObjects.size() == 1)
    subShapeNumObjects[0] += added;
  // One default state per new object after the old objects' own.
  std::vector<ObjectState> states(objectStates.begin(), objectStates.end());
  // With 4 old objects and 2 new ones, the new states go in at position 4 and the later states
  // move up by 2, which is why every sequence's base is raised below. The minimum guards against a
  // file with fewer states than objects, as validate() has not run yet.
  states.insert(states.begin() + std::min<S64>(oldObjects, S64(states.size())), size_t(added), ObjectState{1.0f, 0, 0});
  adoptArray(objectStates, states.data(), S32(states.size()));
  for (Sequence &seq : sequences)
    seq.baseObjectState += added;
  return true;
}

// Tells whether a mesh belongs only to details before skipDL. The caller keeps curObject between
// calls and it only moves forward, so meshes must be asked for in rising order; one that no object
// claims is kept.
bool TSShape::checkSkip(S32 meshIndex, S32 &curObject, S32 skipDL) const
{
  if (skipDL <= 0 || skipDL >= details.size())
    return false;
  // A skip detail that names no valid sub-shape gives nothing to compare with, so every mesh is
  // then loaded.
  const S32 ss = details[skipDL].subShapeNum, od = details[skipDL].objectDetailNum;
  if (ss < 0 || ss >= subShapeFirstObject.size())
    return false;
  while (curObject < objects.size() && objects[curObject].startMeshIndex <= meshIndex) {
    const Object &o = objects[curObject];
    if (meshIndex < o.startMeshIndex + o.numMeshes) {
      // Objects of earlier sub-shapes are skipped whole and those of later ones kept whole. Only
      // within the skip detail's own sub-shape does the mesh's position decide.
      if (curObject < subShapeFirstObject[ss])
        return true;
      if (ss + 1 < subShapeFirstObject.size() && curObject >= subShapeFirstObject[ss + 1])
        return false;
      // For an object starting at mesh 12 and an object detail of 2, meshes 12 and 13 are skipped
      // and loading begins with 14.
      return meshIndex - o.startMeshIndex < od;
    }
    curObject++;
  }
  return false;
}

// Runs after the filling pass and before init(), so that init() meets only indices and ranges that
// have passed these tests. Sums of start and count are made in 64 bits to keep large values from
// wrapping.
bool TSShape::validate() const
{
  const S32 numNodes = nodes.size(), numObjects = objects.size(), numMeshes = meshes.size();
  const S32 numNames = S32(names.size());
  auto nameOk = [&](S32 n) { return n >= -1 && n < numNames; };
  // Sequences name nodes, objects, decals and ifl materials through TSIntegerSet, so none of these
  // may outnumber what a set can hold.
  if (numNodes > TSIntegerSet::MaxMembers || numObjects > TSIntegerSet::MaxMembers ||
      decals.size() > TSIntegerSet::MaxMembers || iflMaterials.size() > TSIntegerSet::MaxMembers)
    return false;
  // A parent must come before its child, with -1 for no parent. This rules out cycles and lets one
  // forward pass visit parents first.
  for (S32 i = 0; i < numNodes; i++)
    if (!nameOk(nodes[i].nameIndex) || nodes[i].parentIndex < -1 || nodes[i].parentIndex >= i)
      return false;
  for (const Object &o : objects)
    if (!nameOk(o.nameIndex) || o.nodeIndex < -1 || o.nodeIndex >= numNodes || o.numMeshes < 0 ||
        o.startMeshIndex < 0 || S64(o.startMeshIndex) + o.numMeshes > numMeshes)
      return false;
  for (const Decal &d : decals)
    if (!nameOk(d.nameIndex) || d.objectIndex < 0 || d.objectIndex >= numObjects || d.numMeshes < 0 ||
        d.startMeshIndex < 0 || S64(d.startMeshIndex) + d.numMeshes > numMeshes)
      return false;
  // Without a material list the count is zero, so a shape with ifl materials is then refused.
  const S32 numMaterials = materialList ? S32(materialList->size()) : 0;
  for (const IflMaterial &ifl : iflMaterials)
    if (!nameOk(ifl.nameIndex) || ifl.materialSlot < 0 || ifl.materialSlot >= numMaterials)
      return false;
  for (S32 ss = 0; ss < subShapeFirstNode.size(); ss++) {
    if (subShapeFirstNode[ss] < 0 || subShapeNumNodes[ss] < 0 ||
        S64(subShapeFirstNode[ss]) + subShapeNumNodes[ss] > numNodes)
      return false;
    if (subShapeFirstObject[ss] < 0 || subShapeNumObjects[ss] < 0 ||
        S64(subShapeFirstObject[ss]) + subShapeNumObjects[ss] > numObjects)
      return false;
    if (subShapeFirstDecal[ss] < 0 || subShapeNumDecals[ss] < 0 ||
        S64(subShapeFirstDecal[ss]) + subShapeNumDecals[ss] > decals.size())
      return false;
  }
  // A negative sub-shape number is let through; checkSkip() allows for it as well.
  for (const Detail &d : details)
    if (!nameOk(d.nameIndex) || d.subShapeNum >= subShapeFirstNode.size())
      return false;
  // There must be at least one state for each object and each decal, even without sequences.
  if (objectStates.size() < numObjects || decalStates.size() < decals.size())
    return false;
  for (const Trigger &t : triggers)
    if (!std::isfinite(t.pos))
      return false;
  if (!validateSequences(0))
    return false;
  // Null entries are normal here, left by skipped meshes or by details without a skin. Only skin
  // meshes refer to nodes by index.
  for (TSMesh *mesh : meshes) {
    if (!mesh || mesh->getMeshType() != TSMesh::SkinMeshType)
      continue;
    for (S32 n : static_cast<TSSkinMesh *>(mesh)->nodeIndex)
      if (n < 0 || n >= numNodes)
        return false;
  }
  return true;
}

// Checks the sequences from the given index to the end against the shape's present pools;
// validate() passes 0 to cover them all.
bool TSShape::validateSequences(U32 first) const
{
  const S32 numNodes = nodes.size(), numObjects = objects.size();
  const S32 numNames = S32(names.size());
  auto nameOk = [&](S32 n) { return n >= -1 && n < numNames; };
  for (S32 i = S32(first); i < sequences.size(); i++) {
    const Sequence &s = sequences[i];
    if (!nameOk(s.nameIndex) || s.numKeyframes < 1 || !std::isfinite(s.duration) || s.duration < 0)
      return false;
    if (s.rotationMatters.end() > numNodes || s.translationMatters.end() > numNodes ||
        s.scaleMatters.end() > numNodes ||
        s.visMatters.end() > numObjects || s.frameMatters.end() > numObjects ||
        s.matFrameMatters.end() > numObjects || s.decalMatters.end() > decals.size() ||
        s.iflMatters.end() > iflMaterials.size())
      return false;
    const S64 k = s.numKeyframes;
    // Each member has one entry per key frame: base 20 with 3 members and 5 key frames uses
    // entries 20 to 34, so the pool needs at least 35. With no members the base is unused and may
    // hold any value.
    auto within = [&](S64 base, S64 members, S64 pool) { return members == 0 || (base >= 0 && base + members * k <= pool); };
    if (!within(s.baseRotation, s.rotationMatters.count(), S64(nodeRotations.size())) ||
        !within(s.baseTranslation, s.translationMatters.count(), S64(nodeTranslations.size())))
      return false;
    // The flags choose the pool that baseScale points into, with uniform tested first, then
    // aligned, and arbitrary as the remaining case.
    S64 scalePool = s.testFlags(Sequence::UniformScale)   ? S64(nodeUniformScales.size())
                    : s.testFlags(Sequence::AlignedScale) ? S64(nodeAlignedScales.size())
                                                          : S64(nodeArbitraryScaleFactors.size());
    if (s.testFlags(Sequence::AnyScale) && !within(s.baseScale, s.scaleMatters.count(), scalePool))
      return false;
    if (!s.testFlags(Sequence::AnyScale) && s.scaleMatters.testAll())
      return false;
    // An object in several of the three sets still has one state per key frame, so the union is
    // counted: visibility {1, 2} and frame {2, 3} make 3 members, not 4.
    TSIntegerSet objs = s.visMatters;
    objs.takeUnion(s.frameMatters);
    objs.takeUnion(s.matFrameMatters);
    if (!within(s.baseObjectState, objs.count(), objectStates.size()) ||
        !within(s.baseDecalState, s.decalMatters.count(), decalStates.size()))
      return false;
    // Rotations and translations of a ground frame share one index, so the range must fit both
    // pools.
    if (s.numGroundFrames < 0 || s.firstGroundFrame < 0 ||
        S64(s.firstGroundFrame) + s.numGroundFrames > S64(groundTranslations.size()) ||
        S64(s.firstGroundFrame) + s.numGroundFrames > S64(groundRotations.size()))
      return false;
    if (s.numTriggers < 0 || s.firstTrigger < 0 || S64(s.firstTrigger) + s.numTriggers > S64(triggers.size()))
      return false;
  }
  return true;
}
