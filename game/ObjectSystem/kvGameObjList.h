// KVG::KVGameObjList: an ordered list of game-object ids (script class
// "KVGameObjList"). It holds ids, never pointers: an id stays after its
// object is deleted and every read resolves it afresh, treating an id that
// names no game object as absent. Membership is kept in a hash beside the
// order, so filling a list is linear.
#pragma once

#include <unordered_map>
#include <vector>

#include "console/sim/simBase.h"
#include "math/mPoint.h"

namespace KVG {

class KVGameObj;

class KVGameObjList : public SimObject {
public:
  typedef SimObject Parent;

  KVGameObjList() = default;
  KVGameObjList(const KVGameObjList &other);
  KVGameObjList &operator=(const KVGameObjList &other);
  ~KVGameObjList() override;
  DECLARE_CONOBJECT(KVGameObjList);

  bool IsEmpty() const { return mIds.empty(); }
  U32 GetSize() const { return U32(mIds.size()); }
  bool GetId(U32 index, U32 &id) const;
  bool GetObject(U32 index, KVGameObj **out) const;
  bool GetRandomObject(KVGameObj **out) const;
  bool Contains(U32 id) const { return mCounts.count(id) != 0; }
  void AddObject(U32 id);
  void InsertObject(U32 id, U32 index);
  bool ReplaceObject(U32 index, KVGameObj *object);
  void RemoveObject(U32 id);
  void Clear();
  bool Equals(const KVGameObjList *other) const;
  // The mean position of the members that resolve; the origin when none.
  Point3F GetCenter() const;
  // The centre of the densest cluster of members within the view extent
  // of the four ground corners, nearest to the camera position on a tie.
  Point3F GetClusterCenter(const Point3F corners[4], const Point3F &cameraPosition) const;

  // What the cluster search asks of a camera object: false unless its
  // current component is the god camera with view corners (game/UI fills it).
  typedef bool (*GodCameraView)(SimObject *camera, Point3F corners[4], Point3F *position);
  static void SetGodCameraView(GodCameraView view);
  static GodCameraView GetGodCameraView();

private:
  void Forget(U32 id);

  std::vector<U32> mIds;
  // Id to the number of its entries (ReplaceObject may write one twice).
  std::unordered_map<U32, U32> mCounts;
};

} // namespace KVG
