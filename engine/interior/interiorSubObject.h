// Sub-objects of an interior body, read from its stream by their key. The
// one kind is the mirror: a run of surfaces of one zone drawn reflected. The
// bodies hold them as templates; placed interiors copy them.
#pragma once

#include <memory>

#include "math/mMatrix.h"
#include "math/mPlane.h"
#include "math/mPoint.h"
#include "sim/sceneObject.h"

class InteriorInstance;
class Stream;

// A scene object, though the bodies' templates and the instances' copies
// are never added to the scene: the instance draws and collides for them.
class InteriorSubObject : public SceneObject {
  typedef SceneObject Parent;

public:
  using SceneObject::writeFields;
  virtual U32 getStreamKey() const = 0;
  virtual bool readFields(Stream &stream);
  virtual bool writeFields(Stream &stream) const;
  virtual bool isDetailDependent() const { return false; }
  // This kind's copy for a placed instance.
  virtual std::unique_ptr<InteriorSubObject> clone(InteriorInstance *) const { return nullptr; }
  virtual void onInstanceTransform(InteriorInstance *) {}

  // The key, then the kind's fields; null (with a console line) for an
  // unknown key or fields that cannot be read.
  static std::unique_ptr<InteriorSubObject> readSubObject(Stream &stream);
  // The key, then the fields.
  bool writeSubObject(Stream &stream) const;
};

class MirrorSubObject : public InteriorSubObject {
  typedef InteriorSubObject Parent;

public:
  // A script class of its own with SceneObject's fields; scripts can make
  // one, and it stays out of the scene.
  DECLARE_CONOBJECT(MirrorSubObject);
  MirrorSubObject();
  static constexpr U32 StreamKey = 1;
  U32 getStreamKey() const override { return StreamKey; }
  bool readFields(Stream &stream) override;
  bool writeFields(Stream &stream) const override;
  bool isDetailDependent() const override { return true; }
  std::unique_ptr<InteriorSubObject> clone(InteriorInstance *instance) const override;
  void onInstanceTransform(InteriorInstance *instance) override;

  U32 detailLevel = 0;
  U32 zone = 0;
  F32 opacity = 1.0f;
  U32 surfaceCount = 0;
  U32 surfaceStart = 0;
  Point3F centroid{0, 0, 0};
  // In a placed copy: its instance, the mirror plane in world space (unit
  // normal) and the reflection about it.
  InteriorInstance *instance = nullptr;
  bool transformsReady = false;
  PlaneF worldPlane{0, 0, 1, 0};
  MatrixF reflectionMatrix{true};
  void computeReflection();
};
