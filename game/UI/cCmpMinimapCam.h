// KVG::CCmpMinimapCam: the minimap camera component (component id 3,
// "MinimapCamera"). An orthographic camera straight above the map, sized
// from the editor view "EWorldEditor", which films the terrain picture that
// becomes the minimap image. The settings "$KVMinimapCamera::" are read when
// a component is added and are shared by all of them.
#pragma once

#include "game/UI/iCmpCamera.h"

namespace KVG {

class CCmpMinimapCam : public ICmpCamera {
  typedef ICmpCamera Parent;

public:
  // The values every minimap camera shares.
  struct Shared {
    F32 generateWidth = 256.0f, generateHeight = 256.0f;
    F32 borderAdjust = 0.0f;
    F32 widthRatio = 1.0f, heightRatio = 1.0f;
    S32 captureX = 0, captureY = 0;
    F32 finalWidth = 0.0f, finalHeight = 0.0f;
  };

  CCmpMinimapCam();
  DECLARE_CONOBJECT(CCmpMinimapCam);
  static void RegisterComponent(ObjectMan *manager);

  bool onAdd() override;
  S32 GetComponentId() const override { return CID_MINIMAPCAM; }
  S32 GetCameraType() const override { return 4; }
  void Update(F32 dt, const Move *move) override;
  void Update(F32 dt, S32) override { Update(dt, static_cast<const Move *>(nullptr)); }

  // Reads the seven settings and works out the two ratios.
  static void ReadSettings();
  // The bounds and capture for an editor view at (x, y) of extent (w, h)
  // and a map of that size and border radius.
  void Fit(S32 x, S32 y, S32 w, S32 h, S32 mapSizeX, S32 mapSizeY, F32 borderRadius);

  static Shared &GetShared();
  F32 mLeft = 0.0f, mRight = 0.0f, mTop = 0.0f, mBottom = 0.0f;
};

} // namespace KVG
