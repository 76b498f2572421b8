// Sequence files: reading their sequences into a loaded shape (nodes
// matched by name), and writing a shape's sequences as one.
#include <cstring>
#include <vector>

#include "console/core/console.h"
#include "core/stream.h"
#include "ts/tsShape.h"

namespace {

// Everything an import may grow, to put the shape back after a failure.
struct ImportMark {
  // One count for each pool; arbitrary serves both the scale factors and their rotations, which
  // run in parallel.
  U32 sequences, rotations, translations, uniform, aligned, arbitrary, groundT, groundR, triggers, names;

  explicit ImportMark(const TSShape &s)
      : sequences(s.sequences.size()), rotations(s.nodeRotations.size()), translations(s.nodeTranslations.size()),
        uniform(s.nodeUniformScales.size()), aligned(s.nodeAlignedScales.size()),
        arbitrary(s.nodeArbitraryScaleFactors.size()), groundT(s.groundTranslations.size()),
        groundR(s.groundRotations.size()), triggers(s.triggers.size()), names(s.names.size())
  {
  }
  // Works because an import only appends to these pools: cutting each back to its old length drops
  // what was added and leaves the older entries in place. A new pool that an import appends to
  // needs a count here too.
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
  // The length comes from the file, so it is checked before it is used to fill the buffer; 255
  // bytes leave room for the terminator in name[256].
  length = 0;
  if (!stream.read(&length) || length < 0 || length > 255)
    return false;
  if (length && !stream.read(U32(length), name))
    return false;
  name[length] = 0;
  return true;
}

// Appends n records straight from the stream, so bytesEach must be the size of T in memory. The
// count is checked against the bytes left before the pool grows, in 64 bits because 600000000 * 8
// would wrap in 32. A failed read leaves the pool enlarged, and the caller has to cut it back.
template <class T> bool readPool(Stream &stream, Vector<T> &pool, S32 n, U32 bytesEach)
{
  const U32 left = stream.getStreamSize() - stream.getPosition();
  if (n < 0 || U64(n) * bytesEach > left)
    return false;
  U32 at = pool.size();
  pool.setSize(at + U32(n));
  return n == 0 || stream.read(U32(n) * bytesEach, pool.address() + at);
}

// Writes what readRawName reads: a length, then the bytes without a terminator. A null name
// becomes length 0 and a longer one is cut to 255 bytes, the most the reader accepts.
void writeName(Stream &stream, const char *name)
{
  S32 length = name ? S32(strlen(name)) : 0;
  if (length > 255)
    length = 255;
  stream.write(length);
  if (length)
    stream.write(U32(length), name);
}

// The file's nodes by name onto the shape's: the k-th node of a name in
// the file is the shape's k-th node of that name. A fault's message, with
// the name it is about in badName (empty for none), or null.
const char *readNodeMap(const TSShape &shape, Stream &stream, std::vector<S32> &nodeMap, char badName[256])
{
  // Counts how often each name has come up so far, by the shape's name index.
  std::vector<S32> seen(shape.names.size() + nodeMap.size() + 1, 0);
  for (size_t i = 0; i < nodeMap.size(); i++) {
    char name[256];
    S32 length;
    // Cleared first, so that a name that cannot be read is reported without the previous node's
    // name.
    badName[0] = 0;
    if (!readRawName(stream, name, length))
      return "Sequence import failed:  bad node name.";
    const S32 nameIndex = length ? shape.findName(name) : -1;
    dStrcpy(badName, name);
    // A name the shape does not hold names none of its nodes.
    if (nameIndex < 0)
      return "Sequence import failed:  sequence node \"%s\" not found in base shape.";
    // For a file listing arm, leg, arm, the second arm gives k = 2 and goes to the shape's second
    // node of that name. findName ignores case, so Arm and arm share one count.
    const S32 k = ++seen[size_t(nameIndex)];
    S32 node = -1;
    if (k >= 2) {
      S32 found = 0;
      for (S32 n = 0; n < shape.nodes.size(); n++)
        if (shape.nodes[n].nameIndex == nameIndex && ++found == k) {
          node = n;
          break;
        }
      if (node < 0)
        return "Sequence import failed: sequence node \"%s\" duplicated more in sequence than in shape.";
    } else {
      node = shape.findNode(nameIndex);
    }
    if (node < 0)
      return "Sequence import failed:  sequence node \"%s\" not found in base shape.";
    nodeMap[i] = node;
  }
  return nullptr;
}

} // namespace

