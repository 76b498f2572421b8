// KVG::KVMinimapCamera (script class "KVMinimapCamera"): the editor's tool
// for the minimap picture: mode 4 (the minimap camera component), placed
// above the map; Snapshot reads the editor view's screen area back and saves
// it as "<name> <w> x <h>.png" (24-bit RGB) with the final minimap size.
//
// KVG::KVPortraitCamera (script class "KVPortraitCamera"): one of up to four
// portrait cameras (mode 3), numbered by their portrait id 0-3, listed in
// the order the server added them.
#pragma once

#include "console/core/typeValidators.h"
#include "core/tVector.h"
#include "game/UI/kvCamera.h"

class GBitmap;

namespace KVG {

class CCmpPortraitCam;
class CCmpMinimapCam;

class KVMinimapCamera : public KVCamera {
  typedef KVCamera Parent;

public:
  DECLARE_CONOBJECT(KVMinimapCamera);
  static void initPersistFields();

  void MinimapPosition();
  bool Snapshot(const char *name);
  CCmpMinimapCam *GetMinimapCamera() const;

  // Copies the picture out of a W x H RGB capture (rows from the bottom of
  // the screen) into a G_w x G_h bitmap (rows from the top), starting at
  // the capture row that the origin's y chooses. Rows and columns the
  // capture does not have are left black.
  static void CopyCapture(const U8 *capture, S32 width, S32 height, S32 originY, GBitmap &out);
};

class KVPortraitCamera : public KVCamera {
  typedef KVCamera Parent;

public:
  class PortraitValidator : public TypeValidator {
  public:
    explicit PortraitValidator(S32 id) : mId(id) {}
    void validateType(SimObject *object, void *typePtr) override;

  private:
    S32 mId;
  };

  KVPortraitCamera();
  DECLARE_CONOBJECT(KVPortraitCamera);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;
  void processTick(const Move *move) override;

  // Once: in scope for the local client, the component given the hero flag
  // and the portrait id.
  void Load();
  CCmpPortraitCam *GetPortraitCamera() const;

  static Vector<KVPortraitCamera *> &GetList();

  bool mNeedsLoad = true;
  bool mHeroPortrait = false;
  S32 mPortraitID = 0;
};

} // namespace KVG
