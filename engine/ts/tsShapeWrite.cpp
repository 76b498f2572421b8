// Writing a shape in the current (24) form: the three sections built in
// assembly order through the writing side of TSShapeAlloc, then the
// sequences and the material list.
#include <cmath>
#include <cstring>

#include "console/core/console.h"
#include "core/stream.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"
#include "ts/tsShapeAlloc.h"

// Fields go out in a fixed order with no tags between them, so a reader has to take them in the
// same order and widths. With writeNameIndex false the leading name index is left out and the rest
// is unchanged. The eight membership sets come last, each writing itself.
void TSShape::Sequence::write(Stream &s, bool writeNameIndex) const
{
  if (writeNameIndex)
    s.write(nameIndex);
  s.write(flags);
  s.write(numKeyframes);
  s.write(duration);
  s.write(priority);
  s.write(firstGroundFrame);
  s.write(numGroundFrames);
  s.write(baseRotation);
  s.write(baseTranslation);
  s.write(baseScale);
  s.write(baseObjectState);
  s.write(baseDecalState);
  s.write(firstTrigger);
  s.write(numTriggers);
  s.write(toolBegin);
  rotationMatters.write(s);
  translationMatters.write(s);
  scaleMatters.write(s);
  decalMatters.write(s);
  iflMatters.write(s);
  visMatters.write(s);
  frameMatters.write(s);
  matFrameMatters.write(s);
}

