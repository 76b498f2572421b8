// KVG::AI_Flock: characters moving together under one flock id, and the
// group move that spreads one target into a formation: each member keeps
// its bearing from the group's centre and members end at least 2 units
// apart.
#pragma once

#include <vector>

#include "console/sim/simObject.h"
#include "math/mPoint.h"

namespace KVG {

class FileStream;

class AI_Flock {
public:
  explicit AI_Flock(S32 id);
  virtual ~AI_Flock();
  virtual bool Save(FileStream &stream) const;
  virtual bool Load(FileStream &stream);

  // Both mark the flock active: a flock that has members or moves can be
  // seen to finish and be retired.
  void AddMember(SimObjectId id);
  void RemoveMember(SimObjectId id);
  void Clear();
  bool IsFinished() const;
  void SetActive(bool active) { mActive = active; }
  bool IsActive() const { return mActive; }
  S32 GetId() const { return mId; }
  const std::vector<SimObjectId> &GetMembers() const { return mMembers; }

  // Gives each object of the list its own "move" toward the target; the
  // offsets from the target, in list order, are returned.
  static std::vector<Point2F> MoveGroup(const std::vector<SimObjectId> &objects, const Point3F &target,
                                        S32 targetObject);
  // The formation offsets of objects at these positions (all present).
  static std::vector<Point3F> GroupOffsets(const std::vector<Point3F> &positions, std::vector<size_t> &order);

private:
  std::vector<SimObjectId> mMembers;
  F32 mValues[6];
  S32 mId;
  bool mActive;
};

} // namespace KVG
