// Sequence files: reading their sequences into a loaded shape (nodes
// matched by name), and writing a shape's sequences as one.
#include <cstring>
#include <vector>

#include "console/console.h"
#include "core/stream.h"
#include "ts/tsShape.h"

namespace {

// Everything an import may grow, to put the shape back after a failure.
struct ImportMark {
  U32 sequences, rotations, translations, uniform, aligned, arbitrary, groundT, groundR, triggers, names;

  explicit ImportMark(const TSShape &s)
      : sequences(s.sequences.size()), rotations(s.nodeRotations.size()), translations(s.nodeTranslations.size()),
        uniform(s.nodeUniformScales.size()), aligned(s.nodeAlignedScales.size()),
        arbitrary(s.nodeArbitraryScaleFactors.size()), groundT(s.groundTranslations.size()),
        groundR(s.groundRotations.size()), triggers(s.triggers.size()), names(s.names.size())
  {
  }
  void restore(TSShape &s) const
  {
    s.sequences.setSize(sequences);
    s.nodeRotations.setSize(rotations);
    s.nodeTranslations.setSize(translations);
    s.nodeUniformScales.setSize(uniform);
    s.nodeAlignedScales.setSize(aligned);
    s.nodeArbitraryScaleFactors.setSize(arbitrary);
    s.nodeArbitraryScaleRots.setSize(arbitrary);
    s.groundTranslations.setSize(groundT);
    s.groundRotations.setSize(groundR);
    s.triggers.setSize(triggers);
    s.names.setSize(names);
  }
};

// A name of at most 255 bytes; false for a longer one or a short stream.
bool readRawName(Stream &stream, char name[256], S32 &length)
{
  length = 0;
  if (!stream.read(&length) || length < 0 || length > 255)
    return false;
  if (length && !stream.read(U32(length), name))
    return false;
  name[length] = 0;
  return true;
}

template <class T> bool readPool(Stream &stream, Vector<T> &pool, S32 n, U32 bytesEach)
{
  const U32 left = stream.getStreamSize() - stream.getPosition();
  if (n < 0 || U64(n) * bytesEach > left)
    return false;
  U32 at = pool.size();
  pool.setSize(at + U32(n));
  return n == 0 || stream.read(U32(n) * bytesEach, pool.address() + at);
}

void writeName(Stream &stream, const char *name)
{
  S32 length = name ? S32(strlen(name)) : 0;
  if (length > 255)
    length = 255;
  stream.write(length);
  if (length)
    stream.write(U32(length), name);
}

} // namespace

S32 TSShape::readName(Stream &stream, bool add)
{
  char name[256];
  S32 length;
  if (!readRawName(stream, name, length) || length == 0)
    return -1;
  S32 index = findName(name);
  if (index < 0 && add)
    index = addName(name);
  return index;
}