// Turns a sequence from a file below version 17 into the present layout: its key-frame number is
// looked up in the table for the real bases, and its node states are reordered in place. The node
// sets must already be mapped and the file's states already in the pools. False means the numbers
// do not fit, and the caller then rolls the import back.
bool TSShape::rebuildKeyframes(Sequence &seq, const std::vector<S32> &keyframes, S32 rotOffset, S32 transOffset,
                               S32 objectStateOffset)
{
  // The record reader left the first key frame in baseRotation.
  const S32 k = seq.baseRotation;
  // Each table entry is three words, and the last one must exist: with 4 entries (12 words) k = 3
  // reaches word 11, while k = 4 would need word 14.
  if (k < 0 || S64(k) * 3 + 2 >= S64(keyframes.size()))
    return false;
  TSIntegerSet objs = seq.visMatters;
  objs.takeUnion(seq.frameMatters);
  objs.takeUnion(seq.matFrameMatters);
  const S64 members = seq.rotationMatters.count(), frames = seq.numKeyframes;
  // A file's key frame plus an offset that leaves the index range is damage.
  const auto offsetIndex = [](S32 frame, S32 offset, S32 *index) {
    // Summed in 64 bits so that an overflow shows up in the range test and does not wrap.
    const S64 sum = S64(frame) + offset;
    *index = S32(sum);
    return sum >= S32_MIN && sum <= S32_MAX;
  };
  // The bases stay 0 for a sequence that moves no node or changes no object.
  seq.baseRotation = seq.baseTranslation = seq.baseObjectState = 0;
  if (members && (!offsetIndex(keyframes[size_t(k) * 3], rotOffset, &seq.baseRotation) ||
                  !offsetIndex(keyframes[size_t(k) * 3], transOffset, &seq.baseTranslation)))
    return false;
  if (objs.count() && !offsetIndex(keyframes[size_t(k) * 3 + 1], objectStateOffset, &seq.baseObjectState))
    return false;
  // Taken as it stands in the table, without an offset.
  seq.baseDecalState = seq.decalMatters.count() ? keyframes[size_t(k) * 3 + 2] : 0;
  if (!members)
    return true;
  // The file's own node states: frame order to member order.
  const S64 rotBase = seq.baseRotation, transBase = seq.baseTranslation, n = frames * members;
  if (rotBase < 0 || transBase < 0 || rotBase + n > S64(nodeRotations.size()) ||
      transBase + n > S64(nodeTranslations.size()))
    return false;
  // The reordering writes over the range it reads, so it has to work from copies.
  std::vector<Quat16> rots(nodeRotations.address() + rotBase, nodeRotations.address() + rotBase + n);
  std::vector<Point3F> trans(nodeTranslations.address() + transBase, nodeTranslations.address() + transBase + n);
  for (S64 f = 0; f < frames; f++)
    for (S64 m = 0; m < members; m++) {
      // With 2 members and 3 frames, member 1 of frame 0 moves from slot 0 * 2 + 1 = 1 to slot 1 *
      // 3 + 0 = 3, so that each member's frames end up side by side.
      nodeRotations[U32(rotBase + m * frames + f)] = rots[size_t(f * members + m)];
      nodeTranslations[U32(transBase + m * frames + f)] = trans[size_t(f * members + m)];
    }
  return true;
}

// Gives -1 for an empty or unreadable name, and also for an unknown one unless add is set.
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

