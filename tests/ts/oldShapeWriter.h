// Writes a loaded shape in the plain stream of versions 18 and below (the
// form older exporters made), so that the tests and the fuzz seeds have
// old files of our own. Sequences are written as old node states (rotation
// and translation together, for the nodes either animates); version 16
// and below keep them in frame order behind a key-frame table. With
// skinsApart, objects that hold only skins leave the object list and their
// meshes become the file's old skin list.
#pragma once

#include <cstring>
#include <vector>

#include "core/stream.h"
#include "ts/tsMaterialList.h"
#include "ts/tsMesh.h"
#include "ts/tsShape.h"

namespace tstest {

// Lays a TSShape out as one old-format byte stream: write() makes a whole shape file,
// writeSequenceFile() a file of sequences alone. Both first call buildStates(), which fills the
// state lists and the per-sequence start indices that writeStates() and writeSequence() then read.
// Those lists are only ever appended to, so an instance is good for one file; a second call would
// put the default pose and the sequences in again. The order of the writes is the format itself,
// and the version tests inside it decide which fields exist and how wide they are.
class OldShapeWriter {
public:
  OldShapeWriter(const TSShape &shape, Stream &out, S32 version, S32 exporterVersion, bool skinsApart)
      : s(shape), o(out), v(version), exporter(exporterVersion), apart(skinsApart)
  {
  }

  // Added to the first sequence's key-frame end (versions below 17), to
  // make damaged files.
  S32 firstSequenceEndShift = 0;

  // A sequence file of the version with every sequence of the shape.
  bool writeSequenceFile()
  {
    // Must come before the writes, since the key-frame table goes out ahead of the states and both
    // are filled here.
    buildStates();
    o.write(v);
    o.write(s.nodes.size());
    for (const TSShape::Node &n : s.nodes)
      writeName(s.getName(n.nameIndex));
    o.write(S32(0));
    o.write(s.objects.size());
    if (v < 17) {
      o.write(S32(keyframes.size() / 3));
      writeWords(keyframes.data(), S32(keyframes.size()));
    }
    writeStates();
    o.write(S32(0));
    o.write(S32(s.sequences.size()));
    for (S32 i = 0; i < s.sequences.size(); i++) {
      // The name goes out as text in front of the sequence, so writeSequence() is told to leave
      // out the index, which would need a name table.
      writeName(s.getName(s.sequences[i].nameIndex));
      writeSequence(i, false);
    }
    if (v > 8) {
      o.write(S32(s.triggers.size()));
      for (const TSShape::Trigger &t : s.triggers)
        o.write(t.state), o.write(t.pos);
    }
    // The results of the single writes are not looked at; the stream's status at the end stands
    // for all of them.
    return o.getStatus() == Stream::Ok;
  }

