// The foliage replicator: camera-facing billboards scattered from a seed over
// an elliptic ring of ground, only on clients once client replication has
// started (StartFoliageReplication, or at once in the mission editor). A
// quad tree over the items' boxes limits each frame to the visible leaves;
// items fade in and out with distance, sway and pulse from 720-step tables.
#pragma once

#include "core/tVector.h"
#include "dgl/textureHandle.h"
#include "game/fx/fxReplicator.h"
#include "math/mBox.h"
#include "math/mPlane.h"
#include "sim/sceneObject.h"

struct fxFoliageItem {
  MatrixF transform{true};
  F32 width = 1.0f, height = 1.0f;
  Box3F cullBox;
  bool flipped = false;
  F32 swayPhase = 0.0f, swayRate = 0.0f;
  F32 lightPhase = 0.0f, lightRate = 0.0f;
  U32 frameStamp = 0;
};

struct fxFoliageQuadNode {
  U32 level = 0;
  Box3F box;
  fxFoliageQuadNode *children[4] = {nullptr, nullptr, nullptr, nullptr};
  Vector<fxFoliageItem *> items; // leaves only
};

// The view volume: the camera, four far corners and their five planes.
class fxFoliageCuller {
public:
  // From a camera and the four far corners (left-top, left-bottom,
  // right-top, right-bottom) in world space.
  void setup(const Point3F &camera, const Point3F corners[4]);
  // From a scene state with the far plane at far.
  void setup(SceneState *state, F32 far);
  bool isBoxVisible(const Box3F &box, const MatrixF &transform) const;
  // Appends the items of every visible leaf; outlines with debug.
  void cullNode(const fxFoliageQuadNode *node, const MatrixF &transform, bool debug,
                Vector<fxFoliageItem *> &list) const;
  F32 debugBoxHeight = 1.0f;

private:
  void drawBox(const Box3F &box) const;
  Box3F mBounds;
  PlaneF mPlanes[5];
};

class fxFoliageReplicator : public SceneObject {
  typedef SceneObject Parent;

public:
  enum { TableSize = 720 };
  enum MaskBits : U32 { ReplicationMask = 0x1 };

  fxFoliageReplicator();
  ~fxFoliageReplicator() override;
  DECLARE_CONOBJECT(fxFoliageReplicator);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  // Places the items from the seed (through the given container; the
  // client's by default) and builds the quad tree.
  void createFoliage(Container *container = nullptr);
  void destroyFoliage();
  void setClientReplicate(bool on) { mClientReplicate = on; }

  // The frame's list: the quad tree's visible leaves, or every item
  // without culling.
  void buildRenderList(const fxFoliageCuller *culler, Vector<fxFoliageItem *> &list) const;
  // Alpha of an item at a distance from the camera (0: not drawn).
  F32 fadeAlpha(F32 distance) const;

  const Vector<fxFoliageItem *> &getItems() const { return mItems; }
  const Vector<fxFoliageQuadNode *> &getNodes() const { return mNodes; }
  U32 getQuadTreeDepth() const { return mDepth; }
  U32 getExpectedNodeCount() const { return mExpectedNodes; }
  U32 getLastDrawnCount() const { return mLastDrawn; }

  static const F32 *cosTable();
  static const F32 *sinTable();
  // The phase advanced by rate x dt and brought back into the tables.
  static F32 advancePhase(F32 phase, F32 rate, F32 dt);

  // Fields.
  bool useDebugInfo = false;
  F32 debugBoxHeight = 1.0f;
  bool hideFoliage = false, showPlacementArea = true;
  S32 placementAreaHeight = 25;
  ColorF placementColour{0.4f, 0.0f, 0.8f, 1.0f};
  S32 seed;
  StringTableEntry foliageFile;
  S32 foliageCount = 10, foliageRetries = 100;
  fxReplicaArea area;
  F32 minWidth = 1.0f, maxWidth = 3.0f, minHeight = 1.0f, maxHeight = 5.0f;
  bool fixAspectRatio = true, fixSizeToMax = false;
  F32 offsetZ = 0.0f;
  bool randomFlip = true, useCulling = true;
  S32 cullResolution = 64;
  F32 viewDistance = 50.0f, viewClosest = 1.0f, fadeInRegion = 10.0f, fadeOutRegion = 1.0f;
  F32 alphaCutoff = 0.2f, groundAlpha = 1.0f;
  bool swayOn = false, swaySync = false;
  F32 swayMagSide = 0.1f, swayMagFront = 0.2f, minSwayTime = 3.0f, maxSwayTime = 10.0f;
  bool lightOn = false, lightSync = false;
  F32 minLuminance = 0.7f, maxLuminance = 1.0f, lightTime = 5.0f;

private:
  void buildNode(fxFoliageQuadNode *parent, U32 quadrant);
  void loadTexture();
  void renderItems(SceneState *state, const Vector<fxFoliageItem *> &list, F32 dt);

  Vector<fxFoliageItem *> mItems;
  Vector<fxFoliageQuadNode *> mNodes;
  Vector<fxFoliageItem *> mRenderList;
  MRandomLCG mRandom;
  fxFoliageCuller mCuller;
  U32 mDepth = 0, mExpectedNodes = 0;
  F32 mGlobalSwayPhase = 0.0f, mGlobalSwayRate = 0.0f, mGlobalLightPhase = 0.0f, mGlobalLightRate = 0.0f;
  U32 mFrame = 0;
  U32 mLastRenderTime = 0;
  S32 mStartAngle = 0;
  bool mClientReplicate = false;
  U32 mLastDrawn = 0;
  TextureHandle mTexture;
};
