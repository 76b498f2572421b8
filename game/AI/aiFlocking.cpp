/*
 * Keeps flocks of moving characters and spreads a group move into a formation around one target.
 * Membership is held twice, in the flock's list and as the flock id on each member's pathing, and
 * AddMember and RemoveMember change both together. MoveGroup is static and independent of any
 * flock: it collects positions, gets offsets from GroupOffsets and gives each agent its own
 * destination.
 */
#include "game/AI/aiFlocking.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "game/AI/Pathing/aiPathing.h"
#include "game/AI/aiObjectLinks.h"
#include "src/kvg/FileStream.h"

namespace KVG {

AI_Flock::AI_Flock(S32 id) : mValues{4.0f, 0.01f, 16.0f, 0.0f, 0.0f, 0.0f}, mId(id), mActive(false) {}
AI_Flock::~AI_Flock() = default;

// An object without a pathing agent is ignored and does not activate the flock.
void AI_Flock::AddMember(SimObjectId id)
{
  AIPathingAgent *agent = id ? FindPathingAgent(id) : nullptr;
  AIPathing *pathing = agent ? agent->GetPathing() : nullptr;
  if (!pathing)
    return;
  pathing->SetFlockId(mId);
  mMembers.push_back(id);
  mActive = true;
}

// Does nothing when the pathing is gone, so the id then stays in the list. The active flag is left
// alone, and an active flock that has been emptied counts as finished.
void AI_Flock::RemoveMember(SimObjectId id)
{
  AIPathingAgent *agent = id ? FindPathingAgent(id) : nullptr;
  AIPathing *pathing = agent ? agent->GetPathing() : nullptr;
  if (!pathing)
    return;
  pathing->SetFlockId(-1);
  auto it = std::find(mMembers.begin(), mMembers.end(), id);
  if (it != mMembers.end())
    mMembers.erase(it);
}

void AI_Flock::Clear()
{
  while (!mMembers.empty()) {
    const size_t before = mMembers.size();
    RemoveMember(mMembers.front());
    // RemoveMember keeps an id whose pathing no longer exists. Erasing it here guarantees that
    // each pass shortens the list and the loop ends.
    if (mMembers.size() == before)
      mMembers.erase(mMembers.begin());
  }
}

// A flock that is not active is never finished. Members whose agent or pathing is gone do not hold
// it back; a pending search or a non-zero direction does.
bool AI_Flock::IsFinished() const
{
  if (!mActive)
    return false;
  for (SimObjectId id : mMembers) {
    AIPathingAgent *agent = FindPathingAgent(id);
    AIPathing *pathing = agent ? agent->GetPathing() : nullptr;
    if (pathing && (pathing->IsSearchPending() || pathing->GetDirection().x != 0.0f ||
                    pathing->GetDirection().y != 0.0f))
      return false;
  }
  return true;
}

// Entry k of the result belongs to positions[order[k]], sorted from the centre outwards. At least
// one position is needed, since the centre is a division by their number.
std::vector<Point3F> AI_Flock::GroupOffsets(const std::vector<Point3F> &positions, std::vector<size_t> &order)
{
  const size_t n = positions.size();
  Point3F centre(0, 0, 0);
  for (const Point3F &p : positions)
    centre += p;
  centre /= F32(n);
  auto distance = [&](size_t i) {
    const F32 dx = positions[i].x - centre.x, dy = positions[i].y - centre.y;
    return dx * dx + dy * dy;
  };
  order.resize(n);
  std::iota(order.begin(), order.end(), size_t(0));
  // Squared distances sort the same as real ones, and the stable sort keeps list order between
  // equals.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return distance(a) < distance(b); });

  std::vector<Point3F> offsets(n);
  bool firstAtCentre = true;
  for (size_t k = 0; k < n; k++) {
    Point3F o = positions[order[k]] - centre;
    // Within 0.01 of the centre on each axis there is no usable bearing. The first such object
    // takes the centre itself; later ones get a random direction of length 1.
    if (o.x * o.x <= 0.0001f && o.y * o.y <= 0.0001f && o.z * o.z <= 0.0001f) {
      if (firstAtCentre) {
        firstAtCentre = false;
        o.set(0, 0, 0);
      } else {
        const F32 r1 = F32(std::rand() & 0x7FFF) / 32767.0f, r2 = F32(std::rand() & 0x7FFF) / 32767.0f;
        o.set(r1, r2, 0);
        const F32 length = o.len();
        o = length > 0.0f ? o / length : Point3F(1, 0, 0);
      }
    } else {
      o.normalize();
    }
    offsets[k] = o;
  }
  // Pushes each offset outwards until it is at least 2 units (4 squared) from those already
  // placed. With objects at x 0, 3 and -3, the unit offsets are 0, 1 and -1; the second overlaps
  // by 4 - 1 = 3, moves out by 1.732 to 2.732, and the third ends at -2.732.
  for (size_t k = 1; k < n; k++) {
    Point3F &o = offsets[k];
    for (S32 rounds = 0; rounds < 1000; rounds++) {
      F32 overlap = 0.0f;
      for (size_t j = 0; j < k; j++) {
        const F32 dx = o.x - offsets[j].x, dy = o.y - offsets[j].y;
        overlap = std::max(overlap, 4.0f - (dx * dx + dy * dy));
      }
      // An offset this close to zero has no direction to be pushed along, so it is left where it
      // is.
      if (overlap <= 0.0f || (std::fabs(o.x) <= 0.0002f && std::fabs(o.y) <= 0.0002f))
        break;
      Point3F direction(o.x, o.y, 0);
      direction.normalize();
      o += direction * std::sqrt(overlap);
    }
  }
  return offsets;
}

std::vector<Point2F> AI_Flock::MoveGroup(const std::vector<SimObjectId> &objects, const Point3F &target,
                                         S32 targetObject)
{
  std::vector<Point2F> result;
  std::vector<AIPathingAgent *> agents;
  std::vector<Point3F> positions;
  for (SimObjectId id : objects)
    if (AIPathingAgent *agent = FindPathingAgent(id)) {
      agents.push_back(agent);
      const Point2F p = agent->GetPosition();
      positions.emplace_back(p.x, p.y, 0.0f);
    }
  if (agents.empty())
    return result;
  // A lone agent goes to the exact target, with no formation offset.
  if (agents.size() == 1) {
    agents[0]->PerformMove(Point2F(target.x, target.y), targetObject);
    result.emplace_back(0.0f, 0.0f);
    return result;
  }
  std::vector<size_t> order;
  const std::vector<Point3F> offsets = GroupOffsets(positions, order);
  result.assign(agents.size(), Point2F(0, 0));
  for (size_t k = 0; k < order.size(); k++) {
    const Point3F &o = offsets[k];
    agents[order[k]]->PerformMove(Point2F(target.x + o.x, target.y + o.y), targetObject);
    // Offsets come sorted by distance, so order maps each one back to its agent's place in the
    // list.
    result[order[k]] = Point2F(o.x, o.y);
  }
  return result;
}

bool AI_Flock::Save(FileStream &stream) const
{
  stream.WriteInt(S32(mMembers.size()));
  for (SimObjectId id : mMembers)
    stream.WriteInt(SaveIdOfObject(S32(id)));
  for (F32 v : mValues) {
    S32 bits;
    dMemcpy(&bits, &v, 4);
    stream.WriteInt(bits);
  }
  stream.WriteInt(mId);
  stream.WriteByte(mActive ? 1 : 0);
  return stream.IsGood();
}

bool AI_Flock::Load(FileStream &stream)
{
  const S32 count = stream.ReadInt();
  // A bad count is rejected before the member list is cleared, which leaves the flock unchanged.
  if (!stream.IsGood() || count < 0 || count > (1 << 20))
    return false;
  mMembers.clear();
  for (S32 i = 0; i < count; i++)
    mMembers.push_back(SimObjectId(ObjectOfSaveId(stream.ReadInt())));
  for (F32 &v : mValues)
    v = stream.ReadFloat();
  mId = stream.ReadInt();
  mActive = stream.ReadByte() != 0;
  return stream.IsGood();
}

} // namespace KVG