  bool write()
  {
    // Objects that hold skins only (they come last in the made shapes).
    keptObjects = s.objects.size();
    // Only a run at the end of the list is cut, so the indices of the objects that stay don't
    // change. A skin-only object with an ordinary one after it is kept.
    if (apart)
      while (keptObjects > 0 && onlySkins(s.objects[keptObjects - 1]))
        keptObjects--;
    // The kept meshes are those before the first dropped object's, which relies on meshes being
    // stored in object order.
    keptMeshes = keptObjects < s.objects.size() ? s.objects[keptObjects].startMeshIndex : s.meshes.size();
    buildStates();

    // The version takes the low 16 bits and the exporter the high ones: version 18 with exporter
    // 120 gives 18 + 120 * 65536 = 7864338.
    o.write(S32(v | (exporter << 16)));
    o.write(s.radius), o.write(s.tubeRadius);
    writeFloats(&s.center.x, 3), writeFloats(&s.bounds.min.x, 3), writeFloats(&s.bounds.max.x, 3);
    o.write(s.nodes.size());
    for (const TSShape::Node &n : s.nodes) {
      o.write(n.nameIndex), o.write(n.parentIndex);
      if (v < 17)
        o.write(U8(0));
    }
    o.write(keptObjects);
    for (S32 i = 0; i < keptObjects; i++) {
      const TSShape::Object &ob = s.objects[i];
      o.write(ob.nameIndex), o.write(ob.numMeshes), o.write(ob.startMeshIndex), o.write(ob.nodeIndex);
    }
    o.write(S32(0)); // decals
    o.write(s.iflMaterials.size());
    for (const TSShape::IflMaterial &ifl : s.iflMaterials)
      o.write(ifl.nameIndex), o.write(ifl.materialSlot);
    const S32 numSubShapes = s.subShapeFirstNode.size();
    o.write(numSubShapes);
    writeWords(s.subShapeFirstNode.address(), numSubShapes);
    o.write(numSubShapes);
    writeWords(s.subShapeFirstObject.address(), numSubShapes);
    o.write(numSubShapes);
    writeWords(s.subShapeFirstDecal.address(), numSubShapes);
    if (v < 16)
      o.write(S32(0)); // an empty mesh index list
    if (v < 17) {
      o.write(S32(keyframes.size() / 3));
      writeWords(keyframes.data(), S32(keyframes.size()));
    }
    writeStates();
    // Object states without those of the skin objects.
    const S32 dropped = s.objects.size() - keptObjects;
    o.write(s.objectStates.size() - dropped);
    // The first objects.size() states belong to the objects one to one; those after them are kept
    // whole. With 5 objects of which 3 are kept, states 3 and 4 are left out and the count above
    // is lower by 2.
    for (S32 i = 0; i < s.objectStates.size(); i++)
      if (i < keptObjects || i >= s.objects.size()) {
        const TSShape::ObjectState &st = s.objectStates[i];
        o.write(st.vis), o.write(st.frameIndex), o.write(st.matFrameIndex);
      }
    o.write(S32(0)); // decal states
    o.write(S32(s.triggers.size()));
    for (const TSShape::Trigger &t : s.triggers)
      o.write(t.state), o.write(t.pos);
    o.write(s.details.size());
    for (const TSShape::Detail &d : s.details)
      o.write(d.nameIndex), o.write(d.subShapeNum), o.write(d.objectDetailNum), o.write(d.size);
    o.write(S32(s.sequences.size()));
    for (S32 i = 0; i < s.sequences.size(); i++)
      writeSequence(i);
    o.write(keptMeshes);
    for (S32 i = 0; i < keptMeshes; i++) {
      const TSMesh *mesh = s.meshes[i];
      // A null slot is written as its type alone, with no body, so that the mesh indices held by
      // the objects still fit.
      o.write(S32(mesh ? mesh->getMeshType() : TSMesh::NullMeshType));
      if (mesh)
        writeMesh(*mesh);
    }
    o.write(S32(s.names.size()));
    for (StringTableEntry name : s.names)
      writeName(name);
    writeMaterials();
    // Skins, detail by detail.
    std::vector<const TSMesh *> skins;
    std::vector<S32> firstSkin;
    // firstSkin gets the running count before a detail's skins are added: two skins in detail 0
    // and one in detail 1 give {0, 2}. A detail without skins gets the same start as the next one.
    // When nothing was set apart the object loop never runs and the list stays empty.
    for (const TSShape::Detail &d : s.details) {
      firstSkin.push_back(S32(skins.size()));
      for (S32 i = keptObjects; i < s.objects.size(); i++)
        if (d.objectDetailNum < s.objects[i].numMeshes && s.meshes[s.objects[i].startMeshIndex + d.objectDetailNum])
          skins.push_back(s.meshes[s.objects[i].startMeshIndex + d.objectDetailNum]);
    }
    o.write(S32(skins.size()));
    // No type word goes before these meshes, unlike in the main list: onlySkins() let through
    // nothing but skins.
    for (const TSMesh *skin : skins)
      writeMesh(*skin);
    if (!skins.empty()) {
      o.write(S32(0));
      writeWords(firstSkin.data(), S32(firstSkin.size()));
    }
    return o.getStatus() == Stream::Ok;
  }

private:
  // Null meshes are passed over, but an object with nothing except nulls gives false, so it stays
  // in the object list and ends the trimming in write().
  bool onlySkins(const TSShape::Object &ob) const
  {
    bool any = false;
    for (S32 k = 0; k < ob.numMeshes; k++) {
      const TSMesh *m = s.meshes[ob.startMeshIndex + k];
      if (m && m->getMeshType() != TSMesh::SkinMeshType)
        return false;
      any = any || m;
    }
    return any;
  }
  // Writes no count; callers put it out themselves where the format has one.
  void writeWords(const S32 *w, S32 n)
  {
    for (S32 i = 0; i < n; i++)
      o.write(w[i]);
  }
  void writeFloats(const F32 *f, S32 n)
  {
    for (S32 i = 0; i < n; i++)
      o.write(f[i]);
  }
  // The count is in elements, not floats: 4 points with floatsEach 3 write a 4 and then 12 floats.
  // The element type must be exactly that many packed F32s, as the array is read through a float
  // pointer.
  template <class A> void counted(const A &a, S32 floatsEach)
  {
    o.write(a.size());
    writeFloats(reinterpret_cast<const F32 *>(a.address()), a.size() * floatsEach);
  }

