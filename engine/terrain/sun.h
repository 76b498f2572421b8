// Sun: the mission's directional light, a scope-always net object. It keeps
// two lighting setups (one for the Direct3D device, one for every other
// device) and sends the chosen one to clients as a direction, a colour and an
// ambient colour. ObjectSun is the same object with other defaults: it feeds
// the light for objects where Sun feeds the sun.
//
// Update (mask bit 0x01): direction (3 x f32), colour, ambient (4 x f32
// each), flag castsShadows, openGL azimuth, elevation (f32), colour,
// ambient (4 x f32), D3D azimuth, elevation, colour, ambient, flag
// affectTerrain.
#pragma once

#include "lightingSystem/lightInfo.h"
#include "math/mColor.h"
#include "math/mPoint.h"
#include "sim/netObject.h"

class Sun : public NetObject, public LightSource {
  typedef NetObject Parent;

public:
  enum { UpdateMask = 0x01 };

  DECLARE_CONOBJECT(Sun);
  Sun();
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void inspectPostApply() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  // Copies the light into the record handed to the manager: into its light
  // list during the mission lighting pass (always casting shadows), else as
  // its special light.
  using NetObject::registerLights;
  void registerLights(LightManager *manager, bool lightingPass) override;
  // Sun: special light 0 (the sun); ObjectSun: special light 1.
  virtual void installSpecialLight(LightManager *manager);
  const LightInfo &getRegisteredLight() const { return mRegistered; }

  // Takes the setup of the current display device into the light and marks
  // the update.
  void applyDeviceSettings();
  // The light direction the server sends for the active angles.
  Point3F directionFromAngles() const;

  const Point3F &getDirection() const { return mLightDirection; }
  const ColorF &getColor() const { return mLightColor; }
  const ColorF &getAmbient() const { return mLightAmbient; }
  bool castsShadows() const { return mCastsShadows; }
  bool affectsTerrain() const { return mAffectTerrain; }
  F32 getAzimuth() const { return mAzimuth; }
  F32 getElevation() const { return mElevation; }

protected:
  // Which setup the device asks for: the Direct3D one for "D3D".
  static bool usesD3DSettings();
  void chooseSettings();

  bool mAffectTerrain = true;
  bool mCastsShadows = true;
  F32 mOpenGLAzimuth = 333.0f, mOpenGLElevation = 70.0f;
  ColorF mOpenGLColor{0.572549f, 0.572549f, 0.572549f, 1.0f};
  ColorF mOpenGLAmbient{0.0f, 0.0f, 0.0f, 0.0f};
  F32 mD3DAzimuth = 330.0f, mD3DElevation = 50.0f;
  ColorF mD3DColor{0.686275f, 0.686275f, 0.686275f, 0.0f};
  ColorF mD3DAmbient{0.001f, 0.0f, 0.0f, 0.4f};

  F32 mAzimuth = 0.0f, mElevation = 0.0f; // active, degrees
  Point3F mLightDirection{0.0f, 0.707f, -0.707f};
  ColorF mLightColor{0, 0, 0, 0};
  ColorF mLightAmbient{0, 0, 0, 0};
  LightInfo mRegistered; // the copy the light manager holds
};

class ObjectSun : public Sun {
  typedef Sun Parent;

public:
  DECLARE_CONOBJECT(ObjectSun);
  ObjectSun();
  void installSpecialLight(LightManager *manager) override;
};
