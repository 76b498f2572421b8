// KVG::KVChainObj: a game object made of a row of pieces laid end to end (a
// bridge): a head, middle pieces and an end piece, each a game object. The
// head holds the piece count and the turn, makes and deletes the other
// pieces when the length changes and lays them out when it moves or turns.
// KVG::KVChainObjData names the middle and end data blocks and the offsets.
//
// The head also keeps the chain's path region (detail cells whose pathing
// weights the chain changes while it is built) and fits the chain's length
// to a waterway (kvChainWaterway.cpp). Lengths of chains added while a
// mission or saved game loads wait until loading ends.
//
// Update group: chain 0x20000000 (links as ghost indices, or for a piece
// the server added at a client's request its head and place; head flag,
// count and turn). A client predicts length changes with pieces of its own
// that the server's pieces replace once they arrive.
#pragma once

#include <vector>

#include "game/ObjectSystem/kvGameObj.h"
#include "math/mRect.h"

namespace KVG {

class KVChainObjData : public KVGameObjData {
  typedef KVGameObjData Parent;

public:
  DECLARE_CONOBJECT(KVChainObjData);
  static void initPersistFields();
  bool IsChainObjData() const override { return true; }

  // "middleChain" / "endChain": "%s %g %g" into the data block and offset.
  void ValidatePiece(bool end);

  Point3F startChain{0.0f, 0.0f, 0.0f}; // x, y; the third number is kept apart
  StringTableEntry middleChain = nullptr;
  StringTableEntry endChain = nullptr;
  S32 minChainCount = 2;
  S32 maxChainCount = 0x7fffffff;

  KVGameObjData *middleData = nullptr;
  KVGameObjData *endData = nullptr;
  Point2F middleOffset{0.0f, 0.0f};
  Point2F endOffset{0.0f, 0.0f};
};

// What path regions ask of the AI's pathing grid "land"; without the grid
// (empty entries) the region operations do nothing.
struct ChainPathHooks {
  bool (*hasLandGrid)() = nullptr;
  void (*setCell)(S32 x, S32 y, F32 weight, bool blocked) = nullptr;
  void (*rebuildRegions)(const RectI &rect) = nullptr;
  // Scatters characters out of the rectangle towards the door cell.
  void (*scatter)(const RectI &rect, const Point2I &door, bool alongX, bool alongY) = nullptr;
};
extern ChainPathHooks gChainPathHooks;

class KVChainObj : public KVGameObj {
public:
  typedef KVGameObj Parent;
  enum { ChainMask = 0x20000000 };

  KVChainObj();
  ~KVChainObj() override;
  DECLARE_CONOBJECT(KVChainObj);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void setMeshShown(bool shown) override;
  void disableCollision() override;
  void enableCollision() override;
  void setPosition(const Point3F &pos) override;
  void setSkinName(const char *name) override;
  void SetRotationZ(F32 angle, bool turnFootprint) override;
  void SetPlaceFootprint(bool placed) override;
  void SetAttachedObject(S32 id) override;
  void SetLightLevel(F32 level) override;
  void SetDoorBlocked(bool blocked) override;
  bool IsChainObj() const override { return true; }
  bool IsChainHead() const override { return mHead; }

  KVChainObjData *GetChainData() const { return dynamic_cast<KVChainObjData *>(GetData()); }
  KVChainObj *FindFirstPiece();
  KVChainObj *FindLastPiece();
  KVChainObj *GetPrev() const { return mPrev; }
  KVChainObj *GetNext() const { return mNext; }
  bool IsHead() const { return mHead; }
  S32 GetPieceCount() const { return mCount; }
  S32 GetLoadLength() const { return mLoadLength; }
  F32 GetAdjustAngle() const { return mAdjustAngle; }
  Point2F CalcCenterOffset();
  bool SetChainLength(S32 count);
  bool FitToWaterway(const Point3F &position);
  void DeletePiecesFrom();
  void DeleteChain();
  // The server's answer to a client's predicted length (head only): pieces
  // before the end piece are deleted or new middle pieces (sent by their
  // place in the chain) inserted there; the chain is not laid out.
  void ApplyServerLength(S32 count);
  // A server piece sent by its place takes over the client-only piece that
  // stood in for it there.
  void ReplaceLocalPiece(KVChainObj *head, S32 position);
  // Client pieces from this one to the end: stand-ins are unlinked and
  // deleted; ghosts stay unless this piece is itself a stand-in.
  void RemoveClientPieces();
  bool IsClientCreated() const { return mClientCreated; }
  // No character stands where the chain's footprints lie (head only).
  bool CanDemolish();
  // The chain's end snapping: fitted across the waterway at the point
  // (placed and of the length that spans it); true when it attached.
  bool SnapToPoint(const Point3F &point);
  // The snapped flag on every piece; the path-blocked flag from this piece on.
  void SetSnapState(bool snapped);
  bool IsSnapped() const { return mSnapped; }
  void SetPathBlocked(bool blocked);
  bool IsPathBlocked() const { return mPathBlocked; }
  void SetPlaceable(bool placeable);
  bool IsPlaceable() const { return mPlaceable; }

  // ---- path region (head) ----
  void ExtendPathRegion(const RectI &rect);
  void InitializePathRegion();
  void BlockPathRegion();
  void PlacePathRegion();
  void RemovePathRegion();
  void ClearPathRegion();
  const RectI &GetPathRegion() { return FindFirstPiece()->mRegion; }
  bool IsRegionClear() { return FindFirstPiece()->mClearRegion; }

  // ---- deferred lengths while a mission or saved game loads ----
  static void ResetChainLoad();
  static void ApplyPendingChainLengths();
  static void FinishChainLoad();

  // Script fields.
  bool mClearRegion = true;
  bool mChainStart = false;
  bool mInitialClear = false;
  S32 mStartDirection = 0;
  F32 mAdjustAngle = 0.0f;
  S32 mLoadLength = 0;
  Point2I mUpdateRegion{0, 0};

private:
  KVChainObj *makePiece(KVChainObj *head, KVGameObjData *data);
  void layOut();
  void markChain();
  Point2F offsetFor(const KVChainObj *piece) const;

  bool mHead = true;
  bool mPlaceable = true;
  bool mClientCreated = false;
  bool mLinksSent = false;
  bool mSnapped = false;
  bool mPathBlocked = false;
  // 0: links go as the neighbours' ghost indices; 2: as (head, place).
  S32 mLinkKind = 0;
  KVChainObj *mPrev = nullptr;
  KVChainObj *mNext = nullptr;
  S32 mCount = 0;
  F32 mSavedAngle = 0.0f;
  RectI mRegion{0, 0, 0, 0};
  std::vector<F32> mSavedWeights;
  bool mWeightsSaved = false;
  bool mLayingOut = false;
};

} // namespace KVG