  // Node states: the default pose, then per sequence the members (nodes it
  // rotates or moves) for every key frame.
  void buildStates()
  {
    // The default pose takes the first nodes.size() states, so sequence states start after it.
    // With 3 nodes and a first sequence of 2 members and 4 key frames, the bases are 3 and then 3
    // + 8 = 11.
    for (S32 n = 0; n < s.nodes.size(); n++)
      rots.push_back(s.defaultRotations[n]), trans.push_back(s.defaultTranslations[n]);
    for (const TSShape::Sequence &seq : s.sequences) {
      TSIntegerSet members = seq.rotationMatters;
      members.takeUnion(seq.translationMatters);
      stateBase.push_back(S32(rots.size()));
      const S32 k = seq.numKeyframes, n = members.count();
      std::vector<Quat16> r(size_t(k * n));
      std::vector<Point3F> t(size_t(k * n));
      S32 mi = 0, ri = 0, ti = 0;
      // Three counters run because the shape stores rotations only for rotated nodes and
      // translations only for moved ones. With members {1, 4}, of which only 4 rotates and both
      // move, node 4 has mi 1, ri 0, ti 1. For 5 key frames its frame 2 lands at 1 * 5 + 2 = 7
      // from version 17 on, and at 2 * 2 + 1 = 5 before.
      for (S32 m = members.start(); m < TSIntegerSet::MaxMembers; members.next(m), mi++) {
        for (S32 f = 0; f < k; f++) {
          // Member order from version 17 on, frame order before.
          const size_t at = size_t(v >= 17 ? mi * k + f : f * n + mi);
          // An old state holds both halves, so the half the sequence doesn't animate is filled
          // from the default pose.
          r[at] = seq.rotationMatters.test(m) ? s.nodeRotations[seq.baseRotation + ri * k + f] : s.defaultRotations[m];
          t[at] = seq.translationMatters.test(m) ? s.nodeTranslations[seq.baseTranslation + ti * k + f]
                                                 : s.defaultTranslations[m];
        }
        // Advanced only after all frames of the member are copied, as ri and ti pick the source
        // row for the whole inner loop.
        ri += seq.rotationMatters.test(m) ? 1 : 0;
        ti += seq.translationMatters.test(m) ? 1 : 0;
      }
      rots.insert(rots.end(), r.begin(), r.end());
      trans.insert(trans.end(), t.begin(), t.end());
      if (v < 17) {
        keyFrameBase.push_back(S32(keyframes.size() / 3));
        // One entry of three words per key frame; the first is where that frame's row of n states
        // begins, which works only with the frame order used above.
        for (S32 f = 0; f < k; f++)
          keyframes.insert(keyframes.end(), {stateBase.back() + f * n, seq.baseObjectState, 0});
      }
    }
  }

  void writeStates()
  {
    o.write(S32(rots.size()));
    // rots and trans are always filled in pairs, so one index serves both.
    for (size_t i = 0; i < rots.size(); i++) {
      o.write(rots[i].x), o.write(rots[i].y), o.write(rots[i].z), o.write(rots[i].w);
      writeFloats(&trans[i].x, 3);
    }
  }

  // Length and then the bytes, without a terminator; a null name is written like an empty one, as
  // a length of 0.
  void writeName(const char *name)
  {
    const S32 length = name ? S32(strlen(name)) : 0;
    o.write(length);
    if (length)
      o.write(U32(length), name);
  }