// Reads in file order: node names, pools, sequences, triggers. The pools are appended to the
// shape's own, and each sequence's bases are shifted by the lengths the pools had before. A
// failure from any step goes through failWith, which leaves the pools as they were; the derived
// values are rebuilt after the last check.
bool TSShape::importSequences(Stream &stream)
{
  // Taken before anything is read, since the steps below grow the pools and names directly.
  ImportMark mark(*this);
  auto failWith = [&](const char *message, const char *name) {
    // With a name, the message is a format with a %s for it; without one it is printed as plain
    // text.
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
  // A static shared by all shapes: it holds the file's version just while the import runs, and
  // both ways out put back -1.
  smReadVersion = version;

  S32 numNodes = 0;
  stream.read(&numNodes);
  // The sequences' sets hold node numbers of the file, so a larger count could not be expressed in
  // them.
  if (numNodes < 0 || numNodes > TSIntegerSet::MaxMembers)
    return failWith("Sequence import failed:  bad node count.", nullptr);
  std::vector<S32> nodeMap(size_t(numNodes), -1);
  char badName[256] = "";
  if (const char *fault = readNodeMap(*this, stream, nodeMap, badName))
    return failWith(fault, badName[0] ? badName : nullptr);

  S32 ignored = 0, oldShapeNumObjects = 0;
  stream.read(&ignored);
  stream.read(&oldShapeNumObjects);
  // Versions below 17: the old key-frame table (first node, object and decal state of each key frame).
  std::vector<S32> keyframes;
  if (version < 17) {
    S32 count = -1;
    const U32 left = stream.getStreamSize() - stream.getPosition();
    // 12 bytes are the three 32-bit words of one entry; the test keeps a damaged count from sizing
    // the table.
    if (!stream.read(&count) || count < 0 || U64(count) * 12 > left)
      return failWith("Sequence import failed:  the file is truncated or damaged.", nullptr);
    keyframes.resize(size_t(count) * 3);
    for (S32 &word : keyframes)
      stream.read(&word);
  }

  // Files below version 22 store the default pose ahead of their states.
  const S32 poseStates = version < 22 ? numNodes : 0;
  // Takes an index in the file's pool to one in the shape's. With 100 states in the shape and an
  // old file of 10 nodes the offset is 90, so the file's state 10, the first after the pose, lands
  // at 100.
  const S32 rotOffset = S32(nodeRotations.size()) - poseStates, transOffset = S32(nodeTranslations.size()) - poseStates;
  const S32 uniformOffset = S32(nodeUniformScales.size()), alignedOffset = S32(nodeAlignedScales.size());
  const S32 arbitraryOffset = S32(nodeArbitraryScaleFactors.size());
  // Old files keep ground frames among the node states, so their index stays unshifted until the
  // frames are copied out below.
  const S32 groundOffset = version < 22 ? 0 : S32(groundTranslations.size()), triggerOffset = S32(triggers.size());
  // Follows the same idea with the file's object count, which stands for the default object states
  // ahead of the animated ones.
  const S64 objectStateOffset64 = S64(objectStates.size()) - oldShapeNumObjects;
  if (objectStateOffset64 < S32_MIN || objectStateOffset64 > S32_MAX)
    return failWith("Sequence import failed:  the file is truncated or damaged.", nullptr);
  const S32 objectStateOffset = S32(objectStateOffset64);

  S32 n = -1;
  bool ok = true;
  if (version >= 22) {
    ok = stream.read(&n) && readPool(stream, nodeRotations, n, 8);
    ok = ok && stream.read(&n) && readPool(stream, nodeTranslations, n, 12);
    ok = ok && stream.read(&n) && readPool(stream, nodeUniformScales, n, 4);
    ok = ok && stream.read(&n) && readPool(stream, nodeAlignedScales, n, 12);
    // One count covers both the rotations and the factors, so the two arrays grow together.
    ok = ok && stream.read(&n) && readPool(stream, nodeArbitraryScaleRots, n, 8) &&
         readPool(stream, nodeArbitraryScaleFactors, n, 12);
    ok = ok && stream.read(&n) && readPool(stream, groundTranslations, n, 12) &&
         readPool(stream, groundRotations, n, 8);
  } else {
    // One pool of (rotation, translation) states; the pose ahead is not kept.
    const U32 left = stream.getStreamSize() - stream.getPosition();
    // Each state takes 20 bytes: four 16-bit rotation parts and three floats. The pool must at
    // least hold the pose.
    ok = stream.read(&n) && n >= poseStates && U64(n) * 20 <= left;
    for (S32 i = 0; ok && i < n; i++) {
      Quat16 q;
      Point3F t;
      ok = stream.read(&q.x) && stream.read(&q.y) && stream.read(&q.z) && stream.read(&q.w) && stream.read(&t.x) &&
           stream.read(&t.y) && stream.read(&t.z);
      // The pose states still have to be read to move the stream on; they are just not stored.
      if (i >= poseStates) {
        nodeRotations.push_back(q);
        nodeTranslations.push_back(t);
      }
    }
  }
  S32 numSequences = 0;
  ok = ok && stream.read(&ignored) && stream.read(&numSequences);
  // Refuses a count that the bytes left could not hold at 64 bytes a sequence, before the loop
  // starts.
  if (!ok || numSequences < 0 || U32(numSequences) > (stream.getStreamSize() - stream.getPosition()) / 64)
    return failWith("Sequence import failed:  the file is truncated or damaged.", nullptr);

  for (S32 i = 0; i < numSequences; i++) {
    Sequence seq;
    seq.nameIndex = readName(stream, true);
    if (!seq.read(stream, version, false))
      return failWith("Sequence import failed:  the file is truncated or damaged.", nullptr);
    // In older files baseRotation still holds a key-frame number here, which rebuildKeyframes
    // needs unshifted.
    if (version >= 17) {
      seq.baseRotation += rotOffset;
      seq.baseTranslation += transOffset;
    }
    // baseScale points into the pool of the sequence's scale kind, so the offset must be that
    // pool's; the tests run in the order of getScaleKind.
    if (seq.flags & Sequence::UniformScale)
      seq.baseScale += uniformOffset;
    else if (seq.flags & Sequence::AlignedScale)
      seq.baseScale += alignedOffset;
    else if (seq.flags & Sequence::ArbitraryScale)
      seq.baseScale += arbitraryOffset;
    // These three sets hold node numbers of the file and are rewritten in the shape's numbers. A
    // new set is filled for each, because changing bits in place would mix the two numberings.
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
    // The triggers themselves follow after the sequences, but they will be appended at this
    // offset.
    seq.firstTrigger += triggerOffset;
    seq.firstGroundFrame += groundOffset;
    if (version < 17 && !rebuildKeyframes(seq, keyframes, rotOffset, transOffset, objectStateOffset))
      return failWith("Sequence import failed:  the file is truncated or damaged.", nullptr);
    if (version < 22) {
      // Ground frames sit in the node pool: copy them out.
      const S32 first = S32(groundTranslations.size());
      for (S32 f = 0; f < seq.numGroundFrames; f++) {
        // The two pools may differ in length before the import, so one frame can have a different
        // index in each.
        const S64 r = S64(seq.firstGroundFrame) + f + rotOffset, t = S64(seq.firstGroundFrame) + f + transOffset;
        if (r < 0 || t < 0 || r >= S64(nodeRotations.size()) || t >= S64(nodeTranslations.size()))
          return failWith("Sequence import failed:  the file is truncated or damaged.", nullptr);
        groundTranslations.push_back(nodeTranslations[U32(t)]);
        groundRotations.push_back(nodeRotations[U32(r)]);
      }
      // From here on the index refers to the shape's ground pools, where the frames were just
      // appended.
      seq.firstGroundFrame = first;
      // These files bring no scale pools, so there is nothing for the base to point at.
      seq.baseScale = 0;
    }
    // Has to follow the remapping, as the flags are worked out from the sets.
    seq.computeDirtyFlags();
    sequences.push_back(seq);
  }

  S32 numTriggers = 0;
  if (version > 8 && (!stream.read(&numTriggers) || !readPool(stream, triggers, numTriggers, 8)))
    return failWith("Sequence import failed:  the file is truncated or damaged.", nullptr);
  smReadVersion = -1;

  // The new sequences must stay inside the pools and sets of this shape.
  if (!validateSequences(mark.sequences))
    return failWith("Sequence import failed:  the sequences do not fit the base shape.", nullptr);
  // Comes after the last check, because restoring the mark would not undo the values init derives.
  if (smInitOnRead)
    init();
  return true;
}

// The order and widths of the fields must match what importSequences reads for version 22 and
// above. The pools go out whole, default animation data and all, so the bases in the sequences
// need no change.
bool TSShape::exportSequences(Stream &stream) const
{
  stream.write(S32(smVersion));
  // Names go out in node order, since the sequences' sets refer to nodes by their place in this
  // list.
  stream.write(S32(nodes.size()));
  for (const Node &node : nodes)
    writeName(stream, getName(node.nameIndex));
  // The importer reads this word and drops it, as it does the zero ahead of the sequence count;
  // both must stay for the later fields to line up.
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
  // One count stands for the rotations and the factors that follow, so both arrays must have the
  // same length; the ground translations and rotations below are written the same way.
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
