// SceneObject: a sim object placed in the 3-D world, with its transform, its
// scale, its box in object space and in world space, and the type bits that
// searches select by. Container: the set of scene objects one side (server or
// client) searches by box and type.
//
// So far only what the engine main and the game's frame code ask: a
// container is a plain list (the bin grid comes with the scene objects'
// own code), and objects carry no network state.
#pragma once

#include "console/simObject.h"
#include "sim/netObject.h"
#include "core/tVector.h"
#include "math/mBox.h"
#include "math/mMatrix.h"
#include "math/mPoint.h"

class Container;

class SceneObject : public NetObject {
  typedef NetObject Parent;

public:
  DECLARE_CONOBJECT(SceneObject);
  SceneObject();
  ~SceneObject() override;

  U32 getTypeMask() const { return mTypeMask; }
  const MatrixF &getTransform() const { return mObjToWorld; }
  // The world box follows the transform.
  virtual void setTransform(const MatrixF &transform);
  // The translation column of the object-to-world matrix.
  Point3F getPosition() const;
  const Point3F &getScale() const { return mObjScale; }
  const Box3F &getObjBox() const { return mObjBox; }
  const Box3F &getWorldBox() const { return mWorldBox; }
  Container *getContainer() const { return mContainer; }
  // Bit 0 selected, bit 1 under the mouse.
  U8 getSelectionFlags() const { return mSelectionFlags; }
  void setSelectionFlags(U8 flags) { mSelectionFlags = flags; }

protected:
  friend class Container;
  void resetWorldBox();

  U32 mTypeMask = 0;
  MatrixF mObjToWorld{true};
  Point3F mObjScale{1.0f, 1.0f, 1.0f};
  Box3F mObjBox{-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  Box3F mWorldBox{-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  Container *mContainer = nullptr;
  U8 mSelectionFlags = 0;
};

class Container {
public:
  typedef void (*FindCallback)(SceneObject *object, void *key);

  Container() = default;
  ~Container();
  Container(const Container &) = delete;
  Container &operator=(const Container &) = delete;

  // False when the object is in a container already.
  bool addObject(SceneObject *object);
  // False when the object is not in this container.
  bool removeObject(SceneObject *object);
  // Calls back for every object of the mask whose world box overlaps the box;
  // the callback may not add or remove objects.
  void findObjects(const Box3F &box, U32 mask, FindCallback callback, void *key);

private:
  Vector<SceneObject *> mObjects;
};

extern Container gServerContainer;
extern Container gClientContainer;
