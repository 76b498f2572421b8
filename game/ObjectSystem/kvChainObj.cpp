// Chained objects: the pieces, their layout, length changes, replication
// and the lengths that wait for the end of a load.
#include "game/ObjectSystem/kvChainObj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "console/core/mathTypes.h"
#include "console/core/typeValidators.h"
#include "console/sim/simBase.h"
#include "core/bitStream.h"
#include "core/stringTable.h"
#include "game/Saving/saveHooks.h"
#include "game/ObjectSystem/gameObjHooks.h"
#include "game/ObjectSystem/iComponent.h"
#include "game/ObjectSystem/kvObjectDatabase.h"
#include "game/ObjectSystem/objectMan.h"
#include "sim/netConnection.h"
#include "terrain/placement.h"
#include "terrain/terGrid.h"
#include "src/kvg/HookList.h"

namespace KVG {

ChainPathHooks gChainPathHooks;
KV_DECLARE_HOOK_TABLE(gChainPathHooks, hasLandGrid, setCell, rebuildRegions, scatter);

namespace {

// Rebuilds the parsed form of a piece field whenever its text is set. The value pointer is ignored
// because ValidatePiece rereads the whole string from the data block; mEnd tells the two fields
// apart.
class PieceValidator : public TypeValidator {
public:
  explicit PieceValidator(bool end) : mEnd(end) {}
  void validateType(SimObject *object, void *) override
  {
    if (KVChainObjData *data = dynamic_cast<KVChainObjData *>(object))
      data->ValidatePiece(mEnd);
  }
  bool mEnd;
};

// Chains whose length waits for the end of a load.
struct PendingChain {
  // Held as an id, not a pointer, so a head deleted before the load ends is simply not found by
  // pendingHead.
  SimObjectId head;
  S32 length;
};
KVChainObj *pendingHead(const PendingChain &entry)
{
  KVChainObj *head = dynamic_cast<KVChainObj *>(Sim::findObjectById(entry.head));
  return head && head->isProperlyAdded() && !head->isDeleted() ? head : nullptr;
}
// Starts true, so a chain added outside a load gets its pieces at once in onAdd. ResetChainLoad
// turns it off, and either of the two finishing calls turns it on again.
bool gChainLoadFinished = true;
std::vector<PendingChain> gPendingChains;

// Turns a flat offset by the rotation of the matrix. mulV treats it as a direction, so the
// matrix's position does not leak into the result.
Point2F turned(const Point2F &offset, const MatrixF &mat)
{
  Point3F v(offset.x, offset.y, 0.0f);
  mat.mulVInPlace(v);
  return Point2F(v.x, v.y);
}

} // namespace

// ---- data block ------------------------------------------------------------------------------

IMPLEMENT_CO_DATABLOCK_V1(KVChainObjData);

void KVChainObjData::initPersistFields()
{
  // Static because the field table keeps pointers to the validators long after this call returns.
  static PieceValidator sMiddle(false), sEnd(true);
  addScalarField("startChain", TypePoint3F, Offset(startChain, KVChainObjData),
                 "This sets the starting chain object offset (xOffset, yOffset)");
  addFieldWithValidator("middleChain", TypeString, Offset(middleChain, KVChainObjData), &sMiddle,
                        "This sets the middle chain object offset and datablock (datablock, xOffset, yOffset)");
  addFieldWithValidator("endChain", TypeString, Offset(endChain, KVChainObjData), &sEnd,
                        "This sets the end chain object offset and datablock (datablock, xOffset, yOffset)");
  addScalarField("minChainCount", TypeS32, Offset(minChainCount, KVChainObjData),
                 "Used to set the minimum number of pieces required to make a bridge (this is the default bridge "
                 "size)");
  addScalarField("maxChainCount", TypeS32, Offset(maxChainCount, KVChainObjData),
                 "Used to set the maximum number of pieces that can be used to make a bridge (no bridges will exceed "
                 "this length)");
  Parent::initPersistFields();
}

// Splits a text such as "SomePiece 0 -2" into the data block SomePiece and the offset (0, -2).
// Missing numbers stay 0, and null text is read as empty. The name is looked up right here, so the
// piece's data block must exist before the field is set; a name that isn't found leaves a null
// data block but still stores the offset.
void KVChainObjData::ValidatePiece(bool end)
{
  const char *text = end ? endChain : middleChain;
  char name[256] = "";
  F32 x = 0.0f, y = 0.0f;
  // The width 255 leaves room for the terminator in the 256 byte buffer.
  std::sscanf(text ? text : "", "%255s %g %g", name, &x, &y);
  KVGameObjData *data = name[0] ? dynamic_cast<KVGameObjData *>(Sim::findObject(name)) : nullptr;
  if (end) {
    endData = data;
    endOffset.set(x, y);
  } else {
    middleData = data;
    middleOffset.set(x, y);
  }
}

// ---- pieces ------------------------------------------------------------------------------------

IMPLEMENT_CO_NETOBJECT_V1(KVChainObj);

KVChainObj::KVChainObj() { mTypeMask |= WalkingObjectType; }

KVChainObj::~KVChainObj() = default;

// The links and the piece count are not fields. A head read from a file builds its row again from
// loadLength.
void KVChainObj::initPersistFields()
{
  Parent::initPersistFields();
  addField("clearRegion", TypeBool, Offset(mClearRegion, KVChainObj));
  addField("chainStart", TypeBool, Offset(mChainStart, KVChainObj));
  addField("initialClear", TypeBool, Offset(mInitialClear, KVChainObj));
  addField("chainStartDirection", TypeS32, Offset(mStartDirection, KVChainObj));
  addScalarField("adjustAngle", TypeF32, Offset(mAdjustAngle, KVChainObj),
                 "This should not be altered in script (it is used to reset bridge positions when loaded from "
                 "mission files)");
  addScalarField("loadLength", TypeS32, Offset(mLoadLength, KVChainObj),
                 "This is used to save out and load the length of a bridge.");
  addField("updateRegion", TypePoint2I, Offset(mUpdateRegion, KVChainObj));
}

// A server head with chain data builds its row here, or queues the length while a load is running.
// Client objects and follower pieces return early; makePiece clears mHead before registering,
// which keeps a new piece from growing a chain of its own.
bool KVChainObj::onAdd()
{
  mStartDirection = 0;
  if (!Parent::onAdd())
    return false;
  if (!isServerObject() || !mHead || !GetChainData())
    return true;
  KVChainObjData *data = GetChainData();
  if (gChainLoadFinished) {
    // A saved length wins over the data block's minimum, which is the length of a newly made
    // chain.
    SetChainLength(mLoadLength > 0 ? mLoadLength : data->minChainCount);
    return true;
  }
  const S32 length = mLoadLength >= 1 ? mLoadLength : data->minChainCount;
  // Takes the saved turn out of the footprint. FinishChainLoad turns the footprint back under the
  // same mChainStart test, so the two places must stay in step.
  if (mLoadLength > 0 && !mChainStart)
    GetFootprint().rotate(-mAdjustAngle);
  gPendingChains.push_back({getId(), length});
  // Must be stored before the next call, which adds the negative angle to mAdjustAngle and so
  // brings it to 0. The row is then built unturned, and FinishChainLoad turns it as a whole by the
  // saved angle.
  mSavedAngle = mAdjustAngle;
  SetRotationZ(-mAdjustAngle, false);
  return true;
}

// Joins the two neighbours across the gap. A neighbour is changed only if it still points back
// here, since code that takes pieces out may have relinked it already.
void KVChainObj::onRemove()
{
  if (mPrev && mPrev->mNext == this)
    mPrev->mNext = mNext;
  if (mNext && mNext->mPrev == this)
    mNext->mPrev = mPrev;
  mPrev = mNext = nullptr;
  Parent::onRemove();
}

// Walks back to the head, and is more than a lookup: a head that has a previous piece is cut loose
// from it, so a head is the front of its chain afterwards. If no head is found, as when a client
// has only part of the links, the frontmost piece is returned. The guard ends the walk should the
// links form a ring.
KVChainObj *KVChainObj::FindFirstPiece()
{
  KVChainObj *piece = this;
  for (U32 guard = 0; guard < 100000; ++guard) {
    if (piece->mHead) {
      if (piece->mPrev) {
        if (piece->mPrev->mNext == piece)
          piece->mPrev->mNext = nullptr;
        piece->mPrev = nullptr;
      }
      return piece;
    }
    if (!piece->mPrev)
      return piece;
    piece = piece->mPrev;
  }
  return piece;
}

KVChainObj *KVChainObj::FindLastPiece()
{
  KVChainObj *piece = this;
  for (U32 guard = 0; piece->mNext && guard < 100000; ++guard)
    piece = piece->mNext;
  return piece;
}

// Gives the unturned step from the previous piece to this one; call it on the head, whose data
// block holds the offsets. The test for the head comes first, so in a chain of two the end piece
// uses startChain, not endOffset.
Point2F KVChainObj::offsetFor(const KVChainObj *piece) const
{
  KVChainObjData *data = GetChainData();
  if (!data || !piece->mPrev)
    return Point2F(0.0f, 0.0f);
  if (piece->mPrev->mHead)
    return Point2F(data->startChain.x, data->startChain.y);
  if (!piece->mNext)
    return data->endOffset;
  return data->middleOffset;
}

// Places the followers by adding up turned steps from the head. With an unturned head at y 50 and
// y steps of -4 (start), -2 (middle) and -3 (end), four pieces stand at 50, 46, 44 and 41.
// Followers keep their own rotation and take the head's height.
void KVChainObj::layOut()
{
  const MatrixF &mat = getTransform();
  Point3F at = getPosition();
  for (KVChainObj *piece = mNext; piece; piece = piece->mNext) {
    const Point2F step = turned(offsetFor(piece), mat);
    at.x += step.x, at.y += step.y;
    MatrixF pieceMat = piece->getTransform();
    pieceMat.setPosition(Point3F(at.x, at.y, getPosition().z));
    piece->KVGameObj::setTransform(pieceMat);
  }
}

// Moving the front head moves the whole row, so other methods call this with the current position
// just to lay the pieces out again. The flag stops a nested call from starting a second layout.
void KVChainObj::setPosition(const Point3F &pos)
{
  Parent::setPosition(pos);
  if (mHead && !mPrev && !mLayingOut) {
    mLayingOut = true;
    layOut();
    mLayingOut = false;
  }
}

// Links are replicated from server to client, so a client's own changes mark nothing.
void KVChainObj::markChain()
{
  if (isServerObject())
    setDirtyBits(ChainMask);
}

// Passes the change from the head down the row; on another piece it affects that piece alone. The
// followers are called through KVGameObj, which skips this override and keeps the work to a single
// walk. The collision, skin, footprint, attachment, light and door setters work the same way.
void KVChainObj::setMeshShown(bool shown)
{
  Parent::setMeshShown(shown);
  if (mHead)
    for (KVChainObj *piece = mNext; piece; piece = piece->mNext)
      piece->KVGameObj::setMeshShown(shown);
}

void KVChainObj::disableCollision()
{
  Parent::disableCollision();
  if (mHead)
    for (KVChainObj *piece = mNext; piece; piece = piece->mNext)
      piece->KVGameObj::disableCollision();
}

void KVChainObj::enableCollision()
{
  Parent::enableCollision();
  if (mHead)
    for (KVChainObj *piece = mNext; piece; piece = piece->mNext)
      piece->KVGameObj::enableCollision();
}

void KVChainObj::setSkinName(const char *name)
{
  Parent::setSkinName(name);
  if (mHead)
    for (KVChainObj *piece = mNext; piece; piece = piece->mNext)
      piece->KVGameObj::setSkinName(name);
}

void KVChainObj::SetPlaceFootprint(bool placed)
{
  Parent::SetPlaceFootprint(placed);
  if (mHead)
    for (KVChainObj *piece = mNext; piece; piece = piece->mNext)
      piece->KVGameObj::SetPlaceFootprint(placed);
}

// The angle is added to the present turn, not set. On a head it also adds up in mAdjustAngle,
// which makePiece uses to turn later pieces to match.
void KVChainObj::SetRotationZ(F32 angle, bool turnFootprint)
{
  if (!mHead) {
    Parent::SetRotationZ(angle, turnFootprint);
    return;
  }
  Parent::SetRotationZ(angle, turnFootprint);
  mAdjustAngle += angle;
  // Turning a follower in place changes only its facing; the setPosition call below then swings
  // the row round the head.
  for (KVChainObj *piece = mNext; piece; piece = piece->mNext)
    piece->KVGameObj::SetRotationZ(angle, true);
  setPosition(getPosition());
  markChain();
}

// Acts on the head only, then copies the flag to the whole row.
void KVChainObj::SetPlaceable(bool placeable)
{
  if (!mHead)
    return;
  if (placeable)
    SetLightLevel(0.0f);
  for (KVChainObj *piece = this; piece; piece = piece->mNext)
    piece->mPlaceable = placeable;
}

// Gives the turned offset from the head to the middle of the chain, or zero without chain data or
// followers. With y steps of -4 (start) and -2 (middle), four pieces give -4 - 2 = -6; five add
// half a middle step and give -7.
Point2F KVChainObj::CalcCenterOffset()
{
  KVChainObj *head = FindFirstPiece();
  KVChainObjData *data = head->GetChainData();
  if (!data || !head->mNext)
    return Point2F(0.0f, 0.0f);
  const S32 n = head->mCount;
  Point2F sum(0.0f, 0.0f);
  KVChainObj *piece = head;
  for (S32 i = 0; i < n / 2 && piece; ++i, piece = piece->mNext)
    sum = sum + (piece == head ? Point2F(data->startChain.x, data->startChain.y) : data->middleOffset);
  if (n % 2)
    sum = sum + Point2F(data->middleOffset.x * 0.5f, data->middleOffset.y * 0.5f);
  return turned(sum, head->getTransform());
}

// Makes a registered follower that copies the head's state but is not linked yet; the caller puts
// it in the row. Returns null if registration fails, with the piece already deleted.
KVChainObj *KVChainObj::makePiece(KVChainObj *head, KVGameObjData *data)
{
  KVChainObj *piece = new KVChainObj;
  // Must come before registerObject, because onAdd would treat a piece with mHead set as a new
  // chain.
  piece->mHead = false;
  piece->mPlaceable = head->mPlaceable;
  piece->setDataBlock(data);
  piece->SetAttachedObject(head->GetAttachedObject());
  if (!piece->registerObject()) {
    delete piece;
    return nullptr;
  }
  // A head adding its first pieces is in no group yet: they go to the root
  // group, so that the sim's shutdown deletes them.
  if (SimGroup *group = head->getGroup() ? head->getGroup() : Sim::getRootGroup())
    group->addObject(piece);
  piece->KVGameObj::setMeshShown(head->isMeshShown());
  // A new piece has not been turned, so it gets the head's whole accumulated angle, not just the
  // latest change.
  piece->KVGameObj::SetRotationZ(head->mAdjustAngle, true);
  if (isClientObject())
    piece->mClientCreated = true;
  return piece;
}

// Sets the number of pieces, head included, by adding or removing middle pieces while the end
// piece stays last. Called on another piece it passes the request to the head. Returns false for a
// count outside the data block's limits or when a data block its minimum length requires is
// absent.
bool KVChainObj::SetChainLength(S32 count)
{
  KVChainObj *head = FindFirstPiece();
  if (head != this)
    return head->SetChainLength(count);
  // On a client a count of 0 means the server's count hasn't arrived, so there is no length to
  // predict from.
  if (isClientObject() && mCount == 0)
    return false;
  markChain();
  KVChainObjData *data = GetChainData();
  // A minimum above 1 needs an end piece, and a minimum above 2 needs a middle piece as well.
  if (!data || count < data->minChainCount || count > data->maxChainCount ||
      (data->minChainCount > 2 && !data->middleData) || (data->minChainCount > 1 && !data->endData))
    return false;
  if (count == mCount)
    return true;

  // A refused growth changes nothing: check the end piece first.
  KVChainObj *last = FindLastPiece();
  const bool endLast = data->endData && last->GetData() == data->endData;
  // Pieces are counted from the links, because mCount is the length asked for and the row may
  // differ from it.
  S32 existing = 0;
  for (KVChainObj *piece = this; piece; piece = piece->mNext)
    ++existing;
  if (count > existing && endLast && !last->mPrev)
    return false;

  mCount = count;
  mLoadLength = count;
  KVChainObj *at = this;
  // Stops at piece number count, or at the last piece if the row is shorter. A next piece here
  // therefore means the row is too long.
  for (S32 i = 1; i < count && at->mNext; ++i)
    at = at->mNext;

  if (at->mNext) {
    // Shrinking: the end piece takes the place of piece number count.
    std::vector<KVChainObj *> removed;
    // Length 1 keeps the head alone, so the end piece goes too.
    if (at == this) {
      for (KVChainObj *piece = mNext; piece; piece = piece->mNext)
        removed.push_back(piece);
      mNext = nullptr;
    } else {
      // Going from 6 pieces to 4, at is piece 4: pieces 4 and 5 are removed and piece 6 is linked
      // behind piece 3.
      for (KVChainObj *piece = at; piece && piece != last; piece = piece->mNext)
        removed.push_back(piece);
      KVChainObj *before = at->mPrev;
      before->mNext = last;
      last->mPrev = before;
      last->markChain();
      before->markChain();
    }
    for (KVChainObj *piece : removed) {
      // Links are cleared before deletion so that onRemove leaves the row just joined untouched.
      piece->mPrev = piece->mNext = nullptr;
      if (isServerObject() || piece->mClientCreated)
        piece->deleteObject();
      else
        piece->KVGameObj::setMeshShown(false);
    }
  } else if (count > existing) {
    // Growing.
    KVChainObj *end = nullptr;
    // The end piece is taken off first, so that new middle pieces are added behind the last one
    // before it, and is put back below.
    if (endLast && last != this) {
      end = last;
      end->mPrev->mNext = nullptr;
      end->mPrev = nullptr;
      end->markChain();
    }
    // Without an end piece in the row, one of the new places is left for it. A lone head growing
    // to 4 gets 2 middles and an end; a row of 4 growing to 6 gets 2 middles, as its end is
    // reused.
    const S32 middles = end ? count - existing : count - existing - 1;
    KVChainObj *tail = end ? nullptr : last;
    if (!tail) {
      tail = this;
      while (tail->mNext)
        tail = tail->mNext;
    }
    for (S32 i = 0; i < middles; ++i) {
      KVChainObj *piece = data->middleData ? makePiece(this, data->middleData) : nullptr;
      if (!piece)
        break;
      tail->mNext = piece;
      piece->mPrev = tail;
      tail->markChain();
      tail = piece;
    }
    if (!end && data->endData)
      end = makePiece(this, data->endData);
    if (end) {
      tail->mNext = end;
      end->mPrev = tail;
      tail->markChain();
      end->markChain();
    }
  }
  if (isClientObject()) {
    char text[16];
    dSprintf(text, sizeof(text), "%d", count);
    // The script callback may delete this object, so the watch is asked before any member is
    // touched again.
    SimCallbackWatch self(this);
    CallMethodIfDefined(this, "updateServerLength", {text});
    if (self.gone())
      return false;
  }
  // Lays out the new row from the head; the links alone don't place the pieces.
  setPosition(getPosition());
  return true;
}

// Deletes this piece and those after it; earlier pieces stay. The row is collected first because
// onRemove clears the links, and the object pointers become null if deleting one piece takes
// another with it.
void KVChainObj::DeletePiecesFrom()
{
  std::vector<SimObjectPtr<KVChainObj>> pieces;
  for (KVChainObj *piece = this; piece; piece = piece->mNext)
    pieces.push_back(piece);
  for (auto &piece : pieces)
    if (piece && piece->isProperlyAdded() && !piece->isDeleted())
      piece->deleteObject();
}

void KVChainObj::DeleteChain()
{
  if (!mHead)
    return;
  DeletePiecesFrom();
}

void KVChainObj::SetAttachedObject(S32 id)
{
  Parent::SetAttachedObject(id);
  if (mHead)
    for (KVChainObj *piece = mNext; piece; piece = piece->mNext)
      piece->KVGameObj::SetAttachedObject(id);
}

void KVChainObj::SetLightLevel(F32 level)
{
  // Light levels are a client matter here; on the server the call does nothing.
  if (isServerObject())
    return;
  Parent::SetLightLevel(level);
  if (mHead)
    for (KVChainObj *piece = mNext; piece; piece = piece->mNext)
      piece->KVGameObj::SetLightLevel(level);
}

void KVChainObj::SetDoorBlocked(bool blocked)
{
  Parent::SetDoorBlocked(blocked);
  if (mHead)
    for (KVChainObj *piece = mNext; piece; piece = piece->mNext)
      piece->KVGameObj::SetDoorBlocked(blocked);
}

// Brings the server's row to a client's length without rebuilding it. From 6 to 4, piece 5 and
// then piece 4 go, and the end piece is linked behind piece 3. Calls on other pieces, on a client,
// or with an unchanged count or one below 1 are ignored.
void KVChainObj::ApplyServerLength(S32 count)
{
  if (!mHead || !isServerObject() || count == mCount || count < 1)
    return;
  KVChainObjData *data = GetChainData();
  KVChainObj *end = FindLastPiece();
  S32 have = 0;
  for (KVChainObj *piece = this; piece; piece = piece->mNext)
    ++have;
  // Fewer: the pieces before the end piece go, from the back.
  while (have > count && end && end->mPrev && end->mPrev != this) {
    KVChainObj *gone = end->mPrev;
    end->mPrev = gone->mPrev;
    if (gone->mPrev)
      gone->mPrev->mNext = end;
    gone->mPrev = gone->mNext = nullptr;
    end->mPrev->markChain();
    end->markChain();
    gone->deleteObject();
    --have;
  }
  // More: middle pieces go in before the end piece, sent by their place.
  while (have < count && data && data->middleData && end && end != this) {
    KVChainObj *piece = makePiece(this, data->middleData);
    if (!piece)
      break;
    piece->mLinkKind = 2;
    KVChainObj *before = end->mPrev;
    piece->mPrev = before;
    piece->mNext = end;
    if (before)
      before->mNext = piece;
    end->mPrev = piece;
    if (before)
      before->markChain();
    piece->markChain();
    end->markChain();
    ++have;
  }
  // Both are set together so that a saved chain is loaded again at its new length.
  mCount = mLoadLength = count;
  markChain();
}

// Counts places from the head as 1, so position 3 follows two links. Nothing happens unless a
// client-made piece stands there, which keeps a ghost from being pushed out.
void KVChainObj::ReplaceLocalPiece(KVChainObj *head, S32 position)
{
  if (!head || position < 1)
    return;
  KVChainObj *local = head;
  for (S32 i = 1; i < position && local; ++i)
    local = local->mNext;
  if (!local || local == this || !local->mClientCreated)
    return;
  mPrev = local->mPrev;
  mNext = local->mNext;
  if (mPrev)
    mPrev->mNext = this;
  if (mNext)
    mNext->mPrev = this;
  mHead = false;
  local->mPrev = local->mNext = nullptr;
  setTransform(local->getTransform());
  KVGameObj::SetAttachedObject(local->GetAttachedObject());
  mPlaceable = local->mPlaceable;
  KVGameObj::SetDoorBlocked(local->IsDoorUnreachable());
  if (!head->isCollisionEnabled())
    KVGameObj::disableCollision();
  local->deleteObject();
}

void KVChainObj::RemoveClientPieces()
{
  std::vector<SimObjectPtr<KVChainObj>> pieces;
  for (KVChainObj *piece = this; piece; piece = piece->mNext)
    pieces.push_back(piece);
  // Copied before the loop because this piece is the first entry and may be deleted in the first
  // pass.
  const bool all = mClientCreated;
  for (SimObjectPtr<KVChainObj> &entry : pieces) {
    KVChainObj *piece = entry;
    if (!piece || (!all && !piece->mClientCreated))
      continue;
    if (piece->mPrev && piece->mPrev->mNext == piece)
      piece->mPrev->mNext = piece->mNext;
    if (piece->mNext && piece->mNext->mPrev == piece)
      piece->mNext->mPrev = piece->mPrev;
    piece->mPrev = piece->mNext = nullptr;
    if (piece->mClientCreated)
      piece->deleteObject();
  }
}

bool KVChainObj::SnapToPoint(const Point3F &point) { return FindFirstPiece()->FitToWaterway(point); }

void KVChainObj::SetSnapState(bool snapped)
{
  for (KVChainObj *piece = FindFirstPiece(); piece; piece = piece->mNext)
    piece->mSnapped = snapped;
}

void KVChainObj::SetPathBlocked(bool blocked)
{
  for (KVChainObj *piece = this; piece; piece = piece->mNext)
    piece->mPathBlocked = blocked;
}

// The rectangle of detail cells the head's footprint covers, grown by each
// following piece's footprint toward minus x (a turned chain) or minus y.
bool KVChainObj::CanDemolish()
{
  if (!mHead)
    return false;
  const Point3F p = getPosition();
  const Point2I cell = worldToDetailCell(p.x, p.y);
  // A footprint of zero still covers one cell.
  RectI rect(cell.x, cell.y, std::max(GetFootprint().width, 1), std::max(GetFootprint().height, 1));
  const bool alongX = std::fabs(mAdjustAngle) > 1e-6f;
  for (KVChainObj *piece = mNext; piece; piece = piece->mNext) {
    const S32 grow = alongX ? piece->GetFootprint().width : piece->GetFootprint().height;
    if (alongX) {
      // Moving the corner and widening by the same amount keeps the far edge fixed. A head at x 10
      // with width 2 and a follower of width 4 give x 6 and width 6, which still ends before cell
      // 12.
      rect.point.x -= grow;
      rect.extent.x += grow;
    } else {
      rect.point.y -= grow;
      rect.extent.y += grow;
    }
  }
  // Without a database there are no characters to test against, so the chain may go.
  KVObjectDatabase *database = KVObjectDatabase::Find();
  if (!database)
    return true;
  for (const Point2I &c : database->GetCharacterCells())
    if (rect.pointInRect(c))
      return false;
  return true;
}

// ---- network ---------------------------------------------------------------------------------

U32 KVChainObj::packUpdate(NetConnection *connection, U32 mask, BitStream *stream)
{
  // The parent's part goes first, and unpackUpdate reads in exactly this order; a change to one
  // needs the same change in the other.
  U32 retMask = Parent::packUpdate(connection, mask, stream);
  if (!stream->writeFlag(mask & ChainMask))
    return retMask;
  const S32 prev = mPrev ? ConfirmedGhostIndex(connection, mPrev) : -1;
  const S32 next = mNext ? ConfirmedGhostIndex(connection, mNext) : -1;
  KVChainObj *head = mLinkKind == 2 ? FindFirstPiece() : nullptr;
  const S32 headIndex = head ? ConfirmedGhostIndex(connection, head) : -1;
  // A linked neighbour whose ghost index is still negative makes the links unusable for this
  // client. For a piece sent by place, only the head's index matters.
  const bool ready = mLinkKind == 2 ? headIndex >= 0 : !((mPrev && prev < 0) || (mNext && next < 0));
  // When not ready, just the false flag is sent, and ChainMask stays in the returned mask so that
  // the links are tried again in a later update.
  if (!stream->writeFlag(ready))
    return retMask | ChainMask;
  mLinksSent = true;
  stream->write(mLinkKind);
  if (stream->writeFlag(mHead)) {
    stream->write(mCount);
    stream->write(mAdjustAngle);
  }
  if (mLinkKind == 2) {
    // The head counts as 1, the same numbering that ReplaceLocalPiece uses.
    S32 position = 1;
    for (KVChainObj *piece = head; piece && piece != this; piece = piece->mNext)
      ++position;
    stream->write(headIndex);
    stream->write(position);
  } else {
    stream->write(prev);
    stream->write(next);
  }
  return retMask;
}

void KVChainObj::unpackUpdate(NetConnection *connection, BitStream *stream)
{
  Parent::unpackUpdate(connection, stream);
  // The second flag is in the stream only if the first is set, and the short circuit reads it
  // under just that condition.
  if (!stream->readFlag() || !stream->readFlag())
    return;
  S32 kind = 0, prev = -1, next = -1;
  stream->read(&kind);
  mHead = stream->readFlag();
  if (mHead) {
    stream->read(&mCount);
    stream->read(&mAdjustAngle);
    mLoadLength = mCount;
  }
  // Both kinds of link send two numbers, so they can be read before the kind is looked at.
  stream->read(&prev);
  stream->read(&next);
  if (kind == 2) {
    // prev and next hold the head's ghost index and this piece's place.
    mLinkKind = 0;
    ReplaceLocalPiece(dynamic_cast<KVChainObj *>(connection->resolveGhost(prev)), next);
    return;
  }
  mClientCreated = false;
  mPrev = prev >= 0 ? dynamic_cast<KVChainObj *>(connection->resolveGhost(prev)) : nullptr;
  mNext = next >= 0 ? dynamic_cast<KVChainObj *>(connection->resolveGhost(next)) : nullptr;
  // Neighbours may arrive at different times, so the head's attachment is passed down again with
  // the links as they now stand.
  KVChainObj *head = FindFirstPiece();
  if (isProperlyAdded() && head && !head->isDeleted())
    for (KVChainObj *piece = head->mNext; piece; piece = piece->mNext)
      piece->KVGameObj::SetAttachedObject(head->GetAttachedObject());
}

// ---- deferred lengths ------------------------------------------------------------------------

void KVChainObj::ResetChainLoad()
{
  // Clears the queue as well, so lengths left from an earlier load are not applied to this one.
  gChainLoadFinished = false;
  gPendingChains.clear();
}

// Applies the queued lengths but keeps the queue, so FinishChainLoad can still go through the same
// chains. Its repeated SetChainLength then returns early if the count is unchanged.
void KVChainObj::ApplyPendingChainLengths()
{
  // Set before the loop: a head added from here on sizes itself in onAdd instead of growing the
  // list being walked.
  gChainLoadFinished = true;
  for (PendingChain &pending : gPendingChains)
    if (KVChainObj *head = pendingHead(pending))
      head->SetChainLength(pending.length);
}

// Completes the queued chains that have a building component: length, then turn, then grids and
// path region. Other entries are dropped.
void KVChainObj::FinishChainLoad()
{
  gChainLoadFinished = true;
  std::vector<PendingChain> pending;
  // Emptying the shared queue first means an entry is handled once, even if this is called again.
  pending.swap(gPendingChains);
  ObjectMan *manager = ObjectMan::Find();
  for (PendingChain &entry : pending) {
    KVChainObj *head = pendingHead(entry);
    if (!head || !manager || !manager->HasBuildingCmp(head->getId()))
      continue;
    // The length comes before the turn, so the new pieces are made at the unturned angle and then
    // swing round together with the head.
    head->SetChainLength(entry.length);
    head->SetRotationZ(head->mSavedAngle, !head->mChainStart);
    head->setPosition(head->getPosition());
    if (head->mBuildingState == 2)
      for (KVChainObj *piece = head; piece; piece = piece->mNext)
        bf2terr::placeObjectOnGrids(piece, true);
    head->PlacePathRegion();
  }
}

// ---- script interface ------------------------------------------------------------------------

namespace {
// Script gets 0 where there is no object, such as the next piece after the last.
S32 idOf(SimObject *object) { return object ? S32(object->getId()) : 0; }
} // namespace

// Asks the head because the followers' own count stays 0.
ConsoleMethod(KVChainObj, GetChainCount, S32, 2, 2, "") { return object->FindFirstPiece()->GetPieceCount(); }
ConsoleMethod(KVChainObj, GetFirstChainObj, S32, 2, 2, "") { return idOf(object->FindFirstPiece()); }
ConsoleMethod(KVChainObj, GetLastChainObj, S32, 2, 2, "") { return idOf(object->FindLastPiece()); }
ConsoleMethod(KVChainObj, GetPrevChainObj, S32, 2, 2, "") { return idOf(object->GetPrev()); }
ConsoleMethod(KVChainObj, GetNextChainObj, S32, 2, 2, "") { return idOf(object->GetNext()); }
ConsoleMethod(KVChainObj, IsFirstChainObj, bool, 2, 2, "") { return object->IsHead(); }
ConsoleMethod(KVChainObj, IsLastChainObj, bool, 2, 2, "") { return object->GetNext() == nullptr; }
ConsoleMethod(KVChainObj, DeleteObject, void, 2, 3, "") { object->DeleteChain(); }
// The angle is kept in radians and given to script in degrees, so pi / 2 comes back as 90.
ConsoleMethod(KVChainObj, GetAngle, F32, 2, 2, "") { return F32(object->GetAdjustAngle() * 180.0 / M_PI); }
ConsoleMethod(KVChainObj, GetCenterOffset, const char *, 2, 2, "")
{
  const Point2F offset = object->CalcCenterOffset();
  // A console return buffer outlives this call, which a local array would not.
  char *buffer = Con::getReturnBuffer(512);
  dSprintf(buffer, 512, "%g %g", offset.x, offset.y);
  return buffer;
}
// Fits the chain about its middle rather than its head. A head at y 50 with a centre offset of -6
// passes y 44.
ConsoleMethod(KVChainObj, AdjustLengthToWaterway, void, 2, 2, "")
{
  KVChainObj *head = object->FindFirstPiece();
  const Point2F offset = head->CalcCenterOffset();
  const Point3F at = head->getPosition();
  head->FitToWaterway(Point3F(at.x + offset.x, at.y + offset.y, at.z));
}
ConsoleMethod(KVChainObj, ClearPathRegion, void, 2, 2, "") { object->ClearPathRegion(); }
ConsoleMethod(KVChainObj, InitializePathRegion, void, 2, 2, "") { object->InitializePathRegion(); }
ConsoleMethod(KVChainObj, BlockPathRegion, void, 2, 2, "") { object->BlockPathRegion(); }
ConsoleMethod(KVChainObj, PlacePathRegion, void, 2, 3, "") { object->PlacePathRegion(); }
ConsoleMethod(KVChainObj, RemovePathRegion, void, 2, 2, "") { object->RemovePathRegion(); }
ConsoleMethod(KVChainObj, ClearInitialAngle, void, 2, 2, "") {}

// Takes an object id. The chain is removed from that piece to its end; an id that is unknown or
// belongs to another type is ignored.
ConsoleFunction(RemoveAllServerNodes, void, 2, 2, "")
{
  if (KVChainObj *piece = dynamic_cast<KVChainObj *>(Sim::findObjectById(SimObjectId(dAtoi(argv[1])))))
    piece->DeletePiecesFrom();
}
ConsoleFunction(StopGameLoad, void, 1, 1, "") { KVChainObj::FinishChainLoad(); }

ConsoleMethod(KVChainObj, CanDemolish, bool, 2, 2, "") { return object->CanDemolish(); }

ConsoleFunction(RemoveAllClientNodes, void, 2, 2, "")
{
  if (KVChainObj *piece = dynamic_cast<KVChainObj *>(Sim::findObjectById(SimObjectId(dAtoi(argv[1])))))
    piece->RemoveClientPieces();
}

// Takes the head's id and the new count. ApplyServerLength ignores the id of a follower.
ConsoleFunction(UpdateServerLength, void, 3, 3, "")
{
  if (KVChainObj *piece = dynamic_cast<KVChainObj *>(Sim::findObjectById(SimObjectId(dAtoi(argv[1])))))
    piece->ApplyServerLength(dAtoi(argv[2]));
}

namespace {
// "KVGStartMissionLoad" and "KVGStopMissionLoad" bracket the chains' deferred lengths.
struct MissionLoadRegistration {
  // Runs during static initialisation, before any mission can load. The present hooks are read and
  // written back with two entries changed, so those set elsewhere are kept.
  MissionLoadRegistration()
  {
    MissionLoadHooks hooks = GetMissionLoadHooks();
    hooks.beginChains = KVChainObj::ResetChainLoad;
    hooks.endChains = KVChainObj::ApplyPendingChainLengths;
    SetMissionLoadHooks(hooks);
  }
} gMissionLoadRegistration;
} // namespace

} // namespace KVG
