/*
 * Keeps an ordered list of object ids, with reads that turn ids into live objects and console
 * methods that wrap the same calls for script. Two members share the state: mIds holds the order
 * and mCounts the number of entries per id, so code that changes one must change the other before
 * it returns. Contains asks only mCounts, and AddObject, InsertObject and RemoveObject rest on its
 * answer. The position queries skip ids that no longer resolve, while sizes and indexes still
 * count them. The script form of the cluster search also needs a camera callback, installed
 * beforehand through SetGodCameraView.
 */
#include "game/ObjectSystem/kvGameObjList.h"

#include <cmath>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "math/mMathFn.h"
#include "math/mRandom.h"

namespace KVG {

namespace {
// One callback serves all lists. While it is null, the script GetCenter with a camera argument
// returns an empty string.
KVGameObjList::GodCameraView gGodCameraView = nullptr;

KVGameObj *resolve(U32 id) { return KVGameObj::FromObject(Sim::findObjectById(SimObjectId(id))); }
} // namespace

IMPLEMENT_CONOBJECT(KVGameObjList);

void KVGameObjList::SetGodCameraView(GodCameraView view) { gGodCameraView = view; }
KVGameObjList::GodCameraView KVGameObjList::GetGodCameraView() { return gGodCameraView; }

// The base is built fresh, so a copy takes the entries but not the source's object id or
// registration.
KVGameObjList::KVGameObjList(const KVGameObjList &other) : SimObject(), mIds(other.mIds), mCounts(other.mCounts) {}

KVGameObjList &KVGameObjList::operator=(const KVGameObjList &other)
{
  if (this != &other) {
    mIds = other.mIds;
    mCounts = other.mCounts;
  }
  return *this;
}

KVGameObjList::~KVGameObjList() = default;

bool KVGameObjList::GetId(U32 index, U32 &id) const
{
  if (index >= mIds.size())
    return false;
  id = mIds[index];
  return true;
}

// When out is given, a false result leaves *out null, whether the index is past the end or the id
// no longer resolves.
bool KVGameObjList::GetObject(U32 index, KVGameObj **out) const
{
  if (!out)
    return false;
  *out = nullptr;
  if (index >= mIds.size())
    return false;
  *out = resolve(mIds[index]);
  return *out != nullptr;
}

bool KVGameObjList::GetRandomObject(KVGameObj **out) const
{
  if (mIds.empty() || !out)
    return false;
  // The unsigned cast keeps the remainder within 0 to size - 1 even for a negative draw. There is
  // a single draw: if the chosen id does not resolve, the result is false although other members
  // may be live.
  return GetObject(U32(gGlobalRandom.randI()) % U32(mIds.size()), out);
}

void KVGameObjList::AddObject(U32 id)
{
  if (Contains(id))
    return;
  mIds.push_back(id);
  mCounts[id] = 1;
}

void KVGameObjList::InsertObject(U32 id, U32 index)
{
  if (Contains(id))
    return;
  // An index at or past the end appends, so begin() + index stays inside the vector.
  if (index >= mIds.size())
    mIds.push_back(id);
  else
    mIds.insert(mIds.begin() + index, id);
  mCounts[id] = 1;
}

// Unlike AddObject, this accepts an id that is already listed. Replacing index 0 of [5, 9] with
// object 9 gives [9, 9] and a count of 2; one RemoveObject(9) then leaves [9], and Contains(9) is
// still true.
bool KVGameObjList::ReplaceObject(U32 index, KVGameObj *object)
{
  if (index >= mIds.size() || !object)
    return false;
  Forget(mIds[index]);
  mIds[index] = object->getId();
  ++mCounts[mIds[index]];
  return true;
}

void KVGameObjList::Forget(U32 id)
{
  // The key must go when its count reaches zero, because Contains tests whether the key exists and
  // not its value.
  auto found = mCounts.find(id);
  if (found != mCounts.end() && --found->second == 0)
    mCounts.erase(found);
}

void KVGameObjList::RemoveObject(U32 id)
{
  if (!Contains(id))
    return;
  for (auto it = mIds.begin(); it != mIds.end(); ++it)
    if (*it == id) {
      mIds.erase(it);
      Forget(id);
      return;
    }
}

void KVGameObjList::Clear()
{
  mIds.clear();
  mCounts.clear();
}

bool KVGameObjList::Equals(const KVGameObjList *other) const
{
  if (other == this)
    return true;
  if (!other || other->mIds.size() != mIds.size())
    return false;
  for (U32 id : mIds)
    if (!other->Contains(id))
      return false;
  return true;
}

Point3F KVGameObjList::GetCenter() const
{
  Point3F sum(0.0f, 0.0f, 0.0f);
  U32 count = 0;
  for (U32 id : mIds)
    if (KVGameObj *object = resolve(id)) {
      sum += object->getPosition();
      ++count;
    }
  return count ? sum / F32(count) : Point3F(0.0f, 0.0f, 0.0f);
}

Point3F KVGameObjList::GetClusterCenter(const Point3F corners[4], const Point3F &cameraPosition) const
{
  if (mIds.empty())
    return Point3F(0.0f, 0.0f, 0.0f);
  F32 minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (S32 i = 1; i < 4; ++i) {
    minX = getMin(minX, corners[i].x);
    maxX = getMax(maxX, corners[i].x);
    minY = getMin(minY, corners[i].y);
    maxY = getMax(maxY, corners[i].y);
  }
  // The window reaches three quarters of the view extent to each side: corners spanning 40 units
  // in x give halfX 30, so a member at x 100 gathers those from 70 to 130.
  const F32 halfX = 0.75f * (maxX - minX);
  const F32 halfY = 0.75f * (maxY - minY);

  // Each member resolved once.
  std::vector<Point3F> positions;
  positions.reserve(mIds.size());
  for (U32 id : mIds)
    if (KVGameObj *object = resolve(id))
      positions.push_back(object->getPosition());

  // Each position in turn is the middle of a window and counts itself, so the work grows with the
  // square of the members. The sums vector keeps one total for each window that shares the best
  // count.
  U32 best = 0;
  std::vector<Point3F> sums;
  for (size_t i = 0; i < positions.size(); ++i) {
    U32 count = 1;
    Point3F sum = positions[i];
    for (size_t j = 0; j < positions.size(); ++j)
      if (j != i && std::fabs(positions[j].x - positions[i].x) <= halfX &&
          std::fabs(positions[j].y - positions[i].y) <= halfY) {
        sum += positions[j];
        ++count;
      }
    if (count > best) {
      best = count;
      sums.clear();
      sums.push_back(sum);
    } else if (count == best) {
      sums.push_back(sum);
    }
  }
  if (best == 0)
    return Point3F(0.0f, 0.0f, 0.0f);
  Point3F result = sums[0] / F32(best);
  F32 nearest = (result - cameraPosition).lenSquared();
  for (size_t k = 1; k < sums.size(); ++k) {
    const Point3F centre = sums[k] / F32(best);
    const F32 distance = (centre - cameraPosition).lenSquared();
    if (distance < nearest) {
      nearest = distance;
      result = centre;
    }
  }
  return result;
}

// ---- script methods ---------------------------------------------------------------------

ConsoleMethod(KVGameObjList, GetSize, S32, 2, 2, "") { return S32(object->GetSize()); }

ConsoleMethod(KVGameObjList, GetID, S32, 3, 3, "")
{
  const S32 index = dAtoi(argv[2]);
  U32 id = 0;
  if (index < 0 || !object->GetId(U32(index), id))
    return 0;
  return S32(id);
}

ConsoleMethod(KVGameObjList, Contains, bool, 3, 3, "") { return object->Contains(U32(dAtoi(argv[2]))); }

ConsoleMethod(KVGameObjList, Equals, bool, 3, 3, "")
{
  KVGameObjList *other = dynamic_cast<KVGameObjList *>(Sim::findObjectById(SimObjectId(dAtoi(argv[2]))));
  return other && object->Equals(other);
}

ConsoleMethod(KVGameObjList, GetCenter, const char *, 2, 3, "")
{
  Point3F centre;
  if (argc == 2) {
    centre = object->GetCenter();
  } else {
    SimObject *camera = Sim::findObjectById(SimObjectId(dAtoi(argv[2])));
    Point3F corners[4];
    Point3F position;
    KVGameObjList::GodCameraView view = KVGameObjList::GetGodCameraView();
    if (!camera || !view || !view(camera, corners, &position))
      return "";
    centre = object->GetClusterCenter(corners, position);
  }
  // The origin stands for no result in both searches, and script sees it as an empty string.
  if (centre.x == 0.0f && centre.y == 0.0f && centre.z == 0.0f)
    return "";
  char *buffer = Con::getReturnBuffer(256);
  dSprintf(buffer, 256, "%g %g %g", centre.x, centre.y, centre.z);
  return buffer;
}

ConsoleMethod(KVGameObjList, Clear, void, 2, 2, "") { object->Clear(); }

ConsoleMethod(KVGameObjList, AddObject, void, 3, 3, "")
{
  if (KVGameObj *member = dynamic_cast<KVGameObj *>(Sim::findObject(argv[2])))
    object->AddObject(member->getId());
}

ConsoleMethod(KVGameObjList, RemoveObject, void, 3, 3, "")
{
  if (KVGameObj *member = dynamic_cast<KVGameObj *>(Sim::findObject(argv[2])))
    object->RemoveObject(member->getId());
}

ConsoleMethod(KVGameObjList, ReplaceObject, bool, 4, 4, "")
{
  const S32 index = dAtoi(argv[2]);
  KVGameObj *member = dynamic_cast<KVGameObj *>(Sim::findObject(argv[3]));
  return member && index >= 0 && object->ReplaceObject(U32(index), member);
}

} // namespace KVG
