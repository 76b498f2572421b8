/*
 * Turns a script's text of numbers into a path and carries it to clients. On the server onAdd
 * parses the text into points, with one roll for each if rolls are given. packData sends the
 * parsed numbers rather than the text, unpackData fills them in directly, and onAdd on that end
 * accepts the points as they are. The loop type travels as text and is matched to its number in
 * onAdd on both ends. Particle emitters reach the points through a hook set during static
 * initialisation.
 */
#include "vfx/choreo/vfxPathData.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "game/dataBlockPtrType.h"
#include "game/fx/particleEmitter.h"
#include "vfx/util/vfxCurves.h"
#include "vfx/vfx.h"

IMPLEMENT_CO_DATABLOCK_V1(vfxPathData);

S32 TypevfxPathDataPtr = -1;
static DataBlockPtrType<vfxPathData> gPathDataPtrType(&TypevfxPathDataPtr, "TypevfxPathDataPtr", "vfxPathData");

namespace {
// Splits at spaces and tabs, a run of them counting as one break. The end of the text takes the
// same branch as a blank, so the last word is stored before the loop ends. Null gives an empty
// list.
std::vector<std::string> words(const char *text)
{
  std::vector<std::string> out;
  std::string word;
  for (const char *c = text ? text : ""; ; ++c) {
    if (*c == ' ' || *c == '\t' || *c == 0) {
      if (!word.empty())
        out.push_back(word);
      word.clear();
      if (!*c)
        break;
      continue;
    }
    word += *c;
  }
  return out;
}
// The index of a name is its loopType, so the order matters.
const char *const kLoopNames[] = {"constant", "cycle", "oscillate"};

// The particle emitters' path type reads these blocks through its hook.
bool readPathForParticles(SimDataBlock *block, std::vector<Point3F> &points, F32 &mult)
{
  // A block of another class leaves the outputs untouched. Otherwise the points are copied, so the
  // emitter does not depend on this block staying alive.
  auto *path = dynamic_cast<vfxPathData *>(block);
  if (!path)
    return false;
  points = path->points;
  mult = path->mult;
  return true;
}
struct ParticleHookFiller {
  ParticleHookFiller() { particlePathHooks().readPath = readPathForParticles; }
} gParticleHookFiller;
} // namespace

vfxPathData::vfxPathData() { pointsText = rollText = loopText = vfx::noName(); }

void vfxPathData::initPersistFields()
{
  Parent::initPersistFields();
  addField("points", TypeString, Offset(pointsText, vfxPathData));
  addField("roll", TypeString, Offset(rollText, vfxPathData));
  addField("loop", TypeString, Offset(loopText, vfxPathData));
  addField("mult", TypeF32, Offset(mult, vfxPathData));
  addField("delay", TypeF32, Offset(delay, vfxPathData));
  addField("lifetime", TypeF32, Offset(lifetime, vfxPathData));
  addField("timeOffset", TypeF32, Offset(timeOffset, vfxPathData));
}

bool vfxPathData::onAdd()
{
  if (!Parent::onAdd())
    return false;
  const char *name = getName() ? getName() : "";
  // Missing text is fine when unpackData has already supplied the points; a block with neither is
  // refused.
  if (!pointsText || !*pointsText) {
    if (points.empty()) {
      Con::warnf("vfxPathData(%s) no points_string, invalid datablock", name);
      return false;
    }
  } else if (points.empty()) {
    std::vector<std::string> w = words(pointsText);
    if (w.empty()) {
      Con::warnf("vfxPathData(%s) invalid points string. No tokens found", name);
      return false;
    }
    // Fills up the last point with zeros: the text 1 2 3 4 becomes (1, 2, 3) and (4, 0, 0).
    while (w.size() % 3)
      w.push_back("0.0");
    for (size_t i = 0; i < w.size(); i += 3)
      points.emplace_back(F32(std::atof(w[i].c_str())), F32(std::atof(w[i + 1].c_str())),
                          F32(std::atof(w[i + 2].c_str())));
    if (rollText && *rollText) {
      std::vector<std::string> r = words(rollText);
      if (r.empty()) {
        Con::warnf("vfxPathData(%s) invalid roll string.  No tokens found", name);
        return false;
      }
      rolls.clear();
      // Missing rolls become 0 and surplus ones are dropped: with three points, the text 10 20
      // gives 10, 20 and 0. packData relies on the two lists being equally long.
      for (size_t i = 0; i < points.size(); ++i)
        rolls.push_back(i < r.size() ? F32(std::atof(r[i].c_str())) : 0.0f);
    }
  }
  // An unknown or missing name leaves the path constant. Upper and lower case count the same.
  loopType = 0;
  if (loopText && *loopText)
    for (S32 i = 0; i < 3; ++i)
      if (!dStricmp(loopText, kLoopNames[i]))
        loopType = i;
  return true;
}

void vfxPathData::onRemove()
{
  // With the points gone, adding the block again parses the text anew.
  points.clear();
  rolls.clear();
  Parent::onRemove();
}

void vfxPathData::packData(BitStream *stream)
{
  Parent::packData(stream);
  // Clipped to what unpackData accepts, so a path of 5000 points sends its first 4096.
  const U32 count = U32(std::min<size_t>(points.size(), MaxPoints));
  stream->write(count);
  for (U32 i = 0; i < count; ++i) {
    stream->write(points[i].x);
    stream->write(points[i].y);
    stream->write(points[i].z);
  }
  // Either no rolls or one for each point sent; the reader takes them only when the two counts
  // match.
  const U32 rollCount = rolls.empty() ? 0 : count;
  stream->write(rollCount);
  for (U32 i = 0; i < rollCount; ++i)
    stream->write(rolls[i]);
  stream->writeString(loopText);
  stream->write(delay);
  stream->write(lifetime);
  stream->write(timeOffset);
  stream->write(mult);
}

void vfxPathData::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  points.clear();
  rolls.clear();
  U32 count = 0;
  stream->read(&count);
  // A damaged count is refused before anything is allocated.
  if (stream->getErrorFlag() || count > MaxPoints)
    return;
  for (U32 i = 0; i < count && !stream->getErrorFlag(); ++i) {
    Point3F p;
    stream->read(&p.x);
    stream->read(&p.y);
    stream->read(&p.z);
    points.push_back(p);
  }
  U32 rollCount = 0;
  stream->read(&rollCount);
  if (rollCount == count && !stream->getErrorFlag())
    for (U32 i = 0; i < rollCount && !stream->getErrorFlag(); ++i) {
      F32 r = 0;
      stream->read(&r);
      rolls.push_back(r);
    }
  char buf[256];
  stream->readString(buf);
  loopText = StringTable->insert(buf);
  stream->read(&delay);
  stream->read(&lifetime);
  stream->read(&timeOffset);
  stream->read(&mult);
  // A path cut short by a read error is dropped whole rather than kept in part.
  if (stream->getErrorFlag()) {
    points.clear();
    rolls.clear();
  }
}
