// KVG::KVLinkObj: a game object built from several game objects placed
// together: a root whose KVG::KVLinkObjData lists parts (a data block with
// an offset and a turn each). The server makes the parts through the
// script function "CreateSaveObject" when the data block is set, and moves,
// turns, upgrades, saves and deletes them with the root. A part may be a
// linked object itself; its parent link then names the root that made it.
//
// Update group: links 0x20000000 (part ghost indices and the parent).
#pragma once

#include <vector>

#include "game/ObjectSystem/kvGameObj.h"

namespace KVG {

class FileStream;

class KVLinkObjData : public KVGameObjData {
  typedef KVGameObjData Parent;

public:
  DECLARE_CONOBJECT(KVLinkObjData);
  static void initPersistFields();
  bool IsLinkObjData() const override { return true; }

  struct Link {
    StringTableEntry data;
    Point3F offset;
    F32 turn; // radians
  };
  // "%s %g %g %g": data block, x, y, degrees; other text adds nothing.
  void ValidateLink();
  const std::vector<Link> &GetLinks() const { return mLinks; }

  StringTableEntry mLinkText = nullptr;

private:
  std::vector<Link> mLinks;
};

class KVLinkObj : public KVGameObj {
public:
  typedef KVGameObj Parent;
  enum { LinkMask = 0x20000000 };

  KVLinkObj();
  ~KVLinkObj() override;
  DECLARE_CONOBJECT(KVLinkObj);

  void onRemove() override;
  void onDeleteNotify(SimObject *object) override;
  bool onNewDataBlock(GameBaseData *dataBlock) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void setMeshShown(bool shown) override;
  void disableCollision() override;
  void enableCollision() override;
  void setPosition(const Point3F &pos) override;
  void SetRotationZ(F32 angle, bool turnFootprint) override;
  void SetAttachedObject(S32 id) override;
  void SetLightLevel(F32 level) override;
  void SetPlaceFootprint(bool placed) override;
  void ChangeTeam(S32 team, bool sendMessage) override;
  bool Upgrade(S32 id) override;
  bool IsLinkObj() const override { return true; }
  bool IsRootLinkObj() const override { return !mParent; }

  KVLinkObjData *GetLinkData() const { return dynamic_cast<KVLinkObjData *>(GetData()); }
  S32 GetLinkCount() const { return S32(mParts.size()); }
  KVGameObj *GetLinkObj(S32 index);
  void AddLink(KVGameObj *part);
  void AddGhostLink(S32 ghostIndex, NetConnection *connection);
  void RemoveLink(KVGameObj *part);
  void RemoveAllLinks();
  void SetParentLink(KVLinkObj *parent);
  KVLinkObj *GetParentLink() const { return mParent; }
  KVLinkObj *FindRootLinkObj();
  void PropagateMaxHealth();
  bool CreateLinkPart(const char *dataName, F32 angle, const Point3F &offset);
  void CreateAllLinkParts();

  // The object's record, then the link record: a position marker, then
  // (server form) the parts' and the parent's save ids.
  bool saveState(Stream &stream) override;
  bool loadState(Stream &stream) override;
  bool SaveLinks(Stream &stream);
  bool LoadLinks(Stream &stream);
  bool SaveLinks(FileStream &stream);
  bool LoadLinks(FileStream &stream);

private:
  // Entry i's offset and turn; beyond the entries the last offset read.
  void entryLayout(S32 index, Point3F &offset, F32 &turn);
  void deletePart(KVGameObj *part);

  std::vector<KVGameObj *> mParts; // watched for deletion on the server
  std::vector<S32> mGhostIndices;
  SimObjectPtr<KVLinkObj> mParent;
  Point3F mLastOffset{0.0f, 0.0f, 0.0f};
};

} // namespace KVG
