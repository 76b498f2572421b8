// InteriorMap: a brush map (".map") placed in the world without compiling:
// its brushes' faces drawn with their textures, the brushes offered as
// collision convexes and ray casts answered against them. A ghosted scene
// object with no zones, light maps, details or skins.
//
// Update form after SceneObject's part:
//   flag (1): transform (affine), scale 3 x F32, file (<= 255)
//   flag (2): render mode (32)
#pragma once

#include <vector>

#include "collision/convex.h"
#include "core/resManager.h"
#include "dgl/textureHandle.h"
#include "sim/sceneObject.h"

class ConvexBrush;
class InteriorMapResource;
class InteriorMap;

class InteriorMapConvex : public Convex {
public:
  InteriorMapConvex() { mType = InteriorMapConvexType; }
  Box3F getTransformedBox(const MatrixF &mat, const Point3F &scale) const override;
  Box3F getWorldBox() const override;
  void getFeatures(const MatrixF &, const Point3F &, ConvexFeature *) override {}
  void getPolyList(AbstractPolyList *list) override;

  InteriorMapResource *map = nullptr;
  U32 brushIndex = 0;
  Box3F box{0, 0, 0, 0, 0, 0};
};

class InteriorMap : public SceneObject {
  typedef SceneObject Parent;

public:
  enum MaskBits : U32 { InitMask = 1, RenderModeMask = 2 };

  InteriorMap();
  ~InteriorMap() override;
  DECLARE_CONOBJECT(InteriorMap);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  void buildConvex(const Box3F &box, Convex *convex) override;
  bool castRay(const Point3F &start, const Point3F &end, RayHit *info) override;
  bool prepRenderImage(SceneState *state, U32 stateKey, U32 startZone, bool modifyBaseZoneState) override;
  void renderObject(SceneState *state, SceneRenderImage *image) override;

  InteriorMapResource *getResource() const { return mMap; }
  StringTableEntry getTexturePath() const { return mTexturePath; }

private:
  void setPaths();
  bool prepareTextureCoordinates();
  // Brushes that are drawn and collided with.
  static bool isSolid(const ConvexBrush &brush);

  StringTableEntry mFileName = nullptr;
  std::vector<TextureHandle> mTextures;
  TextureHandle mWhite;
  StringTableEntry mFilePath = nullptr;
  StringTableEntry mTexturePath = nullptr;
  U32 mRenderMode = 0;
  bool mSetMaterial = true;
  Resource<InteriorMapResource> mResource;
  InteriorMapResource *mMap = nullptr;
  Convex *mConvexList;
  SceneState *mLastState = nullptr;
  U32 mLastStateKey = 0;
};
