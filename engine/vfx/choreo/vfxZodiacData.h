// Zodiac effects: the data block that describes a zodiac (texture, radius,
// rotation, growth, colour, blend mode, where it shows), the ghostable
// vfxZodiac object that carries one, and the zodiac adapter that hands the
// zodiac of an effect to the zodiac renderer each frame.
#pragma once

#include "dgl/textureHandle.h"
#include "math/mColor.h"
#include "vfx/choreo/vfxEffectWrapper.h"

class vfxZodiacData : public GameBaseData {
  typedef GameBaseData Parent;

public:
  enum Blend { BlendNormal = 0, BlendAdditive = 1, BlendSubtractive = 2 };
  enum Flags : U32 {
    BlendMask = 0x3,
    ShowOnTerrain = 0x4,
    ShowOnInteriors = 0x8,
    TrackOrientConstraint = 0x40,
    InteriorIgnoreVertical = 0x80,
    InteriorHorizontalOnly = 0x100,
    InteriorIgnoreBackfaces = 0x200,
  };

  vfxZodiacData();
  DECLARE_CONOBJECT(vfxZodiacData);
  static void initPersistFields();
  bool onAdd() override;
  bool preload(bool server, char errorBuffer[256]) override;
  void packData(BitStream *stream) override;
  void unpackData(BitStream *stream) override;

  // Degrees; negative rates give angles in (-360, 0].
  F32 calcRotationAngle(F32 elapsed, F32 rateFactor) const;
  U32 buildFlags() const;

  StringTableEntry texture;
  F32 radius = 1;
  F32 startAngle = 0;
  F32 rotationRate = 0;
  F32 growInTime = 0;
  F32 shrinkOutTime = 0;
  F32 growthRate = 0;
  ColorF color{1, 1, 1, 1};
  S32 blend = BlendNormal;
  bool showOnTerrain = true;
  bool showOnInteriors = true;
  bool trackOrientConstraint = false;
  bool interiorHorizontalOnly = false;
  bool interiorIgnoreVertical = false;
  bool interiorIgnoreBackfaces = false;

  TextureHandle txr;
  U32 zflags = 0;
};
DefineConsoleType(TypevfxZodiacDataPtr)

class vfxZodiac : public GameBase {
  typedef GameBase Parent;

public:
  vfxZodiac();
  DECLARE_CONOBJECT(vfxZodiac);
  bool onNewDataBlock(GameBaseData *dataBlock) override;
};

class vfxEA_Zodiac : public vfxEffectWrapper {
public:
  void onStart() override;
  bool onUpdate(F32 dt) override;
  void onFinish(bool wasStopped) override;

  const Point3F &getCentre() const { return mCentre; }
  F32 getRadius() const { return mRadius; }
  F32 getAngle() const { return mAngle; }
  const ColorF &getColor() const { return mColor; }

private:
  F32 headingOfOrientation();
  Point3F mCentre{0, 0, 0};
  F32 mRadius = 0;
  ColorF mColor{1, 1, 1, 1};
  F32 mAngle = 0;
  F32 mHeading = 0;
};