bool TSShape::importSequences(Stream &stream)
{
  ImportMark mark(*this);
  auto failWith = [&](const char *message, const char *name) {
    if (name)
      Con::errorf(message, name);
    else
      Con::errorf("%s", message);
    mark.restore(*this);
    smReadVersion = -1;
    return false;
  };

  S32 version = 0;
  stream.read(&version);
  if (version > smVersion)
    return failWith("Sequence import failed:  shape exporter newer than running executable.", nullptr);
  if (version < 22)
    return failWith("Sequence import failed:  sequence file version is older than this program reads.", nullptr);
  smReadVersion = version;

  S32 numNodes = 0;
  stream.read(&numNodes);
  if (numNodes < 0 || numNodes > TSIntegerSet::MaxMembers)
    return failWith("Sequence import failed:  bad node count.", nullptr);
  std::vector<S32> nodeMap(size_t(numNodes), -1);
  std::vector<S32> seen(names.size() + size_t(numNodes) + 1, 0);
  for (S32 i = 0; i < numNodes; i++) {
    char name[256];
    S32 length;
    if (!readRawName(stream, name, length))
      return failWith("Sequence import failed:  bad node name.", nullptr);
    S32 nameIndex = length ? findName(name) : -1;
    if (nameIndex < 0) {
      // Not in the shape's names, so no node can carry it.
      return failWith("Sequence import failed:  sequence node \"%s\" not found in base shape.", name);
    }
    S32 k = ++seen[size_t(nameIndex)];
    S32 node = -1;
    if (k >= 2) {
      S32 found = 0;
      for (S32 n = 0; n < nodes.size(); n++)
        if (nodes[n].nameIndex == nameIndex && ++found == k) {
          node = n;
          break;
        }
      if (node < 0)
        return failWith("Sequence import failed: sequence node \"%s\" duplicated more in sequence than in shape.",
                        name);
    } else {
      node = findNode(nameIndex);
    }
    if (node < 0)
      return failWith("Sequence import failed:  sequence node \"%s\" not found in base shape.", name);
    nodeMap[size_t(i)] = node;
  }

  S32 ignored = 0, oldShapeNumObjects = 0;
  stream.read(&ignored);
  stream.read(&oldShapeNumObjects);

  const S32 rotOffset = S32(nodeRotations.size()), transOffset = S32(nodeTranslations.size());
  const S32 uniformOffset = S32(nodeUniformScales.size()), alignedOffset = S32(nodeAlignedScales.size());
  const S32 arbitraryOffset = S32(nodeArbitraryScaleFactors.size());
  const S32 groundOffset = S32(groundTranslations.size()), triggerOffset = S32(triggers.size());

  S32 n = -1;
  bool ok = stream.read(&n) && readPool(stream, nodeRotations, n, 8);
  ok = ok && stream.read(&n) && readPool(stream, nodeTranslations, n, 12);
  ok = ok && stream.read(&n) && readPool(stream, nodeUniformScales, n, 4);
  ok = ok && stream.read(&n) && readPool(stream, nodeAlignedScales, n, 12);
  ok = ok && stream.read(&n) && readPool(stream, nodeArbitraryScaleRots, n, 8) &&
       readPool(stream, nodeArbitraryScaleFactors, n, 12);
  ok = ok && stream.read(&n) && readPool(stream, groundTranslations, n, 12) && readPool(stream, groundRotations, n, 8);
  S32 numSequences = 0;
  ok = ok && stream.read(&ignored) && stream.read(&numSequences);
  if (!ok || numSequences < 0 || U32(numSequences) > (stream.getStreamSize() - stream.getPosition()) / 64)
    return failWith("Sequence import failed:  the file is truncated or damaged.", nullptr);

  for (S32 i = 0; i < numSequences; i++) {
    Sequence seq;
    seq.nameIndex = readName(stream, true);
    if (!seq.read(stream, version, false))
      return failWith("Sequence import failed:  the file is truncated or damaged.", nullptr);
    seq.baseRotation += rotOffset;
    seq.baseTranslation += transOffset;
    if (seq.flags & Sequence::UniformScale)
      seq.baseScale += uniformOffset;
    else if (seq.flags & Sequence::AlignedScale)
      seq.baseScale += alignedOffset;
    else if (seq.flags & Sequence::ArbitraryScale)
      seq.baseScale += arbitraryOffset;
    TSIntegerSet *sets[3] = {&seq.rotationMatters, &seq.translationMatters, &seq.scaleMatters};
    for (TSIntegerSet *set : sets) {
      TSIntegerSet mapped;
      for (S32 k = set->start(); k < TSIntegerSet::MaxMembers; set->next(k)) {
        if (k >= numNodes)
          return failWith("Sequence import failed:  a sequence names a node the file does not have.", nullptr);
        mapped.set(nodeMap[size_t(k)]);
      }
      *set = mapped;
    }
    seq.firstTrigger += triggerOffset;
    seq.firstGroundFrame += groundOffset;
    seq.computeDirtyFlags();
    sequences.push_back(seq);
  }

  S32 numTriggers = 0;
  if (!stream.read(&numTriggers) || !readPool(stream, triggers, numTriggers, 8))
    return failWith("Sequence import failed:  the file is truncated or damaged.", nullptr);
  smReadVersion = -1;

  // The new sequences must stay inside the pools and sets of this shape.
  if (!validateSequences(mark.sequences))
    return failWith("Sequence import failed:  the sequences do not fit the base shape.", nullptr);
  if (smInitOnRead)
    init();
  return true;
}

bool TSShape::exportSequences(Stream &stream) const
{
  stream.write(S32(smVersion));
  stream.write(S32(nodes.size()));
  for (const Node &node : nodes)
    writeName(stream, getName(node.nameIndex));
  stream.write(S32(0));
  stream.write(S32(objects.size()));
  stream.write(S32(nodeRotations.size()));
  stream.write(U32(nodeRotations.size()) * 8, nodeRotations.address());
  stream.write(S32(nodeTranslations.size()));
  stream.write(U32(nodeTranslations.size()) * 12, nodeTranslations.address());
  stream.write(S32(nodeUniformScales.size()));
  stream.write(U32(nodeUniformScales.size()) * 4, nodeUniformScales.address());
  stream.write(S32(nodeAlignedScales.size()));
  stream.write(U32(nodeAlignedScales.size()) * 12, nodeAlignedScales.address());
  stream.write(S32(nodeArbitraryScaleFactors.size()));
  stream.write(U32(nodeArbitraryScaleRots.size()) * 8, nodeArbitraryScaleRots.address());
  stream.write(U32(nodeArbitraryScaleFactors.size()) * 12, nodeArbitraryScaleFactors.address());
  stream.write(S32(groundTranslations.size()));
  stream.write(U32(groundTranslations.size()) * 12, groundTranslations.address());
  stream.write(U32(groundRotations.size()) * 8, groundRotations.address());
  stream.write(S32(0));
  stream.write(S32(sequences.size()));
  for (const Sequence &s : sequences) {
    writeName(stream, getName(s.nameIndex));
    s.write(stream, false);
  }
  stream.write(S32(triggers.size()));
  stream.write(U32(triggers.size()) * 8, triggers.address());
  return stream.getStatus() == Stream::Ok;
}