namespace {

// std::isfinite rejects NaN as well as both infinities, so one bad component fails the point.
bool finitePoint(const Point3F &p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool finiteBox(const Box3F &b) { return finitePoint(b.min) && finitePoint(b.max); }

// Bounds that are no finite number (or a mesh radius that its integer word
// cannot hold) are refused before anything is written.
bool boundsFitTheFile(const TSShape &shape)
{
  const F32 radius = shape.radius, tubeRadius = shape.tubeRadius;
  const Box3F &bounds = shape.bounds;
  const Point3F &center = shape.center;
  const auto &meshes = shape.meshes;
  const char *bad = nullptr;
  if (!std::isfinite(radius) || !std::isfinite(tubeRadius))
    bad = "the shape's radius";
  else if (!finiteBox(bounds) || !finitePoint(center))
    bad = "the shape's bounds";
  // The loop stops at the first problem, so the message names that one only. Null mesh slots have
  // no bounds and are passed over.
  for (S32 i = 0; !bad && i < meshes.size(); i++) {
    const TSMesh *mesh = meshes[i];
    // 2147483520 is the largest 32-bit float below 2^31, since floats there lie 128 apart. A
    // radius at or beyond it in either direction is refused.
    if (mesh && (!std::isfinite(mesh->radius) || std::fabs(mesh->radius) >= 2147483520.0f || !finiteBox(mesh->bounds) ||
                 !finitePoint(mesh->center)))
      bad = "a mesh's bounds";
  }
  if (bad)
    Con::errorf("TSShape::write: %s is not a finite number that the file can hold; nothing is written.", bad);
  return !bad;
}

} // namespace

// Everything is gathered in memory first, because the header holds offsets that are known only
// once all sections are complete. A false result means either refused bounds, with nothing
// written, or a stream that went bad, possibly after part of the data went out.
bool TSShape::write(Stream &stream) const
{
  if (!boundsFitTheFile(*this))
    return false;
  TSShapeAlloc alloc;
  alloc.setWrite();

  // The counts come first. Some arrays have none of their own and must match a counted partner:
  // the other five subShape arrays follow subShapeFirstNode, the default transforms follow nodes,
  // nodeArbitraryScaleRots follows its factors and groundRotations follows groundTranslations.
  alloc.set32(nodes.size());
  alloc.set32(objects.size());
  alloc.set32(decals.size());
  alloc.set32(subShapeFirstNode.size());
  alloc.set32(iflMaterials.size());
  alloc.set32(S32(nodeRotations.size()));
  alloc.set32(S32(nodeTranslations.size()));
  alloc.set32(S32(nodeUniformScales.size()));
  alloc.set32(S32(nodeAlignedScales.size()));
  alloc.set32(S32(nodeArbitraryScaleFactors.size()));
  alloc.set32(S32(groundTranslations.size()));
  alloc.set32(objectStates.size());
  alloc.set32(decalStates.size());
  alloc.set32(S32(triggers.size()));
  alloc.set32(details.size());
  alloc.set32(meshes.size());
  alloc.set32(S32(names.size()));
  alloc.set32(S32(smallestVisibleSize));
  alloc.set32(smallestVisibleDL);
  alloc.setGuard();

  alloc.setFloat(radius);
  alloc.setFloat(tubeRadius);
  alloc.copyToBuffer32(&center, 3);
  alloc.copyToBuffer32(&bounds, 6);
  alloc.setGuard();

  // The second argument counts 32-bit words, not elements: ten nodes add 50. The structs are
  // copied as they lie in memory, so a field added to one of them needs its multiplier here
  // changed too.
  alloc.copyToBuffer32(nodes.address(), nodes.size() * 5);
  alloc.setGuard();
  alloc.copyToBuffer32(objects.address(), objects.size() * 6);
  alloc.setGuard();
  alloc.copyToBuffer32(decals.address(), decals.size() * 5);
  alloc.setGuard();
  alloc.copyToBuffer32(iflMaterials.address(), iflMaterials.size() * 5);
  alloc.setGuard();
  alloc.copyToBuffer32(subShapeFirstNode.address(), subShapeFirstNode.size());
  alloc.copyToBuffer32(subShapeFirstObject.address(), subShapeFirstObject.size());
  alloc.copyToBuffer32(subShapeFirstDecal.address(), subShapeFirstDecal.size());
  alloc.setGuard();
  alloc.copyToBuffer32(subShapeNumNodes.address(), subShapeNumNodes.size());
  alloc.copyToBuffer32(subShapeNumObjects.address(), subShapeNumObjects.size());
  alloc.copyToBuffer32(subShapeNumDecals.address(), subShapeNumDecals.size());
  alloc.setGuard();

  // Rotations go to the 16-bit section as four components each, translations to the 32-bit one as
  // three.
  alloc.copyToBuffer16(defaultRotations.address(), defaultRotations.size() * 4);
  alloc.copyToBuffer32(defaultTranslations.address(), defaultTranslations.size() * 3);
  alloc.copyToBuffer32(nodeTranslations.address(), S32(nodeTranslations.size()) * 3);
  alloc.copyToBuffer16(nodeRotations.address(), S32(nodeRotations.size()) * 4);
  alloc.setGuard();
  alloc.copyToBuffer32(nodeUniformScales.address(), S32(nodeUniformScales.size()));
  alloc.copyToBuffer32(nodeAlignedScales.address(), S32(nodeAlignedScales.size()) * 3);
  alloc.copyToBuffer32(nodeArbitraryScaleFactors.address(), S32(nodeArbitraryScaleFactors.size()) * 3);
  alloc.copyToBuffer16(nodeArbitraryScaleRots.address(), S32(nodeArbitraryScaleRots.size()) * 4);
  alloc.setGuard();
  alloc.copyToBuffer32(groundTranslations.address(), S32(groundTranslations.size()) * 3);
  alloc.copyToBuffer16(groundRotations.address(), S32(groundRotations.size()) * 4);
  alloc.setGuard();
  alloc.copyToBuffer32(objectStates.address(), objectStates.size() * 3);
  alloc.setGuard();
  alloc.copyToBuffer32(decalStates.address(), decalStates.size());
  alloc.setGuard();
  alloc.copyToBuffer32(triggers.address(), S32(triggers.size()) * 2);
  alloc.setGuard();
  alloc.copyToBuffer32(details.address(), details.size() * 7);
  alloc.setGuard();

  // Each slot starts with a type word. A real mesh wins over a decal mesh at the same index, and a
  // slot with neither gets just the null type.
  for (S32 i = 0; i < meshes.size(); i++) {
    TSMesh *mesh = meshes[i];
    // decalMeshes may be shorter than meshes, hence the size check before indexing.
    TSDecalMesh *decal = size_t(i) < decalMeshes.size() ? decalMeshes[size_t(i)] : nullptr;
    if (!mesh && decal) {
      alloc.set32(TSMesh::DecalMeshType);
      decal->disassemble(alloc);
      continue;
    }
    if (!mesh) {
      alloc.set32(TSMesh::NullMeshType);
      continue;
    }
    alloc.set32(S32(mesh->getMeshType()));
    mesh->disassemble(alloc);
  }
  alloc.setGuard();

  // The extra byte keeps the terminating zero that separates the names: "abc" adds four bytes.
  for (StringTableEntry name : names)
    alloc.copyToBuffer8(name, S32(strlen(name)) + 1);
  alloc.setGuard();

  // Whole words: the 16- and 8-bit sections are padded at their ends.
  std::vector<S32> mem(alloc.buffer32());
  // Section starts are counted in 32-bit words from the start of the block. With 100 words, five
  // 16-bit values and nine bytes, startU16 is 100, the values pad to six (three words), startU8 is
  // 103, the bytes pad to twelve and the block ends at 106 words.
  const S32 startU16 = S32(mem.size());
  std::vector<S16> b16 = alloc.buffer16();
  b16.resize((b16.size() + 1) & ~size_t(1));
  mem.resize(mem.size() + b16.size() / 2);
  std::memcpy(mem.data() + startU16, b16.data(), b16.size() * 2);
  const S32 startU8 = S32(mem.size());
  std::vector<S8> b8 = alloc.buffer8();
  b8.resize((b8.size() + 3) & ~size_t(3));
  mem.resize(mem.size() + b8.size() / 4);
  std::memcpy(mem.data() + startU8, b8.data(), b8.size());

  // The format version sits in the low 16 bits and the exporter version above them: 24 with
  // exporter version 1 gives 65560.
  stream.write(S32(smVersion | (exporterVersion << 16)));
  stream.write(S32(mem.size()));
  stream.write(startU16);
  stream.write(startU8);
  stream.write(U32(mem.size() * 4), mem.data());

  stream.write(S32(sequences.size()));
  for (const Sequence &s : sequences)
    s.write(stream);
  // A shape without materials still writes a list, an empty one, so this part of the file is
  // present either way.
  TSMaterialList empty;
  (materialList ? materialList : &empty)->write(stream);
  return stream.getStatus() == Stream::Ok;
}