  void writeSequence(S32 i, bool withNameIndex = true)
  {
    const TSShape::Sequence &seq = s.sequences[i];
    TSIntegerSet members = seq.rotationMatters;
    members.takeUnion(seq.translationMatters);
    if (withNameIndex)
      o.write(seq.nameIndex);
    if (v >= 17) {
      o.write(seq.numKeyframes);
    } else {
      // Start and end in the key-frame table, the end being one past the last: base 4 with 5 key
      // frames gives 4 and 9.
      o.write(keyFrameBase[size_t(i)]);
      o.write(keyFrameBase[size_t(i)] + seq.numKeyframes + (i == 0 ? firstSequenceEndShift : 0));
    }
    o.write(seq.duration);
    o.write(U8(seq.isBlend())), o.write(U8(seq.isCyclic())), o.write(U8(seq.testFlags(TSShape::Sequence::MakePath)));
    o.write(seq.priority);
    o.write(S32(s.nodes.size())), o.write(S32(0)); // no ground frames
    if (v >= 17)
      o.write(stateBase[size_t(i)]), o.write(seq.baseObjectState), o.write(seq.baseDecalState);
    if (v >= 9)
      o.write(seq.firstTrigger), o.write(seq.numTriggers);
    if (v >= 8)
      o.write(seq.toolBegin);
    // A single set stands for rotation and translation together, matching the merged states. It
    // must be the same union that buildStates() used, or the states would be shared out to the
    // wrong nodes.
    members.write(o);
    TSIntegerSet none;
    if (v < 17)
      none.write(o);
    if (v >= 11)
      seq.decalMatters.write(o);
    if (v >= 6)
      seq.iflMatters.write(o);
    seq.visMatters.write(o), seq.frameMatters.write(o), seq.matFrameMatters.write(o);
    if (v < 17)
      none.write(o);
  }

  void writeMesh(const TSMesh &m)
  {
    o.write(m.numFrames), o.write(m.numMatFrames);
    counted(m.verts, 3);
    counted(m.tverts, 2);
    counted(m.norms, 3);
    o.write(m.primitives.size());
    for (const TSMesh::Primitive &p : m.primitives) {
      if (v >= 18)
        o.write(p.start), o.write(p.numElements);
      else
        o.write(S32(p.start)), o.write(S32(p.numElements));
      o.write(p.matIndex);
    }
    o.write(m.indices.size());
    // Below version 18 the indices are widened to 32 bits, like the primitive fields above.
    for (U16 index : m.indices)
      v >= 18 ? o.write(index) : o.write(S32(index));
    o.write(m.vertsPerFrame);
    o.write(m.getFlags());
    // The type test is what makes the cast to TSSkinMesh valid.
    if (m.getMeshType() == TSMesh::SkinMeshType) {
      const TSSkinMesh &skin = static_cast<const TSSkinMesh &>(m);
      counted(skin.initialVerts, 3);
      counted(skin.initialNorms, 3);
      counted(skin.initialTransforms, 16);
      for (const TSArray<S32> *a : {&skin.vertexIndex, &skin.boneIndex, &skin.nodeIndex}) {
        o.write(a->size());
        writeWords(a->address(), a->size());
      }
      counted(skin.weight, 1);
    }
  }

  // The material list of the version: flags from 2, maps from 5, detail scales from 12.
  void writeMaterials()
  {
    const TSMaterialList *ml = s.materialList;
    // Without a material list this zero is all that is written.
    o.write(S32(ml ? 1 : 0));
    if (!ml)
      return;
    o.write(U8(1));
    o.write(U32(ml->size()));
    for (U32 i = 0; i < ml->size(); i++)
      o.writeString(ml->getMaterialName(i) ? ml->getMaterialName(i) : "");
    // For exporters below 116 the first material's own flags are replaced, not added to.
    for (U32 i = 0; i < ml->size(); i++)
      o.write(i == 0 && exporter < 116 ? U32(TSMaterialList::Translucent) : ml->getFlags(i));
    // The first list maps each material to itself and the other two hold -1 throughout: for 3
    // materials 0 1 2, then six times -1.
    for (S32 list = 0; list < 3; list++)
      for (U32 i = 0; i < ml->size(); i++)
        o.write(S32(list == 0 ? S32(i) : -1));
    for (U32 i = 0; i < ml->size(); i++)
      o.write(1.0f);
  }

  // Held by reference, so the shape and the stream must outlive the writer.
  const TSShape &s;
  Stream &o;
  S32 v, exporter;
  bool apart;
  S32 keptObjects = 0, keptMeshes = 0;
  std::vector<Quat16> rots;
  std::vector<Point3F> trans;
  // The two bases have one entry per sequence, though keyFrameBase stays empty from version 17 on;
  // keyframes is flat, hence the divisions by 3.
  std::vector<S32> stateBase, keyFrameBase, keyframes;
};

} // namespace tstest
